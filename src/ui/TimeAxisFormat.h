#pragma once

#include <QString>

// The label format of a time axis that shows `spanMsecs` of time: seconds for
// a few minutes, the time of day within a day or two, the date with the time
// over some days, the date over months, month and year, then the year alone.
QString TimeAxisFormat(qint64 spanMsecs);
