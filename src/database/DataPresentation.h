#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// How a record of the data view is presented, wherever it is shown or
// written: the window's grid, its export and the command-line export. The
// columns with their captions and fields, the kind of each cell, the words of
// the cloud status and the value each cell takes from what is stored.
//
// A struct of names rather than a namespace: the grid's model derives from it,
// so the grid's columns are these columns by name as well.
struct DataPresentation
{
    // Device comes last so that the numbers of the older columns (sort
    // columns, header states) keep their meaning; grids place it before Tag.
    enum Column { Id, Date, Tag, TagId, Value, Cloud, Alert, CloudTryCount, MemoryAddress, Device, ColumnCount };
    enum Kind { NumberCell, DateTimeCell, TextCell };

    static QString caption(int column);
    // The field of the view's statement (data.* and the device's caption) that
    // the column shows.
    static QString field(int column);
    // The field of the view's statement that holds the caption of the row's
    // own tag (of the row's device); the Tag column's field is the tag's id.
    static QString tagCaptionField();
    static Kind kind(int column);
    // The columns that only a user who asks for them sees; exports without a
    // grid write the others.
    static bool hiddenAtStart(int column);

    // The words of a cloud status. NULL counts as not sent, as the cloud sender
    // takes it; a value outside 0..2 shows nothing.
    static QString cloudText(const QVariant &status);

    // The stored date and time exactly as written, in a QDateTime that no time
    // zone moves (UTC), so that views and workbooks show the logger's wall clock.
    // Invalid for NULL and anything that is no date-time.
    static QDateTime storedTime(const QVariant &stored);

    // A cell's value from the stored value of its field: a double for number
    // cells (null for NULL or what is no number), a date-time for the Date column
    // (null when there is none) and the shown words for the Cloud column. The Tag
    // column's caption is read from tagCaptionField(), not from its stored tag id.
    static QVariant cellValue(int column, const QVariant &stored);
};
