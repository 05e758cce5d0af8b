#pragma once

#include "settings/RunSettings.h"

#include <QSerialPort>
#include <QString>

// The CONNECTION keys of the link as the serial port takes them, made from
// the LineSettings a command read at its start. The members' initial values
// are the keys' defaults.
struct LinkSettings
{
    QString portName = QStringLiteral("COM1");
    qint32 baud = 9600;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    // The longest wait for a reply, in ms, of the link's own exchanges and of
    // a download: one key, timeout, with two defaults. The settings store
    // writes back the first default used, so in a fresh folder the link's 100
    // is stored by the first read and the download's read returns it; 5000
    // counts only where that write-back failed, and the settings dialog shows
    // it too. Settings files in use hold either value, so both defaults stay.
    qint32 replyTimeout = 100;
    qint32 downloadReplyTimeout = 5000;
    // The logger's slave address; frames carry its low 8 bits.
    qint32 deviceAddress = 1;
};

// The line settings as read (ReadLineSettings) in the serial port's terms. A
// parity or stop-bit name that is none of the known ones leaves `previous`'s.
LinkSettings LinkSettingsOf(const LineSettings &line, const LinkSettings &previous = LinkSettings());

// The stored names of parity ("ptNONE", "ptODD", "ptEVEN", "ptMARK",
// "ptSPACE") and stop bits ("sbONE", "sbONE5", "sbTWO"), letter case not
// significant. A name that is none of them leaves `value` as it is.
void TakeParityName(const QString &name, QSerialPort::Parity *value);
void TakeStopBitsName(const QString &name, QSerialPort::StopBits *value);
