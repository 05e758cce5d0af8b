// Feeds every file of the fuzz corpora through its target's entry function, so
// an input that once broke a check keeps being tried by the ordinary suite.
#include "FuzzEntries.h"

#include <QDir>
#include <QtTest>

class TestFuzzReplay : public QObject
{
    Q_OBJECT

private slots:
    void replay_data();
    void replay();
};

void TestFuzzReplay::replay_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("path");
    const QString source = qEnvironmentVariable("VR30_TEST_SOURCE_DIR");
    QVERIFY2(!source.isEmpty(), "VR30_TEST_SOURCE_DIR is not set");
    for (int t = 0; t < int(std::size(FuzzTargets)); ++t) {
        const QDir corpus(source + QStringLiteral("/tests/fuzz/corpus/") +
                          QLatin1String(FuzzTargets[t].name));
        const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
        QVERIFY2(!files.isEmpty(), qPrintable(corpus.path() + QStringLiteral(" holds no inputs")));
        for (const QString &file : files)
            QTest::addRow("%s/%s", FuzzTargets[t].name, qPrintable(file)) << t << corpus.filePath(file);
    }
}

void TestFuzzReplay::replay()
{
    QFETCH(int, target);
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray input = file.readAll();
    // A failed check aborts inside the entry; QtTest then names this row.
    QCOMPARE(
        FuzzTargets[target].entry(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size())),
        0);
}

QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "test_fuzz_replay.moc"
