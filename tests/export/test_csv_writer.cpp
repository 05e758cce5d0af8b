/*
 * Unit-tests CsvWriter and the CSV path helpers without a database. The data-driven cases feed
 * single values to CsvWriter::field and compare the bytes it returns. The file tests drive a
 * writer either through write or through open, writeRow and cancel. They check both the bytes on
 * disk and what else stays in the folder. One test hands the result to Gnumeric to see how a
 * spreadsheet reads the guarded formulas, and one fills a small mounted disk to force a write
 * error.
 */
#include "FullDisk.h"
#include "export/CsvWriter.h"
#include "export/ExportPath.h"
#include "export/XlsTable.h"

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>
#include <limits>

// The CSV writer on its own: the text of each kind of field, the bytes of a
// whole file, and what is left on disk when writing fails.
class TestCsvWriter : public QObject
{
    Q_OBJECT

private slots:
    void fieldText_data();
    void fieldText();
    void fieldTextUnderACommaDecimalLocale();
    void formulaLikeText_data();
    void formulaLikeText();
    void formulasReadBackAsTextByGnumeric();
    void wholeFile();
    void failureLeavesTheOldFile();
    void fullDisk();
    void csvPath_data();
    void csvPath();
};

void TestCsvWriter::fieldText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("text");
    const QDateTime noon(QDate(2026, 12, 3), QTime(8, 30, 16), Qt::UTC);
    // A null of any type, NaN and infinity all become an empty field.
    QTest::newRow("null") << QVariant() << QByteArray();
    QTest::newRow("null double") << QVariant(QMetaType(QMetaType::Double)) << QByteArray();
    QTest::newRow("fraction") << QVariant(21.5) << QByteArray("21.5");
    QTest::newRow("negative whole") << QVariant(-4.0) << QByteArray("-4");
    // Whole doubles print with no decimal point or exponent: 1000000.0 gives 1000000.
    QTest::newRow("a million, not 1e+06") << QVariant(1000000.0) << QByteArray("1000000");
    QTest::newRow("shortest that reads back") << QVariant(0.1) << QByteArray("0.1");
    // The float 1013.2f widened to double is 1013.2000122070312. The writer prints that double's
    // shortest round-trip form, not the float's.
    QTest::newRow("float's double") << QVariant(double(1013.2f)) << QByteArray("1013.2000122070312");
    // Small magnitudes switch to an exponent with at least two digits: 1.5e-7 gives 1.5e-07.
    QTest::newRow("tiny") << QVariant(1.5e-7) << QByteArray("1.5e-07");
    QTest::newRow("not a number") << QVariant(std::numeric_limits<double>::quiet_NaN()) << QByteArray();
    QTest::newRow("infinite") << QVariant(std::numeric_limits<double>::infinity()) << QByteArray();
    QTest::newRow("integer") << QVariant(123456789) << QByteArray("123456789");
    // Date-times print as ISO text with no zone suffix. Milliseconds appear only when they are
    // non-zero, as .250.
    QTest::newRow("date-time, wall clock") << QVariant(noon) << QByteArray("2026-12-03T08:30:16");
    QTest::newRow("date-time with milliseconds")
        << QVariant(noon.addMSecs(250)) << QByteArray("2026-12-03T08:30:16.250");
    QTest::newRow("plain text") << QVariant(QStringLiteral("Sıcaklık")) << QString("Sıcaklık").toUtf8();
    QTest::newRow("empty text") << QVariant(QString("")) << QByteArray();
    // A comma, a double quote, LF or CR makes the field quoted, with any inner quotes doubled. A
    // semicolon does not, since the separator is a comma.
    QTest::newRow("comma") << QVariant(QStringLiteral("Basınç, üst")) << QString("\"Basınç, üst\"").toUtf8();
    QTest::newRow("quotes doubled") << QVariant(QStringLiteral("say \"hi\"")) << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("line break") << QVariant(QStringLiteral("a\nb")) << QByteArray("\"a\nb\"");
    QTest::newRow("carriage return") << QVariant(QStringLiteral("a\rb")) << QByteArray("\"a\rb\"");
    QTest::newRow("semicolon needs nothing") << QVariant(QStringLiteral("a;b")) << QByteArray("a;b");
}

void TestCsvWriter::fieldText()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, text);
    QCOMPARE(CsvWriter::field(value), text);
}

// A user in Germany or Turkey still gets "." decimals: a file one machine
// writes must read the same on any other.
void TestCsvWriter::fieldTextUnderACommaDecimalLocale()
{
    // Both Qt's default locale and the C library's are switched, so formatting through either is
    // covered.
    QLocale::setDefault(QLocale(QStringLiteral("tr_TR")));
    // The string that setlocale returns may be overwritten by the next call, so it is copied now.
    // A null result falls back to "C".
    const char *before = std::setlocale(LC_ALL, nullptr);
    const QByteArray saved = before ? QByteArray(before) : QByteArray("C");
    const bool switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // The guard restores both locales even when QVERIFY2 below returns early.
    auto restore = qScopeGuard([&saved] {
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, saved.constData());
    });
    QVERIFY2(switched, "the locale de_DE.UTF-8 is missing: install locales-all");
    QCOMPARE(CsvWriter::field(1234567.25), QByteArray("1234567.25"));
    QCOMPARE(CsvWriter::field(-0.5), QByteArray("-0.5"));
    QCOMPARE(CsvWriter::field(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)),
             QByteArray("2026-01-02T03:04:05"));
}

// A tag name or device caption comes from the logger: a spreadsheet must never
// run it as a formula when it opens the export.
void TestCsvWriter::formulaLikeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");
    // A leading =, +, -, @, tab or CR gets an apostrophe in front.
    QTest::newRow("equals") << "=2*3" << QByteArray("'=2*3");
    QTest::newRow("plus") << "+2*3" << QByteArray("'+2*3");
    QTest::newRow("minus") << "-2*3" << QByteArray("'-2*3");
    QTest::newRow("at") << "@SUM(1)" << QByteArray("'@SUM(1)");
    QTest::newRow("tab") << "\t=1" << QByteArray("'\t=1");
    // The apostrophe goes inside the quotes that the CR still needs.
    QTest::newRow("carriage return, quoted too") << "\r=1" << QByteArray("\"'\r=1\"");
    QTest::newRow("command with a comma, quoted too")
        << "=cmd|' /C calc'!A0,x" << QByteArray("\"'=cmd|' /C calc'!A0,x\"");
    QTest::newRow("sign alone") << "-" << QByteArray("'-");
    QTest::newRow("minus, then a blank") << "- 4" << QByteArray("'- 4");
    // Text that starts with a sign but does not read wholly as a number is guarded: -inf, -1,000
    // and "-4 " all get the apostrophe.
    QTest::newRow("minus infinity") << "-inf" << QByteArray("'-inf");
    QTest::newRow("grouped number") << "-1,000" << QByteArray("\"'-1,000\"");
    QTest::newRow("number, then a blank") << "-4 " << QByteArray("'-4 ");
    // A number that a driver hands over as text reads back as the number.
    QTest::newRow("negative number") << "-4" << QByteArray("-4");
    QTest::newRow("signed fraction") << "+1.5e3" << QByteArray("+1.5e3");
    QTest::newRow("point first") << "-.5" << QByteArray("-.5");
    QTest::newRow("inside, not first") << "a=2*3" << QByteArray("a=2*3");
    QTest::newRow("blank first") << " =1" << QByteArray(" =1");
}

void TestCsvWriter::formulaLikeText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    QCOMPARE(CsvWriter::field(text), field);
}

// What a spreadsheet program makes of the file: Gnumeric reads the cells
// written with an apostrophe as the text stored, not as a formula, and the
// number columns stay numbers.
void TestCsvWriter::formulasReadBackAsTextByGnumeric()
{
    const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    if (ssconvert.isEmpty()) {
        // On CI a missing ssconvert fails the test; elsewhere the test is skipped.
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL("Gnumeric's ssconvert is not installed (scripts/install-deps.sh installs it)");
        QSKIP("Gnumeric's ssconvert is not installed");
    }
    QTemporaryDir dir;
    // The Tag column holds formula-like text. The Value column mixes doubles with the numeric text
    // -4.5, to show that text stays a number.
    XlsTable table;
    table.rows = {{1.0, QStringLiteral("=2*3"), -4.0},
                  {2.0, QStringLiteral("+2*3"), QStringLiteral("-4.5")},
                  {3.0, QStringLiteral("@SUM(1)"), 0.5},
                  {4.0, QStringLiteral("-2*3"), 1.0}};
    CsvWriter writer(dir.filePath("out.csv"));
    QVERIFY2(writer.write({"ID", "Tag", "Value"}, table), qPrintable(writer.errorString()));

    // Gnumeric's own file format tells a text cell (ValueType 60) from a
    // number (40) and a formula (no ValueType: "=2*3", or a shared ExprID).
    QProcess convert;
    convert.start(ssconvert, {dir.filePath("out.csv"), dir.filePath("out.gnumeric")});
    QVERIFY(convert.waitForFinished(60000));
    QCOMPARE(convert.exitCode(), 0);
    QProcess unzip;
    // Gnumeric's file is gzip-compressed XML, so it is unpacked to standard output.
    unzip.start(QStringLiteral("gzip"), {"-dc", dir.filePath("out.gnumeric")});
    QVERIFY(unzip.waitForFinished(30000));
    const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
    // The groups are row, column, optional ValueType and the cell text.
    const QRegularExpression cell(QStringLiteral("<gnm:Cell Row=\"(\\d+)\" Col=\"(\\d+)\""
                                                 "(?: ValueType=\"(\\d+)\")?[^>]*>([^<]*)</gnm:Cell>"));
    QStringList cells;
    for (auto it = cell.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        // A cell is kept only when neither its row nor its column is 0, which drops the header row
        // and the ID column.
        if (m.captured(1) != QLatin1String("0") && m.captured(2) != QLatin1String("0"))
            cells << m.captured(3) + QLatin1Char(' ') + m.captured(4);
    }
    // Text cells come back without the apostrophe. The -4.5 written as text reads as a number
    // (40).
    QCOMPARE(cells, (QStringList{"60 =2*3", "40 -4", "60 +2*3", "40 -4.5", "60 @SUM(1)", "40 0.5",
                                 "60 -2*3", "40 1"}));
}

void TestCsvWriter::wholeFile()
{
    QTemporaryDir dir;
    XlsTable table;
    // The second row has a null date and value, and a caption that needs quoting.
    table.rows = {{1.0, QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC), QStringLiteral("Sıcaklık"), 21.5},
                  {2.0, QVariant(), QStringLiteral("a,\"b\""), QVariant()}};
    CsvWriter writer(dir.filePath("out.csv"));
    QVERIFY2(writer.write({"ID", "Date", "Tag", "Value"}, table), qPrintable(writer.errorString()));
    QFile file(dir.filePath("out.csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The bytes must match exactly: no BOM before ID, CRLF after every row, 1.0 written as 1, and
    // nulls as empty fields.
    QCOMPARE(file.readAll(), QString("ID,Date,Tag,Value\r\n"
                                     "1,2026-12-01T10:00:00,Sıcaklık,21.5\r\n"
                                     "2,,\"a,\"\"b\"\"\",\r\n")
                                 .toUtf8());
    // Nothing else was left in the folder: the temporary file became the file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"});
}

void TestCsvWriter::failureLeavesTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    {
        // An existing file with known content, which a cancelled or failed write must leave alone.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // Cancelled half-way: the old file stays whole.
    {
        CsvWriter writer(path);
        QVERIFY(writer.open({"A"}));
        QVERIFY(writer.writeRow({1.0}));
        writer.cancel();
    }
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old"));

    // A folder that is not there: the error names the path.
    CsvWriter missing(dir.filePath("missing/out.csv"));
    // open fails at once for a folder that does not exist, and errorString carries the full path.
    QVERIFY(!missing.open({"A"}));
    QVERIFY2(missing.errorString().contains(dir.filePath("missing/out.csv")), qPrintable(missing.errorString()));
}

void TestCsvWriter::fullDisk()
{
    FullDisk disk(256);
    if (!disk.ready())
        QSKIP("a small tmpfs could not be mounted: that needs root (and CAP_SYS_ADMIN in a container)");
    const QString path = disk.file("out.csv");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the previous export");
    }
    // The disk is partly filled first. The 20,000 rows below must then not fit in the rest.
    QVERIFY(disk.fill(64));
    XlsTable table;
    for (int i = 0; i < 20000; ++i)
        table.rows.append({double(i), QStringLiteral("a tag caption of some length"), i * 0.25});
    CsvWriter writer(path);
    QVERIFY(!writer.write({"ID", "Tag", "Value"}, table));
    // The message names the path and the system's text for a full disk.
    QVERIFY2(writer.errorString().contains(path) && writer.errorString().contains("No space left on device"),
             qPrintable(writer.errorString()));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the previous export"));
    // Hidden files are listed too, so a dot-named temporary file left by the failed write would
    // show here.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{".filler", "out.csv"}));
}

void TestCsvWriter::csvPath_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("isCsv");
    // CsvPathFor replaces the file name's last extension with a lower-case .csv. IsCsvPath is true
    // only when the name already ends in .csv, in any case.
    QTest::newRow("csv") << "/tmp/a.csv" << "/tmp/a.csv" << true;
    QTest::newRow("upper case") << "/tmp/a.CSV" << "/tmp/a.csv" << true;
    QTest::newRow("no extension") << "/tmp/a" << "/tmp/a.csv" << false;
    QTest::newRow("another extension") << "/tmp/a.xls" << "/tmp/a.csv" << false;
    // Only the file-name part counts. A dot in the folder does not count, and a name that is all
    // extension, like .csv, gets .csv appended.
    QTest::newRow("dot in the folder") << "/tmp/x.csv/a" << "/tmp/x.csv/a.csv" << false;
    QTest::newRow("hidden file") << "/tmp/.csv" << "/tmp/.csv.csv" << false;
}

void TestCsvWriter::csvPath()
{
    QFETCH(QString, chosen);
    QFETCH(QString, path);
    QFETCH(bool, isCsv);
    QCOMPARE(CsvPathFor(chosen), path);
    QCOMPARE(IsCsvPath(chosen), isCsv);
}

QTEST_GUILESS_MAIN(TestCsvWriter)
#include "test_csv_writer.moc"
