#include "WindowFixture.h"
#include "settings/Settings.h"
#include "ui/DataGridModel.h"
#include "ui/Application.h"
#include "ui/ChartTab.h"
#include "ui/InterfaceLanguage.h"
#include "ui/OptionalDateEdit.h"
#include "ui/TrendChartView.h"
#include "database/DateText.h"
#include "settings/LoggerList.h"
#include "ui/DownloadSchedule.h"
#include "ui/LogView.h"
#include "ui/LongCommands.h"
#include "ui/LoggerPanel.h"
#include "ui/LoggerTableModel.h"
#include "ui/LookupCombo.h"
#include "ui/ReportTexts.h"
#include "ui/StatusBar.h"
#ifdef VR30_LOGGER_SIM
#include "LoggerSimulator.h"
#endif

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCalendarWidget>
#include <QCategoryAxis>
#include <QCheckBox>
#include <QLayout>
#include <QPushButton>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

struct Entry
{
    QString context;
    QString source;
    QString translation;
    bool finished;
};

// Every message of a catalogue as the file holds it.
QList<Entry> readCatalogue(const QString &language)
{
    QFile file(qEnvironmentVariable("VR30_TEST_SOURCE_DIR") + QStringLiteral("/translations/vr30_") + language +
               QStringLiteral(".ts"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Entry> entries;
    QString context;
    QXmlStreamReader xml(&file);
    Entry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            entry = Entry{context, xml.readElementText(), QString(), true};
        } else if (xml.name() == QLatin1String("translation")) {
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            entry.finished = type.isEmpty();
            entry.translation = xml.readElementText();
            entries.append(entry);
        }
    }
    return xml.hasError() ? QList<Entry>() : entries;
}

// A text of the window and what it reads as in another language: by the
// catalogue's source texts, with the arguments of "%1" carried over.
class Translations
{
public:
    explicit Translations(const QString &language)
    {
        for (const Entry &e : readCatalogue(language))
            m_bySource.insert(e.source, e.translation);
    }

    // False when the text is no source of the catalogue.
    bool translate(const QString &text, QString *translated) const
    {
        if (m_bySource.contains(text)) {
            *translated = m_bySource.value(text);
            return true;
        }
        for (auto it = m_bySource.cbegin(); it != m_bySource.cend(); ++it) {
            if (!it.key().contains(QLatin1String("%1")))
                continue;
            QStringList parts = it.key().split(QLatin1String("%1"));
            for (QString &part : parts)
                part = QRegularExpression::escape(part);
            const QRegularExpression pattern(QLatin1Char('^') + parts.join(QLatin1String("(.*)")) + QLatin1Char('$'));
            const QRegularExpressionMatch match = pattern.match(text);
            if (match.hasMatch()) {
                *translated = it.value().arg(match.captured(1));
                return true;
            }
        }
        return false;
    }

private:
    QHash<QString, QString> m_bySource;
};

// Texts that are no interface words: names, marks, numbers.
bool isUntranslatable(const QString &text)
{
    static const QStringList names{QStringLiteral("English"), QString::fromUtf8("Türkçe"), QStringLiteral("[ ]"),
                                   QStringLiteral("-")};
    return text.trimmed().isEmpty() || names.contains(text) ||
           !text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
}

using TextKey = QPair<const QObject *, QString>;

// Every text a user can read in a window and its children, without their data:
// titles, labels, button and check box captions, tool tips, tabs, menu items,
// the captions of the shown grid columns and list columns, pick list items.
// A calendar's month and day names are Qt's own and follow the locale, as
// dates do; they are no text of the program's.
bool insideCalendar(const QObject *object)
{
    for (; object; object = object->parent())
        if (qobject_cast<const QCalendarWidget *>(object))
            return true;
    return false;
}

QMap<TextKey, QString> readableTexts(QWidget *root)
{
    QMap<TextKey, QString> texts;
    const auto add = [&texts](const QObject *owner, const QString &what, const QString &text) {
        if (!text.isEmpty())
            texts.insert({owner, what}, text);
    };
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        if (insideCalendar(w))
            continue;
        add(w, QStringLiteral("title"), w->windowTitle());
        add(w, QStringLiteral("tip"), w->toolTip());
        if (auto *label = qobject_cast<QLabel *>(w))
            add(w, QStringLiteral("text"), label->text());
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            add(w, QStringLiteral("text"), button->text());
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
            add(w, QStringLiteral("special"), spin->specialValueText());
        if (auto *tabs = qobject_cast<QTabWidget *>(w))
            for (int i = 0; i < tabs->count(); ++i)
                add(w, QStringLiteral("tab %1").arg(i), tabs->tabText(i));
        // A lookup list and the chart's device list hold records, and an editable
        // combo values: none of them is interface text.
        if (auto *combo = qobject_cast<QComboBox *>(w); combo && !combo->isEditable() &&
                                                        !qobject_cast<LookupCombo *>(w) &&
                                                        w->objectName() != QLatin1String("chartDevice"))
            for (int i = 0; i < combo->count(); ++i)
                add(w, QStringLiteral("item %1").arg(i), combo->itemText(i));
        if (auto *header = qobject_cast<QHeaderView *>(w); header && header->orientation() == Qt::Horizontal &&
                                                           header->model())
            for (int i = 0; i < header->count(); ++i)
                if (!header->isSectionHidden(i))
                    add(w, QStringLiteral("column %1").arg(i),
                        header->model()->headerData(i, Qt::Horizontal).toString());
    }
    for (QAction *action : root->findChildren<QAction *>()) {
        if (insideCalendar(action))
            continue;
        add(action, QStringLiteral("text"), action->text());
        add(action, QStringLiteral("tip"), action->toolTip());
    }
    return texts;
}

void useLanguage(const QString &code)
{
    QVERIFY(ApplyInterfaceLanguage(code));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

// A device with a tag and two records, one sent, so grid and lists have headers and cloud words.
void seed(WindowFixture &f)
{
    f.exec("INSERT INTO device (serino,caption,lastconnection,cloud_key) VALUES ('SN-1','Logger','2024-12-31 "
           "23:59:59','K1')");
    f.exec("INSERT INTO tags (device_id,pid,caption) VALUES (1,1,'Temperature')");
    f.exec("INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,cloud_trycount,memory_address) "
           "VALUES ('2024-03-05 00:00:00',1,1,1,12.5,0,0,10)");
    f.exec("INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,cloud_trycount,memory_address) "
           "VALUES ('2024-03-05 12:00:00',1,1,1,-0.25,1,1,11)");
}

// The window on its seeded device, without the notice of the new database.
void startShown(WindowFixture &f)
{
    f.start();
    qDeleteAll(f.window->findChildren<QMessageBox *>());
    seed(f);
    f.window->showDevice(1);
}

QString tableDump(DataModule &dataModule, const QString &table)
{
    QSqlQuery query(dataModule.database());
    query.exec(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY id"));
    QStringList rows;
    while (query.next()) {
        QStringList cells;
        for (int c = 0; c < query.record().count(); ++c)
            cells << query.value(c).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('\n'));
}

} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { ApplyInterfaceLanguage(QStringLiteral("designed")); }
    void cataloguesAreComplete_data();
    void cataloguesAreComplete();
    void everyTextFollowsTheLanguage_data();
    void everyTextFollowsTheLanguage();
    void backToDesignedShowsTheProgramsTexts();
    void gridColumnsAndCloudWordsAtDisplayOnly();
    void saveSwitchesAndStoresOnlyTheLanguage();
    void storedLanguageKeyComesLast();
    void dialogKeepsAFixedSizeThatFits();
    void reportTextsFollowTheLanguage_data();
    void reportTextsFollowTheLanguage();
    void shownReportsChangeWithTheLanguage();
    void scheduleTextIsReadWhole();
    void storedEnglishStartsWithTheLogMenuInEnglish();
    void turkishDatesUseTurkishMonthNames();
#ifdef VR30_LOGGER_SIM
    void noWordOfTheOtherLanguageAfterDownloads();
#endif
};

void TestLanguage::cataloguesAreComplete_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Turkish") << "tr";
}

void TestLanguage::cataloguesAreComplete()
{
    QFETCH(QString, language);
    const QList<Entry> entries = readCatalogue(language);
    QVERIFY(!entries.isEmpty());
    QStringList faults;
    for (const Entry &e : entries) {
        if (!e.finished || e.translation.isEmpty())
            faults << e.context + QStringLiteral(": untranslated \"") + e.source + QLatin1Char('"');
        // A lost or added argument would show "%1" or drop the number.
        if (e.source.contains(QLatin1String("%1")) != e.translation.contains(QLatin1String("%1")))
            faults << e.context + QStringLiteral(": arguments differ in \"") + e.source + QLatin1Char('"');
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestLanguage::everyTextFollowsTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Turkish") << "tr";
}

void TestLanguage::everyTextFollowsTheLanguage()
{
    QFETCH(QString, language);
    WindowFixture f;
    startShown(f);
    f.window->statusPanels->setNextRun(f.window->commands().schedule().nextRunText());
    const QMap<TextKey, QString> designed = readableTexts(f.window.get());
    // The dialog is a window of its own, and the window's search found it too.
    QVERIFY(designed.contains({f.settings, QStringLiteral("title")}));

    // Every interface text is in the catalogue: a text left out of tr() would stay behind.
    const Translations catalogue(language);
    QStringList outside;
    for (auto it = designed.cbegin(); it != designed.cend(); ++it) {
        QString translated;
        if (!isUntranslatable(it.value()) && !catalogue.translate(it.value(), &translated))
            outside << it.value();
    }
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1Char('\n'))));

    useLanguage(language);
    const QMap<TextKey, QString> shown = readableTexts(f.window.get());
    QCOMPARE(shown.keys(), designed.keys());
    int changed = 0;
    for (auto it = designed.cbegin(); it != designed.cend(); ++it) {
        QString expected = it.value();
        catalogue.translate(it.value(), &expected);
        QCOMPARE(shown.value(it.key()), expected);
        changed += expected != it.value();
    }
    QVERIFY(changed > 20);
}

void TestLanguage::backToDesignedShowsTheProgramsTexts()
{
    WindowFixture f;
    startShown(f);
    const QMap<TextKey, QString> designed = readableTexts(f.window.get());
    useLanguage(QStringLiteral("tr"));
    useLanguage(QStringLiteral("en"));
    useLanguage(QStringLiteral("designed"));
    QCOMPARE(readableTexts(f.window.get()), designed);

    // The program's own texts, as designed.
    TestWindow &w = *f.window;
    const auto tabs = [](QTabWidget *pages) {
        QStringList texts;
        for (int i = 0; i < pages->count(); ++i)
            texts << pages->tabText(i);
        return texts;
    };
    const auto headers = [](QAbstractItemModel *model, const QList<int> &columns) {
        QStringList texts;
        for (int c : columns)
            texts << model->headerData(c, Qt::Horizontal).toString();
        return texts;
    };
    QCOMPARE(tabs(w.pages).mid(0, 3), QStringList({"Device", "Data", "Log"}));
    QCOMPARE(tabs(f.settings->pages), QStringList({"Serial Port", "Cloud Settings", "Other", "MQTT"}));
    QCOMPARE(w.windowTitle(), QString("VR30 Collector"));
    QCOMPARE(f.settings->windowTitle(), QString("Settings"));
    QStringList dialogLabels;
    for (const QLabel *label : f.settings->findChildren<QLabel *>())
        dialogLabels << label->text();
    for (const char *label : {"Device Model", "Com Port", "Baudrate", "Data Bit", "Parity", "Stop Bit", "Cloud API Url",
                              "Company ID", "API Password", "API Type", "Timeout", "ms", "Device Modbus Address",
                              "Download every", "minutes", "Language"})
        QVERIFY2(dialogLabels.contains(QString::fromLatin1(label)), label);
    QCOMPARE(w.mnStart->text(), QString("Start"));
    QCOMPARE(w.mnStop->toolTip(), QString::fromUtf8("Daha önce kaydedilmiş ayarları dosyadan açar"));
    QCOMPARE(w.btnCloud->text(), QString("Send to Cloud"));
    QCOMPARE(w.chnoshowcloud->text(), QString("Dont show data; sended to cloud"));
    QCOMPARE(w.dataFooter->text(), QString::fromUtf8("Kayıt sayısı: 2"));
    QCOMPARE(headers(w.cxdevice->view()->model(), {2, 1, 3}),
             QStringList({"Cihaz", "Seri No", QString::fromUtf8("Son Bağlantı")}));
    QCOMPARE(headers(w.dataGrid, {DataGridModel::Date, DataGridModel::Cloud}), QStringList({"Date", "Cloud"}));
    QStringList menu;
    for (QAction *action : w.logView->menu()->actions())
        if (!action->isSeparator())
            menu << action->text();
    QCOMPARE(menu, QStringList({"Temizle", "Kopyala", "Log.Txt Kaydet", QString::fromUtf8("Haberleşme Detayını Göster"),
                                QString::fromUtf8("Log Göster")}));
    QCOMPARE(w.statusPanels->findChild<QWidget *>("disconnectedPanel")
                 ->findChildren<QLabel *>()
                 .constLast()
                 ->text(),
             QString("Disconnected"));
}

void TestLanguage::gridColumnsAndCloudWordsAtDisplayOnly()
{
    WindowFixture f;
    startShown(f);
    TestWindow &w = *f.window;
    useLanguage(QStringLiteral("en"));
    const Translations english(QStringLiteral("en"));
    // Every column, the hidden ones too: the user can show them from the header.
    for (int c = 0; c < DataGridModel::ColumnCount; ++c) {
        QString expected;
        QVERIFY(english.translate(DataGridModel::caption(c), &expected));
        QCOMPARE(w.dataGrid->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), expected);
    }
    // Newest first: the sent record, then the one not sent.
    QCOMPARE(w.dataGrid->index(0, DataGridModel::Cloud).data().toString(), QString("Sent"));
    QCOMPARE(w.dataGrid->index(1, DataGridModel::Cloud).data().toString(), QString("Not sent"));
    // What the export and the cloud sender take stays the program's own.
    QCOMPARE(w.dataGrid->cellValue(0, DataGridModel::Cloud).toString(), QString::fromUtf8("Gönderildi"));

    useLanguage(QStringLiteral("tr"));
    w.ExportDataGrid(f.config.file("records.xls"));
    QProcess python;
    python.start("/usr/bin/python3", {"-c", R"(
import sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
for r in range(sheet.nrows):
    print("|".join(str(sheet.cell(r, c).value) for c in range(sheet.ncols)))
)",
                                      f.config.file("records.xls")});
    QVERIFY(python.waitForFinished(30000));
    const QStringList rows = QString::fromUtf8(python.readAllStandardOutput()).trimmed().split('\n');
    QCOMPARE(rows.value(0), QString("ID|Date|Tag|Value|Cloud"));
    QVERIFY2(rows.value(1).endsWith(QString::fromUtf8("|Gönderildi")), qPrintable(rows.value(1)));
    QVERIFY2(rows.value(2).endsWith(QString::fromUtf8("|Gönderilmedi")), qPrintable(rows.value(2)));
}

void TestLanguage::saveSwitchesAndStoresOnlyTheLanguage()
{
    WindowFixture f;
    startShown(f);
    TestWindow &w = *f.window;
    const QByteArray settingsBefore = f.config.read("vr30-collector.ini");
    const QByteArray dbIniBefore = f.config.read("DB.ini");
    const QString dataBefore = tableDump(*f.dataModule, QStringLiteral("data"));
    const QString devicesBefore = tableDump(*f.dataModule, QStringLiteral("device"));

    const struct
    {
        const char *code;
        const char *startCaption;
        const char *saveCaption;
    } steps[] = {{"tr", "Başlat", "Kaydet"}, {"en", "Start", "Save"}, {"designed", "Start", "Save"}};
    for (const auto &step : steps) {
        TfSettings &dialog = *f.settings;
        dialog.cxlanguage->setCurrentIndex(dialog.cxlanguage->findData(QString::fromLatin1(step.code)));
        dialog.btnOKClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCOMPARE(ReadIni("SETTINGS", "language", "?"), QString::fromLatin1(step.code));
        // The open window and the dialog changed at once.
        QCOMPARE(w.mnStart->text(), QString::fromUtf8(step.startCaption));
        QCOMPARE(dialog.btnOK->text(), QString::fromUtf8(step.saveCaption));
        QCOMPARE(CurrentInterfaceLanguage(), QString::fromLatin1(step.code));
    }
    // Every other key keeps its text; the password is written again on Save, to the same form.
    const auto withoutLanguage = [](QByteArray file) {
        QList<QByteArray> lines = file.split('\n');
        lines.removeIf([](const QByteArray &line) { return line.startsWith("language="); });
        return lines;
    };
    QCOMPARE(withoutLanguage(f.config.read("vr30-collector.ini")), withoutLanguage(settingsBefore));
    QCOMPARE(f.config.read("DB.ini"), dbIniBefore);
    QCOMPARE(tableDump(*f.dataModule, QStringLiteral("data")), dataBefore);
    QCOMPARE(tableDump(*f.dataModule, QStringLiteral("device")), devicesBefore);
}

void TestLanguage::storedLanguageKeyComesLast()
{
    // The stored choice is what the dialog shows, an unknown one is kept as it is,
    // and a fresh file receives the key after every key of the dialog.
    const struct
    {
        const char *stored;
        const char *shown;
    } cases[] = {{"", "as designed"}, {"tr", "Türkçe"}, {"en", "English"}, {"klingon", "klingon"}};
    for (const auto &c : cases) {
        TempConfig config;
        if (*c.stored)
            WriteIni("SETTINGS", "language", c.stored);
        TfSettings dialog;
        dialog.FormCreate();
        QCOMPARE(dialog.cxlanguage->currentText(), QString::fromUtf8(c.shown));
        if (!*c.stored) {
            const QByteArray file = config.read("vr30-collector.ini");
            QVERIFY2(file.indexOf("language=designed") > file.indexOf("sendafterdownload="), file.constData());
        }
    }
}

void TestLanguage::dialogKeepsAFixedSizeThatFits()
{
    TempConfig config;
    TfSettings dialog;
    dialog.FormCreate();
    for (const char *code : {"designed", "en", "tr"}) {
        useLanguage(QString::fromLatin1(code));
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QVERIFY(dialog.width() >= 545);
        // Every tab's fields fit without being squeezed.
        for (int i = 0; i < dialog.pages->count(); ++i) {
            QWidget *page = dialog.pages->widget(i);
            QVERIFY2(page->layout()->minimumSize().width() <= dialog.pages->contentsRect().width(), code);
            QVERIFY2(page->layout()->minimumSize().height() <= dialog.pages->contentsRect().height(), code);
        }
    }
}

void TestLanguage::reportTextsFollowTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const auto row = [](const char *name, const char *language, const char *text, const char *shown) {
        QTest::newRow(name) << QString::fromLatin1(language) << QString::fromUtf8(text) << QString::fromUtf8(shown);
    };
    row("progress", "tr", "Read Count: 500 Saved Count: 375   (1 mn. 7 sc.)",
        "Okunan: 500 Kaydedilen: 375   (1 dk. 7 sn.)");
    // The form with more fixed words wins over the shorter one it starts with.
    row("marker alone", "tr", "Reached records downloaded on 2024-03-05 12:00:00",
        "2024-03-05 12:00:00 tarihinde indirilen kayıtlara ulaşıldı");
    row("marker outcome", "tr", "Reached records downloaded on 2024-03-05 12:00:00: read 3, saved 0",
        "2024-03-05 12:00:00 tarihinde indirilen kayıtlara ulaşıldı: okunan 3, kaydedilen 0");
    // An argument that is a known text itself is shown translated too.
    row("nested failure", "tr", "Failed: Cannot read device name", "Başarısız: Cihaz adı okunamıyor");
    // The translation puts the arguments in its own order.
    row("reordered", "tr", "Sending to cloud stopped after 3 of 10 records. Success: 2  Errors: 1",
        "Buluta gönderme 10 kaydın 3 tanesinden sonra durdu. Başarılı: 2  Hatalı: 1");
    row("sending", "tr", "Sending to cloud 3/10 Success: 2  Errors: 1", "Buluta gönderiliyor 3/10 Başarılı: 2  Hatalı: 1");
    // The forward's, the lock's and the cloud send's end are worded from their
    // codes now: test_outcome_texts holds their rows.
    row("list summary", "tr", "Loggers: 1 of 2 completed; failed: pts/3 #2",
        "Veri kaydediciler: 2 kaydediciden 1 tanesi tamamlandı; başarısız: pts/3 #2");
    row("stopped with records not saved", "tr", "Stopped: read 12, saved 9, 3 could not be saved",
        "Durduruldu: okunan 12, kaydedilen 9, kaydedilemeyen 3");
    row("serial number of another logger", "tr",
        "Failed: Serial number TWIN is reported by logger 1 (ttyUSB0 #1) too: nothing of this logger is stored",
        "Başarısız: TWIN seri numarasını 1 numaralı kaydedici (ttyUSB0 #1) de bildiriyor: bu kaydediciden hiçbir "
        "şey kaydedilmedi");
    // The summary of a stopped run, then the entries the list left out.
    row("list stopped, entries left out", "tr", "Loggers stopped: 1 of 2 completed. Left out of the list: entries 3, 5",
        "Veri kaydediciler durduruldu: 2 kaydediciden 1 tanesi tamamlandı. Listede dışarıda kalan girdiler: 3, 5");
    row("entry left out", "tr", "Entry 3 of the list is left out: its model \"vr40\" is neither VR30 nor VR31",
        "Listenin 3. girdisi dışarıda bırakıldı: modeli \"vr40\" ne VR30 ne VR31");
    // A logger of a list keeps its place and name in front.
    row("list logger", "tr", "2/3 Boiler (ttyUSB0 #4): Connecting...", "2/3 Boiler (ttyUSB0 #4): Bağlanıyor...");
    // Names and driver texts are no form: shown as they are, a "%1" in them too.
    row("unknown", "tr", "database is locked", "database is locked");
    // The sentences a download adds after its last text are each translated,
    // also after a text whose own words hold ". " or end in a full stop.
    row("progress, then records skipped", "tr",
        "Read Count: 375 Saved Count: 375   (0 mn. 4 sc.). Skipped 125 records already sent to the cloud "
        "(setting \"Don't receive data from device that sended to cloud\")",
        "Okunan: 375 Kaydedilen: 375   (0 dk. 4 sn.). Buluta gönderilmiş 125 kayıt atlandı (ayar: \"Cihazdan "
        "buluta gönderilmiş kayıtları alma\")");
    row("marker, then one record skipped", "tr",
        "Reached records downloaded on 2024-03-05 12:00:00. Skipped 1 record already sent to the cloud "
        "(setting \"Don't receive data from device that sended to cloud\")",
        "2024-03-05 12:00:00 tarihinde indirilen kayıtlara ulaşıldı. Buluta gönderilmiş 1 kayıt atlandı (ayar: "
        "\"Cihazdan buluta gönderilmiş kayıtları alma\")");
    row("failure, then no reply", "tr",
        "Cannot read device name. No reply came from address 1 on /dev/pts/3: check the Modbus address, the baud "
        "rate (9600) and parity (none) against the logger's, the wiring and the adapter",
        "Cihaz adı okunamıyor. /dev/pts/3 üzerinde 1 adresinden yanıt gelmedi: Modbus adresini, baud hızını (9600) "
        "ve eşliği (yok) kaydedicininkilerle karşılaştırın; kabloları ve dönüştürücüyü denetleyin");
    row("text ending in a full stop, then another slave", "tr",
        "Connecting... A logger at address 3 answered; the settings say 1: set the Modbus address to the logger's",
        "Bağlanıyor... 3 adresindeki bir veri kaydedici yanıt verdi; ayarlardaki adres 1: Modbus adresini "
        "kaydedicininkine ayarlayın");
    row("failure, cause, then records skipped", "tr",
        "Reading data error. Only garbled replies came on ttyUSB0: check the baud rate (19200) and parity (even) "
        "against the logger's, and the wiring. Skipped 2 records already sent to the cloud (setting \"Don't "
        "receive data from device that sended to cloud\")",
        "Kayıt okuma hatası. ttyUSB0 üzerinde yalnızca bozuk yanıtlar geldi: baud hızını (19200) ve eşliği (çift) "
        "kaydedicininkilerle karşılaştırın, kabloları denetleyin. Buluta gönderilmiş 2 kayıt atlandı (ayar: "
        "\"Cihazdan buluta gönderilmiş kayıtları alma\")");
    // What a failure came from: the system's reason for a port that did not
    // open, and a list's run naming its logger before each.
    row("port missing", "tr", "Serial Port Connection Error. ttyUSB9 cannot be opened: No such file or directory",
        "Seri port bağlantı hatası. ttyUSB9 açılamıyor: Böyle bir dosya ya da dizin yok");
    row("port taken", "tr",
        "Failed: Serial Port Connection Error. /dev/ttyUSB0 is in use by another program (process 4242, "
        "vr30-cli). Close it, or end that download, and try again.",
        "Başarısız: Seri port bağlantı hatası. /dev/ttyUSB0 başka bir program tarafından kullanılıyor (süreç "
        "4242, vr30-cli). Onu kapatın ya da o indirmeyi bitirin ve yeniden deneyin.");
    row("port refused", "tr",
        "ttyUSB0 cannot be opened: Permission denied. You have no access to /dev/ttyUSB0. On Linux the device "
        "belongs to the group \"dialout\": add your user to it with sudo usermod -aG dialout $USER then log out "
        "and in again.",
        "ttyUSB0 açılamıyor: Erişim reddedildi. /dev/ttyUSB0 aygıtına erişim izniniz yok. Linux'ta aygıt "
        "\"dialout\" grubuna aittir: kullanıcınızı sudo usermod -aG dialout $USER ile bu gruba ekleyin, sonra "
        "oturumu kapatıp yeniden açın.");
    row("a list's run, then why its loggers failed", "tr",
        "Loggers: 1 of 3 completed; failed: ttyUSB0 #7, ttyUSB1 #1. ttyUSB0 #7: No reply came from address 7 on "
        "/dev/ttyUSB0: check the Modbus address, the baud rate (9600) and parity (none) against the logger's, the "
        "wiring and the adapter. ttyUSB1 #1: /dev/ttyUSB1 cannot be opened: No such file or directory",
        "Veri kaydediciler: 3 kaydediciden 1 tanesi tamamlandı; başarısız: ttyUSB0 #7, ttyUSB1 #1. ttyUSB0 #7: "
        "/dev/ttyUSB0 üzerinde 7 adresinden yanıt gelmedi: Modbus adresini, baud hızını (9600) ve eşliği (yok) "
        "kaydedicininkilerle karşılaştırın; kabloları ve dönüştürücüyü denetleyin. ttyUSB1 #1: /dev/ttyUSB1 "
        "açılamıyor: Böyle bir dosya ya da dizin yok");
    row("English", "en", "Completed: read 5, saved 5", "Completed: read 5, saved 5");
    row("designed", "designed", "Completed: read 5, saved 5", "Completed: read 5, saved 5");
}

void TestLanguage::reportTextsFollowTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    useLanguage(language);
    QCOMPARE(TranslatedReport(text), shown);
}

void TestLanguage::shownReportsChangeWithTheLanguage()
{
    // A message and an outcome on show follow a change of language, and go back.
    WindowFixture f;
    startShown(f);
    TestWindow &w = *f.window;
    w.BarBilgi(QStringLiteral("Stopped"));
    useLanguage(QStringLiteral("tr"));
    QCOMPARE(w.statusPanels->message(), QStringLiteral("Durduruldu"));
    useLanguage(QStringLiteral("designed"));
    QCOMPARE(w.statusPanels->message(), QStringLiteral("Stopped"));
}

void TestLanguage::scheduleTextIsReadWhole()
{
    // The longest message there is beside the schedule, in the narrowest window:
    // the status bar must not run past the window's edge and cut the schedule.
    WindowFixture f;
    WriteIni("SETTINGS", "downloadevery", "5");
    startShown(f);
    TestWindow &w = *f.window;
    w.show();
    w.resize(w.minimumSizeHint().width(), w.height());
    auto *schedule = w.statusPanels->findChild<QLabel *>(QStringLiteral("schedulePanel"));
    for (const char *code : {"designed", "en", "tr"}) {
        useLanguage(QString::fromLatin1(code));
        w.BarBilgi(QStringLiteral("Sending to cloud stopped after 1000000 of 1000000 records. Success: 999999  "
                                  "Errors: 1"));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY2(schedule->isVisible() && !schedule->text().isEmpty(), code);
        // What of the panel lies inside the window is what can be read.
        const QRect inWindow = QRect(schedule->mapTo(&w, schedule->contentsRect().topLeft()),
                                     schedule->contentsRect().size())
                                   .intersected(w.rect());
        const int needed = schedule->fontMetrics().horizontalAdvance(schedule->text());
        QVERIFY2(inWindow.width() >= needed, qPrintable(QStringLiteral("%1: %2 of %3 px for \"%4\"")
                                                            .arg(QString::fromLatin1(code))
                                                            .arg(inWindow.width())
                                                            .arg(needed)
                                                            .arg(schedule->text())));
        // The whole sentence, or where it does not fit beside the message, its time.
        QVERIFY2(w.statusPanels->nextRun().endsWith(schedule->text()), code);
    }
    // With room, the whole sentence.
    w.resize(1400, w.height());
    QCoreApplication::processEvents();
    QCOMPARE(schedule->text(), w.statusPanels->nextRun());
}

// The program as it starts with English stored: the log view's menu is English
// too, its empty view's hint with it.
void TestLanguage::storedEnglishStartsWithTheLogMenuInEnglish()
{
    TempConfig config;
    WriteIni("SETTINGS", "language", "en");
    ProgramObjects objects;
    QVERIFY(objects.dataModule);
    QStringList menu;
    for (QAction *action : objects.fMain->logView->menu()->actions())
        if (!action->isSeparator())
            menu << action->text();
    QCOMPARE(menu, QStringList({"Clear", "Copy", "Save to Log.Txt", "Show Communication Details", "Show Log"}));
    QCOMPARE(objects.fMain->logView->placeholderText(),
             QStringLiteral("The log is off: right-click here and choose \"Show Log\" to show the lines of the next "
                            "runs."));
    qDeleteAll(objects.fMain->findChildren<QMessageBox *>());
}

// The dates a user reads in Türkçe name their months in Turkish, whatever the
// system's language: the chart's time labels, the date fields' calendars, the
// times of the loggers' outcomes. The program's own texts keep theirs.
void TestLanguage::turkishDatesUseTurkishMonthNames()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto systemBack = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
    WindowFixture f;
    LoggerRunState state;
    state.lastOutcome = QStringLiteral("Completed: read 5, saved 5");
    state.lastTime = QDateTime(QDate(2024, 3, 5), QTime(14, 30, 5));
    WriteLoggerRunState(SingleLoggerOfSettings(), state);
    startShown(f);
    TestWindow &w = *f.window;
    TrendChartView *chart = w.chartTab->chartView;
    chart->resize(900, 400);
    const QDateTime from = DateText::wallClock(QDate(2023, 11, 15), QTime(8, 0));
    const QDateTime to = DateText::wallClock(QDate(2025, 2, 10), QTime(0, 0));
    chart->showInterval(from, to);
    QVERIFY2(chart->timeLabels()->categoriesLabels().contains(QStringLiteral("Jan 2024")),
             qPrintable(chart->timeLabels()->categoriesLabels().join(", ")));
    const QModelIndex time = w.loggerPanel->model->index(0, LoggerTableModel::LastTime);
    QCOMPARE(time.data().toString(), QStringLiteral("3/5/2024 2:30:05 PM"));

    useLanguage(QStringLiteral("tr"));
    QCOMPARE(InterfaceLocale().language(), QLocale::Turkish);
    chart->showInterval(from, to);
    const QStringList labels = chart->timeLabels()->categoriesLabels();
    QVERIFY2(labels.contains(QStringLiteral("Oca 2024")) && labels.contains(QStringLiteral("Tem 2024")),
             qPrintable(labels.join(", ")));
    // Dates as Turkish writes them (day, month, year), in the fields that are read too.
    const QLocale turkish(QLocale::Turkish);
    for (OptionalDateEdit *field : w.findChildren<OptionalDateEdit *>()) {
        QCOMPARE(field->calendarWidget()->locale().monthName(1), QStringLiteral("Ocak"));
        field->setValue(QDate(2024, 3, 5));
        QCOMPARE(field->text(), turkish.toString(QDate(2024, 3, 5), DateText::shortDateFormat(turkish)));
        QVERIFY2(field->text().endsWith(QStringLiteral(".03.2024")), qPrintable(field->text()));
        QCOMPARE(field->committedValue(), QDate(2024, 3, 5));
    }
    QCOMPARE(time.data().toString(), DateText::format(state.lastTime, turkish));
    QVERIFY2(time.data().toString().endsWith(QStringLiteral(".03.2024 14:30:05")), qPrintable(time.data().toString()));
    // The device's last connection on the Device tab follows too, and the Data tab's dates.
    QCOMPARE(w.cxlastconnection->text(), QStringLiteral("31.12.2024 23:59:59"));
    const QModelIndex newest = w.dataGrid->index(0, DataGridModel::Date);
    QCOMPARE(newest.data().toString(), QStringLiteral("5.03.2024 12:00:00"));
    // What the program keeps and writes for itself does not.
    QCOMPARE(DateText::format(state.lastTime), QStringLiteral("3/5/2024 2:30:05 PM"));

    useLanguage(QStringLiteral("designed"));
    QCOMPARE(time.data().toString(), QStringLiteral("3/5/2024 2:30:05 PM"));
    QCOMPARE(w.cxlastconnection->text(), QStringLiteral("12/31/2024 11:59:59 PM"));
    QCOMPARE(newest.data().toString(), QStringLiteral("3/5/2024 12:00:00 PM"));
}

#ifdef VR30_LOGGER_SIM
namespace {

// What one language shows after two downloads and a failed one: every
// interface text of the window and the dialog, every status message on the
// way, the cloud column's words and the Device tab's outcome.
QStringList shownAfterDownloads(const QString &language)
{
    LoggerSimulator sim;
    if (!sim.start({"--records", "60", "--name", "BOILER", "--serial", "SN-77", "--tag-prefix", "Sensor "}))
        return {};
    WindowFixture f;
    WriteIni("CONNECTION", "comport", sim.portPath());
    WriteIni("CONNECTION", "timeout", "200");
    WriteIni("SETTINGS", "downloadevery", "30");
    f.start([](LongCommands &commands) {
        commands.runDurations().portOpenWait = 500;
        commands.runDurations().exceptionPause = 50;
        commands.runDurations().longRetryTimeout = 200;
    });
    qDeleteAll(f.window->findChildren<QMessageBox *>());
    TestWindow &w = *f.window;
    useLanguage(language);

    w.mnStartClick(); // a first full download
    w.mnStartClick(); // ends on the records of the first
    QStringList shown = w.statusTexts;
    // Every cloud word in the grid.
    f.exec("UPDATE data SET status_cloud=1 WHERE id % 3 = 1");
    f.exec("UPDATE data SET status_cloud=2 WHERE id % 3 = 2");
    w.showDevice(1);
    for (int r = 0; r < w.dataGrid->rowCount(); ++r)
        shown << w.dataGrid->index(r, DataGridModel::Cloud).data().toString();
    const auto outcome = [&w] {
        return w.loggerPanel->model->index(0, LoggerTableModel::LastOutcome).data().toString();
    };
    shown << outcome();
    for (const QString &text : readableTexts(&w))
        shown << text;

    // A logger that answers no address: a failure, in the status bar and the outcome.
    WriteIni("CONNECTION", "address", "9");
    w.statusTexts.clear();
    w.mnStartClick();
    shown << w.statusTexts << outcome();
    return shown;
}

// The words of texts, the file name the log is saved to left out.
QSet<QString> wordsOf(const QStringList &texts)
{
    static const QRegularExpression word(QStringLiteral("\\p{L}+"));
    QSet<QString> words;
    for (QString text : texts) {
        text.remove(QStringLiteral("Log.Txt"));
        for (auto it = word.globalMatch(text); it.hasNext();)
            words.insert(it.next().captured());
    }
    return words;
}

} // namespace

void TestLanguage::noWordOfTheOtherLanguageAfterDownloads()
{
    QHash<QString, QStringList> shown;
    for (const char *code : {"designed", "en", "tr"}) {
        shown.insert(QString::fromLatin1(code), shownAfterDownloads(QString::fromLatin1(code)));
        ApplyInterfaceLanguage(QStringLiteral("designed"));
        QVERIFY2(shown.value(QString::fromLatin1(code)).size() > 50, code);
    }
    // The program's own words where no language is chosen.
    const QStringList designed = shown.value(QStringLiteral("designed"));
    for (const char *text : {"Connecting...", "Reading data...", "Cannot read device name", "Gönderildi",
                             "Com Port", "Log Göster"})
        QVERIFY2(designed.contains(QString::fromUtf8(text)), text);
    QVERIFY(designed.filter(QRegularExpression(QStringLiteral("^Read Count: \\d+ Saved Count: \\d+"))).size() > 0);
    QVERIFY(designed.filter(QRegularExpression(QStringLiteral("^Reached records downloaded on "))).size() > 0);
    // The Device tab's outcome, and after it what the failure came from.
    QVERIFY2(!designed.filter(QRegularExpression(QStringLiteral("^Failed: Cannot read device name\\. No reply came "
                                                               "from address 9 on ")))
                  .isEmpty(),
             qPrintable(designed.filter(QStringLiteral("Failed")).join('\n')));

    // No word shows in both languages but the names and terms that both write
    // alike: the logger's and the tags' names, the pty's path, the program's
    // name, the languages' own names, protocol, unit, file type and key names.
    const QSet<QString> common{"BOILER", "SN",  "Sensor", "dev", "pts", "VR",  "Collector", "English", "Türkçe",
                               "Modbus", "Port", "Model", "ID",  "PID", "No",  "Excel",     "CSV",     "UTF",
                               "API",    "Url", "ms",     "xls", "csv", "PNG", "Home",      "baud",
                               // and the MQTT topic's placeholders, typed as they are in either language
                               "MQTT",   "serial", "device", "pid", "tag"};
    const QSet<QString> shared = wordsOf(shown.value(QStringLiteral("en"))) & wordsOf(shown.value(QStringLiteral("tr")));
    QStringList both = (shared - common).values();
    both.sort();
    QVERIFY2(both.isEmpty(), qPrintable(both.join(QLatin1Char(' '))));
}
#endif

QTEST_MAIN(TestLanguage)
#include "test_language.moc"
