#pragma once

#include "KVTest.h"
#include "WebEngineEnvironment.h"

// Like KV_TEST_MAIN for tests that show pages in the browser engine: its
// environment is set and GL contexts are shared before the application exists.
#define KV_WEBENGINE_TEST_MAIN(TestObject)                                                                             \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        KVTest::isolate();                                                                                             \
        KVTest::setIdentity();                                                                                         \
        WebEngineEnvironment::apply();                                                                                 \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                                    \
        QApplication app(argc, argv);                                                                                  \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
