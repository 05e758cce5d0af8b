// What only the MySQL type has: Turkish letters stored as real latin5 and read
// back from rows that other latin5 clients wrote, and a session that survives
// a server restart.
#include "DbEngines.h"
#include "PrivateMariaDb.h"
#include "RecordingHost.h"
#include "TempConfig.h"

#include "database/DataModule.h"
#include "database/Startup.h"

#include <QTest>

using DbEngines::TestDatabase;

namespace {

const QString Turkish = QStringLiteral("ıİğĞşŞçÇöÖüÜ");
// The same letters in ISO-8859-9 (latin5).
const QByteArray TurkishLatin5 = QByteArray::fromHex("FDDDF0D0FEDEE7C7F6D6FCDC");

} // namespace

class TestDbMariaDb : public QObject
{
    Q_OBJECT

private slots:
    void storedAsLatin5_data();
    void storedAsLatin5();
    void readsLatin5Clients();
    void survivesRestart();
};

void TestDbMariaDb::storedAsLatin5_data()
{
    QTest::addColumn<bool>("bound");
    QTest::newRow("bound value") << true;
    QTest::newRow("literal in the statement") << false;
}

void TestDbMariaDb::storedAsLatin5()
{
    QFETCH(bool, bound);
    TempConfig config;
    TestDatabase db(DbEngines::MariaDb);
    DBENGINES_REQUIRE(db);
    db.writeDbIni({{QStringLiteral("showerrors"), QStringLiteral("1")}});
    RecordingHost host;
    DataModule dataModule(host);
    StartDatabase(dataModule, ReadDatabaseSettings());
    QVERIFY(dataModule.isOpen());

    const QString caption = QStringLiteral("Sıcaklık ") + Turkish;
    if (bound)
        QVERIFY(
            dataModule.SqlExec(QStringLiteral("INSERT INTO tags (device_id,pid,caption) VALUES (1,1,?)"), {caption}));
    else
        QVERIFY(dataModule.SqlExec(QStringLiteral("INSERT INTO tags (device_id,pid,caption) VALUES (1,1,'") +
                           caption + QStringLiteral("')")));
    QCOMPARE(dataModule.SqlString(QStringLiteral("SELECT caption FROM tags WHERE pid=1")), caption);
    // Found by a Turkish text in the condition, too.
    QCOMPARE(dataModule.SqlInt(QStringLiteral("SELECT COUNT(*) FROM tags WHERE caption=?"), {caption}), 1);

    // The server's own client sees real latin5 bytes, one per letter.
    QString error;
    const QByteArray hex = db.client("SELECT HEX(caption), CHAR_LENGTH(caption) FROM tags WHERE pid=1;\n",
                                     QStringLiteral("latin5"), &error)
                               .trimmed();
    const QByteArray expected = QByteArray("S").toHex().toUpper() + "FD" +
                                QByteArray("cakl").toHex().toUpper() + "FD" +
                                QByteArray("k ").toHex().toUpper() + TurkishLatin5.toHex().toUpper() + "\t" +
                                QByteArray::number(caption.size());
    QVERIFY2(hex == expected, qPrintable(QString::fromLatin1(hex) + QLatin1Char(' ') + error));
    QVERIFY(host.messages.isEmpty());
}

void TestDbMariaDb::readsLatin5Clients()
{
    TempConfig config;
    TestDatabase db(DbEngines::MariaDb);
    DBENGINES_REQUIRE(db);
    db.writeDbIni();
    RecordingHost host;
    DataModule dataModule(host);
    StartDatabase(dataModule, ReadDatabaseSettings());
    QVERIFY(dataModule.isOpen());

    // Another program's session in latin5 writes raw latin5 bytes.
    QString error;
    db.client("INSERT INTO device (serino,caption) VALUES ('L5','" + TurkishLatin5 + "');\n",
              QStringLiteral("latin5"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(dataModule.SqlString(QStringLiteral("SELECT caption FROM device WHERE serino='L5'")), Turkish);
    // And a utf8mb4 client reads what we wrote.
    QVERIFY(dataModule.SqlExec(QStringLiteral("UPDATE device SET cloud_key=? WHERE serino='L5'"),
                       {QStringLiteral("ĞŞİ")}));
    QCOMPARE(
        db.client("SELECT cloud_key FROM device WHERE serino='L5';\n", QStringLiteral("utf8mb4")).trimmed(),
        QStringLiteral("ĞŞİ").toUtf8());
}

void TestDbMariaDb::survivesRestart()
{
    PrivateMariaDb server;
    PRIVATE_MARIADB_START(server);

    TempConfig config;
    TestDatabase db(DbEngines::MariaDb);
    DBENGINES_REQUIRE(db);
    db.writeDbIni({{QStringLiteral("sql_logerror"), QStringLiteral("1")}});
    RecordingHost host;
    DataModule dataModule(host);
    StartDatabase(dataModule, ReadDatabaseSettings());
    QVERIFY(dataModule.isOpen());
    QVERIFY(dataModule.SqlExec(QStringLiteral("INSERT INTO device (serino) VALUES (?)"), {QStringLiteral("before")}));

    // Down: statements fail, each one reported, none throws.
    QVERIFY(server.kill());
    QVERIFY(!dataModule.SqlExec(QStringLiteral("INSERT INTO device (serino) VALUES (?)"), {QStringLiteral("lost")}));
    QCOMPARE(dataModule.SqlInt(QStringLiteral("SELECT COUNT(*) FROM device")), 0);
    QCOMPARE(host.messages.size(), 2);
    QVERIFY(host.messages[0].contains(QLatin1String("VALUES ('lost')")));

    // Back on the same port: the next statement works, Turkish letters too.
    QVERIFY(server.restart());
    QVERIFY(dataModule.SqlExec(QStringLiteral("INSERT INTO device (serino,caption) VALUES (?,?)"),
                       {QStringLiteral("after"), Turkish}));
    QCOMPARE(dataModule.SqlInt(QStringLiteral("SELECT COUNT(*) FROM device")), 2);
    QCOMPARE(dataModule.SqlString(QStringLiteral("SELECT caption FROM device WHERE serino='after'")), Turkish);
    QCOMPARE(host.messages.size(), 2);

    // A restart between two statements: at most the first one after it fails
    // (reported); the one after that works.
    QVERIFY(server.kill());
    QVERIFY(server.restart());
    const bool first = dataModule.SqlExec(QStringLiteral("INSERT INTO device (serino) VALUES ('x1')"));
    QCOMPARE(host.messages.size(), first ? 2 : 3);
    QVERIFY(dataModule.SqlExec(QStringLiteral("INSERT INTO device (serino) VALUES ('x2')")));
    QCOMPARE(dataModule.SqlString(QStringLiteral("SELECT caption FROM device WHERE serino='after'")), Turkish);
}

QTEST_GUILESS_MAIN(TestDbMariaDb)
#include "test_db_mariadb.moc"
