// The settings files against the file system: a full disk, a file size limit
// and a read-only configuration folder, each on a real file system.
#include "FullDisk.h"
#include "HttpTestServer.h"
#include "LoggerSimulator.h"
#include "ProgramRun.h"
#include "TempConfig.h"
#include "settings/AppError.h"
#include "settings/Settings.h"

#include <QDir>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file size limit for this process while the object lives; the signal that
// exceeding it raises is ignored, so the write just fails (EFBIG).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_active = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_active = m_active && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_active)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool isActive() const { return m_active; }

private:
    rlimit m_old{};
    bool m_active = false;
    void (*m_oldHandler)(int) = nullptr;
};

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

} // namespace

class TestSettingsDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { HttpTestServer::ignoreProxyEnvironment(); }
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
    void readOnlyFolderServesEveryCommand();

private:
    using CliResult = ProgramResult;
    CliResult runCli(const QString &configFolder, const QStringList &args);
};

TestSettingsDisk::CliResult TestSettingsDisk::runCli(const QString &configFolder, const QStringList &args)
{
    return RunProgram(QStringLiteral(VR30_CLI), QStringList{"--config-dir", configFolder} + args);
}

// A settings write that cannot complete must leave the old file byte for byte
// (a custom dbname lost means the next start opens a new, empty database).
void TestSettingsDisk::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("fullFileSystem"); // else a file size limit
    QTest::addColumn<QByteArray>("before");   // empty: no file
    QTest::addColumn<int>("valueLength");     // of a value written; 0: a default written back

    // Small contents stay in a write buffer until the file is committed: that
    // is where a failure went unseen. Long ones fail at the write itself.
    const QByteArray db("[DB]\r\nshowerrors=0\r\ndbtype=access\r\ndbname=/srv/plant/custom.db\r\n");
    QTest::newRow("full disk, default written back") << true << db << 0;
    QTest::newRow("full disk, new file") << true << QByteArray() << 0;
    QTest::newRow("full disk, long value") << true << db << 20000;
    QTest::newRow("file size limit, value written") << false << db << 4000;
    QTest::newRow("file size limit, new file") << false << QByteArray() << 4000;
    QTest::newRow("file size limit, long value") << false << db << 20000;
}

void TestSettingsDisk::failedWriteKeepsTheOldFile()
{
    QFETCH(bool, fullFileSystem);
    QFETCH(QByteArray, before);
    QFETCH(int, valueLength);

    std::optional<FullDisk> tiny;
    QTemporaryDir plain;
    if (fullFileSystem) {
        tiny.emplace(64);
        if (!tiny->ready())
            QSKIP("mounting a small tmpfs needs root");
    }
    const QString folder = fullFileSystem ? tiny->path() : plain.path();
    ConfigFolder::setOverride(folder);
    const QString path = folder + QStringLiteral("/DB.ini");
    if (!before.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(before) == before.size());
    }
    if (fullFileSystem)
        QVERIFY(tiny->fill());
    const QStringList entries = entriesOf(folder);

    QString error;
    {
        FileSizeLimit limit(1024);
        if (!fullFileSystem)
            QVERIFY(limit.isActive());
        try {
            if (valueLength == 0)
                ReadIni("DB", "sql_logerror", "0", "DB");
            else
                WriteIni("DB", "note", QString(valueLength, QLatin1Char('n')), "DB");
        } catch (const AppError &e) {
            error = e.text();
        }
    }
    ConfigFolder::setOverride(QString());
    QCOMPARE(error, "Unable to write to " + path);
    QCOMPARE(contentOf(path), before.isEmpty() ? QByteArray("<absent>") : before);
    QCOMPARE(entriesOf(folder), entries); // no temporary file left behind
}

// Complete settings files in a folder that cannot be written: every command
// only reads them, so none may fail on a write or change a byte.
void TestSettingsDisk::readOnlyFolderServesEveryCommand()
{
    LoggerSimulator sim;
    QVERIFY(sim.start({"--records", "6"}));
    HttpTestServer server;
    QVERIFY(server.isRunning());
    QTemporaryDir data;

    std::optional<FullDisk> tiny;
    QTemporaryDir plainFolder;
    const bool root = geteuid() == 0;
    if (root) {
        tiny.emplace(1024);
        if (!tiny->ready())
            QSKIP("cannot mount a small tmpfs");
    }
    const QString folder = root ? tiny->path() : plainFolder.path();

    // As the program leaves them after its first runs: empty user, password and company included.
    const QByteArray db = "[DB]\r\nshowerrors=0\r\nsql_logerror=0\r\ndbtype=access\r\nuser=\r\npassword=\r\n"
                          "dbname=" +
                          data.filePath("plant.db").toUtf8() + "\r\n";
    const QByteArray main =
        "[SETTINGS]\r\nchlogsystem=0\r\nchlog=0\r\nchweb=1\r\ncxurl=" + server.url("/ok1/api").toUtf8() +
        "\r\ncxfirma=\r\ncxtype=V1\r\ncxsifre=\r\n"
        "[CONNECTION]\r\ndevicemodel=VR30\r\ncomport=" +
        sim.portPath().toUtf8() +
        "\r\nbaudrate=9600\r\ndatabits=8\r\nstopbit=sbONE\r\nparity=ptNONE\r\n"
        "timeout=1000\r\naddress=1\r\n";
    const QMap<QString, QByteArray> files{{"DB.ini", db}, {"vr30-collector.ini", main}};
    for (auto it = files.begin(); it != files.end(); ++it) {
        QFile f(folder + '/' + it.key());
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(it.value()) == it.value().size());
    }
    if (root)
        QVERIFY(tiny->remountReadOnly());
    else
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));

    const CliResult download = runCli(folder, {"download"});
    const CliResult send = runCli(folder, {"send", "--yes"});
    const CliResult exported = runCli(folder, {"export", data.filePath("view.xls")});
    if (!root)
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    for (const CliResult *r : {&download, &send, &exported})
        QVERIFY2(r->exitCode == 0, qPrintable(r->out + r->err));
    QVERIFY2(download.out.contains("saved 6"), qPrintable(download.out));
    QCOMPARE(server.requests().size(), 6);
    QVERIFY(QFile::exists(data.filePath("view.xls")));
    for (auto it = files.begin(); it != files.end(); ++it)
        QCOMPARE(contentOf(folder + '/' + it.key()), it.value());
    QCOMPARE(entriesOf(folder), QStringList({"DB.ini", "vr30-collector.ini"}));
}

QTEST_GUILESS_MAIN(TestSettingsDisk)
#include "test_settings_disk.moc"
