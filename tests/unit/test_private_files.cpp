// The configuration folder holds the settings with their enciphered
// passwords, the log and the records: what the program makes there is its
// user's alone, whatever the umask; what was already there keeps its mode.
#include "TempConfig.h"

#include "database/DataModule.h"
#include "database/Startup.h"
#include "host/NullHost.h"
#include "log/LogLines.h"
#include "settings/ConfigFolder.h"
#include "settings/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>

#include <sys/stat.h>

// Each test runs under umask 022, set by init and restored by cleanup. That mask would leave files
// at 0644 and folders at 0755, so the modes checked are those the program sets itself.
class TestPrivateFiles : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_oldMask = ::umask(022); }
    void cleanup() { ::umask(m_oldMask); }
    void madeFolderAndFiles();
    void existingFilesKeepTheirMode();

private:
    mode_t m_oldMask = 022;
};

namespace {

// Gives the permission bits, setuid, setgid and sticky included, or -1 when the path cannot be
// stat'ed.
int modeOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// Modes are compared as octal text so that a failure prints them in their usual form.
QString octal(int mode)
{
    return QString::number(mode, 8);
}

// Opens the embedded database in the folder in use, stores a row and closes it.
bool useEmbeddedDatabase()
{
    NullHost host;
    DataModule dataModule(host);
    StartDatabase(dataModule, ReadDatabaseSettings());
    if (!dataModule.isOpen())
        return false;
    QSqlQuery q(dataModule.database());
    return q.exec(QStringLiteral("INSERT INTO device (serino, caption) VALUES ('S1', 'L')"));
}

} // namespace

void TestPrivateFiles::madeFolderAndFiles()
{
    TempConfig parent;
    // A nested path that does not exist yet, so makeIfAbsent must create every level of it.
    const QString folder = parent.file(QStringLiteral("made/by/the/program"));
    ConfigFolder::setOverride(folder);
    QVERIFY(ConfigFolder::makeIfAbsent());
    QCOMPARE(octal(modeOf(folder)), octal(0700));

    // The settings writes, the log and the database each create their own files in the new folder.
    WriteIni(QStringLiteral("SETTINGS"), QStringLiteral("cxfirma"), QStringLiteral("F"));
    WriteIni(QStringLiteral("DB"), QStringLiteral("dbtype"), QStringLiteral("access"), QStringLiteral("DB"));
    SaveLogTxt({QStringLiteral("a line")}, LogTxtPath());
    QVERIFY(useEmbeddedDatabase());

    // Hidden files are listed too, so anything left beside these files must also be 0600.
    const QStringList made = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    QVERIFY2(made.contains(QStringLiteral("DB.mdb")), qPrintable(made.join(QLatin1Char(' '))));
    QVERIFY(made.contains(QStringLiteral("Log.TXT")));
    for (const QString &name : made)
        QVERIFY2(modeOf(folder + QLatin1Char('/') + name) == 0600,
                 qPrintable(name + QStringLiteral(" is ") + octal(modeOf(folder + QLatin1Char('/') + name))));
}

void TestPrivateFiles::existingFilesKeepTheirMode()
{
    TempConfig config;
    // The folder is set to 0755 and each file to 0644 beforehand, so the writes below meet files
    // that other users can read.
    QVERIFY(QFile::setPermissions(config.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                     QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                     QFile::ExeOther));
    const auto shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    for (const char *name : {"vr30-collector.ini", "DB.ini", "Log.TXT"}) {
        config.write(QString::fromLatin1(name), QByteArray("\r\n"));
        QVERIFY(QFile::setPermissions(config.file(QString::fromLatin1(name)), shared));
    }
    WriteIni(QStringLiteral("SETTINGS"), QStringLiteral("cxfirma"), QStringLiteral("F"));
    WriteIni(QStringLiteral("DB"), QStringLiteral("dbtype"), QStringLiteral("access"), QStringLiteral("DB"));
    SaveLogTxt({QStringLiteral("a line")}, LogTxtPath());

    // Writing into a file that already exists leaves its 0644 mode as it was.
    for (const char *name : {"vr30-collector.ini", "DB.ini", "Log.TXT"})
        QCOMPARE(octal(modeOf(config.file(QString::fromLatin1(name)))), octal(0644));
    // A folder that was there is the user's own business.
    QCOMPARE(octal(modeOf(config.path())), octal(0755));
}

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "test_private_files.moc"
