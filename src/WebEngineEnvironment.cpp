/*
 * Translates the program's own KEYVANE_ variables and the effective user into the variables Qt
 * WebEngine reads. apply() gathers the inputs and writes the results, while chromiumFlags and
 * remoteDebugging depend on their arguments alone.
 */
#include "WebEngineEnvironment.h"

#include <QStringList>
#include <QtGlobal>

#include <unistd.h>

namespace {
constexpr int kDefaultDebuggingPort = 23519;
}

QString WebEngineEnvironment::chromiumFlags(bool development, bool runningAsRoot)
{
    QStringList flags{QStringLiteral("--disable-gpu"), QStringLiteral("--use-gl=false"),
                      QStringLiteral("--disable-speech-api")};
    if (development) {
        flags << QStringLiteral("--allow-file-access-from-files") << QStringLiteral("--allow-insecure-localhost")
              << QStringLiteral("--allow-running-insecure-content") << QStringLiteral("--disable-web-security");
    }
    if (runningAsRoot)
        flags << QStringLiteral("--no-sandbox");
    return flags.join(QLatin1Char(' '));
}

QString WebEngineEnvironment::remoteDebugging(const QString &setting)
{
    const QString value = setting.trimmed();
    if (value.isEmpty() || value == QLatin1String("0"))
        return QString();
    bool ok = false;
    const int port = value.toInt(&ok, 10);
    // "9222" is kept, while "80", "70000" and "on" all fall back to the default port.
    const int chosen = (ok && port >= 1024 && port <= 65535) ? port : kDefaultDebuggingPort;
    return QStringLiteral("127.0.0.1:%1").arg(chosen);
}

void WebEngineEnvironment::apply()
{
    const bool development = qEnvironmentVariable("KEYVANE_WEBENGINE_DEVELOPMENT") == QLatin1String("1");
    // Replaces flags inherited from the environment, so only the switches built here come from
    // this variable.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", chromiumFlags(development, geteuid() == 0).toUtf8());

    const QString debugging = remoteDebugging(qEnvironmentVariable("KEYVANE_WEBENGINE_REMOTE_DEBUGGING"));
    // Removing the variable keeps an inherited value from turning debugging on.
    if (debugging.isEmpty())
        qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    else
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", debugging.toUtf8());
}

void WebEngineEnvironment::useSoftwareRendering()
{
    // A variable that is set but empty counts as set, and so is left as it is.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}
