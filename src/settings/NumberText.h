#pragma once

#include <QString>

// A number in the general format two peers read: the statements' float
// literals and the cloud service's query values. 15 significant digits,
// rounded once, "." whatever the locale, no trailing zeros; fixed notation
// from 0.00001 up to 15 digits before the point, scientific ("1.5E-6",
// "1E20") outside; NAN, INF and -INF as words.
QString GeneralNumberText(double value);
