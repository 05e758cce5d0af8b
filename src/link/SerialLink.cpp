#include "link/SerialLink.h"

#include "host/Host.h"
#include "link/ModbusFrame.h"
#include "link/PortLock.h"
#include "link/Registers.h"
#include "log/EventLog.h"
#include "run/RunContext.h"
#include "run/Wait.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool logDetail(Host &host)
{
    return host.eventLog().showLog() && host.eventLog().showSystem();
}

} // namespace

QString PortDevicePath(const QString &portName)
{
    if (portName.startsWith(QLatin1Char('/')))
        return portName;
    return QStringLiteral("/dev/") + portName;
}

QString PortIdentity(const QString &portName)
{
    const QString path = PortDevicePath(portName.trimmed());
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

QString PortPermissionHint(const QString &devicePath)
{
    struct stat st;
    const QByteArray path = QFile::encodeName(devicePath);
    if (::stat(path.constData(), &st) != 0)
        return QString();
    QString group = QString::number(st.st_gid);
    if (const struct group *g = ::getgrgid(st.st_gid))
        group = QString::fromLocal8Bit(g->gr_name);
    return QStringLiteral("You have no access to %1. On Linux the device belongs to the group \"%2\": "
                          "add your user to it with\n    sudo usermod -aG %2 $USER\n"
                          "then log out and in again.")
        .arg(devicePath, group);
}

SerialLink::SerialLink(Host &host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
    // The design-time line settings; SetComPort replaces them before every open.
    m_port.setPortName(m_settings.portName);
    connect(&m_port, &QSerialPort::readyRead, this, &SerialLink::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialLink::onError);
}

SerialLink::~SerialLink()
{
    if (m_port.isOpen())
        m_port.close();
}

void SerialLink::SetComPort(const LineSettings &line)
{
    configure(LinkSettingsOf(line, m_settings));
}

void SerialLink::configure(const LinkSettings &settings)
{
    m_settings = settings;
    m_host.setPortName(settings.portName);
}

bool SerialLink::openLine()
{
    m_errorText.clear();
    m_openFailureReason.clear();
    if (m_port.isOpen())
        return true;
    m_port.setPortName(m_settings.portName);
    m_port.setBaudRate(m_settings.baud);
    m_port.setDataBits(m_settings.dataBits);
    m_port.setParity(m_settings.parity);
    m_port.setStopBits(m_settings.stopBits);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    // QSerialPort opens in raw mode, exclusively (lock file and TIOCEXCL).
    if (!m_port.open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = m_port.error();
        m_errorText = QStringLiteral("Serial Port Connection Error");
        const QString device = PortDevicePath(m_settings.portName);
        const QByteArray path = QFile::encodeName(device);
        const bool noAccess = error == QSerialPort::PermissionError &&
                              ::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES;
        QStringList reasons;
        if (error == QSerialPort::PermissionError && !noAccess) {
            // The user may use the device, so the refusal is the lock of another
            // open (the layer words it "Permission error while locking the
            // device"): say that the port is taken, and by whom.
            const QString inUse = PortInUseText(device);
            m_errorText += QStringLiteral("\n\n") + inUse;
            reasons << inUse;
        } else {
            const QString reason = m_port.errorString();
            if (!reason.isEmpty()) {
                m_errorText += QStringLiteral("\n\n") + m_settings.portName + QStringLiteral(": ") + reason;
                reasons << QStringLiteral("%1 cannot be opened: %2").arg(m_settings.portName, reason);
            }
        }
        if (noAccess) {
            const QString hint = PortPermissionHint(device);
            if (!hint.isEmpty()) {
                m_errorText += QStringLiteral("\n\n") + hint;
                reasons << hint;
            }
        }
        // One line: the hint's command stands on a line of its own in the box.
        m_openFailureReason = reasons.join(QStringLiteral(". ")).simplified();
        m_port.clearError();
        return false;
    }
    m_deviceLost = false;
    takeLineTimes();
    m_port.clear();
    // A pty has no modem lines: failing to drop DTR and RTS there is harmless.
    m_port.setDataTerminalReady(false);
    m_port.setRequestToSend(false);
    m_port.clearError();
    portOpened();
    return true;
}

void SerialLink::takeLineTimes()
{
    // A character is its start bit, data bits, parity bit and stop bits.
    const LinkSettings &s = m_settings;
    const double stopBits = s.stopBits == QSerialPort::TwoStop          ? 2.0
                            : s.stopBits == QSerialPort::OneAndHalfStop ? 1.5
                                                                        : 1.0;
    const double bits = 1.0 + double(s.dataBits) + (s.parity == QSerialPort::NoParity ? 0.0 : 1.0) + stopBits;
    m_characterNs = s.baud > 0 ? qint64(bits * 1e9 / s.baud) : 0;
    // Three and a half characters; above 19200 baud a fixed 1.75 ms, as
    // Modbus RTU lays down for fast lines.
    m_silenceNs = s.baud > 19200 ? 1750000 : qint64(3.5 * double(m_characterNs));
    m_lineBusyUntilNs = 0;
}

// A Modbus RTU slave tells frames apart by the silence between them: a
// request that follows the last byte on the line sooner may be taken as the
// tail of that frame and ignored. The silence is waited in the event loop,
// as every wait is; Stop or a vanished device end it. Bytes that keep coming
// push the silence on, but a line that never falls silent is not waited for
// beyond one reply time-out. With a time-out of 0 or below nothing is waited.
void SerialLink::keepSilenceBeforeRequest(const RunContext &run, int timeoutMs)
{
    if (timeoutMs <= 0 || !m_port.isOpen())
        return;
    const qint64 giveUpAt = qMax(SteadyNs() + qint64(timeoutMs) * 1000000, m_lineBusyUntilNs + m_silenceNs);
    for (;;) {
        const qint64 now = SteadyNs();
        const qint64 quietAt = qMin(m_lineBusyUntilNs + m_silenceNs, giveUpAt);
        if (now >= quietAt || run.stopRequested() || m_deviceLost)
            return;
        PumpEventsUntil(quietAt);
    }
}

void SerialLink::closeLine()
{
    if (!m_port.isOpen()) {
        m_portOpen = false;
        return;
    }
    m_port.close();
    portClosed();
}

void SerialLink::writeFrame(const QByteArray &frame)
{
    qint64 done = 0;
#ifdef Q_OS_UNIX
    // Straight to the device while it takes the bytes at once, as it does for
    // a frame of a few bytes. QSerialPort's buffered write switches its write
    // notifier on and off for every frame, and each switch wakes the event
    // loop once more: two extra passes per exchange.
    const int fd = int(m_port.handle());
    while (fd >= 0 && done < frame.size()) {
        const ssize_t n = ::write(fd, frame.constData() + done, size_t(frame.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && (errno == EIO || errno == ENXIO || errno == ENODEV)) {
            deviceGone(QString::fromLocal8Bit(strerror(errno)));
            return;
        } else
            break; // full, or an error that the port itself should report
    }
#endif
    if (done == frame.size())
        return;
    m_port.write(frame.mid(int(done)));
    // The first flush hands the bytes to the driver now rather than at the
    // next event-loop pass; the second completes that write, which switches
    // the port's write notifier off, so no pass of the wait is spent on it.
    m_port.flush();
    m_port.flush();
}

QByteArray SerialLink::transact(const RunContext &run, const QByteArray &frame, int expectedLength,
                                int timeoutMs)
{
    const QByteArray reply = exchange(run, frame, expectedLength, timeoutMs);
    logReceived(reply, QString());
    return reply;
}

QByteArray SerialLink::exchange(const RunContext &run, const QByteArray &frame, int expectedLength,
                                int timeoutMs)
{
    if (logDetail(m_host))
        m_host.eventLog().Log(QStringLiteral("SEND"), Ascii2Hex(frame), SYSTEM);
    keepSilenceBeforeRequest(run, timeoutMs);
    const WaitClock clock;
    m_receiveBuffer.clear();
    if (m_port.isOpen() && !m_deviceLost) {
        writeFrame(frame);
        // The driver takes the bytes at once; the line carries them one
        // character time each, after whatever it still carries.
        m_lineBusyUntilNs = qMax(SteadyNs(), m_lineBusyUntilNs) + frame.size() * m_characterNs;
    }
    m_waitCompleted = true;
    for (;;) {
        if (timeoutMs < 0)
            break;
        const quint32 elapsed = clock.elapsed();
        if (elapsed >= quint32(timeoutMs))
            break;
        if (m_receiveBuffer.size() >= expectedLength)
            break;
        if (run.stopRequested() || m_deviceLost) { // after a lost device no reply can come
            m_waitCompleted = false;
            break;
        }
        PumpEventsOnce(int(quint32(timeoutMs) - elapsed));
    }
    return m_receiveBuffer;
}

void SerialLink::logReceived(const QByteArray &reply, const QString &refusal)
{
    if (!logDetail(m_host))
        return;
    QString message = Ascii2Hex(reply);
    if (!refusal.isEmpty())
        message += QStringLiteral("(refused: ") + refusal + QLatin1Char(')');
    m_host.eventLog().Log(QStringLiteral("RECEIVE"), message, SYSTEM);
}

void SerialLink::judgeReply(const QByteArray &reply, const ReplyJudgement &judgement)
{
    // Nothing at all keeps the plain empty line: the empty dump says it.
    const bool refused =
        m_waitCompleted && judgement.fault != ReplyFault::None && judgement.fault != ReplyFault::Lost;
    logReceived(reply, refused ? ReplyFaultText(judgement) : QString());
    if (m_waitCompleted)
        m_replyFaults.add(judgement, reply);
}

RegisterReply SerialLink::ReadRegisters(const RunContext &run, quint8 address, int registerNumber, int count,
                                        quint8 function, int timeoutMs)
{
    const QByteArray reply = exchange(run, BuildReadRequest(address, registerNumber, count, function),
                                      ExpectedReadReplyLength(count), timeoutMs);
    RegisterReply result;
    result.refusal = JudgeReadReply(reply, address, function, count);
    judgeReply(reply, result.refusal);
    result.busy = IsReadException(reply);
    if (result.busy) {
        m_host.eventLog().Log(QStringLiteral("Wait while scanning memory..."), QString(), NORMAL);
        PauseWithEvents(run, run.durations().exceptionPause, [this] { return m_deviceLost; });
    }
    if (const std::optional<QByteArray> registers = AcceptReadReply(reply, address, function, count))
        result.registers = *registers;
    return result;
}

RegisterReply SerialLink::readBlock(const RunContext &run, int registerNumber, int count, int timeoutMs)
{
    return ReadRegisters(run, slave(), registerNumber, count, Modbus::ReadHoldingRegisters, timeoutMs);
}

bool SerialLink::WriteRegisters(const RunContext &run, quint8 address, int registerNumber, quint8 function,
                                const QByteArray &registers, int timeoutMs)
{
    if (function != Modbus::WriteSingleRegister && function != Modbus::WriteMultipleRegisters)
        return false;
    const int count = qMax(1, int(registers.size() / 2));
    const QByteArray frame = BuildWriteRequest(address, registerNumber, count, function, registers);
    if (frame.isEmpty())
        return false;
    const QByteArray reply = exchange(run, frame, Modbus::WriteReplyLength, timeoutMs);
    const ReplyJudgement judgement = JudgeWriteReply(reply, function);
    judgeReply(reply, judgement);
    return judgement.fault == ReplyFault::None;
}

bool SerialLink::writeBlock(const RunContext &run, int registerNumber, const QByteArray &registers, int timeoutMs)
{
    return WriteRegisters(run, slave(), registerNumber, WriteFunctionFor(registers), registers, timeoutMs);
}

void SerialLink::portOpened()
{
    m_portOpen = true;
    m_host.setPortConnected(true);
}

void SerialLink::portClosed()
{
    m_portOpen = false;
    m_host.setPortConnected(false);
}

void SerialLink::bytesReceived(const QByteArray &bytes)
{
    m_receiveBuffer += bytes;
}

void SerialLink::onReadyRead()
{
    m_lineBusyUntilNs = qMax(SteadyNs(), m_lineBusyUntilNs);
    bytesReceived(m_port.readAll());
}

void SerialLink::onError(QSerialPort::SerialPortError error)
{
    // A vanished device shows as a resource error, or, where the read only
    // sees the end of the line, as a read error on a hung-up line. A failed
    // open is reported by openLine() itself.
    if (!m_port.isOpen())
        return;
    if (error == QSerialPort::ResourceError ||
        ((error == QSerialPort::ReadError || error == QSerialPort::WriteError) && lineHungUp()))
        deviceGone(m_port.errorString());
}

bool SerialLink::lineHungUp() const
{
    const int fd = int(m_port.handle());
    if (!m_port.isOpen() || fd < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void SerialLink::deviceGone(const QString &reason)
{
    if (m_deviceLost)
        return;
    m_deviceLost = true;
    m_host.eventLog().Log(
        QStringLiteral("ERROR"),
        QStringLiteral("Serial device lost: ") + m_settings.portName +
            (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')')),
        ERROR);
    // The port is of no more use, and closing it tells the status bar. It
    // cannot be closed from inside its own notification: close it at the next
    // pass of the event loop, unless a new open has come first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_deviceLost)
                closeLine();
        },
        Qt::QueuedConnection);
}
