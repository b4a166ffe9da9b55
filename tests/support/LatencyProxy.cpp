/*
 * Runs a Python proxy script from tests/fixtures in a child process that forwards to the test
 * servers' HTTP and database ports, and lets a test steer it. The constructor waits until the
 * script writes its listening ports into a file in a private temporary folder. After that,
 * command() sends one-line instructions to the control port. LatencyProxy and OutageProxy only
 * choose the script and its extra arguments and wrap single commands. Every failure throws
 * std::runtime_error, and the destructor stops the process, first with terminate, then with kill.
 */
#include "support/LatencyProxy.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

int portOf(const QString& url) {
    return url.section(u':', -1).toInt();
}

} // namespace

ProxyProcess::ProxyProcess(const TestServers& servers, const QString& script,
                           const QStringList& arguments) {
    // m_dir is created with the object, so the check runs before anything else is started.
    if (!m_dir.isValid())
        fail("no folder for the proxy");
    const QString portsFile = m_dir.filePath("ports");
    // Its output is not read: a proxy outliving a crashed test must not hold the test's pipes.
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    // "-B" stops Python from writing bytecode files into the source tree. Each "--forward" pairs a
    // proxy side with the real server's port on 127.0.0.1.
    m_process.start(
        QStringLiteral("/usr/bin/python3"),
        QStringList{"-B", ServerTest::sourcePath("tests/fixtures/" + script)} + arguments +
            QStringList{"--forward", "http=127.0.0.1:" + QString::number(portOf(servers.httpUrl)),
                        "--forward", "db=127.0.0.1:" + QString::number(servers.dbPort),
                        "--ports-file", portsFile});
    if (!m_process.waitForStarted())
        fail(script + " did not start: " + m_process.errorString());
    // Polls every 20 ms for up to 20 seconds, but gives up at once when the script has already
    // exited, since it would then never write the file.
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(portsFile)) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            fail(script + " did not report its ports");
        QThread::msleep(20);
    }
    QFile file(portsFile);
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read " + portsFile);
    // Each line reads "name port", for example "db 40123" sets m_dbPort to 40123. Unknown names
    // and empty lines are ignored.
    for (const QString& line : QString::fromLatin1(file.readAll()).split(u'\n')) {
        const QString name = line.section(u' ', 0, 0);
        const int port = line.section(u' ', 1, 1).toInt();
        if (name == QLatin1String("http"))
            m_httpPort = port;
        else if (name == QLatin1String("db"))
            m_dbPort = port;
        else if (name == QLatin1String("control"))
            m_controlPort = port;
    }
    // All three ports must have been reported; any that stays 0 means the script's file did not
    // name it.
    if (!m_httpPort || !m_dbPort || !m_controlPort)
        fail(script + ": its ports file is incomplete");
}

// Gives the script up to 5 seconds to end after terminate, then kills it and waits again.
ProxyProcess::~ProxyProcess() {
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString ProxyProcess::httpUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_httpPort);
}

QString ProxyProcess::dbHostPort() const {
    return QStringLiteral("127.0.0.1:%1").arg(m_dbPort);
}

// Opens a new connection for each command. It reads until a newline arrives or 5 seconds pass
// without data, then drops the leading "ok" and trims: "ok connections=3 open=1" yields
// "connections=3 open=1".
QString ProxyProcess::command(const QString& line) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_controlPort));
    if (!socket.waitForConnected(5000))
        fail("cannot reach the proxy: " + socket.errorString());
    socket.write(line.toLatin1() + '\n');
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    answer = answer.trimmed();
    if (!answer.startsWith("ok"))
        fail("the proxy refused \"" + line + "\": " + QString::fromLatin1(answer));
    return QString::fromLatin1(answer.mid(2)).trimmed();
}

// The delay is passed on the command line, so the proxy adds it from the first connection on;
// setDelay changes it later through the control port.
LatencyProxy::LatencyProxy(const TestServers& servers, int delayMs)
    : ProxyProcess(servers, QStringLiteral("latencyproxy.py"),
                   {"--delay-ms", QString::number(delayMs)}) {}

void LatencyProxy::drop() {
    command(QStringLiteral("drop"));
}

void LatencyProxy::setDelay(int delayMs) {
    command(QStringLiteral("delay %1").arg(delayMs));
}

QString LatencyProxy::stats() {
    return command(QStringLiteral("stats"));
}

// A count of 0, the default, is passed on as is.
OutageProxy::OutageProxy(const TestServers& servers, int stallAfterConnections)
    : ProxyProcess(servers, QStringLiteral("outageproxy.py"),
                   {"--stall-after-connections", QString::number(stallAfterConnections)}) {}

void OutageProxy::stall() {
    command(QStringLiteral("stall"));
}

void OutageProxy::refuseFor(int milliseconds) {
    command(QStringLiteral("refuse %1").arg(milliseconds));
}

QString OutageProxy::stats() {
    return command(QStringLiteral("stats"));
}
