/*
 * Finds a plugin's code file, tells how it has to be run and starts it as a child process.
 * resolveCodeFile() and nodeRuntime() log the reason and return an empty string when they fail, so
 * their results must be checked before they are used. connectCall() and arguments() carry the same
 * four values, one as a script call for a page, the other as a command line. startProcess() sends
 * the output through a KVOutputLimiter and ties the life of the child to this program.
 */
#include "plugins/KVPluginLauncher.h"

#include "KVCommon/src/KVClock.h"
#include "plugins/KVJavaScriptCall.h"
#include "plugins/KVOutputLimiter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <memory>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int kStartTimeoutMs = 30000;

QString textMember(const QJsonObject &object, const char *name)
{
    return object.value(QLatin1String(name)).toString();
}

// Whether the canonical path lies strictly inside the canonical folder.
bool isInside(const QString &path, const QString &folder)
{
    // canonicalFilePath() resolves links and dots and is empty for a path that does not exist, so
    // a missing file counts as outside. The slash added to the folder below keeps /a/bc from
    // passing as inside /a/b, and rules out the folder itself.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    if (canonicalFolder.isEmpty() || canonicalPath.isEmpty())
        return false;
    return canonicalPath.startsWith(canonicalFolder + QLatin1Char('/'));
}

void logOutput(QProcess *process, QProcess::ProcessChannel channel)
{
    auto *limiter = process->findChild<KVOutputLimiter *>();
    if (!limiter)
        return;
    process->setReadChannel(channel);
    // Takes complete lines only; the start of an unfinished one waits in the buffer. The room is
    // asked for again in each round because log() uses it up, while blank lines cost nothing.
    while (process->canReadLine() && limiter->hasRoom()) {
        const QString line = QString::fromUtf8(process->readLine()).trimmed();
        if (!line.isEmpty())
            limiter->log(line);
    }
    if (!limiter->hasRoom()) {
        // Over its share: read and count, without decoding.
        const QByteArray dropped = process->readAll();
        // Counts line ends, so a line cut off at the end of the data is counted once its own end
        // arrives.
        limiter->leftOut(dropped.count('\n'));
        return;
    }
    // A line longer than the buffer limit is logged in pieces.
    if (process->bytesAvailable() > 64 * 1024)
        limiter->log(QString::fromUtf8(process->readAll()));
}

// Runs in the plugin's process before its program starts: the plugin is
// killed when the program ends, even when the program itself is killed. The
// signal comes when the thread that started the plugin ends; plugins are
// started on the main thread.
void endWithParent(pid_t parent)
{
    // A group of its own, so that the processes it starts end with it.
    setpgid(0, 0);
    // This runs between fork and exec, so nothing here may allocate memory, take a lock or write
    // to the log.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The program may have ended before the request was in place.
    if (getppid() != parent)
        _exit(127);
}

} // namespace

const char *const KVPluginLauncher::registerEvent = "registerPlugin";

QString KVPluginLauncher::resolveCodeFile(const QString &pluginPath, const QJsonObject &manifest)
{
    // CodePathMac wins when the manifest has both names. With neither, the path is that of the
    // plugin folder itself, which exists but is refused below because it is not strictly inside.
    QString codeName = textMember(manifest, "CodePathMac");
    if (codeName.isEmpty())
        codeName = textMember(manifest, "CodePath");
    QString codeFile = QDir::toNativeSeparators(pluginPath + "/" + codeName);
    if (!QFileInfo::exists(codeFile)) {
        bool found = false;
        // The order decides: for the name main, main.html is taken even if main.js exists too.
        for (const char *suffix : {".html", ".app", ".js", ".mjs", ".cjs"}) {
            if (QFileInfo::exists(codeFile + QLatin1String(suffix))) {
                codeFile += QLatin1String(suffix);
                found = true;
                break;
            }
        }
        if (!found) {
            qCritical().noquote() << "Can't find the code path file";
            return {};
        }
    }
    // Checked after the suffix has been added, so that it applies to the very file returned. A
    // name such as ../other/main.js is refused, and so is a link that leads out of the folder.
    if (!isInside(codeFile, pluginPath)) {
        qCritical().noquote() << "Can't find the code path file";
        qWarning().noquote() << "Plugin code outside its folder refused:" << QFileInfo(pluginPath).fileName();
        return {};
    }
    return codeFile;
}

KVPluginLauncher::Kind KVPluginLauncher::kindOf(const QString &codeFile)
{
    // Endings are compared with case, so main.HTML is not a Page. Whatever matches none of them,
    // .app included, is a Program.
    if (codeFile.endsWith(QLatin1String(".html")))
        return Kind::Page;
    if (codeFile.endsWith(QLatin1String(".js")) || codeFile.endsWith(QLatin1String(".mjs"))
        || codeFile.endsWith(QLatin1String(".cjs")))
        return Kind::Script;
    return Kind::Program;
}

QString KVPluginLauncher::helpersFolder()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/../Helpers");
}

QString KVPluginLauncher::nodeRuntime(const QJsonObject &manifest)
{
    const QString version = manifest.value(QLatin1String("Nodejs")).toObject().value(QLatin1String("Version")).toString();
    // The version becomes part of a file name: 20 and 20.1 pass, while 20..1 and ../20 are
    // refused. A manifest without a version gives the empty string, which passes and leads to the
    // runtime named plain node.
    static const QRegularExpression digitsAndDots(QStringLiteral("^([0-9]+(\\.[0-9]+)*)?$"));
    if (!digitsAndDots.match(version).hasMatch()) {
        qCritical().noquote() << "Can't find the code path file";
        qWarning().noquote() << "Node runtime version refused";
        return {};
    }
    const QString runtime = QDir::toNativeSeparators(helpersFolder() + "/node" + version);
    const QFileInfo info(runtime);
    // A folder can have its executable bit set too, hence the check for a file.
    if (!info.isFile() || !info.isExecutable()) {
        qCritical().noquote() << "Can't find the code path file";
        qWarning().noquote() << "No Node runtime" << QFileInfo(runtime).fileName() << "in" << helpersFolder();
        return {};
    }
    return runtime;
}

QString KVPluginLauncher::connectCall(const QJsonObject &manifest, const QString &port, const QString &pluginUUID,
                                      const QString &info)
{
    // Stating an APIVersion changes only the name of the function called; the four arguments and
    // their order are the same.
    const QString callTemplate = textMember(manifest, "APIVersion").isEmpty()
                                     ? QStringLiteral("connectPluginSocket('%1','%2','%3','%4')")
                                     : QStringLiteral("connectTollmarkKVSocket('%1','%2','%3','%4')");
    return KVJavaScriptCall::format(callTemplate, {port, pluginUUID, QLatin1String(registerEvent), info});
}

QStringList KVPluginLauncher::arguments(const QString &port, const QString &pluginUUID, const QString &info)
{
    // Flags and values are separate entries, so info reaches the plugin whole, spaces and quotes
    // included, without any quoting here.
    return {QStringLiteral("-port"),          port, QStringLiteral("-pluginUUID"), pluginUUID,
            QStringLiteral("-registerEvent"), QLatin1String(registerEvent), QStringLiteral("-info"), info};
}

QProcessEnvironment KVPluginLauncher::environment(Kind kind)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Added at the end, so a program of the same name found earlier in PATH still wins.
    environment.insert(QStringLiteral("PATH"), environment.value(QStringLiteral("PATH")) + QLatin1Char(':')
                                                   + QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    if (kind == Kind::Script) {
        // The runtime is the system's; so are the modules scripts require.
        QStringList modules = environment.value(QStringLiteral("NODE_PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        for (const char *folder : {"/usr/share/nodejs", "/usr/lib/nodejs"}) {
            if (!modules.contains(QLatin1String(folder)))
                modules.append(QLatin1String(folder));
        }
        // Folders already set stay in front, and neither system folder is added a second time:
        // /opt/m becomes /opt/m:/usr/share/nodejs:/usr/lib/nodejs.
        environment.insert(QStringLiteral("NODE_PATH"), modules.join(QLatin1Char(':')));
    }
    return environment;
}

QProcess *KVPluginLauncher::startProcess(Kind kind, const QString &program, const QStringList &arguments,
                                         const QString &codeFile, const QString &pluginName)
{
    // Has no parent, so whoever receives the process has to delete it.
    auto *process = new QProcess;
    process->setProperty("pluginName", pluginName);
    // Made a child of the process, which is how logOutput() finds it and why it is deleted
    // together with the process.
    new KVOutputLimiter(pluginName, process);
    process->setProcessEnvironment(environment(kind));
    process->setWorkingDirectory(QFileInfo(codeFile).absolutePath());
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [process] { logOutput(process, QProcess::StandardOutput); });
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [process] { logOutput(process, QProcess::StandardError); });
    // Taken here because getpid() in the child would give the child's own id; endWithParent()
    // compares this one with getppid().
    const pid_t parent = getpid();
    process->setChildProcessModifier([parent] { endWithParent(parent); });
    // A plugin that started and has ended since is no failure to start.
    auto started = std::make_shared<bool>(false);
    // Both lambdas outlive this call, so they share the flag through a pointer. Connecting before
    // start() makes sure that the signal is not missed.
    QObject::connect(process, &QProcess::started, process, [started] { *started = true; });
    process->start(program, arguments, QIODevice::ReadWrite);
    // After 30 seconds this only writes a warning; the process is neither stopped nor deleted.
    KVClock::singleShot(kStartTimeoutMs, process, [process, pluginName, started] {
        if (!*started && process->state() != QProcess::Running)
            qWarning().noquote() << QStringLiteral("The plugin '%1' did not start: %2")
                                        .arg(pluginName, process->errorString());
    });
    // start() does not wait, so the process may still be starting when the caller gets it.
    return process;
}
