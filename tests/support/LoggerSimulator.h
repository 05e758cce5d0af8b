/*
 * Runs the logger simulator as a child process, takes the port path from the first line it prints,
 * and reads rows back from its --dump file. portPath() holds a value only after start() succeeds;
 * stop(), also called by the destructor, ends the process. readDump() is static and needs no
 * running process.
 */
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>

// The logger simulator as a child process on a fresh pty. The test puts
// portPath() into the comport setting.
class LoggerSimulator
{
public:
    struct Row
    {
        int address = 0;
        int pid = 0;
        QDateTime time;
        double value = 0;
        bool sent = false;
    };

    ~LoggerSimulator() { stop(); }

    bool start(const QStringList &args)
    {
        m_process.setProgram(QStringLiteral(VR30_LOGGER_SIM));
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(5000))
                return false;
        }
        // The first stdout line is the port path; an empty line makes start() fail. Stderr stays
        // apart for errors().
        m_port = QString::fromLocal8Bit(m_process.readLine().trimmed());
        return !m_port.isEmpty();
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            // terminate() lets the simulator end by itself; kill() follows only if it has not
            // exited within 3 s.
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    QString portPath() const { return m_port; }
    QByteArray errors() { return m_process.readAllStandardError(); }

    // The rows of a --dump file, newest first.
    static QVector<Row> readDump(const QString &path)
    {
        QVector<Row> rows;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return rows;
        while (!f.atEnd()) {
            const QList<QByteArray> fields = f.readLine().trimmed().split(',');
            // Lines without exactly five comma fields, such as a blank last line, are skipped.
            if (fields.size() != 5)
                continue;
            Row r;
            r.address = fields[0].toInt();
            r.pid = fields[1].toInt();
            r.time =
                QDateTime::fromString(QString::fromLatin1(fields[2]), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            r.value = double(fields[3].toFloat());
            // Only "1" marks a row sent; any other text gives false.
            r.sent = fields[4].toInt() == 1;
            rows.append(r);
        }
        return rows;
    }

private:
    QProcess m_process;
    QString m_port;
};
