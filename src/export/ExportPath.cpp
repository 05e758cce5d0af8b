#include "export/ExportPath.h"

namespace {

// Where the file name's extension starts (its dot), or -1 when it has none.
qsizetype extensionDot(const QString &path)
{
    // Both separators: a path typed on Windows may carry backslashes.
    const qsizetype nameStart =
        qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > nameStart ? dot : -1;
}

QString withExtension(const QString &path, QLatin1String extension)
{
    if (path.isEmpty())
        return path;
    const qsizetype dot = extensionDot(path);
    return (dot >= 0 ? path.left(dot) : path) + extension;
}

} // namespace

QString XlsPathFor(const QString &path)
{
    return withExtension(path, QLatin1String(".xls"));
}

QString CsvPathFor(const QString &path)
{
    return withExtension(path, QLatin1String(".csv"));
}

bool IsCsvPath(const QString &path)
{
    const qsizetype dot = extensionDot(path);
    return dot >= 0 && path.mid(dot).compare(QLatin1String(".csv"), Qt::CaseInsensitive) == 0;
}
