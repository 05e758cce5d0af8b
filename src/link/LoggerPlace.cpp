/*
 * Decides whether two list entries reach the same logger, and whether the settings' own logger may
 * be carried into a new list. Both checks look at the port's device file on this system.
 */
#include "link/LoggerPlace.h"

#include "link/SerialLink.h"

#include <QFileInfo>

bool SameSlave(const LoggerEntry &a, const LoggerEntry &b)
{
    return a.address == b.address && PortIdentity(a.port) == PortIdentity(b.port);
}

bool NamesPortOfThisSystem(const QString &port)
{
    return QFileInfo::exists(PortDevicePath(port.trimmed()));
}

SettingsLoggerFit FitOfSettingsLogger(const LoggerEntry &own)
{
    const QString port = own.port.trimmed();
    // The emptiness test comes after trimming, so a port of blanks counts as no port.
    if (port.isEmpty() || own.address < FirstSlaveAddress || own.address > LastSlaveAddress)
        return SettingsLoggerFit::Unusable;
    // Carried into the list, a port that names no device would fail every run.
    if (port == QLatin1String("COM1") && !NamesPortOfThisSystem(port))
        return SettingsLoggerFit::Placeholder;
    return SettingsLoggerFit::Carried;
}
