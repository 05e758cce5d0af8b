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

// The same conversions for a stored setting. A text that does not convert
// throws AppError with the conversion's message after the place it was read,
// so the user knows which line of which file to mend:
// "[MQTT] retain: '0 ; 1' is not a valid boolean value".
int SettingToInt(const QString &section, const QString &key, const QString &text);
bool SettingToBool(const QString &section, const QString &key, const QString &text);
