#include "LoggerSimulator.h"
#include "ProgramRun.h"
#include "TempConfig.h"

#include "run/FolderLock.h"
#include "settings/Settings.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <memory>
#include <unistd.h>

// Two runs of one configuration folder: the second one waits for the first,
// names it, and gives up with exit status 4, or takes over once the first is
// gone, also when it was killed and left its lock behind.
class TestCliLock : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void busyNamesTheHolder_data();
    void busyNamesTheHolder();
    void nextRunProceeds_data();
    void nextRunProceeds();
    void forwardTakesNoFolderLock();
    void readersDoNotWait_data();
    void readersDoNotWait();

private:
    // Starts the stand-in holder and waits until it has the lock.
    bool holdWithHelper(const QString &what);
    // Starts a vr30-cli download that keeps the lock: the logger never answers.
    bool holdWithDownload();
    QStringList cli(const QStringList &args) const
    {
        return QStringList{QStringLiteral("--config-dir"), m_config->path()} + args;
    }
    using Result = ProgramResult;

    std::unique_ptr<TempConfig> m_config;
    std::unique_ptr<LoggerSimulator> m_sim;
    QProcess m_holder;
};

void TestCliLock::init()
{
    m_config = std::make_unique<TempConfig>();
    m_sim = std::make_unique<LoggerSimulator>();
    QVERIFY(m_sim->start({"--records", "5"}));
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), m_sim->portPath());
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QStringLiteral("300"));
}

void TestCliLock::cleanup()
{
    if (m_holder.state() != QProcess::NotRunning) {
        m_holder.kill();
        m_holder.waitForFinished();
    }
    m_sim.reset();
    m_config.reset();
}

bool TestCliLock::holdWithHelper(const QString &what)
{
    m_holder.setProgram(QStringLiteral(VR30_LOCK_HOLDER));
    m_holder.setArguments({m_config->path(), what});
    m_holder.start();
    if (!m_holder.waitForStarted(5000))
        return false;
    while (!m_holder.canReadLine()) {
        if (!m_holder.waitForReadyRead(5000))
            return false;
    }
    return m_holder.readLine().trimmed() == "HELD";
}

bool TestCliLock::holdWithDownload()
{
    LoggerSimulator *silent = new LoggerSimulator;
    m_sim.reset(silent);
    if (!silent->start({"--silent"}))
        return false;
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), silent->portPath());
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QStringLiteral("30000"));
    m_holder.setProgram(QStringLiteral(VR30_CLI));
    m_holder.setArguments(cli({QStringLiteral("download")}));
    m_holder.start();
    if (!m_holder.waitForStarted(5000))
        return false;
    // The download has the folder once it asks the logger its first question.
    QDeadlineTimer deadline(10000);
    QString out;
    while (!out.contains(QStringLiteral("[status]")) && !deadline.hasExpired()) {
        m_holder.waitForReadyRead(500);
        out += QString::fromLocal8Bit(m_holder.readAllStandardOutput());
    }
    return !FolderLock(QStringLiteral("probe")).holder().isEmpty();
}

void TestCliLock::busyNamesTheHolder_data()
{
    QTest::addColumn<bool>("realDownload"); // else the stand-in holds it
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("holder");

    const QString window = QStringLiteral("the window's download");
    QTest::newRow("collect, the window holds") << false << QStringList{"collect", "--wait", "1"} << window;
    QTest::newRow("download, the window holds") << false << QStringList{"download", "--wait=1"} << window;
    QTest::newRow("send, the window holds") << false << QStringList{"send", "--yes", "--wait", "1"} << window;
    QTest::newRow("collect, no wait") << false << QStringList{"collect", "--wait", "0"} << window;
    QTest::newRow("collect, a download holds")
        << true << QStringList{"collect", "--wait", "1"} << QStringLiteral("vr30-cli download");
    QTest::newRow("download, a download holds")
        << true << QStringList{"download", "--wait", "1"} << QStringLiteral("vr30-cli download");
}

void TestCliLock::busyNamesTheHolder()
{
    QFETCH(bool, realDownload);
    QFETCH(QStringList, args);
    QFETCH(QString, holder);
    if (realDownload)
        QVERIFY(holdWithDownload());
    else
        QVERIFY(holdWithHelper(holder));
    const bool databaseBefore = QFile::exists(m_config->file(QStringLiteral("DB.mdb")));

    QProcess second;
    second.start(QStringLiteral(VR30_CLI), cli(args));
    const Result r = FinishProgram(second, 30000);
    QCOMPARE(r.exitCode, 4);
    const QString named =
        holder + QStringLiteral(" (pid ") + QString::number(m_holder.processId()) + QStringLiteral(" on ");
    QVERIFY2(r.err.contains(QStringLiteral(" is in use by ") + named), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("still in use by ") + named), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral(", waiting up to ") + args.last().section('=', -1) +
                            QStringLiteral(" s\n")),
             qPrintable(r.err));
    // Nothing was done: not even the database was opened.
    QVERIFY2(!r.out.contains(QStringLiteral("[status]")), qPrintable(r.out));
    QCOMPARE(QFile::exists(m_config->file(QStringLiteral("DB.mdb"))), databaseBefore);
    QCOMPARE(m_holder.state(), QProcess::Running);
}

// A forward holds no lock of the folder and waits for none: a download of the
// window or the schedule goes on beside it (the forward's own lock is per broker).
void TestCliLock::forwardTakesNoFolderLock()
{
    WriteIni(QStringLiteral("MQTT"), QStringLiteral("url"), QStringLiteral("mqtt://127.0.0.1:1"));
    QVERIFY(holdWithHelper(QStringLiteral("the window's download")));
    QProcess forward;
    forward.start(QStringLiteral(VR30_CLI), cli({"forward", "--wait", "30"}));
    const Result r = FinishProgram(forward, 30000);
    // It ran at once: an empty database has nothing for the broker.
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QVERIFY2(r.out.contains(QLatin1String("\nForward: 0 records forwarded to mqtt://127.0.0.1:1, 0 left.\n")),
             qPrintable(r.out));
    QVERIFY2(!r.err.contains(QLatin1String("in use by")), qPrintable(r.err));
    QCOMPARE(m_holder.state(), QProcess::Running);
}

void TestCliLock::nextRunProceeds_data()
{
    QTest::addColumn<QString>("end"); // how the holder goes
    QTest::addColumn<bool>("whileWaiting");
    QTest::newRow("released while the next one waits") << "release" << true;
    QTest::newRow("killed while the next one waits") << "kill" << true;
    QTest::newRow("killed before the next one starts") << "kill" << false;
}

void TestCliLock::nextRunProceeds()
{
    QFETCH(QString, end);
    QFETCH(bool, whileWaiting);
    QVERIFY(holdWithHelper(QStringLiteral("the window's download")));
    const auto endHolder = [&] {
        if (end == QLatin1String("release")) {
            m_holder.closeWriteChannel();
        } else {
            ::kill(pid_t(m_holder.processId()), SIGKILL);
        }
        return m_holder.waitForFinished(5000);
    };
    if (!whileWaiting) {
        QVERIFY(endHolder());
        // A killed holder leaves its lock file behind.
        QVERIFY(QFile::exists(FolderLock::lockPath()));
    }

    QProcess next;
    next.start(QStringLiteral(VR30_CLI), cli({"download", "--wait", "20"}));
    QVERIFY(next.waitForStarted(5000));
    if (whileWaiting) {
        QString err;
        QDeadlineTimer deadline(10000);
        while (!err.contains(QStringLiteral("waiting up to 20 s")) && !deadline.hasExpired()) {
            next.waitForReadyRead(200);
            err += QString::fromLocal8Bit(next.readAllStandardError());
        }
        QVERIFY2(err.contains(QStringLiteral("waiting up to 20 s")), qPrintable(err));
        QVERIFY(endHolder());
    }
    const Result r = FinishProgram(next, 30000);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("Read 5 records, saved 5.")), qPrintable(r.out));
    QVERIFY2(!r.err.contains(QStringLiteral("in use by")), qPrintable(r.err));
    // The finished run let its lock go.
    QCOMPARE(FolderLock(QStringLiteral("probe")).holder(), QString());
}

void TestCliLock::readersDoNotWait_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("status") << QStringList{"status"};
    QTest::newRow("export") << QStringList{"export", "view.xls"};
}

// export and status only read: a long download must not keep a report or a
// monitor's check from running.
void TestCliLock::readersDoNotWait()
{
    QFETCH(QStringList, args);
    QVERIFY(holdWithHelper(QStringLiteral("the window's download")));
    QProcess reader;
    reader.setWorkingDirectory(m_config->path());
    reader.start(QStringLiteral(VR30_CLI), cli(args));
    const Result r = FinishProgram(reader, 10000);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(!r.err.contains(QStringLiteral("in use by")), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestCliLock)
#include "test_cli_lock.moc"
