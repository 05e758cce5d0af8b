/*
 * Builds the list of port names a user may choose. First come the system ports as QSerialPortInfo
 * reports them, then each stable link in the by-id folder. Each link is matched back to its port
 * by comparing canonical file paths. A link's detail comes from the matched port's facts, and
 * falls back to the link's target path when nothing matched or every fact was blank. AdaptersFirst
 * reorders ports before display while keeping the order within each group.
 */
#include "link/PortScan.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>

namespace {

QString resolved(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A path that cannot be resolved is compared as written, so it simply matches no link.
    return canonical.isEmpty() ? path : canonical;
}

} // namespace

QString PortDetail(const PortFacts &port)
{
    QStringList parts;
    for (const QString &part : {port.description, port.manufacturer, port.serialNumber})
        if (!part.trimmed().isEmpty())
            parts << part.trimmed();
    return parts.join(QStringLiteral(", "));
}

QList<PortChoice> PortChoices(const QList<PortFacts> &ports, const QString &byIdDir)
{
    QList<PortChoice> choices;
    for (const PortFacts &port : ports)
        choices.append({port.systemLocation, PortDetail(port)});
    if (byIdDir.isEmpty())
        return choices;
    const QDir dir(byIdDir);
    // Name order keeps the by-id entries sorted alphabetically after the system ports.
    const QFileInfoList links =
        dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &link : links) {
        // A link whose device is gone (the adapter just pulled) offers nothing to open.
        const QString target = link.canonicalFilePath();
        if (target.isEmpty())
            continue;
        PortFacts facts;
        for (const PortFacts &port : ports)
            if (resolved(port.systemLocation) == target) {
                facts = port;
                break;
            }
        QString detail = PortDetail(facts);
        if (detail.isEmpty())
            detail = target;
        choices.append({link.absoluteFilePath(), detail});
    }
    return choices;
}

QString SerialByIdDir()
{
    // An empty variable counts as unset.
    const QString overridden = qEnvironmentVariable("VR30_SERIAL_BY_ID_DIR");
    return overridden.isEmpty() ? QStringLiteral("/dev/serial/by-id") : overridden;
}

QList<PortFacts> SystemPorts()
{
    QList<PortFacts> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append({info.systemLocation(), info.description(), info.manufacturer(), info.serialNumber()});
    return ports;
}

QList<PortFacts> AdaptersFirst(QList<PortFacts> ports)
{
    const auto isAdapter = [](const PortFacts &port) {
        const QString name = QFileInfo(port.systemLocation).fileName();
        return name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM"));
    };
    // stable_partition keeps the system's order inside each group, which a plain partition would
    // not promise.
    std::stable_partition(ports.begin(), ports.end(), isAdapter);
    return ports;
}
