// The server lock names of a store-if-not-stored step and of a forward's
// broker: other collectors on the same server compute them too (older
// versions included), so a name that changed by one byte would let two of
// them in at once.
#include "database/ForwardMarkStore.h"
#include "database/LockName.h"

#include <QTest>

class TestLockName : public QObject
{
    Q_OBJECT

private slots:
    void name_data();
    void name();
    void forwardLockIsTheSameName();
};

void TestLockName::name_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::newRow("broker") << "vr30-forward-"
                            << "vr30_plant"
                            << "mqtt://broker.example:1883"
                            << "vr30-forward-e13ac93b258af75959e8f66ccb6fd08a9ffa7f54";
    // The key may hold a line break itself: the texts are joined, not framed.
    QTest::newRow("record key") << "vr30-"
                                << "/srv/vr30/DB.mdb"
                                << "S-1\n7"
                                << "vr30-911a4c769afe6aab321270fdd655b368e3c56daa";
    QTest::newRow("Turkish letters hashed as UTF-8")
        << "vr30-"
        << "veri" << QString::fromUtf8("Kazan-ş") << "vr30-1fce47182a992ddea724f80b6e900d07b5fe887d";
}

void TestLockName::name()
{
    QFETCH(QString, prefix);
    QFETCH(QString, database);
    QFETCH(QString, key);
    QFETCH(QString, name);
    QCOMPARE(ServerLockName(prefix, database, key), name);
    QVERIFY(name.size() <= 64);
}

void TestLockName::forwardLockIsTheSameName()
{
    QCOMPARE(ForwardMarkStore::lockName(QStringLiteral("vr30_plant"),
                                        QStringLiteral("mqtt://broker.example:1883")),
             QStringLiteral("vr30-forward-e13ac93b258af75959e8f66ccb6fd08a9ffa7f54"));
}

QTEST_GUILESS_MAIN(TestLockName)
#include "test_lock_name.moc"
