#pragma once

#include <QByteArray>
#include <QString>

// Bytes that hold either UTF-8 (written by this program) or single-byte code
// page 1254 text (written by an existing installation on Windows): settings
// files and the plain text of stored passwords. Turkish text in code page
// 1254 is almost never valid UTF-8, so validity tells the two apart.
namespace LegacyText {

// Valid UTF-8 that decodes and encodes back to the same bytes.
bool isUtf8(const QByteArray &bytes);

// UTF-8 when the bytes are valid UTF-8, else code page 1254; *wasUtf8 (if
// given) tells which.
QString decode(const QByteArray &bytes, bool *wasUtf8 = nullptr);

// Code page 1254 bytes when every character fits and decode() gives the text
// back from them; otherwise UTF-8, so that decode() always returns the text.
QByteArray encode(const QString &text);

} // namespace LegacyText
