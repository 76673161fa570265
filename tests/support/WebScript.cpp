#include "WebScript.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWebEnginePage>

#include <memory>

QVariant KVTest::evaluate(QWebEnginePage *page, const QString &script)
{
    // Shared with the callback, which may still come after the wait gave up.
    struct Answer
    {
        QVariant value;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, [answer](const QVariant &value) {
        answer->value = value;
        answer->done = true;
    });
    QElapsedTimer elapsed;
    elapsed.start();
    while (!answer->done && elapsed.elapsed() < 10000)
        QTest::qWait(10);
    return answer->value;
}
