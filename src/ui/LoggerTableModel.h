#pragma once

#include "settings/LoggerList.h"

#include <QAbstractTableModel>

// The Device tab's list of the configured loggers and what their last
// download did: number, port, address, model, the name the logger gave and
// the last outcome with its time. With no list configured it holds the one
// logger of the settings, as a download takes it.
class LoggerTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Number, Port, Address, Model, Name, LastOutcome, LastTime, ColumnCount };

    explicit LoggerTableModel(QObject *parent = nullptr);

    // Reads the list and each logger's run state again.
    void reload();
    // The logger of a row, with its number in the list (from 1).
    const LoggerEntry &logger(int row) const { return m_rows.at(row).logger; }
    int number(int row) const { return row + 1; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The captions, the outcomes and their times in the language installed now.
    void retranslate();
    // The last outcome of a row as the window shows it, in its language:
    // after a failure, what it came from follows ("Failed: Cannot read device
    // name. No reply came from address 2 on ...").
    QString outcome(int row) const;

private:
    struct Row
    {
        LoggerEntry logger;
        LoggerRunState state;
    };
    QVector<Row> m_rows;
};

// The loggers a download run goes through: the list, or when it is empty the
// one logger of the settings. Reads without writing defaults back, so a view
// may call it before the settings dialog has filled a fresh file.
QVector<LoggerEntry> ConfiguredLoggers();
