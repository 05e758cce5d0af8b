#include "log/LogLines.h"

#include "host/AppError.h"
#include "settings/ConfigFolder.h"
#include "settings/FileReplace.h"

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
    // Not QSaveFile: Qt 6.4's commit() renames even after a failed buffered
    // write, so a full disk would leave an empty Log.TXT in place of the old one.
    QString reason;
    if (!FileReplace::replaceContent(path, content, &reason))
        throw AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
}
