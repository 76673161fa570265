#include "editors/FontFamilySelectButton.h"

#include "catalogue/KVCoreConfiguration.h"

#include <QApplication>
#include <QDirIterator>
#include <QFontDatabase>

namespace {

const QString kFontFolder = QStringLiteral(":/fonts");
// A regular sans-serif face.
const QString kDefaultFontPath = QStringLiteral(":/fonts/DejaVu/DejaVuSans.ttf");
// Registered last, and then the default, for the one brand that uses it.
const QString kJapaneseFontFolder = QStringLiteral(":/fonts/Japanese/");
const QString kJapaneseFontPath = QStringLiteral(":/fonts/Japanese/sawarabi-gothic-medium.ttf");
const QString kJapaneseFontBrand = QStringLiteral("PELTRIX");

QStringList resourceFontFiles()
{
    QStringList files;
    QDirIterator it(kFontFolder, {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.startsWith(kJapaneseFontFolder))
            files << path;
    }
    files.sort();
    return files;
}

int registerFont(const QString &path)
{
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty())
        FontFamilySelectButton::externalFonts.prepend(qMakePair(id, families.first()));
    return id;
}

} // namespace

QList<QPair<int, QString>> FontFamilySelectButton::externalFonts;
int FontFamilySelectButton::defaultFontID = -1;

FontFamilySelectButton::FontFamilySelectButton(QWidget *parent)
    : QPushButton(parent)
{
}

void FontFamilySelectButton::initExternalFont()
{
    externalFonts.clear();
    defaultFontID = -1;
    for (const QString &path : resourceFontFiles()) {
        const int id = registerFont(path);
        if (path == kDefaultFontPath)
            defaultFontID = id;
    }
    if (KVCoreConfiguration::getSoftwareUUID() == kJapaneseFontBrand)
        defaultFontID = registerFont(kJapaneseFontPath);
}

QString FontFamilySelectButton::getDefaultFontFamilyName()
{
    const QStringList families = QFontDatabase::applicationFontFamilies(defaultFontID);
    if (!families.isEmpty())
        return families.first();
    return QApplication::font().family();
}
