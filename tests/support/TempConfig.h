#pragma once

#include "settings/ConfigFolder.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// A fresh configuration folder for one test: the settings files, Log.TXT and
// the embedded database of the code under test go there and nowhere else.
class TempConfig
{
public:
    TempConfig() { ConfigFolder::setOverride(m_dir.path()); }
    ~TempConfig() { ConfigFolder::setOverride(QString()); }
    TempConfig(const TempConfig &) = delete;
    TempConfig &operator=(const TempConfig &) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

    QByteArray read(const QString &name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The keys of an INI file in the order in which they stand.
    QStringList keysOf(const QString &name) const
    {
        QStringList keys;
        for (const QByteArray &line : read(name).split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                keys << QString::fromUtf8(line.left(eq)).trimmed();
        }
        return keys;
    }
    void write(const QString &name, const QByteArray &content) const
    {
        QFile f(file(name));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(content);
    }

private:
    QTemporaryDir m_dir;
};
