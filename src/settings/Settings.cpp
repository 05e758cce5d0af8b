#include "settings/Settings.h"

#include "settings/ConfigFolder.h"
#include "settings/IniFile.h"

QString ReadIni(const QString &section, const QString &key, const QString &defaultValue,
                const QString &baseName)
{
    IniFile file(ConfigFolder::iniPath(baseName));
    const QString stored = file.value(section, key);
    if (!stored.isEmpty())
        return stored;
    file.setValue(section, key, defaultValue);
    return defaultValue;
}

void WriteIni(const QString &section, const QString &key, const QString &value, const QString &baseName)
{
    IniFile(ConfigFolder::iniPath(baseName)).setValue(section, key, value);
}

QString PeekIni(const QString &section, const QString &key, const QString &defaultValue,
                const QString &baseName)
{
    const QString stored = IniFile(ConfigFolder::iniPath(baseName)).value(section, key);
    return stored.isEmpty() ? defaultValue : stored;
}
