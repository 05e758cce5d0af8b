#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// How the views show values: the regional short date, a blank and the long
// time (the time left out at exactly midnight), and numbers with the regional
// decimal separator and up to 15 significant digits.
QString DefaultDateTimeText(const QDateTime &value);
QString NumberText(double value);

// A date-time column's value as either engine hands it back: a QDateTime from
// the server, 'yyyy-MM-dd HH:mm:ss' text from the embedded file.
QDateTime ToDateTime(const QVariant &value);
