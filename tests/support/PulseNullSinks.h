#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <optional>

// A private sound server with silent outputs of chosen descriptions, for
// tests of output choosers. The first output is the server's default.
class PulseNullSinks
{
public:
    // A null sink's rewind runs it ahead of the clock, and a stream that
    // starts then waits that long for room. Without rewinds a sound starts
    // on time; with them the outputs behave as a sound card's do, and a
    // player that keeps its stream across plays can fall silent.
    enum class Rewinds { Off, On };

    explicit PulseNullSinks(const QStringList &descriptions, Rewinds rewinds = Rewinds::Off)
        : m_rewinds(rewinds)
    {
        const QString program = QStandardPaths::findExecutable("pulseaudio");
        if (program.isEmpty() || !m_dir.isValid())
            return;
        m_socket = m_dir.filePath("native");
        QStringList arguments{"--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
                              "-L", QString("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(m_socket)};
        for (int i = 0; i < descriptions.size(); ++i)
            arguments << "-L" << "module-null-sink " + sinkArguments(i, descriptions.at(i)).join(' ');
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", m_dir.path());
        environment.insert("XDG_RUNTIME_DIR", m_dir.path());
        m_server.setProcessEnvironment(environment);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A server that ends under a test says how, which it does not itself
        // when the kernel kills it.
        QObject::connect(&m_server, &QProcess::finished, [this](int code, QProcess::ExitStatus status) {
            if (!m_stopping)
                qWarning("the private sound server ended by itself: %s %d",
                         status == QProcess::CrashExit ? "signal" : "exit code", code);
        });
        m_server.start(program, arguments);
        if (!m_server.waitForStarted(5000))
            return;
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(m_socket) && waited.elapsed() < 5000)
            QThread::msleep(20);
        m_count = descriptions.size();
        qputenv("PULSE_SERVER", QString("unix:%1").arg(m_socket).toLocal8Bit());
    }

    ~PulseNullSinks()
    {
        m_stopping = true;
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(3000))
                m_server.kill();
            m_server.waitForFinished(1000);
        }
    }

    bool isRunning() const { return m_server.state() == QProcess::Running && QFile::exists(m_socket); }

    // The streams the server holds now, one line each, starting with the
    // stream's index; nullopt if it did not answer.
    static std::optional<QStringList> streamLines()
    {
        QProcess pactl;
        pactl.start("pactl", {"list", "short", "sink-inputs"});
        if (!pactl.waitForFinished(5000))
            return std::nullopt;
        return QString::fromUtf8(pactl.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    // Their indexes.
    static std::optional<QSet<QString>> streams()
    {
        const std::optional<QStringList> lines = streamLines();
        if (!lines)
            return std::nullopt;
        QSet<QString> indexes;
        for (const QString &line : *lines)
            indexes.insert(indexOf(line));
        return indexes;
    }

    static QString indexOf(const QString &streamLine) { return streamLine.section('\t', 0, 0); }

    // Adds one more output while the server runs.
    bool addSink(const QString &description)
    {
        const int index = m_count++;
        QProcess pactl;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PULSE_SERVER", QString("unix:%1").arg(m_socket));
        pactl.setProcessEnvironment(environment);
        pactl.start("pactl", QStringList{"load-module", "module-null-sink"} + sinkArguments(index, description));
        return pactl.waitForFinished(5000) && pactl.exitCode() == 0;
    }

private:
    // The null sink module's arguments for one output.
    QStringList sinkArguments(int index, const QString &description) const
    {
        QStringList arguments{QString("sink_name=sink%1").arg(index)};
        if (m_rewinds == Rewinds::Off)
            arguments << "norewinds=1";
        arguments << QString("sink_properties='device.description=\"%1\"'").arg(description);
        return arguments;
    }

    Rewinds m_rewinds;
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_server;
    bool m_stopping = false;
    int m_count = 0;
};
