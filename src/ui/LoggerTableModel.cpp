/*
 * Fills a flat table with the configured loggers, each paired with its stored run state. Calling
 * reload rebuilds every row inside a model reset. The data method formats each column by role and
 * translates the stored English outcome and cause each time it is asked. After a language change,
 * retranslate tells views to redraw the captions and the outcome and time columns. A row's list
 * number is always its row plus one.
 */
#include "ui/LoggerTableModel.h"

#include "database/DateText.h"
#include "download/Download.h"
#include "settings/Settings.h"
#include "ui/DisplayFormats.h"
#include "ui/InterfaceLanguage.h"
#include "ui/ReportTexts.h"

QVector<LoggerEntry> ConfiguredLoggers()
{
    const LoggerList list = ReadLoggerList();
    // A non-empty list is used as read; otherwise the one logger comes from the CONNECTION
    // section, with the defaults given to PeekIni.
    if (!list.isEmpty())
        return list.loggers;
    const QString connection = QStringLiteral("CONNECTION");
    LoggerEntry single;
    single.port = PeekIni(connection, QStringLiteral("comport"), QStringLiteral("COM1"));
    bool ok = false;
    const int address = PeekIni(connection, QStringLiteral("address"), QStringLiteral("1")).trimmed().toInt(&ok);
    // The text is trimmed first, so " 5 " reads as 5; text that is not a whole number, such as
    // "x", falls back to address 1.
    single.address = ok ? address : 1;
    single.model = PeekIni(connection, QStringLiteral("devicemodel"), QStringLiteral("VR30"));
    if (!IsLoggerModel(single.model))
        single.model = QStringLiteral("VR31"); // what a download makes of any other text
    return {single};
}

LoggerTableModel::LoggerTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

void LoggerTableModel::reload()
{
    // The begin/end pair around the rebuild makes views drop their old indexes, and the modelReset
    // signal it sends also refreshes the panel's button.
    beginResetModel();
    m_rows.clear();
    for (const LoggerEntry &logger : ConfiguredLoggers())
        m_rows.append({logger, ReadLoggerRunState(logger)});
    endResetModel();
}

int LoggerTableModel::rowCount(const QModelIndex &parent) const
{
    // Only the invisible root has rows, because the table is flat.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int LoggerTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString LoggerTableModel::outcome(int row) const
{
    const LoggerRunState &state = m_rows.at(row).state;
    // The outcome and cause are stored in English and translated on every call, so a language
    // change shows up without reloading.
    return FollowedBySentence(TranslatedReport(state.lastOutcome), TranslatedReport(state.lastCause));
}

QVariant LoggerTableModel::data(const QModelIndex &index, int role) const
{
    // Guards against an index that no longer fits the rows.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    // Top alignment keeps a wrapped outcome's first line level with the other cells in its row.
    if (role == Qt::TextAlignmentRole)
        return index.column() == Number || index.column() == Address ? QVariant(Qt::AlignRight | Qt::AlignTop)
                                                                     : QVariant(Qt::AlignLeft | Qt::AlignTop);
    if (role == Qt::ToolTipRole) {
        // Whatever the column has to cut, read whole; a failure's outcome and
        // what it came from, each on a line of its own.
        if (index.column() == LastOutcome)
            return WrappedToolTip(TranslatedReport(row.state.lastOutcome) +
                                  (row.state.lastCause.isEmpty()
                                       ? QString()
                                       : QLatin1Char('\n') + TranslatedReport(row.state.lastCause)));
        // In every other column the tooltip repeats the display text, so a cut-off port or name
        // can be read whole.
        return WrappedToolTip(data(index, Qt::DisplayRole).toString());
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Number:
        return number(index.row());
    case Port:
        return row.logger.port;
    case Address:
        return row.logger.address;
    case Model:
        return row.logger.model;
    case Name:
        return row.state.deviceName;
    case LastOutcome:
        return outcome(index.row());
    case LastTime:
        // An invalid time, for a logger with no run yet, shows as an empty cell.
        return row.state.lastTime.isValid() ? DateText::format(row.state.lastTime, InterfaceLocale())
                                            : QString();
    default:
        return {};
    }
}

QVariant LoggerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and roles other than display fall to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Number:
        return tr("No.");
    case Port:
        return tr("Port");
    case Address:
        return tr("Address");
    case Model:
        return tr("Model");
    case Name:
        return tr("Name");
    case LastOutcome:
        return tr("Last Outcome");
    case LastTime:
        return tr("Time");
    default:
        return {};
    }
}

void LoggerTableModel::retranslate()
{
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    // Only LastOutcome through LastTime depend on the language, through the translated reports and
    // the locale's date. With no rows, the index range would be invalid, so the signal is skipped.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, LastOutcome), index(int(m_rows.size()) - 1, LastTime));
}
