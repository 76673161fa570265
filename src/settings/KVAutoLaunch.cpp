/*
 * Turns start at login on and off by writing or deleting two per-user files. The static methods
 * share no state; the application name forms both paths, so set, isSet and remove must be given
 * the same one. set builds both texts for the running executable and writes them one after the
 * other. The property list alone decides what isSet and remove return, while trouble with the
 * autostart entry is just printed.
 */
#include "settings/KVAutoLaunch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>

namespace {

void printOut(const QString &text)
{
    // The flush makes the message appear at once even when stdout is buffered.
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

void printError(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

QString launchAgentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + "/Library/LaunchAgents";
}

// Quotes an Exec argument of a desktop entry.
QString quotedExec(const QString &path)
{
    QString quoted = path;
    // A desktop entry is unescaped twice, first as a string value and then as a quoted argument,
    // so a dollar sign needs two backslashes: a$b is written a\\$b, read as a\$b and then as a$b.
    // Backslashes are replaced first, as a later pass would also multiply those added for the
    // other characters.
    quoted.replace('\\', "\\\\\\\\");
    quoted.replace('"', "\\\\\"");
    quoted.replace('`', "\\\\`");
    quoted.replace('$', "\\\\$");
    // A single percent sign would start a field code such as %f.
    quoted.replace('%', "%%");
    quoted.replace('\n', ' ');
    return '"' + quoted + '"';
}

void writeAutostart(const QString &applicationName)
{
    const QString path = KVAutoLaunch::autostartPath(applicationName);
    // QSaveFile does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const QByteArray text = KVAutoLaunch::autostartText(applicationName, QCoreApplication::applicationFilePath());
    // The checks run in order, and commit moves the finished file into place, so a failure leaves
    // an earlier entry as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        printError("Failed to create autostart entry: " + path + "\n");
}

} // namespace

QString KVAutoLaunch::plistPath(const QString &applicationName)
{
    return launchAgentsFolder() + "/com." + applicationName + ".plist";
}

QString KVAutoLaunch::autostartPath(const QString &applicationName)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart/" +
           applicationName + ".desktop";
}

QByteArray KVAutoLaunch::plistText(const QString &applicationName, const QString &executablePath)
{
    // An ampersand or angle bracket in the name or path would break the XML if left unescaped;
    // plistPath uses the name as it is.
    const QStringList lines{
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">",
        "<plist version=\"1.0\">",
        "<dict>",
        "<key>Label</key>",
        "<string>com." + applicationName.toHtmlEscaped() + "</string>",
        "<key>ProgramArguments</key>",
        "<array>",
        "<string>" + executablePath.toHtmlEscaped() + "</string>",
        "</array>",
        "<key>RunAtLoad</key>",
        "<true/>",
        "</dict>",
        "</plist>",
    };
    return lines.join('\n').toUtf8();
}

QByteArray KVAutoLaunch::autostartText(const QString &applicationName, const QString &executablePath)
{
    QString name = applicationName;
    // A line feed in the name would start a new line of the entry.
    name.replace('\n', ' ');
    const QStringList lines{
        "[Desktop Entry]",
        "Type=Application",
        "Name=" + name,
        "Exec=" + quotedExec(executablePath),
        "X-GNOME-Autostart-enabled=true",
    };
    return (lines.join('\n') + '\n').toUtf8();
}

void KVAutoLaunch::set(const QString &applicationName)
{
    const QString folder = launchAgentsFolder();
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    const QString path = plistPath(applicationName);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(plistText(applicationName, QCoreApplication::applicationFilePath()));
        file.close();
        // Owner reads and writes, group and others read: mode 0644.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                            QFileDevice::ReadOther);
        printOut("App successfully set to auto launch at startup.\n");
    } else {
        printError("Failed to create plist file: " + path + "\n");
    }
    // The property list alone does nothing on Linux desktops.
    writeAutostart(applicationName);
}

bool KVAutoLaunch::isSet(const QString &applicationName)
{
    // The autostart entry is not looked at here, so its presence does not change the answer.
    const QString path = plistPath(applicationName);
    QFile file(path);
    if (!file.exists()) {
        printError("Auto-launch plist file does not exist: " + path + "\n");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        printError("Failed to open plist file for reading: " + path + "\n");
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    printOut("Auto-launch plist file exists at: " + path + "\nContents of the plist file:\n" + text + "\n");
    return true;
}

bool KVAutoLaunch::remove(const QString &applicationName)
{
    // The autostart entry goes first, since a missing property list ends the method early.
    const QString autostart = autostartPath(applicationName);
    if (QFileInfo::exists(autostart) && !QFile::remove(autostart))
        printError("Failed to remove autostart entry: " + autostart + "\n");

    const QString path = plistPath(applicationName);
    if (!QFileInfo::exists(path)) {
        printError("Auto-launch plist file does not exist: " + path + "\n");
        return false;
    }
    if (QFile::remove(path)) {
        printOut("Successfully removed auto-launch plist file: " + path + "\n");
        return true;
    }
    printError("Failed to remove plist file: " + path + "\n");
    return false;
}
