#include "DbEngines.h"
#include "LoggerSimulator.h"
#include "ProgramRun.h"
#include "PrometheusText.h"
#include "SimulatorFixture.h"
#include "TempConfig.h"
#include "WithoutRoot.h"

#include "settings/IniFile.h"
#include "settings/MqttSettings.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// vr30-cli status --prometheus: the monitor's file after real downloads from
// the simulator into each engine, read back by promtool and by a strict
// reader of the format; and how the file is replaced, or not written.
class TestCliPrometheus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void afterDownload_data();
    void afterDownload();
    void outcomeAndGap_data();
    void outcomeAndGap();
    void replacesTheFileWhole();
    void readOnlyFolder();
    void databaseOutOfReach();

private:
    using Result = ProgramResult;
    bool prepare(DbEngines::Engine engine, const QStringList &simArgs);
    Result cli(const QStringList &args, bool asNobody = false);
    qint64 count(const QString &sql);
    QMap<QString, QString> labelMap(int deviceId);
    QString labels(int deviceId);

    std::unique_ptr<TempConfig> m_config;
    std::unique_ptr<DbEngines::TestDatabase> m_db;
    std::unique_ptr<LoggerSimulator> m_sim;
};

void TestCliPrometheus::init()
{
    m_config = std::make_unique<TempConfig>();
}

void TestCliPrometheus::cleanup()
{
    m_sim.reset();
    m_db.reset();
    m_config.reset();
}

bool TestCliPrometheus::prepare(DbEngines::Engine engine, const QStringList &simArgs)
{
    return StartSimulatorAndDatabase(m_db, m_sim, engine, simArgs, 200);
}

TestCliPrometheus::Result TestCliPrometheus::cli(const QStringList &args, bool asNobody)
{
    const WithoutRoot::ReachableCopy copy(QStringLiteral(VR30_CLI));
    if (asNobody && copy.path().isEmpty())
        return Result{-1, QString(), QStringLiteral("no copy of vr30-cli that nobody can start")};
    return RunProgram(asNobody ? copy.path() : QStringLiteral(VR30_CLI),
                      QStringList{"--config-dir", m_config->path()} + args, 60000, [asNobody](QProcess &p) {
                          if (asNobody)
                              p.setChildProcessModifier(WithoutRoot::becomeNobody);
                      });
}

qint64 TestCliPrometheus::count(const QString &sql)
{
    QSqlQuery q(m_db->check());
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

// The device's labels, from the device row itself.
QMap<QString, QString> TestCliPrometheus::labelMap(int deviceId)
{
    QSqlQuery q(m_db->check());
    if (!q.exec(QStringLiteral("SELECT serino, caption FROM device WHERE id=%1").arg(deviceId)) || !q.next())
        return {};
    return {{"device_id", QString::number(deviceId)},
            {"serial", q.value(0).toString()},
            {"name", q.value(1).toString()}};
}

// The same as the reader keys a series' labels.
QString TestCliPrometheus::labels(int deviceId)
{
    const QMap<QString, QString> map = labelMap(deviceId);
    return map.isEmpty() ? QString() : PrometheusText::key(QString(), map);
}

void TestCliPrometheus::afterDownload_data()
{
    DbEngines::addColumn();
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("outcome");
    for (const DbEngines::Engine engine : {DbEngines::Sqlite, DbEngines::MariaDb}) {
        DbEngines::newRow(engine, "completed") << QStringList{"--records", "12"} << "completed";
        // Identified, then the memory state cannot be read.
        DbEngines::newRow(engine, "failed after the identity")
            << QStringList{"--records", "12", "--silent-request", "3:10003"} << "failed";
    }
}

// Every device's series carry the database's counts and the download's times
// and outcome; a caption with the format's special characters comes through
// escaped; a device without downloads on record has only its counts.
void TestCliPrometheus::afterDownload()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QString, outcome);
    const bool prepared = prepare(DbEngines::currentEngine(), simArgs);
    DBENGINES_REQUIRE(*m_db);
    QVERIFY(prepared);

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const Result download = cli({"download"});
    QVERIFY2(download.exitCode == (outcome == "failed" ? 1 : 0), qPrintable(download.out + download.err));
    const qint64 stored = count("SELECT COUNT(*) FROM data WHERE device_id=1");
    QCOMPARE(stored, outcome == "failed" ? 0 : 12);
    // Records in every cloud status, so that each count has its own value.
    QSqlQuery q(m_db->check());
    QVERIFY(q.exec("UPDATE data SET status_cloud=1 WHERE id IN (1, 2, 3)"));
    QVERIFY(q.exec("UPDATE data SET status_cloud=2 WHERE id=4"));
    // Bound: MariaDB reads a backslash in a literal as an escape.
    QVERIFY(q.prepare("INSERT INTO device (serino, caption) VALUES (?, ?)"));
    q.addBindValue(QStringLiteral("Q\"7"));
    q.addBindValue(QStringLiteral("Roof \"A\" \\ B\nnext"));
    QVERIFY(q.exec());
    const int other = q.lastInsertId().toInt();

    const QString file = m_config->file("vr30-collector.prom");
    const Result r = cli({"status", "--prometheus", file});
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QVERIFY2(r.out.isEmpty(), qPrintable(r.out)); // the file is the report
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();

    const QString promtool = PrometheusText::promtoolCheck(text);
    QVERIFY2(promtool.isEmpty() || promtool == "skip", qPrintable(promtool + '\n' + text));
    const PrometheusText::Report report = PrometheusText::parse(text);
    QVERIFY2(report.error.isEmpty(), qPrintable(report.error + '\n' + text));
    for (auto it = report.types.begin(); it != report.types.end(); ++it) {
        QVERIFY2(it.key().startsWith("vr30_"), qPrintable(it.key()));
        QCOMPARE(it.value(), QStringLiteral("gauge"));
    }

    const QString one = labels(1);
    QVERIFY(!one.isEmpty());
    QCOMPARE(report.value("vr30_device_records" + one), double(stored));
    QCOMPARE(report.value("vr30_device_cloud_unsent_records" + one),
             double(count("SELECT COUNT(*) FROM data WHERE device_id=1 AND status_cloud=0")));
    QCOMPARE(report.value("vr30_device_cloud_given_up_records" + one),
             double(count("SELECT COUNT(*) FROM data WHERE device_id=1 AND status_cloud=2")));
    const double ran = report.value("vr30_device_last_download_timestamp_seconds" + one);
    QVERIFY2(ran >= before && ran <= after, qPrintable(QString::number(ran)));
    if (outcome == "completed")
        QCOMPARE(report.value("vr30_device_last_success_timestamp_seconds" + one), ran);
    else
        QVERIFY(!report.has("vr30_device_last_success_timestamp_seconds" + one));
    for (const QString o : {"completed", "incomplete", "stopped", "failed"}) {
        QMap<QString, QString> withOutcome = labelMap(1);
        withOutcome.insert("outcome", o);
        QCOMPARE(report.value(PrometheusText::key("vr30_device_last_download_outcome", withOutcome)),
                 o == outcome ? 1.0 : 0.0);
    }
    QCOMPARE(report.series("vr30_device_last_download_outcome").size(), 4);
    QCOMPARE(report.value("vr30_device_gap_warning" + one), 0.0);
    // No MQTT url: no broker series at all.
    QVERIFY(!report.types.contains("vr30_device_broker_unsent_records"));

    // Read back unescaped: the caption as stored, line break and all.
    const QString two =
        QStringLiteral("{device_id=\"%1\",name=\"Roof \"A\" \\ B\nnext\",serial=\"Q\"7\"}").arg(other);
    QCOMPARE(report.value("vr30_device_records" + two), 0.0);
    QCOMPARE(report.value("vr30_device_cloud_unsent_records" + two), 0.0);
    for (const char *name : {"vr30_device_last_download_timestamp_seconds",
                             "vr30_device_last_success_timestamp_seconds", "vr30_device_gap_warning"})
        QVERIFY2(!report.has(name + two), name);
    QCOMPARE(report.series("vr30_device_records").size(), 2);

    const double generated = report.value("vr30_status_generated_timestamp_seconds");
    QVERIFY(generated >= before && generated <= after);
    QCOMPARE(report.value("vr30_status_database_read"), 1.0);
}

void TestCliPrometheus::outcomeAndGap_data()
{
    QTest::addColumn<QString>("lastOutcome");
    QTest::addColumn<bool>("succeeded"); // the run is also the last success
    QTest::addColumn<QString>("gap");
    QTest::addColumn<QString>("label");
    const QString gap = QStringLiteral("possible gap between 2026-12-01 10:00:00 and 2026-12-03 06:00:00");
    QTest::newRow("marker reached") << "Reached records downloaded on 2026-12-10 08:45:00: read 2, saved 2"
                                    << true << ""
                                    << "completed";
    QTest::newRow("completed with a gap") << "Completed: read 12, saved 12" << true << gap << "completed";
    QTest::newRow("stopped") << "Stopped: read 19, saved 19" << false << ""
                             << "stopped";
    QTest::newRow("records not saved") << "Incomplete: 3 records not saved" << false << ""
                                       << "incomplete";
    QTest::newRow("lost on the line")
        << "Incomplete: a record may have been lost on the line; read 5, saved 5" << false << gap
        << "incomplete";
    QTest::newRow("failed") << "Failed: Cannot read device name" << false << ""
                            << "failed";
}

// Each way a download's state row can end maps to one outcome series set to
// 1; a possible gap raises the warning whatever the outcome.
void TestCliPrometheus::outcomeAndGap()
{
    QFETCH(QString, lastOutcome);
    QFETCH(bool, succeeded);
    QFETCH(QString, gap);
    QFETCH(QString, label);
    QVERIFY(prepare(DbEngines::Sqlite, {"--records", "2"}));
    QVERIFY(cli({"download"}).exitCode == 0);
    QSqlQuery q(m_db->check());
    QVERIFY(q.prepare(succeeded
                          ? "UPDATE download_state SET last_outcome=?, last_gap=?, last_success=last_run"
                          : "UPDATE download_state SET last_outcome=?, last_gap=?, last_success=NULL"));
    q.addBindValue(lastOutcome);
    q.addBindValue(gap.isEmpty() ? QVariant() : QVariant(gap));
    QVERIFY(q.exec());
    QCOMPARE(q.numRowsAffected(), 1);

    const QString file = m_config->file("vr30.prom");
    QVERIFY(cli({"status", "--prometheus", file}).exitCode == 0);
    const PrometheusText::Report report = PrometheusText::parse(m_config->read("vr30.prom"));
    QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
    for (const QString o : {"completed", "incomplete", "stopped", "failed"}) {
        QMap<QString, QString> withOutcome = labelMap(1);
        withOutcome.insert("outcome", o);
        QCOMPARE(report.value(PrometheusText::key("vr30_device_last_download_outcome", withOutcome)),
                 o == label ? 1.0 : 0.0);
    }
    QCOMPARE(report.value("vr30_device_gap_warning" + labels(1)), gap.isEmpty() ? 0.0 : 1.0);
    QCOMPARE(report.has("vr30_device_last_success_timestamp_seconds" + labels(1)), succeeded);
}

// Over an existing file the new report takes its place by a rename: a second
// name for the old file keeps the old bytes whole, the new file is whole, and
// the mode an administrator gave the file stays. A new file is readable by
// everyone, for an exporter that runs as a user of its own.
void TestCliPrometheus::replacesTheFileWhole()
{
    QVERIFY(prepare(DbEngines::Sqlite, {"--records", "3"}));
    QVERIFY(cli({"download"}).exitCode == 0);
    const QString file = m_config->file("health.prom");

    QVERIFY(cli({"status", "--prometheus", file}).exitCode == 0);
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0644));

    const QByteArray old = QByteArray("# old report\n").repeated(5000);
    m_config->write("health.prom", old);
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    const QString oldName = m_config->file("old.prom");
    // A hard link: a second name for the same bytes on disk.
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(oldName).constData()), 0);

    const Result r = cli({"status", "--prometheus=" + file});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(m_config->read("old.prom"), old);
    const QByteArray text = m_config->read("health.prom");
    const PrometheusText::Report report = PrometheusText::parse(text);
    QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
    QCOMPARE(report.value("vr30_device_records" + labels(1)), 3.0);
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    // Nothing but the two names is left in the folder of the file.
    const QStringList prom = QDir(m_config->path()).entryList({"*prom*"}, QDir::Files | QDir::Hidden);
    QCOMPARE(prom, QStringList({"health.prom", "old.prom"}));
}

// A folder the run may not write: exit 1 with the reason, the old file as it
// was, and no temporary file left.
void TestCliPrometheus::readOnlyFolder()
{
    QVERIFY(prepare(DbEngines::Sqlite, {"--records", "3"}));
    QVERIFY(cli({"download"}).exitCode == 0);
    const QString folder = m_config->file("metrics");
    QVERIFY(QDir().mkdir(folder));
    const QString file = folder + "/vr30.prom";
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("# HELP x old\n");
    old.close();
    QVERIFY(WithoutRoot::handOver(m_config->path()));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);

    const Result r = cli({"status", "--prometheus", file}, true);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("vr30-cli status: cannot write " + file + ": Permission denied"),
             qPrintable(r.err));
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("# HELP x old\n"));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"vr30.prom"});
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
}

// A database the report cannot open still gets a file that says so, for a
// monitor that would otherwise see only old figures; the exit status is 1.
void TestCliPrometheus::databaseOutOfReach()
{
    WriteIni("DB", "dbtype", "access", "DB");
    WriteIni("DB", "dbname", m_config->file("no-such-folder/DB.mdb"), "DB");
    const QString file = m_config->file("vr30.prom");
    const Result r = cli({"status", "--prometheus", file});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(!r.err.isEmpty(), "the reason goes to standard error");
    const QByteArray text = m_config->read("vr30.prom");
    const PrometheusText::Report report = PrometheusText::parse(text);
    QVERIFY2(report.error.isEmpty(), qPrintable(report.error + '\n' + text));
    QCOMPARE(report.value("vr30_status_database_read"), 0.0);
    QVERIFY(report.series("vr30_device_records").isEmpty());
    const QString promtool = PrometheusText::promtoolCheck(text);
    QVERIFY2(promtool.isEmpty() || promtool == "skip", qPrintable(promtool));
}

QTEST_GUILESS_MAIN(TestCliPrometheus)
#include "test_cli_prometheus.moc"
