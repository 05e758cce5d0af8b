#pragma once

#include <QByteArray>
#include <QString>

// Windows code page 1254 (Turkish), the single-byte text of existing
// installations: their settings files, the plain text of stored passwords and
// the query bytes the cloud API expects. The five bytes the code page leaves
// undefined map to the C1 control with the same number, as Windows does, so
// every byte string decodes and encodes back unchanged.
namespace CodePage1254 {

QString decode(const QByteArray &bytes);

// Characters outside the code page become '?'; *allFit (if given) tells
// whether any did.
QByteArray encode(const QString &text, bool *allFit = nullptr);

bool canEncode(const QString &text);

} // namespace CodePage1254
