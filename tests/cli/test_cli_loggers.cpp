/*
 * Runs vr30-cli as a separate process against a configuration folder made fresh for every test
 * function, and checks what its loggers commands write to the settings file and print. The
 * settings helper writes the settings file by hand, cli runs the program on that folder, and
 * listText reads the list back the way the download does, apart from what the program prints. Exit
 * status 0 means done, 2 a refused command and 4 a folder held by another run. Every refusal must
 * leave the settings file byte for byte as it was.
 */
#include "FolderLockHolder.h"
#include "ProgramRun.h"
#include "TempConfig.h"

#include "settings/LoggerList.h"
#include "settings/Settings.h"

#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

// vr30-cli loggers list/add/remove as a user runs it, on a configuration
// folder of its own: what reaches the settings file, what a script reads.
class TestCliLoggers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void addListRemoveRoundTrip();
    void firstAddKeepsTheSettingsLogger_data();
    void firstAddKeepsTheSettingsLogger();
    void refusals_data();
    void refusals();
    void unusableEntriesAreNamed();
    void sameSlaveUnderItsOtherName();
    void changesWaitForTheFolder();
    void portThatNamesNoDeviceIsWarnedOf_data();
    void portThatNamesNoDeviceIsWarnedOf();
    void mistypedCommandNamesTheNearest_data();
    void mistypedCommandNamesTheNearest();

private:
    using Result = ProgramResult;
    // Puts --config-dir and this test's folder before the arguments, so no run touches another
    // folder, and gives RunProgram a limit of 30000 ms.
    Result cli(const QStringList &args) const;
    // The settings file's CONNECTION logger and, when given, a list.
    void settings(const QString &comport, const QString &address, const QString &model,
                  const QByteArray &list = QByteArray()) const;
    // Static because it reads the list through ReadLoggerList, not through this object's state.
    static QString listText();

    // Made anew in init and dropped in cleanup, so each test function starts from an empty folder.
    std::unique_ptr<TempConfig> m_config;
};

namespace {
// The settings file inside the folder: settings() writes it and the refusal tests compare its
// bytes before and after a run.
const QString MainFile = QStringLiteral("vr30-collector.ini");
} // namespace

void TestCliLoggers::init()
{
    m_config = std::make_unique<TempConfig>();
}

void TestCliLoggers::cleanup()
{
    m_config.reset();
}

TestCliLoggers::Result TestCliLoggers::cli(const QStringList &args) const
{
    return RunProgram(QStringLiteral(VR30_CLI),
                      QStringList{QStringLiteral("--config-dir"), m_config->path()} + args, 30000);
}

void TestCliLoggers::settings(const QString &comport, const QString &address, const QString &model,
                              const QByteArray &list) const
{
    // The CONNECTION header is always written; an empty argument leaves its key out, so the
    // program falls back to its default, as in the fresh-folder row that passes empty port and
    // address.
    QByteArray text = "[CONNECTION]\n";
    if (!comport.isEmpty())
        text += "comport=" + comport.toUtf8() + "\n";
    if (!address.isEmpty())
        text += "address=" + address.toUtf8() + "\n";
    if (!model.isEmpty())
        text += "devicemodel=" + model.toUtf8() + "\n";
    // The list bytes follow the LOGGERS header as given, so the caller writes count= and the
    // numbered keys itself.
    if (!list.isEmpty())
        text += "[LOGGERS]\n" + list;
    // Replaces the whole file, so nothing from an earlier write survives.
    m_config->write(MainFile, text);
}

// The list as the download reads it: "port address model; ...".
QString TestCliLoggers::listText()
{
    QStringList parts;
    // Each entry becomes "port address model", e.g. "ttyUSB0 2 VR30; ttyUSB1 1 VR31".
    for (const LoggerEntry &l : ReadLoggerList().loggers)
        parts << l.port + QLatin1Char(' ') + QString::number(l.address) + QLatin1Char(' ') + l.model;
    return parts.join(QStringLiteral("; "));
}

void TestCliLoggers::addListRemoveRoundTrip()
{
    settings(QStringLiteral("/dev/ttyS0"), QStringLiteral("1"), QStringLiteral("VR31"));

    // Before any list exists, list prints nothing on standard output and explains on standard
    // error that the settings logger, shown without its /dev/ prefix, is the one downloaded.
    Result r = cli({"loggers", "list"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err, QStringLiteral("No list of loggers: the download takes the one logger of the settings, "
                                   "ttyS0 #1 (VR31)\n"));

    // The first add carries the settings logger in as logger 1 and then adds the requested one as
    // logger 2, with VR30 as the default model.
    r = cli({"loggers", "add", "ttyUSB0", "2"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("Added logger 1: ttyS0 #1 (VR31), the logger of the settings\n"
                                   "Added logger 2: ttyUSB0 #2 (VR30)\n"));
    // Same device as logger 2 at another address, 247 being the top of the range, so it is another
    // logger and is accepted.
    r = cli({"loggers", "add", "/dev/ttyUSB0", "247", "--model", "VR31"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("Added logger 3: ttyUSB0 #247 (VR31)\n"));
    // The --model=value form and a lower-case model are accepted; the list output below shows it
    // stored as VR31.
    r = cli({"loggers", "add", "ttyUSB1", "1", "--model=vr31"});
    QCOMPARE(r.exitCode, 0);

    r = cli({"loggers", "list"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    // Tab-separated number, port, address and model; each port is kept as it was typed, with or
    // without /dev/.
    QCOMPARE(r.out, QStringLiteral("1\t/dev/ttyS0\t1\tVR31\n"
                                   "2\tttyUSB0\t2\tVR30\n"
                                   "3\t/dev/ttyUSB0\t247\tVR31\n"
                                   "4\tttyUSB1\t1\tVR31\n"));
    QCOMPARE(listText(),
             QStringLiteral("/dev/ttyS0 1 VR31; ttyUSB0 2 VR30; /dev/ttyUSB0 247 VR31; ttyUSB1 1 VR31"));

    // After this removal the numbers close up: the former logger 3 is listed as 2.
    r = cli({"loggers", "remove", "2"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("Removed logger 2: ttyUSB0 #2 (VR30)\n"));
    r = cli({"loggers", "list"});
    QCOMPARE(r.out, QStringLiteral("1\t/dev/ttyS0\t1\tVR31\n"
                                   "2\t/dev/ttyUSB0\t247\tVR31\n"
                                   "3\tttyUSB1\t1\tVR31\n"));

    // Removing 3 and then 1 twice empties the list, because the last entry becomes logger 1 once
    // the first is gone.
    for (const char *number : {"3", "1", "1"})
        QCOMPARE(cli({"loggers", "remove", number}).exitCode, 0);
    QVERIFY(ReadLoggerList().isEmpty());
    // The numbered keys are gone from the file, not merely hidden behind a count of zero.
    QCOMPARE(PeekIni(QStringLiteral("LOGGERS"), QStringLiteral("port1"), QStringLiteral("absent")),
             QStringLiteral("absent"));
    r = cli({"loggers", "list"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QString());
    // The logger of the settings is back, untouched by the list's changes.
    QVERIFY2(r.err.endsWith(QStringLiteral("ttyS0 #1 (VR31)\n")), qPrintable(r.err));
}

void TestCliLoggers::firstAddKeepsTheSettingsLogger_data()
{
    QTest::addColumn<QString>("comport");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QStringList>("add");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("warning"); // on standard error; empty: nothing said

    // An address other than the settings logger's on the same port is a second logger, so both are
    // kept in order.
    QTest::newRow("another address on its port")
        << "ttyUSB0"
        << "1" << QByteArray() << QStringList{"ttyUSB0", "2"} << "ttyUSB0 1 VR30; ttyUSB0 2 VR30" << "";
    QTest::newRow("another port") << "ttyUSB0"
                                  << "1" << QByteArray() << QStringList{"ttyUSB1", "1"}
                                  << "ttyUSB0 1 VR30; ttyUSB1 1 VR30" << "";
    // Adding the settings logger itself yields one entry with the new model, not two.
    QTest::newRow("that logger itself, another model")
        << "ttyUSB0"
        << "3" << QByteArray() << QStringList{"ttyUSB0", "3", "--model", "VR31"} << "ttyUSB0 3 VR31" << "";
    // A /dev/ path names the same logger as the bare name, so one entry remains, stored as typed.
    QTest::newRow("that logger, its port spelt as a path")
        << "ttyUSB0"
        << "3" << QByteArray() << QStringList{"/dev/ttyUSB0", "3"} << "/dev/ttyUSB0 3 VR30" << "";
    // The default port COM1 names no device here: carried in, it would fail
    // every run. A first run, whose settings never named a port, has nothing
    // to be told about it.
    QTest::newRow("a fresh folder: the defaults")
        << ""
        << "" << QByteArray() << QStringList{"ttyUSB0", "2"} << "ttyUSB0 2 VR30" << "";
    // An explicit COM1 is not carried into the list, and unlike a fresh folder the user is told
    // why.
    QTest::newRow("settings naming COM1")
        << "COM1"
        << "1" << QByteArray() << QStringList{"ttyUSB0", "2"} << "ttyUSB0 2 VR30"
        << "the logger of the settings, COM1 #1 (VR30), names no port of this system and is not added";
    // Address 0 lies outside 1 to 247, so the settings logger is left out with a warning.
    QTest::newRow("settings address outside the bus")
        << "ttyUSB0"
        << "0" << QByteArray() << QStringList{"ttyUSB0", "2"} << "ttyUSB0 2 VR30"
        << "has no usable port or address and is not added";
    // With entries already in the list, the settings logger is not carried in; the existing entry
    // stays first.
    QTest::newRow("list not empty") << "ttyUSB0"
                                    << "1" << QByteArray("count=1\nport1=ttyS3\naddress1=9\n")
                                    << QStringList{"ttyUSB0", "2"} << "ttyS3 9 VR30; ttyUSB0 2 VR30" << "";
}

void TestCliLoggers::firstAddKeepsTheSettingsLogger()
{
    QFETCH(QString, comport);
    QFETCH(QString, address);
    QFETCH(QByteArray, list);
    QFETCH(QStringList, add);
    QFETCH(QString, expected);
    QFETCH(QString, warning);
    // The settings logger's model is VR30 in every row.
    settings(comport, address, QStringLiteral("VR30"), list);
    const Result r = cli(QStringList{"loggers", "add"} + add);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(listText(), expected);
    // Whether the added port names a device of the machine that runs the
    // test is not this test's business (portThatNamesNoDeviceIsWarnedOf).
    const QString err = QString(r.err).remove(QRegularExpression(
        QStringLiteral("^vr30-cli loggers add: warning: .* names no port of this system .*\n"),
        QRegularExpression::MultilineOption));
    if (warning.isEmpty())
        QVERIFY2(err.isEmpty(), qPrintable(r.err));
    else
        QVERIFY2(err.contains(warning), qPrintable(r.err));
}

void TestCliLoggers::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    // The list holds ttyUSB0 #2 and ttyUSB1 #7.
    QTest::newRow("address 0") << QStringList{"add", "ttyUSB0", "0"}
                               << "the address is a whole number from 1 to 247, not 0";
    QTest::newRow("address 248") << QStringList{"add", "ttyUSB0", "248"}
                                 << "the address is a whole number from 1 to 247, not 248";
    QTest::newRow("address no number")
        << QStringList{"add", "ttyUSB0", "2a"} << "the address is a whole number from 1 to 247, not 2a";
    QTest::newRow("unknown model") << QStringList{"add", "ttyUSB0", "3", "--model", "VR32"}
                                   << "the model is VR30 or VR31, not VR32";
    QTest::newRow("model missing") << QStringList{"add", "ttyUSB0", "3", "--model"}
                                   << "--model needs VR30 or VR31";
    QTest::newRow("no address") << QStringList{"add", "ttyUSB0"} << "takes PORT ADDRESS [--model VR30|VR31]";
    QTest::newRow("unknown option") << QStringList{"add", "ttyUSB0", "3", "--fast"}
                                    << "unknown option --fast";
    // The list that refusals() writes holds ttyUSB0 #2 as logger 1 and ttyUSB1 #7 as logger 2.
    QTest::newRow("already in the list")
        << QStringList{"add", "ttyUSB1", "7"} << "ttyUSB1 #7 is logger 2 already";
    QTest::newRow("already in the list, as a path, another model")
        << QStringList{"add", "/dev/ttyUSB0", "2", "--model", "VR31"} << "ttyUSB0 #2 is logger 1 already";
    // The range in the message follows the two entries of that list.
    QTest::newRow("remove 0") << QStringList{"remove", "0"} << "there is no logger 0: the list holds 1 to 2";
    QTest::newRow("remove 3") << QStringList{"remove", "3"} << "there is no logger 3: the list holds 1 to 2";
    QTest::newRow("remove no number") << QStringList{"remove", "two"} << "N is a whole number, not two";
    QTest::newRow("remove nothing") << QStringList{"remove"}
                                    << "takes the number N of a logger (see loggers list)";
    QTest::newRow("list with an argument") << QStringList{"list", "all"} << "unexpected argument all";
    QTest::newRow("no action") << QStringList{} << "list, add or remove?";
    QTest::newRow("unknown action") << QStringList{"edit", "1"} << "unknown action edit";
}

void TestCliLoggers::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    settings(QStringLiteral("ttyS0"), QStringLiteral("1"), QStringLiteral("VR30"),
             "count=2\nport1=ttyUSB0\naddress1=2\nmodel1=VR30\nport2=ttyUSB1\naddress2=7\nmodel2=VR31\n");
    const QByteArray before = m_config->read(MainFile);
    const Result r = cli(QStringList{"loggers"} + args);
    // Every refusal exits with status 2, names the command on standard error, prints nothing on
    // standard output and changes nothing.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith(QStringLiteral("vr30-cli loggers")) && r.err.contains(message),
             qPrintable(r.err));
    QCOMPARE(r.out, QString());
    QCOMPARE(m_config->read(MainFile), before);
}

void TestCliLoggers::unusableEntriesAreNamed()
{
    // The second entry was edited by hand into something no download can use.
    settings(QStringLiteral("ttyS0"), QStringLiteral("1"), QStringLiteral("VR30"),
             "count=2\nport1=ttyUSB0\naddress1=2\nport2=ttyUSB0\naddress2=300\n");
    // The bad entry is only left out of the listing and of downloads; the good one keeps its
    // number 1.
    Result r = cli({"loggers", "list"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("1\tttyUSB0\t2\tVR30\n"));
    QCOMPARE(r.err,
             QStringLiteral("vr30-cli loggers list: entry 2 of section LOGGERS is left out: address2=\"300\" "
                            "is not a slave address, a whole number from 1 to 247\n"
                            "vr30-cli loggers list: the entries left out are not downloaded\n"));

    // An add rewrites the list without the unusable entry and says so on standard error.
    r = cli({"loggers", "add", "ttyUSB0", "3"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.contains(QStringLiteral("are dropped from the list")), qPrintable(r.err));
    QCOMPARE(listText(), QStringLiteral("ttyUSB0 2 VR30; ttyUSB0 3 VR30"));
}

// A logger entered by its /dev/serial/by-id link and again by the device the
// link points to is one slave on one line: the second entry is refused,
// whichever name came first, and says what both names lead to.
void TestCliLoggers::sameSlaveUnderItsOtherName()
{
    // A pseudo terminal gives a device path that really exists, so the link below resolves to it.
    const int pty = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(pty >= 0 && ::grantpt(pty) == 0 && ::unlockpt(pty) == 0);
    const QString device = QString::fromLocal8Bit(::ptsname(pty));
    const QString link = m_config->file(QStringLiteral("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"));
    // The link lives in the test's folder under a by-id style name, so nothing outside the folder
    // is touched.
    QVERIFY(QFile::link(device, link));
    settings(QStringLiteral("ttyS0"), QStringLiteral("1"), QStringLiteral("VR30"),
             "count=1\nport1=" + link.toUtf8() + "\naddress1=3\nmodel1=VR30\n");
    const QByteArray before = m_config->read(MainFile);

    // Address 3 through the device path is the listed link's slave, so the add is refused with
    // both names and the device they lead to.
    Result r = cli({"loggers", "add", device, "3"});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.err, QStringLiteral(
                        "vr30-cli loggers add: %1 is logger 1 already, listed as %2: both names lead to %1\n")
                        .arg(device, link));
    QCOMPARE(m_config->read(MainFile), before);
    // The same line at another address is another slave.
    r = cli({"loggers", "add", device, "4", "--model", "vr31"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(listText(), link + QStringLiteral(" 3 VR30; ") + device + QStringLiteral(" 4 VR31"));
    // And the other way round: the link of a device listed by its path.
    r = cli({"loggers", "add", link, "4"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QStringLiteral("is logger 2 already, listed as ") + device), qPrintable(r.err));
    ::close(pty);
}

void TestCliLoggers::changesWaitForTheFolder()
{
    settings(QStringLiteral("ttyS0"), QStringLiteral("1"), QStringLiteral("VR30"),
             "count=1\nport1=ttyUSB0\naddress1=2\nmodel1=VR30\n");
    const QByteArray before = m_config->read(MainFile);
    // Holds the folder lock under the given name until released.
    FolderLockHolder holder;
    QVERIFY(holder.start(m_config->path(), QStringLiteral("the window's download")));

    // Both the spaced and the = form of --wait are tried; each run gives up with status 4, names
    // the holder and leaves the file alone.
    for (const QStringList &args : {QStringList{"loggers", "add", "ttyUSB0", "3", "--wait", "0"},
                                    QStringList{"loggers", "remove", "1", "--wait=1"}}) {
        const Result r = cli(args);
        QCOMPARE(r.exitCode, 4);
        QVERIFY2(r.err.contains(QStringLiteral("vr30-cli loggers: gave up after")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("the window's download")), qPrintable(r.err));
        QCOMPARE(m_config->read(MainFile), before);
    }
    // Reading the list does not wait.
    const Result r = cli({"loggers", "list"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("1\tttyUSB0\t2\tVR30\n"));

    // Once the lock is released, the same add that failed above succeeds without waiting.
    holder.release();
    QCOMPARE(cli({"loggers", "add", "ttyUSB0", "3", "--wait", "0"}).exitCode, 0);
    QCOMPARE(listText(), QStringLiteral("ttyUSB0 2 VR30; ttyUSB0 3 VR30"));
}

void TestCliLoggers::portThatNamesNoDeviceIsWarnedOf_data()
{
    QTest::addColumn<QString>("port"); // "{here}": a file of the test's folder, which exists
    // The device the warning says is missing; an empty value means no warning is expected.
    QTest::addColumn<QString>("device");
    // A bare name is looked up under /dev/, so COM3 is reported as /dev/COM3.
    QTest::newRow("a Windows name") << "COM3" << "/dev/COM3";
    QTest::newRow("an adapter that is not plugged in") << "/dev/ttyUSB-vr30-absent" << "/dev/ttyUSB-vr30-absent";
    QTest::newRow("a port of this system") << "{here}" << "";
}

// The rule that keeps the settings' COM1 out of a new list: a port that
// names no device now. An entry is added all the same, with a warning, since
// its adapter may be unplugged while the list is made.
void TestCliLoggers::portThatNamesNoDeviceIsWarnedOf()
{
    QFETCH(QString, port);
    QFETCH(QString, device);
    // An empty file in the test's folder stands as a port that exists, so no warning is given.
    if (port == QLatin1String("{here}")) {
        port = m_config->file(QStringLiteral("ttyVR30"));
        m_config->write(QStringLiteral("ttyVR30"), QByteArray());
    }
    const Result r = cli({"loggers", "add", port, "1"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.startsWith(QStringLiteral("Added logger 1: ")), qPrintable(r.out));
    // Nothing else may appear on standard error; the warning names the port as typed and the path
    // that was looked up.
    QCOMPARE(r.err, device.isEmpty() ? QString()
                                     : QStringLiteral("vr30-cli loggers add: warning: %1 names no port of this "
                                                      "system (there is no %2 now); the logger is added all the "
                                                      "same\n")
                                           .arg(port, device));
    // settings() is never called here, so there is no settings logger to carry in and the one
    // added entry is the whole list.
    QCOMPARE(ReadLoggerList().loggers.size(), 1);
}

void TestCliLoggers::mistypedCommandNamesTheNearest_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("two letters swapped")
        << "downlaod" << "vr30-cli: unknown command \"downlaod\"; did you mean \"download\"? See vr30-cli --help.\n";
    QTest::newRow("a letter missing")
        << "loger" << "vr30-cli: unknown command \"loger\"; did you mean \"loggers\"? See vr30-cli --help.\n";
    QTest::newRow("swapped in a short word")
        << "scna" << "vr30-cli: unknown command \"scna\"; did you mean \"scan\"? See vr30-cli --help.\n";
    QTest::newRow("nothing close") << "xyzzy" << "vr30-cli: unknown command \"xyzzy\". See vr30-cli --help.\n";
}

// One line on standard error, the usage status, and no folder made for a slip.
void TestCliLoggers::mistypedCommandNamesTheNearest()
{
    QFETCH(QString, typed);
    // A path inside the test's folder that nobody creates, so its absence can be checked
    // afterwards.
    const QString folder = m_config->file(QStringLiteral("not-made"));
    QProcess p;
    // QProcess is used directly because cli() would point --config-dir at the test's own folder
    // instead.
    p.start(QStringLiteral(VR30_CLI), {QStringLiteral("--config-dir"), folder, typed});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 2);
    QCOMPARE(QString::fromLocal8Bit(p.readAllStandardOutput()), QString());
    // Compared against the message column of the current row.
    QTEST(QString::fromLocal8Bit(p.readAllStandardError()), "message");
    // A mistyped command must not create the configuration folder.
    QVERIFY(!QFileInfo::exists(folder));
}

QTEST_GUILESS_MAIN(TestCliLoggers)
#include "test_cli_loggers.moc"
