#pragma once

#include "link/LoggerLink.h"
#include "link/ReplyFault.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

class Host;
class RunContext;

// The serial exchange with the logger: one real serial port, configured
// from the settings, and the Modbus transactions carried over it. Every wait
// pumps the event loop, so received bytes, Stop and the rest of the program
// keep running while a transaction waits for its reply. Each exchange is
// given the run it belongs to (whose Stop ends its wait) and its own reply
// time-out; the link keeps only the line's state.
class SerialLink : public QObject, public LoggerLink
{
    Q_OBJECT

public:
    explicit SerialLink(Host &host, QObject *parent = nullptr);
    ~SerialLink() override;

    // Takes the line settings the command read (LinkSettingsOf).
    void SetComPort(const LineSettings &line);
    // The line settings reach the line at the next open, the address at once.
    void configure(const LinkSettings &settings) override;
    const LinkSettings &settings() const override { return m_settings; }

    // Opens the port exclusively, in raw mode, discards pending bytes and then
    // raises portOpened. On failure returns false and errorText() tells why.
    // Opening an open port does nothing.
    bool openLine() override;
    // Closes the port; portClosed runs when it was open. A closed port
    // also clears PortOpen without a notification, so the next open's wait
    // sees only that open's own.
    void closeLine() override;
    bool lineIsOpen() const { return m_port.isOpen(); }
    // The user-facing reason of the last failed open, "Serial Port Connection Error" first.
    QString errorText() const override { return m_errorText; }
    QString openFailureReason() const override { return m_openFailureReason; }

    // Writes a frame and collects the reply until it has the expected length,
    // `timeoutMs` has elapsed or the run's Stop was asked. Returns every byte
    // collected. A time-out of 0 or below waits for nothing.
    QByteArray transact(const RunContext &run, const QByteArray &frame, int expectedLength, int timeoutMs);

    // The replies that reads and writes refused or never got since the last
    // clearReplyFaults(), by reason, with the replies taken and the other
    // slave addresses that answered. A wait ended by Stop or by a vanished
    // device judges no reply: the line did not get its chance.
    const ReplyFaultTally &replyFaults() const override { return m_replyFaults; }
    void clearReplyFaults() override { m_replyFaults.clear(); }

    // One read of any slave and function. An exception reply is followed by
    // the run's exception pause ("Wait while scanning memory...").
    RegisterReply ReadRegisters(const RunContext &run, quint8 address, int registerNumber, int count,
                                quint8 function, int timeoutMs);
    // One write of function 6 or 16 (anything else is not sent: false).
    bool WriteRegisters(const RunContext &run, quint8 address, int registerNumber, quint8 function,
                        const QByteArray &registers, int timeoutMs);

    RegisterReply readBlock(const RunContext &run, int registerNumber, int count, int timeoutMs) override;
    bool writeBlock(const RunContext &run, int registerNumber, const QByteArray &registers,
               int timeoutMs) override;

    // True from the moment the open port's device went away (the USB adapter
    // pulled, the far end of a pty closed) until the next open. Every
    // exchange and pause of the link then ends at once: nothing can answer.
    bool deviceLost() const override { return m_deviceLost; }

    // The serial port's notifications.
    void portOpened();
    void portClosed();
    void bytesReceived(const QByteArray &bytes);

    // The port as configured by the last open (for tests and the settings dialog).
    const QSerialPort &serialPort() const { return m_port; }

    // The logger's slave address; frames carry its low 8 bits.
    qint32 DeviceAddress() const { return m_settings.deviceAddress; }
    quint8 slave() const { return quint8(m_settings.deviceAddress & 0xFF); }
    // The bytes received since the current request was written.
    const QByteArray &ReceiveBuffer() const { return m_receiveBuffer; }
    // Between the port's open and close notifications.
    bool PortOpen() const override { return m_portOpen; }

private:
    void writeFrame(const QByteArray &frame);
    // transact without its RECEIVE line; m_waitCompleted then tells whether
    // the wait ran its course (the reply complete or the time-out passed).
    QByteArray exchange(const RunContext &run, const QByteArray &frame, int expectedLength, int timeoutMs);
    void keepSilenceBeforeRequest(const RunContext &run, int timeoutMs);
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
    QSerialPort m_port;
    LinkSettings m_settings;
    QString m_errorText;
    QString m_openFailureReason;
    bool m_deviceLost = false;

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
};

// The text that tells a Linux user how to get access to a serial device that
// refuses them: the device's owning group (from stat) and the command that
// adds the user to it. Empty when the device does not exist.
QString PortPermissionHint(const QString &devicePath);

// The device file a port name stands for: a path as it is, a bare name under /dev.
QString PortDevicePath(const QString &portName);

// What tells two port names of one line apart or not: the device the name
// leads to, every symbolic link followed (a /dev/serial/by-id/... link is
// the device it points to); the device path itself when it does not exist.
QString PortIdentity(const QString &portName);
