/*
 * Checks how section DB of DB.ini becomes a DatabaseSettings value: dbtype must match exactly to
 * name an engine, fields take defaults or parsed values, and the read writes back the keys it
 * supplies. Missing keys are appended after the keys the file already has, in the order the read
 * reaches them. A read that stops at an undefined engine or a bad number leaves only the keys
 * reached before it. Errors reach the caller as AppError with fixed texts, and a stored password
 * is decrypted on read while only its encrypted form stays in the file.
 */
#include "TempConfig.h"
#include "settings/AppError.h"
#include "settings/DatabaseSettings.h"
#include "settings/SecretCipher.h"
#include "settings/Settings.h"

#include <QtTest>

// Lets a QTest column carry an optional engine; an empty optional stands for a dbtype that names
// no engine.
Q_DECLARE_METATYPE(std::optional<DatabaseEngine>)

// Section DB of DB.ini read into the value a connection is made from.
class TestDatabaseSettings : public QObject
{
    Q_OBJECT

private slots:
    void engineOf_data();
    void engineOf();
    void read_data();
    void read();
    void badValues_data();
    void badValues();
    void storedPasswordIsReadPlain();
};

void TestDatabaseSettings::engineOf_data()
{
    QTest::addColumn<QString>("dbType");
    QTest::addColumn<std::optional<DatabaseEngine>>("engine");
    // Only these two exact texts name an engine: mysql the server and access the embedded file.
    QTest::newRow("mysql") << "mysql" << std::optional<DatabaseEngine>(DatabaseEngine::MySql);
    QTest::newRow("access") << "access" << std::optional<DatabaseEngine>(DatabaseEngine::Embedded);
    // DB.ini has always been compared exactly: other spellings are undefined.
    QTest::newRow("MySQL") << "MySQL" << std::optional<DatabaseEngine>();
    QTest::newRow("Access") << "Access" << std::optional<DatabaseEngine>();
    QTest::newRow("blank before") << " mysql" << std::optional<DatabaseEngine>();
    QTest::newRow("empty") << "" << std::optional<DatabaseEngine>();
    // A name that is not in the mapping gives no engine, just like a misspelling.
    QTest::newRow("sqlite") << "sqlite" << std::optional<DatabaseEngine>();
}

void TestDatabaseSettings::engineOf()
{
    QFETCH(QString, dbType);
    QFETCH(std::optional<DatabaseEngine>, engine);
    QCOMPARE(DatabaseEngineOf(dbType), engine);
}

void TestDatabaseSettings::read_data()
{
    QTest::addColumn<QByteArray>("dbIni"); // empty: no DB.ini
    QTest::addColumn<std::optional<DatabaseEngine>>("engine");
    QTest::addColumn<bool>("showErrors");
    QTest::addColumn<bool>("logErrors");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("dbname");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("queryTimeout");
    QTest::addColumn<QStringList>("keys"); // of DB.ini after the read, in order

    const auto embedded = std::optional<DatabaseEngine>(DatabaseEngine::Embedded);
    const auto mysql = std::optional<DatabaseEngine>(DatabaseEngine::MySql);
    // With no DB.ini the read creates it and writes keys in its own order. The embedded engine
    // writes no server, port or querytimeout, yet those fields keep the defaults localhost, 3306
    // and 10.
    QTest::newRow("no DB.ini: the embedded file, keys in the start's order")
        << QByteArray() << embedded << false << false << "localhost"
        << ""
        << ".\\DB.mdb" << 3306 << 10
        << QStringList{"showerrors", "sql_logerror", "dbtype", "user", "password", "dbname"};
    // Existing keys keep their place and the missing ones follow. The embedded engine leaves user
    // empty even though the file names one, and dbname is taken as given, as a file path.
    QTest::newRow("embedded file named, its user not used")
        << QByteArray(
               "[DB]\r\ndbtype=access\r\nuser=someone\r\ndbname=/srv/vr30/plant.db\r\nshowerrors=1\r\n")
        << embedded << true << false << "localhost"
        << ""
        << "/srv/vr30/plant.db" << 3306 << 10
        << QStringList{"dbtype", "user", "dbname", "showerrors", "sql_logerror", "password"};
    // A file that already has all nine keys is left with the same keys in the same order.
    QTest::newRow("mysql with every key")
        << QByteArray("[DB]\r\nshowerrors=1\r\nsql_logerror=1\r\ndbtype=mysql\r\nserver=db.example\r\n"
                      "user=collector\r\npassword=\r\ndbname=plant\r\nport=3307\r\nquerytimeout=30\r\n")
        << mysql << true << true << "db.example"
        << "collector"
        << "plant" << 3307 << 30 << QStringList{"showerrors", "sql_logerror", "dbtype", "server",      "user",
                                                "password",   "dbname",       "port",   "querytimeout"};
    // With only dbtype=mysql, user defaults to root and dbname to the text "dbname", and every
    // other key is appended after dbtype.
    QTest::newRow("mysql alone: the server's defaults written after it")
        << QByteArray("[DB]\r\ndbtype=mysql\r\n") << mysql << false << false << "localhost"
        << "root"
        << "dbname" << 3306 << 10
        << QStringList{"dbtype",   "showerrors", "sql_logerror", "server",      "user",
                       "password", "dbname",     "port",         "querytimeout"};
    // Only the text 1 turns showErrors or logErrors on; "yes" and "true" read as off.
    QTest::newRow("switches on only with 1")
        << QByteArray("[DB]\r\nshowerrors=yes\r\nsql_logerror=true\r\ndbtype=access\r\n") << embedded << false
        << false << "localhost"
        << ""
        << ".\\DB.mdb" << 3306 << 10
        << QStringList{"showerrors", "sql_logerror", "dbtype", "user", "password", "dbname"};
    // Leading blanks and a plus sign are accepted, so "  +3308" reads as 3308; 3600 is the largest
    // timeout the range check lets through.
    QTest::newRow("numbers with blanks before and a sign")
        << QByteArray("[DB]\r\ndbtype=mysql\r\nport=  +3308\r\nquerytimeout= 3600\r\n") << mysql << false
        << false << "localhost"
        << "root"
        << "dbname" << 3308 << 3600
        << QStringList{"dbtype", "port", "querytimeout", "showerrors", "sql_logerror",
                       "server", "user", "password",     "dbname"};
    // An empty dbtype counts as missing: the embedded default applies, and its keys are written
    // after dbtype.
    QTest::newRow("empty dbtype takes the default")
        << QByteArray("[DB]\r\ndbtype=\r\n") << embedded << false << false << "localhost"
        << ""
        << ".\\DB.mdb" << 3306 << 10
        << QStringList{"dbtype", "showerrors", "sql_logerror", "user", "password", "dbname"};
    // Nothing after dbtype is read: the start stops there with its message.
    QTest::newRow("undefined type") << QByteArray("[DB]\r\ndbtype=oracle\r\n")
                                    << std::optional<DatabaseEngine>() << false << false << "localhost"
                                    << "root"
                                    << ".\\DB.mdb" << 3306 << 10
                                    << QStringList{"dbtype", "showerrors", "sql_logerror"};
}

void TestDatabaseSettings::read()
{
    QFETCH(QByteArray, dbIni);
    QFETCH(std::optional<DatabaseEngine>, engine);
    QFETCH(bool, showErrors);
    QFETCH(bool, logErrors);
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(QString, dbname);
    QFETCH(int, port);
    QFETCH(int, queryTimeout);
    QFETCH(QStringList, keys);
    // Each row gets its own TempConfig, so DB.ini exists only when the row supplies its contents.
    TempConfig config;
    if (!dbIni.isEmpty())
        config.write(QStringLiteral("DB.ini"), dbIni);
    // ReadDatabaseSettings also writes the keys it defaults, which is why the key list is checked
    // after the call.
    const DatabaseSettings s = ReadDatabaseSettings();
    QCOMPARE(s.engine, engine);
    QCOMPARE(s.showErrors, showErrors);
    QCOMPARE(s.logErrors, logErrors);
    QCOMPARE(s.server, server);
    QCOMPARE(s.user, user);
    // No row stores a password, so it reads as empty each time; decryption is covered in
    // storedPasswordIsReadPlain.
    QCOMPARE(s.password, QString());
    QCOMPARE(s.dbname, dbname);
    QCOMPARE(s.port, port);
    QCOMPARE(s.queryTimeout, queryTimeout);
    QCOMPARE(config.keysOf(QStringLiteral("DB.ini")), keys);
}

void TestDatabaseSettings::badValues_data()
{
    QTest::addColumn<QByteArray>("dbIni");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("keys"); // of DB.ini after the failed read

    // For the row whose file holds " 3601", the message shows 3601 without the blank.
    const QString range =
        QStringLiteral("querytimeout in DB.ini is %1: give the seconds a statement may wait "
                       "for the server, from 1 to 3600.");
    // A bad port ends the read before querytimeout, so querytimeout is never written, while the
    // defaults already reached are.
    QTest::newRow("port not a number: querytimeout not reached")
        << QByteArray("[DB]\r\ndbtype=mysql\r\nport=33o6\r\n")
        << "[DB] port: '33o6' is not a valid integer value"
        << QStringList{"dbtype", "port", "showerrors", "sql_logerror",
                       "server", "user", "password",   "dbname"};
    // 4294967296 is 2^32, one past the unsigned 32-bit range, so it gets the same message as a
    // non-number instead of wrapping round.
    QTest::newRow("port too large for 32 bits") << QByteArray("[DB]\r\ndbtype=mysql\r\nport=4294967296\r\n")
                                                << "[DB] port: '4294967296' is not a valid integer value"
                                                << QStringList{"dbtype", "port", "showerrors", "sql_logerror",
                                                               "server", "user", "password",   "dbname"};
    // querytimeout is read last, so when it fails every other key, port included, has already been
    // appended.
    QTest::newRow("querytimeout not a number")
        << QByteArray("[DB]\r\ndbtype=mysql\r\nquerytimeout=ten\r\n")
        << "[DB] querytimeout: 'ten' is not a valid integer value"
        << QStringList{"dbtype", "querytimeout", "showerrors", "sql_logerror", "server",
                       "user",   "password",     "dbname",     "port"};
    // 0 and -5 parse as integers but fall outside 1 to 3600, so the range message is thrown
    // instead of the integer one.
    QTest::newRow("querytimeout zero")
        << QByteArray("[DB]\r\ndbtype=mysql\r\nquerytimeout=0\r\n") << range.arg(QStringLiteral("0"))
        << QStringList{"dbtype", "querytimeout", "showerrors", "sql_logerror", "server",
                       "user",   "password",     "dbname",     "port"};
    QTest::newRow("querytimeout past an hour, as written")
        << QByteArray("[DB]\r\ndbtype=mysql\r\nquerytimeout= 3601\r\n") << range.arg(QStringLiteral("3601"))
        << QStringList{"dbtype", "querytimeout", "showerrors", "sql_logerror", "server",
                       "user",   "password",     "dbname",     "port"};
    QTest::newRow("querytimeout negative")
        << QByteArray("[DB]\r\ndbtype=mysql\r\nquerytimeout=-5\r\n") << range.arg(QStringLiteral("-5"))
        << QStringList{"dbtype", "querytimeout", "showerrors", "sql_logerror", "server",
                       "user",   "password",     "dbname",     "port"};
}

void TestDatabaseSettings::badValues()
{
    QFETCH(QByteArray, dbIni);
    QFETCH(QString, error);
    QFETCH(QStringList, keys);
    TempConfig config;
    config.write(QStringLiteral("DB.ini"), dbIni);
    // thrown stays empty when nothing is thrown, so a read that wrongly succeeds fails the
    // comparison instead of passing.
    QString thrown;
    try {
        ReadDatabaseSettings();
    } catch (const AppError &e) {
        thrown = e.text();
    }
    QCOMPARE(thrown, error);
    // Keys written before the failure stay in the file.
    QCOMPARE(config.keysOf(QStringLiteral("DB.ini")), keys);
}

void TestDatabaseSettings::storedPasswordIsReadPlain()
{
    TempConfig config;
    // A semicolon and an equals sign have meaning in ini syntax, and the non-ASCII letter tests
    // the byte encoding, so the stored text must carry all of them through.
    const QString password = QStringLiteral("p@ss;wörd=1");
    WriteIni(QStringLiteral("DB"), QStringLiteral("dbtype"), QStringLiteral("mysql"), QStringLiteral("DB"));
    // The password is written already encrypted with the database key text, in the form the read
    // expects.
    WriteIni(QStringLiteral("DB"), QStringLiteral("password"),
             EncryptSetting(password, DatabasePasswordKey()), QStringLiteral("DB"));
    // The file holds no UTF-8 copy of the plain password.
    QVERIFY(!config.read(QStringLiteral("DB.ini")).contains(password.toUtf8()));
    // The read decrypts the stored text with the same key text and returns the original password.
    QCOMPARE(ReadDatabaseSettings().password, password);
    // Read again, the stored text is left as it was: never written back plain.
    QVERIFY(!config.read(QStringLiteral("DB.ini")).contains(password.toUtf8()));
    // On the embedded engine the password is not used, nor kept.
    WriteIni(QStringLiteral("DB"), QStringLiteral("dbtype"), QStringLiteral("access"), QStringLiteral("DB"));
    QCOMPARE(ReadDatabaseSettings().password, QString());
}

QTEST_GUILESS_MAIN(TestDatabaseSettings)
#include "test_database_settings.moc"
