#pragma once

#include <QString>

// The strict conversions that readers apply to settings values. A text that
// does not convert throws AppError with the conversion's message, which ends
// the command that read it.

// A whole number: optional leading blanks, an optional sign and decimal digits
// that fit 32 bits. Message: "'abc' is not a valid integer value".
int StrToInt(const QString &text);

// A switch: a number means on unless it is zero (read with the regional decimal
// separator, the point also accepted), else "True" or "False" in any letter case.
// Message: "'abc' is not a valid boolean value".
bool StrToBool(const QString &text);
