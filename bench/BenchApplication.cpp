/*
 * Runs the isolation in a private base class, which C++ constructs before QApplication, and sets
 * the names afterwards, so code that needs them must follow construction.
 */
#include "BenchApplication.h"

#include "KVBench.h"

#include "KVCommon/src/Utilities.h"

#include <QDir>

BenchApplicationDetail::Isolation::Isolation()
{
    KVBench::isolate();
}

BenchApplication::BenchApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("Brightwell"));
    setApplicationName(QStringLiteral("Keyvane"));
}

void BenchApplication::setCurrentDevice(const QString &model)
{
    QDir().mkpath(Utilities::getKeyvaneConfigPath());
    Utilities::saveCurrentDevice(model);
}
