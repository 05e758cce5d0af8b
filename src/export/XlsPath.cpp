#include "export/XlsPath.h"

QString XlsPathFor(const QString &path)
{
    if (path.isEmpty())
        return path;
    // Both separators: a path typed on Windows may carry backslashes.
    const qsizetype nameStart =
        qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > nameStart)
        return path.left(dot) + QLatin1String(".xls");
    return path + QLatin1String(".xls");
}
