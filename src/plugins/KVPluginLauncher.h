#pragma once

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QObject;
class QProcess;

// What it takes to start the code of one plugin folder: the code file, the
// kind of start, the values the plugin connects with, and the process.
class KVPluginLauncher
{
public:
    enum class Kind { Page, Script, Program };

    static const char *const registerEvent;

    // The code file named by "CodePathMac" or "CodePath", with the suffix
    // fallback. Empty (and logged) when nothing is found or the file would
    // lie outside the plugin folder.
    static QString resolveCodeFile(const QString &pluginPath, const QJsonObject &manifest);
    static Kind kindOf(const QString &codeFile);

    // Helpers/node<version> beside Resources; empty (and logged) when the
    // version is not digits separated by dots or no such runtime exists.
    static QString nodeRuntime(const QJsonObject &manifest);
    static QString helpersFolder();

    // The page's connect call with its four values as script literals.
    static QString connectCall(const QJsonObject &manifest, const QString &port, const QString &pluginUUID,
                               const QString &info);
    // "-port", port, "-pluginUUID", uuid, "-registerEvent", event, "-info", info.
    static QStringList arguments(const QString &port, const QString &pluginUUID, const QString &info);
    // The program's own environment with the application folder added to
    // PATH; for a script also the system's Node module folders on NODE_PATH.
    static QProcessEnvironment environment(Kind kind);

    // Starts the program without a shell, from the code file's folder. Output
    // goes to the log line by line, within the plugin's share of the log
    // (KVOutputLimiter); a process not running after 30 s is logged. The
    // process is killed when the program ends, however it ends. Never
    // waits.
    static QProcess *startProcess(Kind kind, const QString &program, const QStringList &arguments,
                                  const QString &codeFile, const QString &pluginName);
};
