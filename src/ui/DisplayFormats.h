#pragma once

#include <QString>

// Numbers as the views show them: the regional decimal separator, up to 15
// significant digits, no grouping. Date-times use the program's default
// date-time text (database/DateText.h).
QString NumberText(double value);
