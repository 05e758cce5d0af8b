// vr30-cli download killed with SIGKILL at random moments, many times over:
// the embedded database must stay sound, and the next download must store
// exactly the records that were missing.
#include "LoggerSimulator.h"
#include "TempConfig.h"

#include "settings/Settings.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

// The logger's whole history: the record at address a is the a-th oldest, and
// it stays the same while newer records are logged above it.
struct History
{
    static constexpr int Size = 400;

    static int pid(int address) { return address % 30 + 1; }
    static QDateTime time(int address)
    {
        return QDateTime(QDate(2024, 3, 1), QTime(8, 0)).addSecs(qint64(address) * 60);
    }
    static QString value(int address)
    {
        return QString::number((qint64(address) * 7919 % 2000001 - 1000000) / 10000.0, 'f', 4);
    }

    // The logger's memory once it has logged `count` records.
    static QByteArray csv(int count)
    {
        QByteArray text;
        for (int a = 0; a < count; ++a)
            text += QStringLiteral("%1,%2,%3,%4,0\n")
                        .arg(a)
                        .arg(pid(a))
                        .arg(time(a).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), value(a))
                        .toLatin1();
        return text;
    }
};

struct Stored
{
    int rows = 0;
    int duplicates = 0;
    int strangers = 0; // rows unlike the logger's record at their address
    QString integrity;
};

Stored inspect(const TempConfig &config)
{
    Stored s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kill-check"));
        db.setDatabaseName(config.file(QStringLiteral("DB.mdb")));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next())
                s.integrity = q.value(0).toString();
            QSet<int> seen;
            q.exec(QStringLiteral("SELECT memory_address, pid, data_time, data FROM data"));
            while (q.next()) {
                ++s.rows;
                const int a = q.value(0).toInt();
                if (seen.contains(a))
                    ++s.duplicates;
                seen.insert(a);
                if (a < 0 || a >= History::Size || q.value(1).toInt() != History::pid(a) ||
                    q.value(2).toString() !=
                        History::time(a).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) ||
                    QString::number(q.value(3).toDouble(), 'f', 4) != History::value(a))
                    ++s.strangers;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("kill-check"));
    return s;
}

} // namespace

class TestKilledDownload : public QObject
{
    Q_OBJECT

private slots:
    void killedManyTimesLosesNothing();
};

void TestKilledDownload::killedManyTimesLosesNothing()
{
    TempConfig config;
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("baudrate"), QStringLiteral("57600"));
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QStringLiteral("500"));
    const quint32 seed = qEnvironmentVariableIsSet("VR30_KILL_SEED")
                             ? quint32(qEnvironmentVariableIntValue("VR30_KILL_SEED"))
                             : QRandomGenerator::global()->generate();
    qInfo("kill moments from seed %u (VR30_KILL_SEED repeats them)", seed);
    QRandomGenerator random(seed);

    QProcess cli;
    cli.setProgram(QStringLiteral(VR30_CLI));
    cli.setArguments({QStringLiteral("--config-dir"), config.path(), QStringLiteral("download")});
    cli.setWorkingDirectory(config.path());
    LoggerSimulator sim;
    // The logger keeps logging between the rounds, so every download finds new
    // records at the top and is cut while storing them as often as while
    // passing over those already stored. A paced line makes a download last
    // long enough to be cut anywhere: connecting, reading tags, in the records.
    const auto startLogger = [&](int count) {
        sim.stop();
        config.write(QStringLiteral("memory.csv"), History::csv(count));
        if (!sim.start({"--csv", config.file(QStringLiteral("memory.csv")), "--capacity", "1000", "--latest",
                        QString::number(count - 1), "--pace-baud", "57600"}))
            return false;
        WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), sim.portPath());
        return true;
    };

    // The first round is cut once the first record line shows, so one kill
    // surely lands among the records; the others at random moments.
    const QRegularExpression recordLine(QStringLiteral("(^|\n)\\d+: PID:"));
    const auto waitForRecordLine = [&] {
        QByteArray out;
        while (cli.state() == QProcess::Running &&
               !recordLine.match(QString::fromLocal8Bit(out)).hasMatch()) {
            cli.waitForReadyRead(50);
            out += cli.readAllStandardOutput();
        }
    };
    int previousRows = 0, killedRounds = 0;
    for (int round = 1; round <= 12; ++round) {
        const int records = 100 + 20 * round;
        QVERIFY(startLogger(records));
        cli.start();
        QVERIFY(cli.waitForStarted());
        int delayMs = -1;
        bool finished;
        if (round == 1) {
            waitForRecordLine();
            finished = cli.state() == QProcess::NotRunning;
        } else {
            delayMs = random.bounded(30, 900);
            finished = cli.waitForFinished(delayMs);
        }
        if (!finished) {
            cli.kill(); // SIGKILL
            QVERIFY(cli.waitForFinished(5000));
        }
        // A download that ended just before the kill is a finished round.
        const bool killed = cli.exitStatus() == QProcess::CrashExit;
        if (killed)
            ++killedRounds;
        else
            QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        const Stored s = inspect(config);
        const QString moment =
            round == 1 ? QStringLiteral("the first record line") : QStringLiteral("%1 ms").arg(delayMs);
        qInfo("round %d: %s at %s, %d records stored", round, killed ? "killed" : "finished before the kill",
              qPrintable(moment), s.rows);
        QCOMPARE(s.integrity, QStringLiteral("ok"));
        QCOMPARE(s.duplicates, 0);
        QCOMPARE(s.strangers, 0);
        QVERIFY(s.rows >= previousRows);
        if (round == 1) {
            QVERIFY2(killed && s.rows < records,
                     qPrintable(QStringLiteral("the first round stored %1 of %2 records, %3")
                                    .arg(s.rows)
                                    .arg(records)
                                    .arg(killed ? "killed" : "not killed")));
        }
        previousRows = s.rows;
    }
    QVERIFY(killedRounds > 0);

    // Left alone, the next download stores exactly what was missing.
    QVERIFY(startLogger(History::Size));
    cli.start();
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(cli.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("saved %1.").arg(History::Size - previousRows)),
             qPrintable(out.right(300)));
    const Stored s = inspect(config);
    QCOMPARE(s.integrity, QStringLiteral("ok"));
    QCOMPARE(s.rows, History::Size);
    QCOMPARE(s.duplicates, 0);
    QCOMPARE(s.strangers, 0);
}

QTEST_GUILESS_MAIN(TestKilledDownload)
#include "test_killed_download.moc"
