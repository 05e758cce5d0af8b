#pragma once

#include <QSerialPort>
#include <QString>

// The CONNECTION keys of the link, read once per open into one value.
struct LinkSettings
{
    QString portName = QStringLiteral("COM1");
    qint32 baud = 38400;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    // The longest wait for a reply, in ms, of the link's own exchanges and of
    // a download: the same key read with two defaults (ReadLinkSettings says why).
    qint32 replyTimeout = 100;
    qint32 downloadReplyTimeout = 5000;
    // The logger's slave address; frames carry its low 8 bits.
    qint32 deviceAddress = 1;
};

// Reads the CONNECTION keys in their stored order, each with its default
// written back where missing. A key that must be a whole number and is not,
// or lies outside its range (LinkSettingRange.h), throws AppError. A parity
// or stop-bit name that is none of the known ones leaves `previous`'s.
LinkSettings ReadLinkSettings(const LinkSettings &previous = LinkSettings());
