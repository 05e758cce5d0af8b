#include "link/SerialLink.h"

#include "host/Host.h"
#include "link/LinkSettingRange.h"
#include "link/ModbusFrame.h"
#include "link/PortLock.h"
#include "link/RegisterBuffer.h"
#include "log/EventLog.h"
#include "run/Durations.h"
#include "run/RunState.h"
#include "run/Wait.h"
#include "settings/Settings.h"
#include "settings/StrictConvert.h"

#include <QFileInfo>


#include <cerrno>
#include <cstring>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Connection = QStringLiteral("CONNECTION");

template <typename Value> struct NamedValue
{
    const char *name;
    Value value;
};

// Parity and stop-bit names are the stored settings' own; letter case is not significant.
template <typename Value, size_t N>
bool valueByName(const QString &name, const NamedValue<Value> (&names)[N], Value *value)
{
    for (const auto &n : names) {
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            *value = n.value;
            return true;
        }
    }
    return false;
}

const NamedValue<QSerialPort::Parity> ParityNames[] = {{"ptNONE", QSerialPort::NoParity},
                                                       {"ptODD", QSerialPort::OddParity},
                                                       {"ptEVEN", QSerialPort::EvenParity},
                                                       {"ptMARK", QSerialPort::MarkParity},
                                                       {"ptSPACE", QSerialPort::SpaceParity}};
const NamedValue<QSerialPort::StopBits> StopBitNames[] = {{"sbONE", QSerialPort::OneStop},
                                                          {"sbONE5", QSerialPort::OneAndHalfStop},
                                                          {"sbTWO", QSerialPort::TwoStop}};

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
    // The component's design-time line settings; SetComPort replaces them before every open.
    CP1.setPortName(m_portName);
    connect(&CP1, &QSerialPort::readyRead, this, &SerialLink::onReadyRead);
    connect(&CP1, &QSerialPort::errorOccurred, this, &SerialLink::onError);
}

SerialLink::~SerialLink()
{
    if (CP1.isOpen())
        CP1.close();
}

void SerialLink::SetComPort()
{
    m_portName = ReadIni(Connection, QStringLiteral("comport"), QStringLiteral("COM1"));
    m_baud = StrToInt(ReadIni(Connection, QStringLiteral("baudrate"), QStringLiteral("9600")));
    m_dataBits = QSerialPort::DataBits(ReadLinkSetting(DataBitsRange, QStringLiteral("8")));
    // A name that is none of the known ones defines no line setting: the previous one stays.
    valueByName(ReadIni(Connection, QStringLiteral("parity"), QStringLiteral("ptNONE")), ParityNames,
                &m_parity);
    valueByName(ReadIni(Connection, QStringLiteral("stopbit"), QStringLiteral("sbONE")), StopBitNames,
                &m_stopBits);
    m_replyTimeout = ReadLinkSetting(TimeoutRange, QStringLiteral("100"));
    m_deviceAddress = ReadLinkSetting(AddressRange, QStringLiteral("1"));
    m_host.setPortName(ReadIni(Connection, QStringLiteral("comport"), QStringLiteral("COM1")));
}

bool SerialLink::open()
{
    m_errorText.clear();
    if (CP1.isOpen())
        return true;
    CP1.setPortName(m_portName);
    CP1.setBaudRate(m_baud);
    CP1.setDataBits(m_dataBits);
    CP1.setParity(m_parity);
    CP1.setStopBits(m_stopBits);
    CP1.setFlowControl(QSerialPort::NoFlowControl);
    // QSerialPort opens in raw mode, exclusively (lock file and TIOCEXCL).
    if (!CP1.open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = CP1.error();
        m_errorText = QStringLiteral("Serial Port Connection Error");
        const QString device = PortDevicePath(m_portName);
        const QByteArray path = QFile::encodeName(device);
        const bool noAccess = error == QSerialPort::PermissionError &&
                              ::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES;
        if (error == QSerialPort::PermissionError && !noAccess) {
            // The user may use the device, so the refusal is the lock of another
            // open (the layer words it "Permission error while locking the
            // device"): say that the port is taken, and by whom.
            m_errorText += QStringLiteral("\n\n") + PortInUseText(device);
        } else {
            const QString reason = CP1.errorString();
            if (!reason.isEmpty())
                m_errorText += QStringLiteral("\n\n") + m_portName + QStringLiteral(": ") + reason;
        }
        if (noAccess) {
            const QString hint = PortPermissionHint(device);
            if (!hint.isEmpty())
                m_errorText += QStringLiteral("\n\n") + hint;
        }
        CP1.clearError();
        return false;
    }
    m_deviceLost = false;
    takeLineTimes();
    CP1.clear();
    // A pty has no modem lines: failing to drop DTR and RTS there is harmless.
    CP1.setDataTerminalReady(false);
    CP1.setRequestToSend(false);
    CP1.clearError();
    CP1PortOpen();
    return true;
}

void SerialLink::takeLineTimes()
{
    // A character is its start bit, data bits, parity bit and stop bits.
    const double stopBits = m_stopBits == QSerialPort::TwoStop          ? 2.0
                            : m_stopBits == QSerialPort::OneAndHalfStop ? 1.5
                                                                        : 1.0;
    const double bits = 1.0 + double(m_dataBits) + (m_parity == QSerialPort::NoParity ? 0.0 : 1.0) + stopBits;
    m_characterNs = m_baud > 0 ? qint64(bits * 1e9 / m_baud) : 0;
    // Three and a half characters; above 19200 baud a fixed 1.75 ms, as
    // Modbus RTU lays down for fast lines.
    m_silenceNs = m_baud > 19200 ? 1750000 : qint64(3.5 * double(m_characterNs));
    m_lineBusyUntilNs = 0;
}

// A Modbus RTU slave tells frames apart by the silence between them: a
// request that follows the last byte on the line sooner may be taken as the
// tail of that frame and ignored. The silence is waited in the event loop,
// as every wait is; Stop or a vanished device end it. Bytes that keep coming
// push the silence on, but a line that never falls silent is not waited for
// beyond one reply time-out. With a time-out of 0 or below nothing is waited.
void SerialLink::keepSilenceBeforeRequest()
{
    if (m_replyTimeout <= 0 || !CP1.isOpen())
        return;
    const qint64 giveUpAt =
        qMax(SteadyNs() + qint64(m_replyTimeout) * 1000000, m_lineBusyUntilNs + m_silenceNs);
    for (;;) {
        const qint64 now = SteadyNs();
        const qint64 quietAt = qMin(m_lineBusyUntilNs + m_silenceNs, giveUpAt);
        if (now >= quietAt || Run.StopRequested() || m_deviceLost)
            return;
        PumpEventsUntil(quietAt);
    }
}

void SerialLink::close()
{
    if (!CP1.isOpen()) {
        m_portOpen = false;
        return;
    }
    CP1.close();
    CP1PortClose();
}

void SerialLink::writeFrame(const QByteArray &frame)
{
    qint64 done = 0;
#ifdef Q_OS_UNIX
    // Straight to the device while it takes the bytes at once, as it does for
    // a frame of a few bytes. QSerialPort's buffered write switches its write
    // notifier on and off for every frame, and each switch wakes the event
    // loop once more: two extra passes per exchange.
    const int fd = int(CP1.handle());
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
    CP1.write(frame.mid(int(done)));
    // The first flush hands the bytes to the driver now rather than at the
    // next event-loop pass; the second completes that write, which switches
    // the port's write notifier off, so no pass of the wait is spent on it.
    CP1.flush();
    CP1.flush();
}

QByteArray SerialLink::Gonder(const QByteArray &frame, int expectedLength)
{
    const QByteArray reply = exchange(frame, expectedLength);
    logReceived(reply, QString());
    return reply;
}

QByteArray SerialLink::exchange(const QByteArray &frame, int expectedLength)
{
    if (logDetail(m_host))
        m_host.eventLog().Log(QStringLiteral("SEND"), Ascii2Hex(frame), SYSTEM);
    keepSilenceBeforeRequest();
    Run.WaitStart = TickCount();
    m_receiveBuffer.clear();
    if (CP1.isOpen() && !m_deviceLost) {
        writeFrame(frame);
        // The driver takes the bytes at once; the line carries them one
        // character time each, after whatever it still carries.
        m_lineBusyUntilNs = qMax(SteadyNs(), m_lineBusyUntilNs) + frame.size() * m_characterNs;
    }
    m_waitCompleted = true;
    for (;;) {
        if (m_replyTimeout < 0)
            break;
        const quint32 elapsed = ElapsedSinceWaitStart();
        if (elapsed >= quint32(m_replyTimeout))
            break;
        if (m_receiveBuffer.size() >= expectedLength)
            break;
        if (Run.StopRequested() || m_deviceLost) { // after a lost device no reply can come
            m_waitCompleted = false;
            break;
        }
        PumpEventsOnce(int(quint32(m_replyTimeout) - elapsed));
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
        m_replyFaults.add(judgement);
}

bool SerialLink::ReadRegisters(quint8 address, int registerNumber, int count, quint8 function)
{
    const QByteArray reply =
        exchange(BuildReadRequest(address, registerNumber, count, function), ExpectedReadReplyLength(count));
    judgeReply(reply, JudgeReadReply(reply, address, function, count));
    m_lastReadWasException = IsReadException(reply);
    if (m_lastReadWasException) {
        m_host.eventLog().Log(QStringLiteral("Wait while scanning memory..."), QString(), NORMAL);
        PauseWithEvents(Durations.exceptionPause, [this] { return m_deviceLost; });
    }
    return AcceptReadReply(reply, address, function, count);
}

bool SerialLink::ReadRegisters2(quint8 address, int registerNumber, int count, quint8 function,
                                const std::function<void()> &beforeRetry)
{
    for (int attempt = 1;; ++attempt) {
        if (ReadRegisters(address, registerNumber, count, function))
            return true;
        if (attempt == 3 || m_deviceLost)
            return false;
        if (beforeRetry && !m_lastReadWasException)
            beforeRetry();
    }
}

bool SerialLink::WriteRegisters(quint8 address, int registerNumber, int count, quint8 function)
{
    if (function != Modbus::WriteSingleRegister && function != Modbus::WriteMultipleRegisters)
        return false;
    const QByteArray frame = BuildWriteRequest(address, registerNumber, count, function, RegisterBuffer);
    if (frame.isEmpty())
        return false;
    const QByteArray reply = exchange(frame, Modbus::WriteReplyLength);
    judgeReply(reply, JudgeWriteReply(reply, function));
    return CheckWriteReply(reply);
}

void SerialLink::CP1PortOpen()
{
    m_portOpen = true;
    m_host.setPortConnected(true);
}

void SerialLink::CP1PortClose()
{
    m_portOpen = false;
    m_host.setPortConnected(false);
}

void SerialLink::CP1ReceiveCallBack(const QByteArray &bytes)
{
    m_receiveBuffer += bytes;
}

void SerialLink::onReadyRead()
{
    m_lineBusyUntilNs = qMax(SteadyNs(), m_lineBusyUntilNs);
    CP1ReceiveCallBack(CP1.readAll());
}

void SerialLink::onError(QSerialPort::SerialPortError error)
{
    // A vanished device shows as a resource error, or, where the read only
    // sees the end of the line, as a read error on a hung-up line. A failed
    // open is reported by open() itself.
    if (!CP1.isOpen())
        return;
    if (error == QSerialPort::ResourceError ||
        ((error == QSerialPort::ReadError || error == QSerialPort::WriteError) && lineHungUp()))
        deviceGone(CP1.errorString());
}

bool SerialLink::lineHungUp() const
{
    const int fd = int(CP1.handle());
    if (!CP1.isOpen() || fd < 0)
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
        QStringLiteral("Serial device lost: ") + m_portName +
            (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')')),
        ERROR);
    // The port is of no more use, and closing it tells the status bar. It
    // cannot be closed from inside its own notification: close it at the next
    // pass of the event loop, unless a new open has come first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_deviceLost)
                close();
        },
        Qt::QueuedConnection);
}
