#pragma once

#include <QList>
#include <QString>

// What the system tells of one serial port.
struct PortFacts
{
    QString systemLocation; // "/dev/ttyUSB0"
    QString description;
    QString manufacturer;
    QString serialNumber;
};

// One name the user may pick for the port setting.
struct PortChoice
{
    QString name;   // what goes into the setting, exactly as listed
    QString detail; // the adapter's description, manufacturer and serial number; may be empty
};

// The system's serial ports in the system's own order, then each name under
// `byIdDir` (/dev/serial/by-id) that leads to a port, with its adapter's
// details. A by-id name stays the same when the adapter is plugged into
// another socket or comes back under another ttyUSB number.
QList<PortChoice> PortChoices(const QList<PortFacts> &ports, const QString &byIdDir);

// The folder of the stable names: VR30_SERIAL_BY_ID_DIR when set, else /dev/serial/by-id.
QString SerialByIdDir();

// The ports QSerialPortInfo finds now.
QList<PortFacts> SystemPorts();

// "description, manufacturer, serial number", leaving out the empty ones.
QString PortDetail(const PortFacts &port);

// The ports in the order a user most likely wants them: USB adapters
// (ttyUSB*, ttyACM*) first, which is what a logger is plugged into, then
// every other port (the built-in ttyS*, mostly not wired to anything);
// each group keeps the system's order.
QList<PortFacts> AdaptersFirst(QList<PortFacts> ports);
