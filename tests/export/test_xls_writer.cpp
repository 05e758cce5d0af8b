/*
 * Writes .xls workbooks with XlsWriter and checks them through outside readers: a Python script
 * built on xlrd that prints JSON, catdoc's xls2csv, and Gnumeric's ssconvert where it is present.
 * init gives each test function a fresh temporary folder. run starts a reader and returns its
 * standard output, and readByXlrd parses the script's JSON so that cell can index it by sheet, row
 * and column. The tests cover cell types and conversions, sheet splitting at the row limit, files
 * large enough to need extra allocation sectors, and strings split across records. They also cover
 * what a failed write leaves on disk.
 */
#include "FullDisk.h"
#include "WithoutRoot.h"
#include "export/SharedStrings.h"
#include "export/ExportPath.h"
#include "export/XlsWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

// Every workbook written here is read back by programs that share no code
// with the writer: xlrd (Python), xls2csv (catdoc) and, where installed,
// Gnumeric's ssconvert.
class TestXlsWriter : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before each test function.
    void init();

    void dataViewReadByXlrd();
    void dataViewReadByCatdoc();
    void dataViewReadByGnumeric();
    void valuesOutsideTheColumnType();
    void sheetsContinueWithoutLosingRows_data();
    void sheetsContinueWithoutLosingRows();
    void largeFileNeedsDifatSectors();
    void longStringsContinue();
    void unwritablePathLeavesNothing_data();
    void unwritablePathLeavesNothing();
    void replacesAnExistingFile();
    void failureMidWriteKeepsTheOldFile();
    void fullDiskIsNamed_data();
    void fullDiskIsNamed();
    void xlsPath_data();
    void xlsPath();

private:
    // In mode cells each sheet has every cell's kind and value. In mode ids, as the callers read
    // it, each sheet has its name, row count, header and the values of its first column.
    QJsonObject readByXlrd(const QString &path, const QString &mode = QStringLiteral("cells"));
    QString run(const QString &program, const QStringList &args);
    QString file(const QString &name) const { return m_dir->filePath(name); }

    // Replaced in init. A QTemporaryDir removes its folder when destroyed, so each test function's
    // files are gone afterwards.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

const QString Sent0 = QStringLiteral("Gönderilmedi");
const QString Sent1 = QStringLiteral("Gönderildi");
const QString Sent2 = QStringLiteral("Hata! Gönderilemedi");
// Every Turkish letter, the ones outside Latin-1 (ı İ ş Ş ğ Ğ) included.
const QString Turkish = QStringLiteral("ığüşöç İĞÜŞÖÇ Sıcaklık");

QList<XlsColumn> dataViewColumns()
{
    return {{QStringLiteral("ID"), XlsCellType::Number, 10, {}},
            {QStringLiteral("Date"), XlsCellType::DateTime, 20, {}},
            {QStringLiteral("Tag"), XlsCellType::Text, 30, {}},
            {QStringLiteral("Value"), XlsCellType::Number, 0, {}},
            {QStringLiteral("Cloud"), XlsCellType::Text, 18, {}}};
}

// The data view's shape: id, time stamp, tag caption, value, cloud text.
XlsTable dataViewTable()
{
    XlsTable t;
    t.columns = dataViewColumns();
    // Row 2's Value of 1e-7 tests exact storage. The last row is empty except for a float 3.0f
    // Value; its empty QString Tag must still read back as an empty cell.
    t.rows = {
        {3, QDateTime(QDate(2026, 12, 12), QTime(23, 59, 58)), Turkish, -12.25, Sent0},
        {2, QDateTime(QDate(1999, 1, 2), QTime(0, 0)), QStringLiteral("Basınç"), 1e-7, Sent1},
        // The tag row is not loaded: an empty Tag cell; no value either.
        {1, QDateTime(QDate(2026, 2, 28), QTime(6, 7, 8)), QVariant(), QVariant(), Sent2},
        {QVariant(), QVariant(), QString(), 3.0f, QVariant()},
    };
    return t;
}

// Returns book.sheets[sheet].cells[row][col], with row 0 being the header. The result is an array
// whose first entry is the kind (text, number, date or empty) and whose second is the value. For a
// date, the third entry holds the date and time parts.
QJsonArray cell(const QJsonObject &book, int sheet, int row, int col)
{
    return book[QLatin1String("sheets")][sheet][QLatin1String("cells")][row][col].toArray();
}

} // namespace

void TestXlsWriter::init()
{
    // Assigning the new folder destroys the previous test's QTemporaryDir, which removes its
    // files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestXlsWriter::run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // A timeout, a crash or a non-zero exit gives an empty string, so the caller's comparison
    // fails while the reader's standard error goes to the log.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << program << args << p.readAllStandardError();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QJsonObject TestXlsWriter::readByXlrd(const QString &path, const QString &mode)
{
    const QString script =
        qEnvironmentVariable("VR30_TEST_SOURCE_DIR") + QStringLiteral("/tests/export/read_xls.py");
    const QString out = run(QStringLiteral("/usr/bin/python3"), {script, path, mode});
    QJsonParseError error;
    const QJsonObject book = QJsonDocument::fromJson(out.toUtf8(), &error).object();
    // On bad output the object is empty and every later lookup is undefined, so the comparisons
    // fail instead of crashing.
    if (error.error != QJsonParseError::NoError)
        qWarning() << "xlrd output:" << error.errorString();
    return book;
}

void TestXlsWriter::dataViewReadByXlrd()
{
    const QString path = file(QStringLiteral("view.xls"));
    XlsWriter writer;
    QVERIFY2(writer.write(path, dataViewTable()), qPrintable(writer.errorString()));

    const QJsonObject book = readByXlrd(path);
    QCOMPARE(book[QLatin1String("warnings")].toString(), QString());
    // datemode 0 is the 1900 date system, in which 1999-01-02 is serial 36162.
    QCOMPARE(book[QLatin1String("datemode")].toInt(), 0);
    const QJsonArray sheets = book[QLatin1String("sheets")].toArray();
    QCOMPARE(sheets.size(), 1);
    // Five rows: the header and four data rows.
    QCOMPARE(sheets[0][QLatin1String("nrows")].toInt(), 5);
    QCOMPARE(sheets[0][QLatin1String("ncols")].toInt(), 5);

    const QStringList captions = {"ID", "Date", "Tag", "Value", "Cloud"};
    for (int c = 0; c < captions.size(); ++c)
        QCOMPARE(cell(book, 0, 0, c), QJsonArray({"text", captions[c]}));

    QCOMPARE(cell(book, 0, 1, 0), QJsonArray({"number", 3}));
    QCOMPARE(cell(book, 0, 1, 1)[0].toString(), QStringLiteral("date"));
    QCOMPARE(cell(book, 0, 1, 1)[2].toArray(), QJsonArray({2026, 12, 12, 23, 59, 58}));
    QCOMPARE(cell(book, 0, 1, 2), QJsonArray({"text", Turkish}));
    QCOMPARE(cell(book, 0, 1, 3), QJsonArray({"number", -12.25}));
    QCOMPARE(cell(book, 0, 1, 4), QJsonArray({"text", Sent0}));

    // Midnight: a date cell with no time of day; the serial is exact.
    QCOMPARE(cell(book, 0, 2, 1)[0].toString(), QStringLiteral("date"));
    QCOMPARE(cell(book, 0, 2, 1)[1].toDouble(), 36162.0);
    QCOMPARE(cell(book, 0, 2, 1)[2].toArray(), QJsonArray({1999, 1, 2, 0, 0, 0}));
    QCOMPARE(cell(book, 0, 2, 2), QJsonArray({"text", QStringLiteral("Basınç")}));
    QCOMPARE(cell(book, 0, 2, 3)[1].toDouble(), 1e-7); // all 64 bits, not a display text
    QCOMPARE(cell(book, 0, 2, 4), QJsonArray({"text", Sent1}));

    QCOMPARE(cell(book, 0, 3, 1)[2].toArray(), QJsonArray({2026, 2, 28, 6, 7, 8}));
    // The missing tag and value leave empty cells, not zero or empty text.
    QCOMPARE(cell(book, 0, 3, 2)[0].toString(), QStringLiteral("empty"));
    QCOMPARE(cell(book, 0, 3, 3)[0].toString(), QStringLiteral("empty"));
    QCOMPARE(cell(book, 0, 3, 4), QJsonArray({"text", Sent2}));

    QCOMPARE(cell(book, 0, 4, 0)[0].toString(), QStringLiteral("empty"));
    QCOMPARE(cell(book, 0, 4, 1)[0].toString(), QStringLiteral("empty"));
    QCOMPARE(cell(book, 0, 4, 2)[0].toString(), QStringLiteral("empty"));
    QCOMPARE(cell(book, 0, 4, 3), QJsonArray({"number", 3}));
    QCOMPARE(cell(book, 0, 4, 4)[0].toString(), QStringLiteral("empty"));
}

void TestXlsWriter::dataViewReadByCatdoc()
{
    const QString path = file(QStringLiteral("view.xls"));
    XlsWriter writer;
    QVERIFY2(writer.write(path, dataViewTable()), qPrintable(writer.errorString()));

    // Quote mode 1 quotes only texts with blanks or commas; dates in a format
    // of our own come out as their serial numbers.
    const QString csv = run(QStringLiteral("xls2csv"), {"-d", "utf-8", "-q", "1", path});
    const QStringList lines = csv.split(QLatin1Char('\n'));
    QVERIFY2(lines.size() >= 5, qPrintable(csv));
    QCOMPARE(lines[0], QStringLiteral("ID,Date,Tag,Value,Cloud"));
    // Serial 46368.9999768519 is day 46368 plus 86398 of 86400 seconds for 23:59:58. The Turkish
    // text is quoted because it contains blanks.
    QCOMPARE(lines[1], QStringLiteral("3,46368.9999768519,\"%1\",-12.25,%2").arg(Turkish, Sent0));
    QCOMPARE(lines[2], QStringLiteral("2,36162,Basınç,1e-07,%1").arg(Sent1));
    // 06:07:08 is 22028 s, and 22028 / 86400 = 0.2549537037. Sent2 contains a blank, so it is
    // quoted.
    QCOMPARE(lines[3], QStringLiteral("1,46081.2549537037,,,\"%1\"").arg(Sent2));
    QCOMPARE(lines[4], QStringLiteral(",,,3")); // catdoc drops trailing empty cells
}

void TestXlsWriter::dataViewReadByGnumeric()
{
    const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    if (ssconvert.isEmpty()) {
        // The build machines install it: there a missing reader is a fault, not a reason to skip.
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL("Gnumeric's ssconvert is not installed (scripts/install-deps.sh installs it)");
        QSKIP("Gnumeric's ssconvert is not installed");
    }
    const QString path = file(QStringLiteral("view.xls"));
    XlsWriter writer;
    QVERIFY2(writer.write(path, dataViewTable()), qPrintable(writer.errorString()));

    const QString csvPath = file(QStringLiteral("view.csv"));
    QProcess p;
    p.start(ssconvert, {path, csvPath});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    // Gnumeric reports records it does not accept on its standard error.
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()).trimmed(), QString());
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'));
    QVERIFY(lines.size() >= 5);
    QCOMPARE(lines[0], QStringLiteral("ID,Date,Tag,Value,Cloud"));
    // The date in Gnumeric's own rendering, but a date: not a serial number.
    const QRegularExpression first(
        QStringLiteral("^3,\"2026.12.12 23:59:58\",\"%1\",-12.25,%2$").arg(Turkish, Sent0));
    QVERIFY2(first.match(lines[1]).hasMatch(), qPrintable(lines[1]));
    QVERIFY2(lines[3].endsWith(QStringLiteral(",,\"%1\"").arg(Sent2)), qPrintable(lines[3]));
}

void TestXlsWriter::valuesOutsideTheColumnType()
{
    XlsTable t;
    t.columns = {{QStringLiteral("N"), XlsCellType::Number, 0, {}},
                 {QStringLiteral("D"), XlsCellType::DateTime, 0, QStringLiteral("dd.mm.yyyy")}};
    t.rows = {
        {QStringLiteral("12.5"), QDate(2000, 1, 1)},                        // numeric text; a date alone
        {QStringLiteral("n/a"), 45000.25},                                  // no number; a serial already
        {std::nan(""), QDateTime()},                                        // no cell holds NaN; invalid date
        {INFINITY, QStringLiteral("2024-05-06T07:08:09")},                  // ISO text from a database driver
        {QVariant(QMetaType(QMetaType::Int)), QStringLiteral("yesterday")}, // SQL NULL; no date
    };
    const QString path = file(QStringLiteral("types.xls"));
    XlsWriter writer;
    QVERIFY2(writer.write(path, t), qPrintable(writer.errorString()));

    const QJsonObject book = readByXlrd(path);
    QCOMPARE(book[QLatin1String("warnings")].toString(), QString());
    QCOMPARE(cell(book, 0, 1, 0), QJsonArray({"number", 12.5}));
    QCOMPARE(cell(book, 0, 1, 1)[2].toArray(), QJsonArray({2000, 1, 1, 0, 0, 0}));
    QCOMPARE(cell(book, 0, 2, 0), QJsonArray({"text", "n/a"}));
    QCOMPARE(cell(book, 0, 2, 1)[0].toString(), QStringLiteral("date"));
    QCOMPARE(cell(book, 0, 2, 1)[1].toDouble(), 45000.25);
    // The non-finite doubles come back as the texts nan and inf.
    QCOMPARE(cell(book, 0, 3, 0), QJsonArray({"text", "nan"}));
    QCOMPARE(cell(book, 0, 3, 1)[0].toString(), QStringLiteral("empty"));
    QCOMPARE(cell(book, 0, 4, 0), QJsonArray({"text", "inf"}));
    QCOMPARE(cell(book, 0, 4, 1)[2].toArray(), QJsonArray({2024, 5, 6, 7, 8, 9}));
    QCOMPARE(cell(book, 0, 5, 0)[0].toString(), QStringLiteral("empty"));
    QCOMPARE(cell(book, 0, 5, 1), QJsonArray({"text", "yesterday"}));
}

void TestXlsWriter::sheetsContinueWithoutLosingRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("perSheet");

    // No rows still gives one sheet holding the header.
    QTest::newRow("empty view: the header alone") << 0 << QList<int>{0};
    // A sheet takes 65535 data rows under its header, filling the 65536 rows a BIFF8 sheet has, so
    // 70000 rows split as 65535 + 4465.
    QTest::newRow("one full sheet") << 65535 << QList<int>{65535};
    QTest::newRow("one row over") << 65536 << QList<int>{65535, 1};
    QTest::newRow("70,000 rows") << 70000 << QList<int>{65535, 4465};
}

void TestXlsWriter::sheetsContinueWithoutLosingRows()
{
    QFETCH(int, rows);
    QFETCH(QList<int>, perSheet);

    XlsTable t;
    t.columns = dataViewColumns();
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
    t.rows.reserve(rows);
    for (int i = 0; i < rows; ++i)
        t.rows.append({i + 1, start.addSecs(60LL * i), QStringLiteral("Tag %1").arg(i % 7), i * 0.5, Sent0});
    const QString path = file(QStringLiteral("rows.xls"));
    XlsWriter writer;
    QVERIFY2(writer.write(path, t), qPrintable(writer.errorString()));

    const QJsonObject book = readByXlrd(path, QStringLiteral("ids"));
    QCOMPARE(book[QLatin1String("warnings")].toString(), QString());
    const QJsonArray sheets = book[QLatin1String("sheets")].toArray();
    QCOMPARE(sheets.size(), perSheet.size());
    // next carries across sheets: the second sheet must start where the first one ended.
    int next = 1;
    for (int s = 0; s < sheets.size(); ++s) {
        const QJsonObject sheet = sheets[s].toObject();
        QCOMPARE(sheet[QLatin1String("name")].toString(), QStringLiteral("Sheet%1").arg(s + 1));
        // nrows counts the header, which is repeated on every sheet.
        QCOMPARE(sheet[QLatin1String("nrows")].toInt(), perSheet[s] + 1);
        QCOMPARE(sheet[QLatin1String("header")].toArray(),
                 QJsonArray({"ID", "Date", "Tag", "Value", "Cloud"}));
        const QJsonArray ids = sheet[QLatin1String("ids")].toArray();
        QCOMPARE(ids.size(), perSheet[s]);
        for (const QJsonValue &id : ids) {
            // A single QFAIL at the first mismatch, instead of one comparison per row.
            if (id.toInt() != next)
                QFAIL(qPrintable(
                    QStringLiteral("sheet %1: id %2 where %3 was due").arg(s + 1).arg(id.toInt()).arg(next)));
            ++next;
        }
    }
    QCOMPARE(next - 1, rows);
}

void TestXlsWriter::largeFileNeedsDifatSectors()
{
    // 20,000 distinct 400-character texts: about 10 MB, beyond the 109
    // allocation-table sectors that the header can list.
    XlsTable t;
    t.columns = {{QStringLiteral("Text"), XlsCellType::Text, 0, {}},
                 {QStringLiteral("N"), XlsCellType::Number, 0, {}}};
    const int rows = 20000;
    // Odd rows use ş, which is outside Latin-1, so they are stored as two-byte text; even rows fit
    // in one byte. For i = 3 the unit ş3- is repeated 400/3 + 1 = 134 times and cut to 400
    // characters.
    auto textOf = [](int i) {
        const QString unit = (i % 2) ? QStringLiteral("ş%1-").arg(i) : QStringLiteral("o%1-").arg(i);
        return unit.repeated(400 / unit.size() + 1).left(400);
    };
    for (int i = 0; i < rows; ++i)
        t.rows.append({textOf(i), i});
    const QString path = file(QStringLiteral("large.xls"));
    XlsWriter writer;
    QVERIFY2(writer.write(path, t), qPrintable(writer.errorString()));

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY2(f.size() > 8 * 1024 * 1024, qPrintable(QString::number(f.size())));
    // A compound file is made of whole 512-byte sectors.
    QCOMPARE(f.size() % 512, 0);
    const QByteArray header = f.read(512);
    // The header counts allocation-table sectors at offset 44 and DIFAT sectors at offset 72. It
    // lists only 109 allocation-table sectors itself, so more than 109 needs DIFAT sectors.
    QVERIFY(qFromLittleEndian<quint32>(header.constData() + 44) > 109); // allocation-table sectors
    QVERIFY(qFromLittleEndian<quint32>(header.constData() + 72) > 0);   // DIFAT sectors
    f.close();

    const QJsonObject book = readByXlrd(path, QStringLiteral("ids"));
    QCOMPARE(book[QLatin1String("warnings")].toString(), QString());
    const QJsonArray texts = book[QLatin1String("sheets")][0][QLatin1String("ids")].toArray();
    QCOMPARE(texts.size(), rows);
    for (int i = 0; i < rows; ++i) {
        if (texts[i].toString() != textOf(i))
            QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(i + 1)));
    }

    const QString csv = run(QStringLiteral("xls2csv"), {"-d", "utf-8", "-q", "0", path});
    const QStringList lines = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), rows + 2); // header, rows, the sheet's closing form feed
    // lines[0] is the header, so lines[rows] is the last data row, i = 19999.
    QCOMPARE(lines[rows], textOf(rows - 1) + QStringLiteral(",19999"));
}

void TestXlsWriter::longStringsContinue()
{
    // Record data holds 8224 bytes: these cross one or more record ends, as
    // one-byte and as two-byte characters, and cut a long run of short texts
    // at every possible place.
    QStringList texts = {
        QString(8216, QLatin1Char('a')),     // just fits after the table's counts
        QString(8300, QLatin1Char('b')),     // one byte over
        QString(20000, QChar(0xE7)),         // ç: Latin-1, three records
        QString(5000, QChar(0x131)),         // ı: 10,000 bytes of UTF-16
        QStringLiteral("Ğş").repeated(8001), // odd length across many records
        QString(40000, QLatin1Char('z')),    // beyond a cell's 32,767 characters
    };
    // 700 short texts of 1 to 700 characters. Every third uses ş, so one-byte and two-byte texts
    // alternate and the record breaks fall at many different offsets.
    for (int n = 1; n <= 700; ++n)
        texts.append(QString(n, n % 3 ? QLatin1Char('k') : QChar(0x15F)));

    XlsTable t;
    // A caption of 9000 İ characters crosses a record end as well.
    const QString longCaption = QString(9000, QChar(0x130)); // İ
    t.columns = {{longCaption, XlsCellType::Text, 0, {}}};
    for (const QString &s : texts)
        t.rows.append({s});
    const QString path = file(QStringLiteral("long.xls"));
    XlsWriter writer;
    QVERIFY2(writer.write(path, t), qPrintable(writer.errorString()));

    const QJsonObject book = readByXlrd(path, QStringLiteral("ids"));
    QCOMPARE(book[QLatin1String("warnings")].toString(), QString());
    QCOMPARE(book[QLatin1String("sheets")][0][QLatin1String("header")][0].toString(), longCaption);
    const QJsonArray read = book[QLatin1String("sheets")][0][QLatin1String("ids")].toArray();
    QCOMPARE(read.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        // Texts longer than SharedStrings::MaxChars come back cut to that length, as the
        // 40000-character one does.
        const QString expected = texts[i].left(SharedStrings::MaxChars);
        if (read[i].toString() != expected)
            QFAIL(qPrintable(QStringLiteral("text %1 (%2 characters) came back as %3 characters")
                                 .arg(i)
                                 .arg(texts[i].size())
                                 .arg(read[i].toString().size())));
    }

    const QString csv = run(QStringLiteral("xls2csv"), {"-d", "utf-8", "-q", "0", path});
    const QStringList lines = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= texts.size() + 1);
    QCOMPARE(lines[0], longCaption);
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(lines[i + 1].size(), qMin(texts[i].size(), qsizetype(SharedStrings::MaxChars)));
}

void TestXlsWriter::unwritablePathLeavesNothing_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("needsNonRoot");

    // Each case must fail, name the path and leave the folder as it was.
    QTest::newRow("folder missing") << "missing/out.xls" << 5 << false;
    QTest::newRow("path is a folder") << "folder" << 5 << false;
    QTest::newRow("read-only folder") << "readonly/out.xls" << 5 << true;
    // 257 columns is one more than the 256 a BIFF8 sheet has, so the write must fail and leave no
    // file.
    QTest::newRow("more columns than a sheet holds") << "wide.xls" << 257 << false;
}

void TestXlsWriter::unwritablePathLeavesNothing()
{
    QFETCH(QString, relative);
    QFETCH(int, columns);
    QFETCH(bool, needsNonRoot); // else root would write into the read-only folder

    QDir dir(m_dir->path());
    QVERIFY(dir.mkdir(QStringLiteral("folder")));
    QVERIFY(dir.mkdir(QStringLiteral("readonly")));
    // The owner may read and enter this folder but not write in it.
    QVERIFY(QFile::setPermissions(file(QStringLiteral("readonly")), QFile::ReadOwner | QFile::ExeOwner));
    // The listing, hidden entries included, is compared again after the write.
    const QStringList before = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    XlsTable t;
    for (int c = 0; c < columns; ++c)
        t.columns.append({QStringLiteral("C%1").arg(c), XlsCellType::Number, 0, {}});
    // One row holding a 1 in every column.
    t.rows = {QVariantList(columns, 1)};
    const QString path = file(relative);
    if (needsNonRoot) {
        // Permission bits do not stop root, so the read-only case writes from a child without root
        // rights, after the folder is handed over to it.
        QVERIFY(WithoutRoot::handOver(m_dir->path()));
        const int result = WithoutRoot::inChild([&] {
            XlsWriter writer;
            if (writer.write(path, t))
                return 1;
            // The child reports 0 when the write failed and named the path, 1 when the file was
            // written, and 2 when the message lacks the path.
            return writer.errorString().contains(path) ? 0 : 2;
        });
        if (result == WithoutRoot::CannotDrop)
            QSKIP("cannot drop root rights in a child process");
        QVERIFY2(result == 0, result == 1 ? "written" : "the error does not name the file");
    } else {
        XlsWriter writer;
        QVERIFY(!writer.write(path, t));
        QVERIFY2(writer.errorString().contains(path), qPrintable(writer.errorString()));
    }

    QCOMPARE(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    // folder must still be a folder, not replaced by a file.
    QVERIFY(QFileInfo(file(QStringLiteral("folder"))).isDir());
    QVERIFY(QDir(file(QStringLiteral("readonly")))
                .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    // The read-only folder gets its write permission back.
    QFile::setPermissions(file(QStringLiteral("readonly")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestXlsWriter::replacesAnExistingFile()
{
    const QString path = file(QStringLiteral("old.xls"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old file is far larger than the new workbook, yet the read-back must still find the
        // five-row sheet.
        old.write(QByteArray(100000, 'x'));
    }
    XlsWriter writer;
    QVERIFY2(writer.write(path, dataViewTable()), qPrintable(writer.errorString()));
    QCOMPARE(readByXlrd(path)[QLatin1String("sheets")][0][QLatin1String("nrows")].toInt(), 5);
    // Only old.xls is left: no temporary file or copy beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.xls"});
}

void TestXlsWriter::failureMidWriteKeepsTheOldFile()
{
    const QString path = file(QStringLiteral("kept.xls"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the previous export");
    }
    XlsTable t;
    t.columns = dataViewColumns();
    // 30000 rows make a file well past the 256 KiB limit set below.
    for (int i = 0; i < 30000; ++i)
        t.rows.append({i, QDateTime(QDate(2026, 1, 1), QTime(0, 0)), Turkish, 0.5, Sent0});

    // A file size limit makes the disk "full" after 256 KB, for root too.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes a write over the limit fail with an error, instead of the signal
    // ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 256 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    XlsWriter writer;
    const bool written = writer.write(path, t);
    // The limit and the handler are restored before any check, since a failing QVERIFY returns at
    // once.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!written);
    QVERIFY2(writer.errorString().contains(path), qPrintable(writer.errorString()));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.xls"});
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the previous export"));
}

void TestXlsWriter::fullDiskIsNamed_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("fillFirst");
    // A disk with no byte left, and one that runs full in the middle of a large export.
    QTest::newRow("full before the first byte") << 5 << true;
    QTest::newRow("full part-way") << 30000 << false;
}

void TestXlsWriter::fullDiskIsNamed()
{
    QFETCH(int, rows);
    QFETCH(bool, fillFirst);
    FullDisk disk(256);
    if (!disk.ready())
        QSKIP("a small tmpfs could not be mounted: that needs root (and CAP_SYS_ADMIN in a container)");
    const QString path = disk.file(QStringLiteral("kept.xls"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the previous export");
    }
    if (fillFirst)
        QVERIFY(disk.fill());
    // Taken after the fill, so the filler file is part of what must stay unchanged.
    const QStringList before = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);

    XlsTable t;
    t.columns = dataViewColumns();
    for (int i = 0; i < rows; ++i)
        t.rows.append({i, QDateTime(QDate(2026, 1, 1), QTime(0, 0)), Turkish, 0.5, Sent0});
    XlsWriter writer;
    QVERIFY(!writer.write(path, t));

    // The user learns what is wrong, not "Unknown error".
    QVERIFY2(writer.errorString().contains(path) && writer.errorString().contains("No space left on device"),
             qPrintable(writer.errorString()));
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), before);
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the previous export"));
}

void TestXlsWriter::xlsPath_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");

    // XlsPathFor swaps the file name's last extension, of any kind and case, for .xls, or appends
    // .xls when there is none.
    QTest::newRow("other extension") << "/home/u/rapor.txt"
                                     << "/home/u/rapor.xls";
    QTest::newRow("no extension") << "/home/u/rapor"
                                  << "/home/u/rapor.xls";
    QTest::newRow("already .xls") << "/home/u/rapor.xls"
                                  << "/home/u/rapor.xls";
    QTest::newRow("upper-case .XLS") << "/home/u/rapor.XLS"
                                     << "/home/u/rapor.xls";
    QTest::newRow("xlsx") << "/home/u/rapor.xlsx"
                          << "/home/u/rapor.xls";
    QTest::newRow("only the last extension") << "/home/u/rapor.2026.csv"
                                             << "/home/u/rapor.2026.xls";
    // Dots in folder names are not extensions.
    QTest::newRow("dot in a folder name") << "/home/u.v/data.d/rapor"
                                          << "/home/u.v/data.d/rapor.xls";
    // A trailing dot counts as an empty extension: rapor. becomes rapor.xls, not rapor..xls.
    QTest::newRow("trailing dot") << "/home/u/rapor."
                                  << "/home/u/rapor.xls";
    // A leading dot starts a hidden name, not an extension.
    QTest::newRow("hidden file") << "/home/u/.rapor"
                                 << "/home/u/.rapor.xls";
    QTest::newRow("hidden file with extension") << "/home/u/.rapor.txt"
                                                << "/home/u/.rapor.xls";
    // Backslashes separate folders too, so the .2026 in C:\Veri.2026 is left alone.
    QTest::newRow("Windows folders") << "C:\\Veri.2026\\rapor"
                                     << "C:\\Veri.2026\\rapor.xls";
    QTest::newRow("relative") << "rapor.txt"
                              << "rapor.xls";
    QTest::newRow("Turkish name") << "/tmp/Sıcaklık Ölçümü.ods"
                                  << "/tmp/Sıcaklık Ölçümü.xls";
}

void TestXlsWriter::xlsPath()
{
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    QCOMPARE(XlsPathFor(chosen), expected);
}

QTEST_GUILESS_MAIN(TestXlsWriter)
#include "test_xls_writer.moc"
