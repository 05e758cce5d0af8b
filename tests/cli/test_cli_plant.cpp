#include "DbEngines.h"
#include "LoggerSimulator.h"
#include "ProgramRun.h"
#include "TempConfig.h"

#include "database/DateText.h"
#include "settings/LoggerList.h"
#include "settings/Settings.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

// A plant as vr30-cli downloads it: a bus of three loggers and a silent
// address on one pty, a second port with one logger, one run over the list.
// Each logger's rows must be exactly those its own single download stores.
class TestCliPlant : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void oneRunOverTwoPorts_data();
    void oneRunOverTwoPorts();
    void scanListsTheBus();
    void oneLoggerOfTheList();
    void outcomeLinesSaySkippedAndLikelyCause();
    void oneBusUnderTwoNamesIsOneLine();
    void twoLoggersWithOneSerialNumber();
    void listReadInFullNamesWhatIsLeftOut_data();
    void listReadInFullNamesWhatIsLeftOut();

private:
    using Result = ProgramResult;
    struct Logger
    {
        int port; // 0: the bus, 1: the second port
        int address;
        QString model;
        QString serial;
    };
    bool startPlant();
    Result cli(const QString &configDir, const QStringList &args);
    // The rows of one serial number, in a stable order, as text.
    static QStringList rowsOf(QSqlDatabase db, const QString &serial);

    std::unique_ptr<TempConfig> m_config;
    LoggerSimulator m_bus;
    LoggerSimulator m_second;
    QVector<Logger> m_loggers;
};

namespace {
constexpr int SilentAddress = 9;
constexpr int TimeoutMs = 150;
} // namespace

void TestCliPlant::init()
{
    m_config = std::make_unique<TempConfig>();
}

void TestCliPlant::cleanup()
{
    m_bus.stop();
    m_second.stop();
    m_config.reset();
}

bool TestCliPlant::startPlant()
{
    // Three loggers on one bus: a VR30, a VR31 and a VR30 that passed every
    // third record to the cloud itself (those stay in the logger: chweb is on).
    if (!m_bus.start({"--address", "1",         "--serial",  "BUS-ONE",      "--name",
                      "A-Kazan",   "--records", "40",        "--next",       "--address",
                      "2",         "--model",   "VR31",      "--serial",     "BUS-TWO",
                      "--name",    "B-Tank",    "--records", "30",           "--next",
                      "--address", "3",         "--serial",  "BUS-THREE",    "--name",
                      "C-Pump",    "--records", "45",        "--sent-every", "3"}))
        return false;
    if (!m_second.start({"--address", "4", "--serial", "PORT-TWO", "--name", "D-Silo", "--records", "25"}))
        return false;
    m_loggers = {{0, 1, "VR30", "BUS-ONE"},
                 {0, 2, "VR31", "BUS-TWO"},
                 {0, SilentAddress, "VR30", QString()},
                 {0, 3, "VR30", "BUS-THREE"},
                 {1, 4, "VR30", "PORT-TWO"}};
    QVector<LoggerEntry> list;
    for (const Logger &l : std::as_const(m_loggers))
        list.append({l.port == 0 ? m_bus.portPath() : m_second.portPath(), l.address, l.model});
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QString::number(TimeoutMs));
    WriteLoggerList(list);
    return true;
}

TestCliPlant::Result TestCliPlant::cli(const QString &configDir, const QStringList &args)
{
    return RunProgram(QStringLiteral(VR30_CLI), QStringList{QStringLiteral("--config-dir"), configDir} + args,
                      120000);
}

QStringList TestCliPlant::rowsOf(QSqlDatabase db, const QString &serial)
{
    QStringList rows;
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("SELECT data.data_time, data.pid, data.data, data.status_cloud, "
                       "data.memory_address, tags.caption FROM data INNER JOIN device ON "
                       "data.device_id=device.id LEFT JOIN tags ON data.tag_id=tags.id WHERE device.serino=? "
                       "ORDER BY data.memory_address"));
    q.addBindValue(serial);
    if (!q.exec())
        return {QStringLiteral("query failed: ") + q.lastError().text()};
    while (q.next()) {
        rows.append(DateText::fromDatabase(q.value(0)).toString(Qt::ISODate) + QLatin1Char('|') +
                    q.value(1).toString() + QLatin1Char('|') +
                    QString::number(q.value(2).toDouble(), 'g', 9) + QLatin1Char('|') +
                    q.value(3).toString() + QLatin1Char('|') + q.value(4).toString() + QLatin1Char('|') +
                    q.value(5).toString());
    }
    return rows;
}

void TestCliPlant::oneRunOverTwoPorts_data()
{
    DbEngines::addColumn();
    DbEngines::newRow(DbEngines::Sqlite);
    DbEngines::newRow(DbEngines::MariaDb);
}

void TestCliPlant::oneRunOverTwoPorts()
{
    DbEngines::TestDatabase db(DbEngines::currentEngine());
    DBENGINES_REQUIRE(db);
    db.writeDbIni();
    QVERIFY(startPlant());

    const Result first = cli(m_config->path(), {QStringLiteral("download")});
    QVERIFY2(first.exitCode == 3, qPrintable(first.out.right(3000) + first.err));
    // The silent address is named by its port and address, and only it failed.
    const QString silent = LoggerEntry{m_bus.portPath(), SilentAddress, "VR30"}.label();
    QVERIFY2(first.err.contains(silent + QStringLiteral(" failed: Cannot read device name")),
             qPrintable(first.err));
    QCOMPARE(first.err.count(QStringLiteral(" failed: ")), 1);
    QVERIFY(first.out.contains(QStringLiteral("2/5 A-Kazan (")) ||
            first.out.contains(QStringLiteral("1/5 A-Kazan (")));

    // Each live logger's rows, against the rows of its own single download
    // into a folder of its own.
    QSqlDatabase plant = db.check();
    for (const Logger &l : std::as_const(m_loggers)) {
        if (l.serial.isEmpty())
            continue;
        TempConfig single;
        WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"),
                 l.port == 0 ? m_bus.portPath() : m_second.portPath());
        WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QString::number(TimeoutMs));
        WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("address"), QString::number(l.address));
        WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("devicemodel"), l.model);
        const Result alone = cli(single.path(), {QStringLiteral("download")});
        QVERIFY2(alone.exitCode == 0, qPrintable(alone.err));
        QStringList expected;
        {
            QSqlDatabase file =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("single"));
            file.setDatabaseName(single.file(QStringLiteral("DB.mdb")));
            QVERIFY(file.open());
            expected = rowsOf(file, l.serial);
            file.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("single"));
        QVERIFY2(!expected.isEmpty(), qPrintable(l.serial));
        QCOMPARE(rowsOf(plant, l.serial), expected);
    }
    ConfigFolder::setOverride(m_config->path());

    // Nothing twice, and the cloud's records of the third logger stayed in it.
    QSqlQuery q(plant);
    QVERIFY(q.exec(
        QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT device_id, pid, data_time FROM data) d")));
    QVERIFY(q.next());
    const int distinct = q.value(0).toInt();
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM data")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), distinct);
    QCOMPARE(q.value(0).toInt(), 40 + 30 + 30 + 25);

    // A second run reads only what is new: nothing, so each live logger ends
    // on its marker at once and stores nothing.
    const Result second = cli(m_config->path(), {QStringLiteral("download")});
    QCOMPARE(second.exitCode, 3);
    // The summary lines, one per logger (the log's "Logger" lines say the same).
    QStringList summary;
    for (const QString &line : second.out.split(QLatin1Char('\n'))) {
        if (line.startsWith(m_bus.portPath().mid(5)) || line.startsWith(m_bus.portPath()) ||
            line.startsWith(m_second.portPath().mid(5)) || line.startsWith(m_second.portPath()))
            summary.append(line);
    }
    QCOMPARE(summary.size(), 5);
    for (const QString &line : std::as_const(summary)) {
        if (!line.contains(QStringLiteral(": Completed: read ")))
            continue;
        QVERIFY2(line.endsWith(QStringLiteral(", saved 0")), qPrintable(line));
        const int read = line.section(QStringLiteral("read "), 1).section(QLatin1Char(','), 0, 0).toInt();
        QVERIFY2(read <= 2, qPrintable(line));
    }
    QCOMPARE(summary.filter(QStringLiteral(": Completed: read ")).size(), 4);
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM data")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 40 + 30 + 30 + 25);
}

void TestCliPlant::scanListsTheBus()
{
    QVERIFY(startPlant());
    const Result scan =
        cli(m_config->path(), {QStringLiteral("scan"), m_bus.portPath(), QStringLiteral("--from"),
                               QStringLiteral("1"), QStringLiteral("--to"), QStringLiteral("10")});
    QCOMPARE(scan.exitCode, 0);
    QCOMPARE(scan.out, QStringLiteral("1\tVR30\tA-Kazan\tBUS-ONE\n"
                                      "2\tVR31\tB-Tank\tBUS-TWO\n"
                                      "3\tVR30\tC-Pump\tBUS-THREE\n"));
}

// --logger N downloads that one logger and no other; its place in the list is named.
void TestCliPlant::oneLoggerOfTheList()
{
    QVERIFY(startPlant());
    const Result one =
        cli(m_config->path(), {QStringLiteral("download"), QStringLiteral("--logger"), QStringLiteral("5")});
    QVERIFY2(one.exitCode == 0, qPrintable(one.err));
    QVERIFY(one.out.contains(QStringLiteral("[status] 5/5 D-Silo (")));
    QVERIFY(one.out.contains(QStringLiteral("D-Silo): Completed: read 25, saved 25\n")));
    QVERIFY(!one.out.contains(QStringLiteral("A-Kazan")));
    const Result wrong =
        cli(m_config->path(), {QStringLiteral("download"), QStringLiteral("--logger"), QStringLiteral("6")});
    QCOMPARE(wrong.exitCode, 2);
}

// Each logger's line carries what its own download said at its end: the
// records it kept back as sent, the likely cause of its failure.
void TestCliPlant::outcomeLinesSaySkippedAndLikelyCause()
{
    QVERIFY(startPlant());
    const Result r = cli(m_config->path(), {QStringLiteral("download")});
    QVERIFY2(r.exitCode == 3, qPrintable(r.out.right(3000) + r.err));
    const QString pump = LoggerEntry{m_bus.portPath(), 3, "VR30"}.label();
    QVERIFY2(r.out.contains(pump + QStringLiteral(" (C-Pump): Completed: read 30, saved 30. Skipped 15 records "
                                                  "already sent to the cloud (setting \"Don't receive data "
                                                  "from device that sended to cloud\")\n")),
             qPrintable(r.out.right(3000)));
    QCOMPARE(r.out.count(QStringLiteral("Skipped ")), 2); // the log line and the outcome line
    const QString silent = LoggerEntry{m_bus.portPath(), SilentAddress, "VR30"}.label();
    const QString cause = QStringLiteral("No reply came from address %1 on %2: check the Modbus address, the "
                                         "baud rate (9600) and parity (none) against the logger's, the wiring "
                                         "and the adapter")
                              .arg(SilentAddress)
                              .arg(m_bus.portPath());
    QVERIFY2(r.out.contains(silent + QStringLiteral(": Failed: Cannot read device name. ") + cause + '\n'),
             qPrintable(r.out.right(3000)));
    QVERIFY2(r.err.contains(QStringLiteral("vr30-cli download: ") + silent +
                            QStringLiteral(" failed: Cannot read device name\nvr30-cli download: ") + silent +
                            QStringLiteral(": ") + cause + '\n'),
             qPrintable(r.err));
    // The loggers that answered say nothing of causes.
    QCOMPARE(r.err.count(QStringLiteral("No reply came")), 1);
}

// Two loggers of one bus, one entered by a link to the line (as a
// /dev/serial/by-id name is) and one by the line's own device: one port, so
// one thread takes them in turn, and both are downloaded in full.
void TestCliPlant::oneBusUnderTwoNamesIsOneLine()
{
    const QString link = m_config->file(QStringLiteral("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"));
    QVERIFY(m_bus.start({"--link", link, "--address", "1", "--serial", "BY-LINK", "--records", "150",
                         "--next", "--address", "2", "--serial", "BY-DEVICE", "--records", "150"}));
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QString::number(TimeoutMs));
    const LoggerEntry first{link, 1, QStringLiteral("VR30")};
    const LoggerEntry second{m_bus.portPath(), 2, QStringLiteral("VR30")};
    WriteLoggerList({first, second});

    const Result r = cli(m_config->path(), {QStringLiteral("download")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out.right(3000) + r.err));
    QVERIFY2(r.out.contains(first.label() + QStringLiteral(" (VR30-SIM): Completed: read 150, saved 150\n")),
             qPrintable(r.out.right(2000)));
    QVERIFY2(
        r.out.contains(second.label() + QStringLiteral(" (VR30-SIM-2): Completed: read 150, saved 150\n")),
        qPrintable(r.out.right(2000)));
    // In turn: the second logger begins once the first has ended.
    const int firstEnds = int(r.out.indexOf(first.label() + QStringLiteral(": Completed: read 150")));
    const int secondBegins = int(r.out.indexOf(QStringLiteral("2/2 ") + second.label()));
    QVERIFY2(firstEnds >= 0 && secondBegins > firstEnds, qPrintable(r.out.left(3000)));
    QVERIFY(!r.out.contains(QStringLiteral("Refused replies")));
    QVERIFY(!r.err.contains(QStringLiteral("in use")));
}

// Two loggers on one bus that report one serial number: the second is named
// with the first on standard error and in the log, nothing of it is stored
// under the first's device, and the run ends with 3. The next run, and a run
// of the second alone, still refuse it.
void TestCliPlant::twoLoggersWithOneSerialNumber()
{
    DbEngines::TestDatabase db(DbEngines::Sqlite);
    DBENGINES_REQUIRE(db);
    db.writeDbIni();
    QVERIFY(m_bus.start({"--shared-serial",
                         "--address",
                         "1",
                         "--serial",
                         "TWIN",
                         "--name",
                         "A-Kazan",
                         "--records",
                         "300",
                         "--tag-prefix",
                         "Kazan",
                         "--next",
                         "--address",
                         "2",
                         "--serial",
                         "TWIN",
                         "--name",
                         "B-Tank",
                         "--records",
                         "300",
                         "--tag-prefix",
                         "Tank"}));
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QString::number(TimeoutMs));
    const LoggerEntry kazan{m_bus.portPath(), 1, QStringLiteral("VR30")};
    const LoggerEntry tank{m_bus.portPath(), 2, QStringLiteral("VR30")};
    WriteLoggerList({kazan, tank});

    const QString refusal = tank.label() +
                            QStringLiteral(" failed: Serial number TWIN is reported by logger 1 (") +
                            kazan.label() + QStringLiteral(") too: nothing of this logger is stored\n");
    const Result r = cli(m_config->path(), {QStringLiteral("download")});
    QVERIFY2(r.exitCode == 3, qPrintable(r.out.right(3000) + r.err));
    QVERIFY2(r.err.contains(QStringLiteral("vr30-cli download: ") + refusal), qPrintable(r.err));
    QVERIFY2(r.out.contains(kazan.label() + QStringLiteral(" (A-Kazan): Completed: read 300, saved 300\n")),
             qPrintable(r.out.right(2000)));
    // The log names both too: the refusal, and the logger's outcome line.
    QVERIFY2(r.out.contains(QStringLiteral("Serial number TWIN is reported by logger 1 (") + kazan.label()),
             qPrintable(r.out.right(3000)));

    QSqlDatabase stored = db.check();
    QSqlQuery q(stored);
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*), MIN(caption) FROM device")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(q.value(1).toString(), QStringLiteral("A-Kazan"));
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM data")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 300);
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM tags WHERE caption LIKE 'Tank%'")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);

    // Every run says so; the serial number stays the first logger's.
    const Result again = cli(m_config->path(), {QStringLiteral("download")});
    QCOMPARE(again.exitCode, 3);
    QVERIFY2(again.err.contains(refusal), qPrintable(again.err));
    ConfigFolder::setOverride(m_config->path());
    QCOMPARE(ReadLoggerRunState(kazan).serialNumber, QStringLiteral("TWIN"));
    QCOMPARE(ReadLoggerRunState(tank).serialNumber, QString());
    QVERIFY2(ReadLoggerRunState(tank).lastOutcome.startsWith(QStringLiteral("Failed: Serial number TWIN")),
             qPrintable(ReadLoggerRunState(tank).lastOutcome));
    // Alone, it is refused by what the first reported before.
    const Result alone =
        cli(m_config->path(), {QStringLiteral("download"), QStringLiteral("--logger"), QStringLiteral("2")});
    QCOMPARE(alone.exitCode, 3);
    QVERIFY2(alone.err.contains(
                 tank.label() + QStringLiteral(" failed: Serial number TWIN belongs to logger 1 (") +
                 kazan.label() +
                 QStringLiteral("), which reported it before: nothing of this logger is stored\n")),
             qPrintable(alone.err));
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM data")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 300);
}

void TestCliPlant::listReadInFullNamesWhatIsLeftOut_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("download") << "download";
    QTest::newRow("collect") << "collect";
}

// A list edited by hand: a count with a comment, a model in small letters
// (as loggers add --model vr30 takes it) and an entry no download can use.
// The two usable loggers are downloaded, the third entry is named with its
// reason, and the run does not end with 0.
void TestCliPlant::listReadInFullNamesWhatIsLeftOut()
{
    QFETCH(QString, command);
    QVERIFY(m_bus.start({"--address", "1", "--serial", "ONE", "--name", "A-Kazan", "--records", "20",
                         "--next", "--address", "2", "--model", "VR31", "--serial", "TWO", "--name", "B-Tank",
                         "--records", "20"}));
    const QString port = m_bus.portPath();
    m_config->write(QStringLiteral("vr30-collector.ini"),
                    "[CONNECTION]\ncomport=" + port.toUtf8() +
                        "\naddress=9\ntimeout=150\n"
                        // collect's send: a local port nobody listens on
                        "[SETTINGS]\ncxurl=http://127.0.0.1:1/cloud\n"
                        "[LOGGERS]\ncount=3 ; three loggers\n"
                        "port1=" +
                        port.toUtf8() +
                        "\naddress1=1\nmodel1=vr30\n"
                        "port2=" +
                        port.toUtf8() +
                        "\naddress2=2\nmodel2=VR31\n"
                        "port3=" +
                        port.toUtf8() + "\naddress3=0\nmodel3=VR30\n");
    const Result r = cli(m_config->path(), {command});
    QVERIFY2(r.exitCode == 3, qPrintable(r.out.right(3000) + r.err));
    const QString who = QStringLiteral("vr30-cli ") + command + QStringLiteral(": ");
    QVERIFY2(
        r.err.contains(who + QStringLiteral("count=\"3 ; three loggers\" of section LOGGERS is not a whole "
                                            "number: the 3 numbered entries present are the list\n")),
        qPrintable(r.err));
    QVERIFY2(
        r.err.contains(who + QStringLiteral("entry 3 of section LOGGERS is left out: address3=\"0\" is not a "
                                            "slave address, a whole number from 1 to 247\n")),
        qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral(" (A-Kazan): Completed: read 20, saved 20\n")),
             qPrintable(r.out.right(2000)));
    QVERIFY2(r.out.contains(QStringLiteral(" (B-Tank): Completed: read 20, saved 20\n")),
             qPrintable(r.out.right(2000)));
    // Not the settings' logger in their place (address 9 answers nothing).
    QVERIFY(!r.out.contains(QStringLiteral("#9")));
}

QTEST_GUILESS_MAIN(TestCliPlant)
#include "test_cli_plant.moc"
