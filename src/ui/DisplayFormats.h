#pragma once

#include <QString>

// Numbers as the views show them: the regional decimal separator, up to 15
// significant digits, no grouping. Date-times use the program's default
// date-time text (database/DateText.h).
QString NumberText(double value);

// A tool tip that holds a whole text a view had to cut: wrapped at the tip's
// width (a plain tip would run across the screen), its line breaks kept.
QString WrappedToolTip(const QString &text);
