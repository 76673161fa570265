#pragma once

#include <QApplication>
#include <QString>

namespace BenchApplicationDetail {
// Runs before the application object is made, as KVBench::isolate() must.
struct Isolation
{
    Isolation();
};
} // namespace BenchApplicationDetail

// The application of a benchmark that reads or writes the program's own
// settings and data: isolated in a fresh home and named as the program is,
// so everything lands where the program's own would.
class BenchApplication : private BenchApplicationDetail::Isolation, public QApplication
{
public:
    BenchApplication(int &argc, char **argv);

    // Makes the settings folder and stores `model` as the current device.
    static void setCurrentDevice(const QString &model);
};
