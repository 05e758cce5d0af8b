#include "log/LogLines.h"

#include "host/AppError.h"
#include "settings/ConfigFolder.h"

#include <QSaveFile>

QString LogTxtPath()
{
    return ConfigFolder::filePath(QStringLiteral("Log.TXT"));
}

void SaveLogTxt(const QStringList &lines, const QString &path)
{
    QByteArray content;
    for (const QString &line : lines) {
        content += line.toUtf8();
        content += "\r\n";
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
}
