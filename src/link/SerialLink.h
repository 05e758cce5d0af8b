#pragma once

#include "link/ReplyFault.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <functional>

class Host;

// The serial exchange with the logger: one real serial port (CP1), configured
// from the settings, and the Modbus transactions carried over it. Every wait
// pumps the event loop, so received bytes, Stop and the rest of the program
// keep running while a transaction waits for its reply.
class SerialLink : public QObject
{
    Q_OBJECT

public:
    explicit SerialLink(Host &host, QObject *parent = nullptr);
    ~SerialLink() override;

    // Reads the CONNECTION keys; the line settings reach the line at the next
    // open, ReplyTimeout and DeviceAddress change at once. The time-out's
    // default here is the short one of an exchange; the download reads the
    // same key again with a default of its own (Download.cpp says why). A key that must be a
    // whole number and is not, or lies outside its range (LinkSettingRange.h),
    // throws AppError; nothing after it is applied.
    void SetComPort();

    // Opens the port exclusively, in raw mode, discards pending bytes and then
    // raises CP1PortOpen. On failure returns false and errorText() tells why.
    // Opening an open port does nothing.
    bool open();
    // Closes the port; CP1PortClose runs when it was open. A closed port
    // also clears PortOpen without a notification, so the next open's wait
    // sees only that open's own.
    void close();
    bool isOpen() const { return CP1.isOpen(); }
    // The user-facing reason of the last failed open, "Serial Port Connection Error" first.
    QString errorText() const { return m_errorText; }

    // Writes a frame and collects the reply until it has the expected length,
    // ReplyTimeout has elapsed or Stop was asked. Returns every byte collected.
    QByteArray Gonder(const QByteArray &frame, int expectedLength);

    // The replies that reads and writes refused or never got since the last
    // clearReplyFaults(), by reason. A wait ended by Stop or by a vanished
    // device judges no reply: the line did not get its chance.
    const ReplyFaultTally &replyFaults() const { return m_replyFaults; }
    void clearReplyFaults() { m_replyFaults.clear(); }

    bool ReadRegisters(quint8 address, int registerNumber, int count, quint8 function);
    // Up to three ReadRegisters. `beforeRetry`, when given, runs before the
    // second and third attempts after an attempt that got no valid reply (an
    // exception reply is an answer: the logger is busy and sent nothing).
    bool ReadRegisters2(quint8 address, int registerNumber, int count, quint8 function,
                        const std::function<void()> &beforeRetry = {});
    // True from the moment the open port's device went away (the USB adapter
    // pulled, the far end of a pty closed) until the next open. Every
    // exchange and pause of the link then ends at once: nothing can answer.
    bool deviceLost() const { return m_deviceLost; }
    // True when the last ReadRegisters was answered with an exception.
    bool lastReadWasException() const { return m_lastReadWasException; }
    bool WriteRegisters(quint8 address, int registerNumber, int count, quint8 function);

    // The serial port's notifications.
    void CP1PortOpen();
    void CP1PortClose();
    void CP1ReceiveCallBack(const QByteArray &bytes);

    // The port as configured by the last SetComPort (for tests and the settings dialog).
    const QSerialPort &port() const { return CP1; }

    // The line's state. ReplyTimeout: the longest wait for a reply in ms, 0
    // or below: no wait at all. DeviceAddress: the logger's slave address,
    // frames carry its low 8 bits. ReceiveBuffer: the bytes received since the
    // current request was written. PortOpen: between the port's open and
    // close notifications.
    qint32 ReplyTimeout() const { return m_replyTimeout; }
    void setReplyTimeout(qint32 ms) { m_replyTimeout = ms; }
    qint32 DeviceAddress() const { return m_deviceAddress; }
    // The slave address the frames carry: the low 8 bits of DeviceAddress.
    quint8 slave() const { return quint8(m_deviceAddress & 0xFF); }
    const QByteArray &ReceiveBuffer() const { return m_receiveBuffer; }
    bool PortOpen() const { return m_portOpen; }

    // A reply time-out that holds for a while (the long retry of a record
    // read): in force from construction; when the scope ends, however it
    // ends, `after` takes over, or by default the time-out found at construction.
    class ReplyTimeoutOverride
    {
    public:
        ReplyTimeoutOverride(SerialLink &link, qint32 during)
            : ReplyTimeoutOverride(link, during, link.ReplyTimeout())
        {}
        ReplyTimeoutOverride(SerialLink &link, qint32 during, qint32 after)
            : m_link(link)
            , m_after(after)
        {
            m_link.setReplyTimeout(during);
        }
        ~ReplyTimeoutOverride() { m_link.setReplyTimeout(m_after); }
        ReplyTimeoutOverride(const ReplyTimeoutOverride &) = delete;
        ReplyTimeoutOverride &operator=(const ReplyTimeoutOverride &) = delete;

    private:
        SerialLink &m_link;
        qint32 m_after;
    };

private:
    void writeFrame(const QByteArray &frame);
    // Gonder without its RECEIVE line; m_waitCompleted then tells whether
    // the wait ran its course (the reply complete or the time-out passed).
    QByteArray exchange(const QByteArray &frame, int expectedLength);
    void keepSilenceBeforeRequest();
    void takeLineTimes();
    // The RECEIVE detail line, with the reason when the reply was refused,
    // and the count of a refused or lost reply.
    void judgeReply(const QByteArray &reply, const ReplyJudgement &judgement);
    void logReceived(const QByteArray &reply, const QString &refusal);
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    bool lineHungUp() const;
    void deviceGone(const QString &reason);

    Host &m_host;
    QSerialPort CP1;
    QString m_errorText;
    bool m_lastReadWasException = false;
    bool m_deviceLost = false;

    qint32 m_replyTimeout = 0;
    qint32 m_deviceAddress = 1;
    QByteArray m_receiveBuffer;
    bool m_portOpen = false;

    bool m_waitCompleted = false;

    // Frame timing of the open line, in ns of the steady clock: the time one
    // character takes, the silence that must part two frames, and when the
    // last byte sent or received ended (or will end, for bytes still being sent).
    qint64 m_characterNs = 0;
    qint64 m_silenceNs = 0;
    qint64 m_lineBusyUntilNs = 0;
    ReplyFaultTally m_replyFaults;

    // Line settings held until the next open.
    QString m_portName = QStringLiteral("COM1");
    qint32 m_baud = 38400;
    QSerialPort::DataBits m_dataBits = QSerialPort::Data8;
    QSerialPort::Parity m_parity = QSerialPort::NoParity;
    QSerialPort::StopBits m_stopBits = QSerialPort::OneStop;
};

// The text that tells a Linux user how to get access to a serial device that
// refuses them: the device's owning group (from stat) and the command that
// adds the user to it. Empty when the device does not exist.
QString PortPermissionHint(const QString &devicePath);

// The device file a port name stands for: a path as it is, a bare name under /dev.
QString PortDevicePath(const QString &portName);
