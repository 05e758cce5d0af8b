// Whole downloads against a scripted logger behind the link's interface (no
// pty, no simulator): what the download asks of the link, exchange by
// exchange, and what it leaves in a real SQLite database.
#include "DbEngines.h"
#include "RecordingHost.h"
#include "TempConfig.h"

#include "database/DataModule.h"
#include "database/Startup.h"
#include "download/Download.h"
#include "download/DownloadState.h"
#include "download/RegisterMap.h"
#include "link/LoggerLink.h"
#include "link/Registers.h"
#include "run/RunContext.h"
#include "settings/Settings.h"

#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <QtTest>

#include <cstring>
#include <functional>

namespace {

// A VR30 logger's memory as the download sees it through the link: identity,
// tag names, the ring of records and its read pointer, which moves on to the
// next older slot with every record sent, whether or not the reply arrives.
class ScriptedLogger : public LoggerLink
{
public:
    struct Exchange
    {
        bool write = false;
        int registerNumber = 0;
        int timeoutMs = 0;
        QByteArray registers;
    };
    struct Slot
    {
        int pid = 0; // 0: empty, the end of the stored records
        QDateTime time;
        float value = 0;
    };

    explicit ScriptedLogger(int capacity)
        : ring(capacity)
    {}

    void put(int slot, int pid, const QDateTime &time, float value) { ring[slot] = {pid, time, value}; }

    // Script: the record reads (counted from 1) whose reply is lost, and a
    // call after each record read sent.
    QSet<int> lostRecordReads;
    std::function<void(int recordRead)> afterRecordRead;
    // Not 0: every read is answered by a logger at this slave address
    // instead, a whole frame the link refuses.
    int answeringAddress = 0;

    QVector<Slot> ring;
    qint32 latest = 0;
    QVector<Exchange> exchanges;
    int recordReads = 0;

    // The read-pointer values written, in order.
    QList<qint32> pointerWrites() const
    {
        QList<qint32> values;
        for (const Exchange &e : exchanges)
            if (e.write && e.registerNumber == RegisterMap::ReadPointerRegister)
                values << Int32FromRegisterPair(e.registers, 0);
        return values;
    }

    void configure(const LinkSettings &settings) override { m_settings = settings; }
    const LinkSettings &settings() const override { return m_settings; }
    bool openLine() override
    {
        m_open = true;
        return true;
    }
    void closeLine() override { m_open = false; }
    QString errorText() const override { return QString(); }
    QString openFailureReason() const override { return QString(); }
    bool PortOpen() const override { return m_open; }
    bool deviceLost() const override { return false; }
    const ReplyFaultTally &replyFaults() const override { return m_faults; }
    void clearReplyFaults() override { m_faults.clear(); }

    RegisterReply readBlock(const RunContext &, int registerNumber, int count, int timeoutMs) override
    {
        exchanges.append({false, registerNumber, timeoutMs, {}});
        RegisterReply reply;
        if (answeringAddress != 0) {
            reply.refusal = {ReplyFault::WrongAddress, 0};
            m_faults.add(reply.refusal, QByteArray(1, char(answeringAddress)) + text("", 2 * count + 4));
            return reply;
        }
        if (registerNumber == RegisterMap::ReadPointerRegister && count == RegisterMap::RecordCount) {
            const int n = ++recordReads;
            const QByteArray record = recordAt(m_pointer);
            m_pointer = m_pointer == 0 ? qint32(ring.size()) - 1 : m_pointer - 1;
            if (lostRecordReads.contains(n)) {
                reply.refusal = {ReplyFault::Lost, 0};
                m_faults.add(reply.refusal);
            } else {
                reply.registers = record;
            }
            if (afterRecordRead)
                afterRecordRead(n);
            return reply;
        }
        if (registerNumber == RegisterMap::DeviceNameRegister)
            reply.registers = text("SCRIPTED", 2 * count);
        else if (registerNumber == RegisterMap(QStringLiteral("VR30")).serialNumberRegister())
            reply.registers = text("SN4711", 2 * count);
        else if (registerNumber == RegisterMap::CapacityRegister)
            reply.registers = LongtoByteArray(qint32(ring.size()));
        else if (registerNumber == RegisterMap::LatestAddressRegister)
            reply.registers = LongtoByteArray(latest);
        else
            reply.registers = text("TAG", 2 * count); // the tag names
        return reply;
    }

    bool writeBlock(const RunContext &, int registerNumber, const QByteArray &registers, int timeoutMs) override
    {
        exchanges.append({true, registerNumber, timeoutMs, registers});
        if (registerNumber == RegisterMap::ReadPointerRegister)
            m_pointer = Int32FromRegisterPair(registers, 0);
        return true;
    }

private:
    // Two characters per register, the low byte's first.
    static QByteArray text(const char *chars, int bytes)
    {
        QByteArray block(bytes, '\0');
        const int length = int(std::strlen(chars));
        for (int i = 0; i < length && i < bytes; ++i)
            block[i ^ 1] = chars[i];
        return block;
    }

    QByteArray recordAt(qint32 slot) const
    {
        QByteArray bytes = LongtoByteArray(slot);
        const Slot &s = ring.value(slot);
        bytes += char(s.pid);
        if (s.pid == 0)
            return bytes + QByteArray(11, '\0');
        const QDate d = s.time.date();
        const QTime t = s.time.time();
        for (const int field : {d.year() - 2000, d.month(), d.day(), t.hour(), t.minute(), t.second()})
            bytes += char(field);
        bytes += char(0x08); // not yet sent to the cloud
        quint32 bits;
        std::memcpy(&bits, &s.value, sizeof bits);
        return bytes + LongtoByteArray(qint32(bits));
    }

    LinkSettings m_settings;
    bool m_open = false;
    qint32 m_pointer = 0;
    ReplyFaultTally m_faults;
};

// A download of the scripted logger into a real SQLite file, as the window
// runs it: one run context per start.
struct ShapeRun
{
    TempConfig config;
    RecordingHost host;
    DbEngines::TestDatabase db{DbEngines::Sqlite};
    std::unique_ptr<DataModule> dataModule;
    ScriptedLogger logger;
    std::unique_ptr<Download> download;
    FixedDurations durations;

    ShapeRun(int capacity, int timeoutMs)
        : logger(capacity)
    {
        durations.portOpenWait = 500;
        durations.longRetryTimeout = 77;
        db.writeDbIni();
        WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QString::number(timeoutMs));
        WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("devicemodel"), QStringLiteral("VR30"));
        WriteIni(QStringLiteral("SETTINGS"), QStringLiteral("chweb"), QStringLiteral("0"));
        dataModule = std::make_unique<DataModule>(host);
        StartDatabase(*dataModule, ReadDatabaseSettings());
        download = std::make_unique<Download>(host, logger, *dataModule);
    }

    // Records of tag 1 in the given slots, one minute apart, oldest first.
    void fill(const QList<int> &slotsOldestFirst, int firstMinute = 0)
    {
        const QDateTime base(QDate(2026, 5, 4), QTime(8, 0));
        int minute = firstMinute;
        for (const int slot : slotsOldestFirst) {
            logger.put(slot, 1, base.addSecs(60 * minute), float(minute) + 0.5f);
            ++minute;
        }
        logger.latest = slotsOldestFirst.last();
    }

    void start(RunContext &run)
    {
        logger.exchanges.clear();
        logger.recordReads = 0;
        download->run(run, ReadDownloadSettings(DownloadTarget::SettingsLogger));
    }

    DownloadMarker marker()
    {
        DownloadState state;
        DownloadStateStore(*dataModule).load(download->deviceId(), &state);
        return state.marker;
    }

    int storedRows()
    {
        QSqlQuery q(db.check());
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM data")) && q.next() ? q.value(0).toInt() : -1;
    }
};

QList<int> range(int from, int to)
{
    QList<int> numbers;
    for (int s = from; s <= to; ++s)
        numbers << s;
    return numbers;
}

} // namespace

class TestDownloadShape : public QObject
{
    Q_OBJECT

private slots:
    void stopInTheRecordLoopLeavesTheMarker_data();
    void stopInTheRecordLoopLeavesTheMarker();
    void retryPointsAtTheSlotOlderThanTheLastStored_data();
    void retryPointsAtTheSlotOlderThanTheLastStored();
    void everyExchangeUsesTheConfiguredTimeout_data();
    void everyExchangeUsesTheConfiguredTimeout();
    void anotherSlaveAnswering();
};

void TestDownloadShape::stopInTheRecordLoopLeavesTheMarker_data()
{
    QTest::addColumn<int>("stopAfterRead");
    QTest::newRow("at the first record") << 1;
    QTest::newRow("midway") << 5;
    QTest::newRow("at the last new record") << 10;
}

void TestDownloadShape::stopInTheRecordLoopLeavesTheMarker()
{
    QFETCH(int, stopAfterRead);
    ShapeRun run(100, 300);
    run.fill(range(0, 19));
    RunContext first(run.durations);
    run.start(first);
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    const DownloadMarker before = run.marker();
    QVERIFY(before.valid);
    QCOMPARE(before.memoryAddress, 19);

    // Ten newer records; Stop comes while the second download reads them.
    run.fill(range(20, 29), 20);
    RunContext second(run.durations);
    run.logger.afterRecordRead = [&](int read) {
        if (read == stopAfterRead)
            second.requestStop();
    };
    run.start(second);
    QCOMPARE(run.download->outcome(), Download::Outcome::Stopped);
    QVERIFY(run.download->stopped());
    QCOMPARE(run.download->readCount(), stopAfterRead);
    QCOMPARE(run.logger.recordReads, stopAfterRead); // nothing read after Stop
    QCOMPARE(run.storedRows(), 20 + stopAfterRead);
    const DownloadMarker after = run.marker();
    QVERIFY(after.valid);
    QCOMPARE(after.memoryAddress, before.memoryAddress);
    QCOMPARE(after.pid, before.pid);
    QCOMPARE(after.timeText, before.timeText);
    QCOMPARE(after.valueText, before.valueText);
    QCOMPARE(after.latest, before.latest);
}

void TestDownloadShape::retryPointsAtTheSlotOlderThanTheLastStored_data()
{
    QTest::addColumn<QList<int>>("filled"); // slots oldest first; the last is the newest
    QTest::addColumn<QList<int>>("lostReads");
    QTest::addColumn<QList<qint32>>("pointerWrites");
    QTest::newRow("midway") << range(0, 19) << QList<int>{4} << QList<qint32>{19, 16};
    QTest::newRow("two lost in a row") << range(0, 19) << QList<int>{4, 5} << QList<qint32>{19, 16, 16};
    // The record read after slot 0 is in the ring's last slot.
    QTest::newRow("across the ring's start")
        << range(96, 99) + range(0, 3) << QList<int>{5} << QList<qint32>{3, 99};
    QTest::newRow("the newest record") << range(0, 9) << QList<int>{1} << QList<qint32>{9, 9};
}

void TestDownloadShape::retryPointsAtTheSlotOlderThanTheLastStored()
{
    QFETCH(QList<int>, filled);
    QFETCH(QList<int>, lostReads);
    QFETCH(QList<qint32>, pointerWrites);
    ShapeRun run(100, 300);
    run.fill(filled);
    run.logger.lostRecordReads = QSet<int>(lostReads.begin(), lostReads.end());
    RunContext context(run.durations);
    run.start(context);
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    QCOMPARE(run.logger.pointerWrites(), pointerWrites);
    // Every record taken once, none skipped by the retry.
    QCOMPARE(run.download->readCount(), filled.size());
    QCOMPARE(run.storedRows(), filled.size());
    QVERIFY2(run.download->outcomeLine().startsWith(QStringLiteral("Completed: ")),
             qPrintable(run.download->outcomeLine()));
}

void TestDownloadShape::everyExchangeUsesTheConfiguredTimeout_data()
{
    QTest::addColumn<QList<int>>("lostReads");
    QTest::addColumn<int>("longRetryReads");
    QTest::newRow("clean line") << QList<int>{} << 0;
    QTest::newRow("a lost reply retried") << QList<int>{3} << 0;
    // Three lost in a row end the first ladder: the read of the second
    // ladder alone waits the long retry time-out.
    QTest::newRow("a record read that needs the long retry") << QList<int>{3, 4, 5} << 1;
}

void TestDownloadShape::everyExchangeUsesTheConfiguredTimeout()
{
    QFETCH(QList<int>, lostReads);
    QFETCH(int, longRetryReads);
    constexpr int ConfiguredMs = 1234;
    ShapeRun run(100, ConfiguredMs);
    run.fill(range(0, 9));
    run.logger.lostRecordReads = QSet<int>(lostReads.begin(), lostReads.end());
    RunContext context(run.durations);
    run.start(context);
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    QCOMPARE(run.storedRows(), 10);
    int configured = 0;
    int longRetry = 0;
    for (const ScriptedLogger::Exchange &e : std::as_const(run.logger.exchanges)) {
        if (e.timeoutMs == ConfiguredMs) {
            ++configured;
        } else {
            QCOMPARE(e.timeoutMs, run.durations.longRetryTimeout);
            QVERIFY(!e.write && e.registerNumber == RegisterMap::ReadPointerRegister);
            ++longRetry;
        }
    }
    QCOMPARE(longRetry, longRetryReads);
    // Identity, 30 tag names, capacity, latest, the two writes, and records.
    QVERIFY2(configured > 2 + 30 + 2 + 2 + 10, qPrintable(QString::number(configured)));
}

// The logger answers as another slave: the failure says which address
// answered and which one the settings hold.
void TestDownloadShape::anotherSlaveAnswering()
{
    ShapeRun run(100, 50);
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("address"), QStringLiteral("1"));
    run.fill(range(0, 9));
    run.logger.answeringAddress = 3;
    RunContext context(run.durations);
    run.start(context);
    QCOMPARE(run.download->outcome(), Download::Outcome::Failed);
    QCOMPARE(run.download->failureText(), QStringLiteral("Cannot read device name"));
    const QString cause =
        QStringLiteral("A logger at address 3 answered; the settings say 1: set the Modbus address to the logger's");
    QCOMPARE(run.download->failureHint(), cause);
    QVERIFY(run.host.hasLine("Likely cause", cause));
    QCOMPARE(run.download->endStatusText(), QStringLiteral("Cannot read device name. ") + cause);

    run.logger.answeringAddress = 0;
    run.start(context);
    QCOMPARE(run.download->outcome(), Download::Outcome::Completed);
    QVERIFY(run.download->failureHint().isEmpty());
    QCOMPARE(run.host.countCaption("Likely cause"), 0);
}

QTEST_GUILESS_MAIN(TestDownloadShape)
#include "test_download_shape.moc"
