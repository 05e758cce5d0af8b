#include "DownloadRun.h"

#include <QtTest>

// A download over a line that spoils some record replies in one way: the
// detail log says why each spoilt reply was refused, and the download ends
// with one line that counts them by reason.
class TestRefusedReplies : public QObject
{
    Q_OBJECT

private slots:
    void reasonsReachTheLog_data();
    void reasonsReachTheLog();
};

namespace {

// The event-log lines whose caption column starts with `caption` and whose
// message contains `text`.
QStringList linesWith(const QStringList &lines, const QString &caption, const QString &text)
{
    QStringList found;
    for (const QString &line : lines)
        if (line.mid(21).startsWith(caption) && line.mid(21 + 18).contains(text))
            found.append(line);
    return found;
}

} // namespace

void TestRefusedReplies::reasonsReachTheLog_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QString>("detail");  // in the RECEIVE line of each spoilt reply; empty: none
    QTest::addColumn<int>("explained");   // how many RECEIVE lines carry it
    QTest::addColumn<QString>("summary"); // the download's last word on its replies; empty: none
    const QString reads = QStringLiteral("3,8");
    QTest::newRow("clean line") << QStringList{} << QString() << 0 << QString();
    QTest::newRow("bad CRC") << QStringList{"--bad-crc-reads", reads} << "(refused: bad CRC)" << 2
                             << "Refused replies: bad CRC 2";
    QTest::newRow("another slave") << QStringList{"--wrong-address-reads", reads}
                                   << "(refused: wrong slave address)" << 2
                                   << "Refused replies: wrong slave address 2";
    QTest::newRow("wrong function") << QStringList{"--wrong-function-reads", reads}
                                    << "(refused: wrong function)" << 2
                                    << "Refused replies: wrong function 2";
    QTest::newRow("wrong byte count")
        << QStringList{"--wrong-count-reads", reads} << "(refused: wrong byte count)" << 2
        << "Refused replies: wrong byte count 2";
    QTest::newRow("short") << QStringList{"--truncated-reads", reads} << "(refused: short reply)" << 2
                           << "Refused replies: short reply 2";
    QTest::newRow("too long") << QStringList{"--overlong-reads", reads} << "(refused: too long reply)" << 2
                              << "Refused replies: too long reply 2";
    QTest::newRow("busy logger") << QStringList{"--exception-first", "2"}
                                 << "(refused: exception 06 SERVER DEVICE BUSY)" << 2
                                 << "Refused replies: exception 06 SERVER DEVICE BUSY 2";
    QTest::newRow("lost") << QStringList{"--silent-reads", reads} << QString() << 0 << "Lost replies: 2";
    QTest::newRow("refused and lost")
        << QStringList{"--bad-crc-reads", "3", "--silent-reads", "8", "--wrong-address-reads", "12"}
        << "(refused: bad CRC)" << 1 << "Refused replies: bad CRC 1, wrong slave address 1; lost replies: 1";
}

void TestRefusedReplies::reasonsReachTheLog()
{
    QFETCH(QStringList, faults);
    QFETCH(QString, detail);
    QFETCH(int, explained);
    QFETCH(QString, summary);
    DownloadRun run(DbEngines::Sqlite);
    QVERIFY(run.connect());
    QVERIFY(run.startLogger(QStringList{"--records", "20"} + faults, "VR30", 100));
    run.host.log.setShowSystem(true);
    run.start();
    const QString log = run.host.lines.join(QLatin1Char('\n'));
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    QCOMPARE(run.download->savedCount(), 20);

    const QStringList refusedLines = linesWith(run.host.lines, QStringLiteral("RECEIVE"), "(refused: ");
    if (detail.isEmpty()) {
        QVERIFY2(refusedLines.isEmpty(), qPrintable(log));
    } else {
        const QStringList explainedLines = linesWith(run.host.lines, QStringLiteral("RECEIVE"), detail);
        QVERIFY2(explainedLines.size() == explained, qPrintable(log));
        qInfo("%s", qPrintable(explainedLines.first()));
    }
    const QStringList summaries = linesWith(run.host.lines, QStringLiteral("INFO"), "replies: ");
    if (summary.isEmpty()) {
        QVERIFY2(summaries.isEmpty(), qPrintable(summaries.join(QLatin1Char('\n'))));
    } else {
        QCOMPARE(summaries.size(), 1);
        qInfo("%s", qPrintable(summaries.first()));
        QVERIFY2(summaries.first().endsWith(summary), qPrintable(summaries.first()));
        QVERIFY(summaries.first().contains(QStringLiteral("WARNING")));
    }
}

QTEST_MAIN(TestRefusedReplies)
#include "test_refused_replies.moc"
