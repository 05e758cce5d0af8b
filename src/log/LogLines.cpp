#include "log/LogLines.h"

#include "settings/AppError.h"
#include "settings/ConfigFolder.h"
#include "settings/FileReplace.h"
#include "settings/LegacyText.h"

#include <QFile>

QString LogTxtPath()
{
    return ConfigFolder::filePath(QStringLiteral("Log.TXT"));
}

void SaveLogTxt(const QStringList &lines, const QString &path)
{
    QString text;
    for (const QString &line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    // The file is replaced whole, so it never mixes two encodings; the
    // existing one decides which.
    QFile existing(path);
    const bool legacy = existing.open(QIODevice::ReadOnly) && !LegacyText::isUtf8(existing.readAll());
    existing.close();
    const QByteArray content = legacy ? LegacyText::encode(text) : text.toUtf8();
    // Not QSaveFile: Qt 6.4's commit() renames even after a failed buffered
    // write, so a full disk would leave an empty Log.TXT in place of the old one.
    QString reason;
    if (!FileReplace::replaceContent(path, content, FileReplace::NewFile::Private, &reason))
        throw AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
}
