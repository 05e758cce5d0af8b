#pragma once

#include <QString>

// The export file for a path the user chose: its extension replaced by ".xls",
// or ".xls" appended when the file name has none. Dots in folder names and a
// file name's leading dot (a hidden file) do not start an extension.
QString XlsPathFor(const QString &path);

// The same rule for a CSV export: the extension becomes ".csv".
QString CsvPathFor(const QString &path);

// Whether the chosen file names a CSV export: its extension is ".csv" in any case.
bool IsCsvPath(const QString &path);
