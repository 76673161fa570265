#pragma once

#include <QString>
#include <QVariant>

class QWebEnginePage;

namespace KVTest {

// Runs a script in the page and waits up to ten seconds for its result;
// an invalid value when none came.
QVariant evaluate(QWebEnginePage *page, const QString &script);

} // namespace KVTest
