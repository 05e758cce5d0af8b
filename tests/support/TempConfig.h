#pragma once

#include "settings/ConfigFolder.h"

#include <QFile>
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
    void write(const QString &name, const QByteArray &content) const
    {
        QFile f(file(name));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(content);
    }

private:
    QTemporaryDir m_dir;
};
