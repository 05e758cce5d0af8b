#include "settings/Settings.h"

#include "settings/ConfigFolder.h"
#include "settings/IniFile.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// The downloads of several ports run on threads of their own and read their
// settings as any command does; each access reads, and may rewrite, a whole
// file, so accesses take turns.
QMutex &FileAccess()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

QString ReadIni(const QString &section, const QString &key, const QString &defaultValue,
                const QString &baseName)
{
    const QMutexLocker lock(&FileAccess());
    IniFile file(ConfigFolder::iniPath(baseName));
    const QString stored = file.value(section, key);
    if (!stored.isEmpty())
        return stored;
    file.setValue(section, key, defaultValue);
    return defaultValue;
}

void WriteIni(const QString &section, const QString &key, const QString &value, const QString &baseName)
{
    const QMutexLocker lock(&FileAccess());
    IniFile(ConfigFolder::iniPath(baseName)).setValue(section, key, value);
}

QString PeekIni(const QString &section, const QString &key, const QString &defaultValue,
                const QString &baseName)
{
    const QMutexLocker lock(&FileAccess());
    const QString stored = IniFile(ConfigFolder::iniPath(baseName)).value(section, key);
    return stored.isEmpty() ? defaultValue : stored;
}

QVector<QPair<QString, QString>> PeekIniSection(const QString &section, const QString &baseName)
{
    const QMutexLocker lock(&FileAccess());
    return IniFile(ConfigFolder::iniPath(baseName)).values(section);
}
