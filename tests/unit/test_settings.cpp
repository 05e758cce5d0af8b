/*
 * Tests the INI layer: IniFile, the ReadIni, PeekIni and WriteIni functions that use it, and the
 * strict converters StrToInt, SettingToInt and SettingToBool. Each test works in a TempConfig
 * folder; data-driven rows give raw file bytes and either the value expected or the exact bytes
 * expected after one write. identityOf compares inode and modification time to show that a file
 * was not rewritten. Permission tests run the access in a child through WithoutRoot::inChild, pack
 * each AppError outcome into an int, and skip when root rights cannot be dropped. The last test
 * runs every ini example in the docs folder through the settings readers.
 */
#include "TempConfig.h"
#include "WithoutRoot.h"
#include "link/LinkSettings.h"
#include "settings/AppError.h"
#include "settings/IniFile.h"
#include "settings/LoggerList.h"
#include "settings/MqttSettings.h"
#include "settings/Settings.h"
#include "settings/StrictConvert.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void readsAsTheProfileFunctions_data();
    void readsAsTheProfileFunctions();
    void writesInPlace_data();
    void writesInPlace();
    void storedValueLeavesFileUntouched_data();
    void storedValueLeavesFileUntouched();
    void unreadableFileIsNeverReplaced_data();
    void unreadableFileIsNeverReplaced();
    void writeKeepsModeAndLink();
    void readWritesDefaultBack();
    void emptyDefaultWritesEmptyValue();
    void fileNamesInConfigFolder();
    void longValueIsCutOnRead();
    void unwritableFolderAndFile();
    void binaryJunkAndLongLines();
    void strictIntegers_data();
    void strictIntegers();
    void settingConversionsNameTheirPlace_data();
    void settingConversionsNameTheirPlace();
    void documentedIniExamplesRead();
};

// Rows give raw bytes, so line endings, quotes, duplicates, byte-order marks and single-byte
// encodings are read exactly as stored; an empty content means the file is never created.
void TestSettings::readsAsTheProfileFunctions_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QByteArray("[DB]\r\ndbtype=mysql\r\n") << "DB"
                           << "dbtype"
                           << "mysql";
    // Section and key match without regard to case.
    QTest::newRow("case of section and key") << QByteArray("[db]\r\nDBTYPE=mysql\r\n") << "DB"
                                             << "dbtype"
                                             << "mysql";
    QTest::newRow("blanks around =") << QByteArray("[DB]\r\n  dbtype = mysql  \r\n") << "DB"
                                     << "dbtype"
                                     << "mysql";
    QTest::newRow("LF endings") << QByteArray("[DB]\ndbtype=mysql\n") << "DB"
                                << "dbtype"
                                << "mysql";
    QTest::newRow("no final line end") << QByteArray("[DB]\r\ndbtype=mysql") << "DB"
                                       << "dbtype"
                                       << "mysql";
    // Only the first "=" splits key from value, so the "=" in a URL's query stays in the value.
    QTest::newRow("after first =") << QByteArray("[S]\r\nurl=http://h/x?a=b\r\n") << "S"
                                   << "url"
                                   << "http://h/x?a=b";
    QTest::newRow("quotes dropped") << QByteArray("[S]\r\nk=\"a b\"\r\n") << "S"
                                    << "k"
                                    << "a b";
    QTest::newRow("single quotes dropped") << QByteArray("[S]\r\nk='x'\r\n") << "S"
                                           << "k"
                                           << "x";
    // Quotes are removed only as a matching pair at both ends; a lone opening quote stays.
    QTest::newRow("unmatched quote kept") << QByteArray("[S]\r\nk=\"x\r\n") << "S"
                                          << "k"
                                          << "\"x";
    QTest::newRow("key in other section") << QByteArray("[A]\r\nk=1\r\n[B]\r\nj=2\r\n") << "B"
                                          << "k"
                                          << "";
    QTest::newRow("line without =") << QByteArray("[S]\r\nk\r\n") << "S"
                                    << "k"
                                    << "";
    // A line starting with ";" is a comment, so k=2 is the first real key.
    QTest::newRow("comment line is no key") << QByteArray("[S]\r\n;k=1\r\nk=2\r\n") << "S"
                                            << "k"
                                            << "2";
    QTest::newRow("first of duplicate keys") << QByteArray("[S]\r\nk=1\r\nk=2\r\n") << "S"
                                             << "k"
                                             << "1";
    // Only the first [S] is searched, so k in the second [S] is not found.
    QTest::newRow("first of duplicate sections") << QByteArray("[S]\r\na=1\r\n[S]\r\nk=2\r\n") << "S"
                                                 << "k"
                                                 << "";
    QTest::newRow("empty value") << QByteArray("[S]\r\nk=\r\n") << "S"
                                 << "k"
                                 << "";
    QTest::newRow("UTF-8 value") << QByteArray("[S]\r\nk=Göster\r\n") << "S"
                                 << "k" << QString::fromUtf8("Göster");
    // A byte that is not valid UTF-8 makes the value decode as a single-byte text; the expected
    // string is built from the same bytes with fromLatin1.
    QTest::newRow("single-byte value") << QByteArray("[S]\r\nk=G\xf6ster\r\n") << "S"
                                       << "k" << QString::fromLatin1("G\xf6ster");
    // These rows expect single-byte text to decode as code page 1254, in section and key names as
    // well as values.
    QTest::newRow("code page 1254 value") << QByteArray("[S]\r\nk=\xdeirket \xf0\xfd\r\n") << "S"
                                          << "k" << QString::fromUtf8("Şirket ğı");
    QTest::newRow("code page 1254 in a name")
        << QByteArray("[\xdeube]\r\n\xfeifre=1\r\n") << QString::fromUtf8("ŞUBE")
        << QString::fromUtf8("şifre") << "1";
    // A UTF-8 byte-order mark before the first section is skipped, so [DB] still matches; the
    // bytes after it may still be single-byte, as the next row shows.
    QTest::newRow("byte-order mark before the first section")
        << QByteArray("\xef\xbb\xbf[DB]\r\ndbtype=mysql\r\n") << "DB"
        << "dbtype"
        << "mysql";
    QTest::newRow("byte-order mark, code page 1254 after it")
        << QByteArray("\xef\xbb\xbf[S]\r\nk=\xdeirket\r\n") << "S"
        << "k" << QString::fromUtf8("Şirket");
    QTest::newRow("missing file") << QByteArray() << "S"
                                  << "k"
                                  << "";
}

void TestSettings::readsAsTheProfileFunctions()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    TempConfig dir;
    if (!content.isEmpty())
        dir.write("x.ini", content);
    // value returns an empty string, not an error, for an absent key, section or file.
    QCOMPARE(IniFile(dir.file("x.ini")).value(section, key), expected);
}

// Rows give the bytes before and after one setValue: only the line for the key is touched, and
// every other byte stays as it was.
void TestSettings::writesInPlace_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("new file") << QByteArray() << "DB"
                              << "dbtype"
                              << "access" << QByteArray("[DB]\r\ndbtype=access\r\n");
    // The section is asked for as "c" and the key as "timeout"; the file's spellings [C] and
    // TimeOut are kept, while the blanks around "=" are dropped.
    QTest::newRow("replace in place, keep file's spelling")
        << QByteArray("[C]\r\nA=1\r\nTimeOut = 5\r\nb=2\r\n") << "c"
        << "timeout"
        << "100" << QByteArray("[C]\r\nA=1\r\nTimeOut=100\r\nb=2\r\n");
    // A new key goes after the section's last line, before the blank line that precedes [B].
    QTest::newRow("new key at end of its section")
        << QByteArray("[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n") << "A"
        << "z"
        << "3" << QByteArray("[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
    QTest::newRow("new section at end") << QByteArray("[A]\r\nx=1\r\n") << "B"
                                        << "y"
                                        << "2" << QByteArray("[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
    // The added line ends the way the file's lines end, LF here.
    QTest::newRow("LF file keeps LF") << QByteArray("[A]\nx=1\n") << "A"
                                      << "y"
                                      << "2" << QByteArray("[A]\nx=1\ny=2\n");
    QTest::newRow("other lines byte for byte")
        << QByteArray("; note\r\n[A]\r\nweird line\r\nx = \xff\xfe\r\n") << "A"
        << "y"
        << "2" << QByteArray("; note\r\n[A]\r\nweird line\r\nx = \xff\xfe\r\ny=2\r\n");
    // A line holding only the key counts as that key and is replaced whole.
    QTest::newRow("key line without =") << QByteArray("[A]\r\nx\r\n") << "A"
                                        << "x"
                                        << "1" << QByteArray("[A]\r\nx=1\r\n");
    QTest::newRow("first of duplicate keys") << QByteArray("[A]\r\nx=1\r\nx=2\r\n") << "A"
                                             << "x"
                                             << "9" << QByteArray("[A]\r\nx=9\r\nx=2\r\n");
    QTest::newRow("byte-order mark kept, first section found")
        << QByteArray("\xef\xbb\xbf[DB]\r\ndbtype=mysql\r\n") << "DB"
        << "user"
        << "root" << QByteArray("\xef\xbb\xbf[DB]\r\ndbtype=mysql\r\nuser=root\r\n");
    // A file read as code page 1254 is written back in it when the new value fits that code page;
    // otherwise the whole file is re-encoded as UTF-8, comment line included.
    QTest::newRow("code page 1254 file stays code page 1254")
        << QByteArray("[S]\r\ncxfirma=\xdeirket\r\n") << "S"
        << "cxurl" << QString::fromUtf8("http://ğ/ş")
        << QByteArray("[S]\r\ncxfirma=\xdeirket\r\ncxurl=http://\xf0/\xfe\r\n");
    QTest::newRow("outside code page 1254: the file becomes UTF-8")
        << QByteArray("; \xfe\r\n[S]\r\ncxfirma=\xdeirket\r\n") << "S"
        << "k" << QString::fromUtf8("Ω")
        << QString::fromUtf8("; ş\r\n[S]\r\ncxfirma=Şirket\r\nk=Ω\r\n").toUtf8();
    // Code-page bytes that would also form valid UTF-8 would read back as other text, so this
    // write also switches the file to UTF-8.
    QTest::newRow("code page bytes that would read as UTF-8: the file becomes UTF-8")
        << QByteArray("[S]\r\nk=\xdeirket\r\n") << "S"
        << "k" << QString::fromUtf8("Ã§") << QString::fromUtf8("[S]\r\nk=Ã§\r\n").toUtf8();
    QTest::newRow("UTF-8 file stays UTF-8")
        << QString::fromUtf8("[S]\r\na=Şirket\r\n").toUtf8() << "S"
        << "b" << QString::fromUtf8("ğı") << QString::fromUtf8("[S]\r\na=Şirket\r\nb=ğı\r\n").toUtf8();
    QTest::newRow("new file is UTF-8")
        << QByteArray() << "S"
        << "k" << QString::fromUtf8("Şirket") << QString::fromUtf8("[S]\r\nk=Şirket\r\n").toUtf8();
}

void TestSettings::writesInPlace()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    TempConfig dir;
    if (!before.isEmpty())
        dir.write("x.ini", before);
    IniFile(dir.file("x.ini")).setValue(section, key, value);
    QCOMPARE(dir.read("x.ini"), after);
    // Reading back through a new IniFile shows that the chosen encoding returns the same value.
    QCOMPARE(IniFile(dir.file("x.ini")).value(section, key), value);
}

namespace {

// A rewrite through a new file changes the inode, and an in-place write changes the modification
// time; equal identities mean neither happened.
struct FileIdentity
{
    ino_t inode = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileIdentity &o) const { return inode == o.inode && modifiedNs == o.modifiedNs; }
};

// A path stat cannot reach gives inode 0, which storedValueLeavesFileUntouched rejects before
// comparing.
FileIdentity identityOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return FileIdentity();
    // The modification time in nanoseconds, from the seconds and nanoseconds of st_mtim.
    return FileIdentity{st.st_ino, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

} // namespace

// A value that is there already must not cost a write: a read-only folder
// with complete files has to serve, and a write replaces the file's inode.
void TestSettings::storedValueLeavesFileUntouched_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("viaRead"); // ReadIni with the value as default, else WriteIni of the value
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    const QByteArray db("[DB]\r\ndbtype=access\r\nuser=\r\npassword=\r\ndbname=.\\DB.mdb\r\n");
    QTest::newRow("empty user, empty default") << db << true << "user"
                                               << "";
    QTest::newRow("empty password, empty default") << db << true << "password"
                                                   << "";
    // A value made only of blanks counts as stored and empty, so the empty default is not written
    // back.
    QTest::newRow("empty value with blanks") << QByteArray("[DB]\r\nuser =  \r\n") << true << "user"
                                             << "";
    QTest::newRow("write of the stored value") << db << false << "dbtype"
                                               << "access";
    // Section, key and blanks are spelled differently from the request, yet the stored value is
    // found, so nothing is written.
    QTest::newRow("write of the stored value, other spelling")
        << QByteArray("[db]\nDbType = access\n") << false << "dbtype"
        << "access";
    QTest::newRow("write of the stored empty value") << db << false << "user"
                                                     << "";
    // The literal is split because a C++ hex escape takes every hex digit that follows: "\xfeef"
    // would be a single escape.
    QTest::newRow("code page 1254 value") << QByteArray("[DB]\r\nuser=\xfe"
                                                        "ef\r\n")
                                          << false << "user" << QString::fromUtf8("şef");
}

void TestSettings::storedValueLeavesFileUntouched()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, viaRead);
    QFETCH(QString, key);
    QFETCH(QString, value);
    TempConfig dir;
    dir.write("DB.ini", content);
    const FileIdentity before = identityOf(dir.file("DB.ini"));
    QVERIFY(before.inode != 0);
    QTest::qSleep(20); // a rewrite would then show in the modification time, too
    if (viaRead)
        QCOMPARE(ReadIni("DB", key, value, "DB"), value);
    else
        WriteIni("DB", key, value, "DB");
    QCOMPARE(dir.read("DB.ini"), content);
    QVERIFY2(identityOf(dir.file("DB.ini")) == before, "the file was rewritten");
}

namespace {

// Each outcome fits in two bits, so three of them pack into one int that the child process can
// return.
enum ErrorSeen { NoError = 0, ExpectedError = 1, OtherError = 2 };

// Returns NoError if access throws nothing, ExpectedError if the AppError text equals expected,
// and OtherError for any other AppError; other exception types are not caught.
int readError(const std::function<void()> &access, const QString &expected)
{
    try {
        access();
        return NoError;
    } catch (const AppError &e) {
        return e.text() == expected ? ExpectedError : OtherError;
    }
}

} // namespace

// Taking an unreadable file for an empty one would let the next write-back
// replace it with one key: every other setting gone.
void TestSettings::unreadableFileIsNeverReplaced_data()
{
    QTest::addColumn<bool>("folderInItsPlace"); // else a file without read permission
    QTest::newRow("a folder in its place") << true;
    QTest::newRow("no read permission") << false;
}

void TestSettings::unreadableFileIsNeverReplaced()
{
    QFETCH(bool, folderInItsPlace);
    TempConfig dir;
    const QString path = dir.file("DB.ini");
    const QByteArray content("[DB]\r\ndbtype=mysql\r\ndbname=plant\r\n");
    if (folderInItsPlace) {
        // A folder named DB.ini exists, but it cannot be read as a file.
        QVERIFY(QDir(dir.path()).mkdir("DB.ini"));
    } else {
        dir.write("DB.ini", content);
        // Writable but not readable, in a folder the child may write to.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0200) == 0);
        // The folder is opened to everyone so the child, once it has dropped root, could still
        // create files there; the final entry-list check then shows that none was created.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
        // When the test runs as root, the file is given another owner before the child drops its
        // rights.
        if (geteuid() == 0)
            QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
    }
    const QString expected = "Unable to read " + path;
    const int result = WithoutRoot::inChild([&] {
        const int read = readError([] { ReadIni("DB", "showerrors", "0", "DB"); }, expected);
        const int peek = readError([] { PeekIni("DB", "password_key", "k", "DB"); }, expected);
        const int write = readError([] { WriteIni("DB", "dbtype", "access", "DB"); }, expected);
        // Read goes in bits 0-1, peek in 2-3 and write in 4-5; three expected errors give 1 | 4 |
        // 16 = 21.
        return read | peek << 2 | write << 4;
    });
    // The child returns CannotDrop instead of a packed result when it could not give up root.
    if (result == WithoutRoot::CannotDrop)
        QSKIP("cannot drop root rights in a child process");
    // All three calls, the write among them, must fail with the "Unable to read" text rather than
    // treat the file as empty.
    QCOMPARE(result, ExpectedError | ExpectedError << 2 | ExpectedError << 4);
    if (folderInItsPlace) {
        QVERIFY(QFileInfo(path).isDir());
    } else {
        // Read permission is given back so the test can confirm that the content is unchanged.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
        QCOMPARE(dir.read("DB.ini"), content);
    }
    // Exactly one entry remains: no temporary or replacement file is left beside DB.ini.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"DB.ini"});
}

// The file is replaced through a temporary one: its permissions must carry
// over, and a link to a shared file must stay a link.
void TestSettings::writeKeepsModeAndLink()
{
    TempConfig dir;
    dir.write("shared.ini", "[DB]\r\ndbtype=access\r\n");
    QVERIFY(::chmod(QFile::encodeName(dir.file("shared.ini")).constData(), 0640) == 0);
    // DB.ini is a relative symbolic link to shared.ini in the same folder.
    QVERIFY(QFile::link("shared.ini", dir.file("DB.ini")));
    WriteIni("DB", "dbname", "plant.db", "DB");
    // The write must go through the link to its target, not turn DB.ini into a regular file.
    QVERIFY(QFileInfo(dir.file("DB.ini")).isSymLink());
    QCOMPARE(dir.read("shared.ini"), QByteArray("[DB]\r\ndbtype=access\r\ndbname=plant.db\r\n"));
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(dir.file("shared.ini")).constData(), &st) == 0);
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits of st_mode and drops its
    // file-type bits.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    // The write leaves only the link and its target, no temporary file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"DB.ini", "shared.ini"}));
}

void TestSettings::readWritesDefaultBack()
{
    TempConfig dir;
    // Absent DB.ini: created with the default.
    QCOMPARE(ReadIni("DB", "dbtype", "access", "DB"), QString("access"));
    QCOMPARE(dir.read("DB.ini"), QByteArray("[DB]\r\ndbtype=access\r\n"));
    // Present but empty: the reader's default is written back and read by the next reader.
    dir.write("vr30-collector.ini", "[CONNECTION]\r\ntimeout=\r\n");
    QCOMPARE(ReadIni("CONNECTION", "timeout", "100"), QString("100"));
    // The second reader's default 5000 is ignored, because the first reader stored 100.
    QCOMPARE(ReadIni("CONNECTION", "timeout", "5000"), QString("100"));
    QCOMPARE(dir.read("vr30-collector.ini"), QByteArray("[CONNECTION]\r\ntimeout=100\r\n"));
    // A stored value is returned and nothing is written.
    WriteIni("CONNECTION", "comport", "/dev/ttyUSB0");
    const QByteArray before = dir.read("vr30-collector.ini");
    QCOMPARE(ReadIni("CONNECTION", "comport", "COM1"), QString("/dev/ttyUSB0"));
    QCOMPARE(dir.read("vr30-collector.ini"), before);
}

void TestSettings::emptyDefaultWritesEmptyValue()
{
    TempConfig dir;
    dir.write("vr30-collector.ini", "");
    // An empty default still writes the section and a "cxfirma=" line, whereas a stored empty
    // value is left alone.
    QCOMPARE(ReadIni("SETTINGS", "cxfirma", ""), QString());
    QCOMPARE(dir.read("vr30-collector.ini"), QByteArray("[SETTINGS]\r\ncxfirma=\r\n"));
}

void TestSettings::fileNamesInConfigFolder()
{
    TempConfig dir;
    WriteIni("A", "k", "1");
    // With no fourth argument the main settings file is used; "DB" selects DB.ini.
    WriteIni("B", "k", "2", "DB");
    QVERIFY(QFile::exists(dir.file("vr30-collector.ini")));
    QVERIFY(QFile::exists(dir.file("DB.ini")));
    // PeekIni returns the default for an absent key without writing it back.
    QCOMPARE(PeekIni("A", "missing", "d"), QString("d"));
    QCOMPARE(dir.read("vr30-collector.ini"), QByteArray("[A]\r\nk=1\r\n")); // peek wrote nothing
}

void TestSettings::longValueIsCutOnRead()
{
    TempConfig dir;
    const QString longValue(5000, QLatin1Char('x'));
    WriteIni("A", "k", longValue);
    // A read gives at most IniFile::MaxValueLength characters, while the stored line keeps all
    // 5000.
    QCOMPARE(ReadIni("A", "k", "d").size(), IniFile::MaxValueLength);
    // The file holds the 5000 value bytes plus 9 bytes of framing: "[A]" and CRLF (5), "k=" (2)
    // and the final CRLF (2).
    QCOMPARE(dir.read("vr30-collector.ini").size(), 5000 + int(strlen("[A]\r\nk=\r\n")));
}

void TestSettings::unwritableFolderAndFile()
{
    TempConfig dir;
    // A folder that cannot exist (its parent is a file): reads give defaults, writes the error.
    dir.write("plain-file", "x");
    // The path lies under a regular file, so its folder can never be created.
    const QString missing = dir.file("plain-file/config/x.ini");
    // Reading a path that cannot exist gives the empty default without throwing.
    QCOMPARE(IniFile(missing).value("A", "k"), QString());
    try {
        IniFile(missing).setValue("A", "k", "1");
        QFAIL("no error");
    } catch (const AppError &e) {
        QCOMPARE(e.text(), "Unable to write to " + missing);
    }
    // A read-only file of the user's own: the error names it, the file is left as it was.
    dir.write("vr30-collector.ini", "[A]\r\nk=1\r\n");
    // With owner-read only, the child without root is refused the write.
    QFile::setPermissions(dir.file("vr30-collector.ini"), QFile::ReadOwner);
    // The folder must be handed over before the child runs; the test fails if that call returns
    // false.
    QVERIFY(WithoutRoot::handOver(dir.path()));
    const QString expected = "Unable to write to " + dir.file("vr30-collector.ini");
    const int result =
        WithoutRoot::inChild([&] { return readError([] { WriteIni("A", "k", "2"); }, expected); });
    if (result == WithoutRoot::CannotDrop)
        QSKIP("cannot drop root rights in a child process");
    QCOMPARE(result, int(ExpectedError));
    // Back in the parent, the file still holds k=1.
    QCOMPARE(ReadIni("A", "k", "d"), QString("1"));
}

void TestSettings::binaryJunkAndLongLines()
{
    TempConfig dir;
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk += char((i * 37 + 11) & 0xFF);
    // A 100000-byte line without "=" sits inside [A] before the key, so reading has to get past an
    // over-long line and still find k.
    junk += "\r\n[A]\r\n" + QByteArray(100000, 'y') + "\r\nk=1\r\n";
    dir.write("vr30-collector.ini", junk);
    QCOMPARE(ReadIni("A", "k", "d"), QString("1"));
    // The absent key's default is written back; the file must keep the leading binary bytes and
    // get the new key after k=1.
    QCOMPARE(ReadIni("A", "new", "d"), QString("d"));
    const QByteArray after = dir.read("vr30-collector.ini");
    QVERIFY(after.startsWith(junk.left(4096)));
    QVERIFY(after.endsWith("k=1\r\nnew=d\r\n"));
}

// StrToInt accepts leading blanks and one sign, nothing after the digits, and only values that fit
// in int.
void TestSettings::strictIntegers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "9600" << true << 9600;
    QTest::newRow("negative") << "-5" << true << -5;
    QTest::newRow("plus") << "+7" << true << 7;
    QTest::newRow("leading blanks") << "  42" << true << 42;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in int.
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483647 - 1);
    QTest::newRow("too large") << "2147483648" << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
    QTest::newRow("trailing blank") << "42 " << false << 0;
    QTest::newRow("fraction") << "1.5" << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
}

void TestSettings::strictIntegers()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    try {
        // For an invalid row StrToInt must throw before QCOMPARE; QVERIFY(valid) fails a row that
        // converted when it should not have.
        QCOMPARE(StrToInt(text), value);
        QVERIFY(valid);
    } catch (const AppError &e) {
        QVERIFY(!valid);
        QCOMPARE(e.text(), "'" + text + "' is not a valid integer value");
    }
}

void TestSettings::settingConversionsNameTheirPlace_data()
{
    QTest::addColumn<bool>("boolean");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The message puts "[section] key:" before the converter's own text.
    QTest::newRow("integer") << false << "5000 ms" << "[CONNECTION] timeout: '5000 ms' is not a valid integer value";
    // A trailing "; ..." on a value line is part of the value, so the boolean conversion refuses
    // it.
    QTest::newRow("boolean") << true << "0   ; 1: on"
                             << "[CONNECTION] timeout: '0   ; 1: on' is not a valid boolean value";
}

void TestSettings::settingConversionsNameTheirPlace()
{
    QFETCH(bool, boolean);
    QFETCH(QString, text);
    const QString section = QStringLiteral("CONNECTION");
    const QString key = QStringLiteral("timeout");
    try {
        if (boolean)
            SettingToBool(section, key, text);
        else
            SettingToInt(section, key, text);
        QFAIL("converted");
    } catch (const AppError &e) {
        // QTEST compares the text with the row's message column.
        QTEST(e.text(), "message");
    }
    // Valid texts still convert after an error; "True" is accepted as a boolean.
    QCOMPARE(SettingToInt(section, key, QStringLiteral("100")), 100);
    QCOMPARE(SettingToBool(section, key, QStringLiteral("True")), true);
}

// A user copies the documentation's settings examples into a settings file:
// each ```ini block of docs/*.md goes through the program's readers of its
// sections, and no value may carry what reads as a comment but is not one
// (the format's comments are lines of their own starting with ";").
void TestSettings::documentedIniExamplesRead()
{
    // The source folder comes from this environment variable; the test fails if it is unset.
    const QString sourceDir = qEnvironmentVariable("VR30_TEST_SOURCE_DIR");
    QVERIFY(!sourceDir.isEmpty());
    const QDir docs(sourceDir + QStringLiteral("/docs"));
    bool anyBlock = false;
    for (const QString &name : docs.entryList({QStringLiteral("*.md")}, QDir::Files)) {
        QFile file(docs.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Lines are split on LF only; a CR from a CRLF file is removed by trimmed() for fence
        // checks but stays in the block's lines.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (lines.at(i).trimmed() != QLatin1String("```ini"))
                continue;
            const int first = i + 1;
            QStringList block;
            // Collects lines up to the closing fence or the end of the file; i is left on the
            // fence, which the outer ++i then skips.
            for (++i; i < lines.size() && !lines.at(i).trimmed().startsWith(QLatin1String("```")); ++i)
                block << lines.at(i);
            anyBlock = true;
            const QString where = QStringLiteral("%1, the example at line %2").arg(name).arg(first);
            // Matches a key line, not a comment or section line, whose value has whitespace
            // followed by ";", for example "timeout=100 ; ms".
            static const QRegularExpression inlineComment(QStringLiteral("^[^;\\[][^=]*=.*\\s;"));
            for (const QString &line : std::as_const(block))
                QVERIFY2(!inlineComment.match(line).hasMatch(),
                         qPrintable(where + QStringLiteral(": a comment after a value: ") + line));

            TempConfig config;
            // Each block becomes the main settings file of a fresh folder.
            config.write(QString::fromLatin1(ConfigFolder::MainIniName), block.join(QLatin1Char('\n')).toUtf8());
            // The lower-cased text is used only to see whether the block has a [CONNECTION]
            // section.
            const QString text = block.join(QLatin1Char('\n')).toLower();
            try {
                // ReadMqttSettings and ReadLoggerList run for every block; ReadLineSettings runs
                // only when the block has a connection section.
                ReadMqttSettings();
                const LoggerList loggers = ReadLoggerList();
                // leftOut lists [LOGGERS] entries the list did not take, and NotNumber marks its
                // count.
                QVERIFY2(loggers.leftOut.isEmpty() && loggers.count != LoggerList::Count::NotNumber,
                         qPrintable(where + QStringLiteral(": a [LOGGERS] entry the list leaves out")));
                if (text.contains(QLatin1String("[connection]")))
                    ReadLineSettings();
            } catch (const AppError &e) {
                QFAIL(qPrintable(where + QStringLiteral(": ") + e.text()));
            }
        }
    }
    // Keeps the test from passing when no docs or no ini fences are found.
    QVERIFY2(anyBlock, "no ```ini example found in docs/*.md");
}

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
