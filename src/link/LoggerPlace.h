#pragma once

#include "settings/LoggerList.h"

// Where a logger of the list sits: its port's device and its slave address.
// "ttyUSB0" and "/dev/ttyUSB0" are one port, and so are a link under
// /dev/serial/by-id and the device it points to (PortIdentity).
bool SameSlave(const LoggerEntry &a, const LoggerEntry &b);

// Whether a port name leads to a device of this system now. One that does
// not is an adapter unplugged for the moment, a typing error, or a name of
// another system (the "COM1" of a Windows installation).
bool NamesPortOfThisSystem(const QString &port);

// Whether the settings' own logger goes into a list that starts now, so the
// logger downloaded until then is not quietly dropped from the plant.
enum class SettingsLoggerFit {
    Carried,    // it goes in, as logger 1
    Unusable,   // no port, or an address outside 1..247
    Placeholder // the port is still the built-in default "COM1", which names no device here
};
SettingsLoggerFit FitOfSettingsLogger(const LoggerEntry &own);
