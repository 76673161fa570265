#pragma once

#include <QApplication>
#include <QString>
#include <QtTest>

// Shared test helpers.
namespace KVTest {

// Points HOME and the XDG data, config and cache locations at a fresh
// temporary folder, so no test ever touches the real home folder. Called
// by KV_TEST_MAIN before the application object exists.
void isolate();

// The temporary home folder made by isolate().
QString homeFolder();

// Sets the organisation and application names the program uses.
void setIdentity();

// Removes the whole application-data location (a clean installation).
void wipeAppData();

// Reads a whole file; empty when it does not exist.
QByteArray readFile(const QString &path);

} // namespace KVTest

// Like QTEST_MAIN, with the isolated home folder and the program's identity.
#define KV_TEST_MAIN(TestObject)                                                                                       \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        KVTest::isolate();                                                                                             \
        KVTest::setIdentity();                                                                                         \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
