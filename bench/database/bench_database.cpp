// Prints: fill time of the existing rows, records/s of the download's
// per-record statements, and the data view's time for record count 10000 and 0.
#include "DbEngines.h"

#include "database/DataView.h"
#include "database/DataModule.h"
#include "host/NullHost.h"
#include "settings/ConfigFolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <optional>
#include <cstdio>

namespace {

// Row r is stamped Origin plus r / 30 minutes, so the 30 tags share each minute. Row 65 lands in
// minute 2 with tag 1 + 65 % 30 = 6.
const QDateTime Origin(QDate(2020, 1, 1), QTime(0, 0));
constexpr int Tags = 30;

// Runs the MariaDB script through sh with the command and the state folder, forwarding its output.
// The result is true only if it finishes within 120 s with exit code 0.
bool runScript(const QString &command, const QString &state)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start(QStringLiteral("sh"), {QStringLiteral(VR30_MARIADB_SCRIPT_PATH), command, state});
    return script.waitForFinished(120000) && script.exitCode() == 0;
}

// Rows 0..count-1 of the existing data: one record per tag and minute, one device.
bool fill(DataModule &dataModule, int deviceId, int count)
{
    QSqlDatabase db = dataModule.database();
    const bool mysql = dataModule.Engine == DatabaseEngine::MySql;
    // MySQL sends 1000 rows per statement and SQLite one. Each row's group has seven placeholders,
    // matching the seven values bound per row below.
    const int batch = mysql ? 1000 : 1;
    QString sql =
        QStringLiteral("INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,cloud_trycount,"
                       "memory_address) VALUES ");
    for (int i = 0; i < batch; ++i)
        sql += (i ? QStringLiteral(",") : QString()) + QStringLiteral("(?,?,?,?,?,?,0,?)");
    if (!db.transaction())
        return false;
    QSqlQuery insert(db);
    if (!insert.prepare(sql))
        return false;
    // i advances in the inner loop, so each exec binds exactly one full batch.
    for (int i = 0; i < count;) {
        for (int b = 0; b < batch; ++b, ++i) {
            // With count 2500 and batches of 1000, the third batch covers i = 2000..2999. For i ≥
            // 2500 the row is 2499 − b, so b = 500..999 rewrites rows 1999 down to 1500: 500 twin
            // rows.
            const int row = i < count ? i : count - 1 - b; // pad the last batch with early rows' twins
            const int tag = 1 + row % Tags;
            insert.addBindValue(
                Origin.addSecs(60LL * (row / Tags)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            insert.addBindValue(deviceId);
            insert.addBindValue(tag);
            insert.addBindValue(tag);
            insert.addBindValue(row * 0.25);
            // Every third row, those with row % 3 == 0, gets status_cloud 1; all others get 0.
            insert.addBindValue(row % 3 == 0 ? 1 : 0);
            insert.addBindValue(row);
        }
        // A failed batch prints the driver's error text and stops the fill with false.
        if (!insert.exec()) {
            std::fprintf(stderr, "fill: %s\n", qPrintable(insert.lastError().text()));
            return false;
        }
    }
    return db.commit();
}

void runEngine(DbEngines::Engine engine, int rows, int records)
{
    QTemporaryDir config;
    // Each engine gets its own temporary config folder; the override is cleared again at the end.
    ConfigFolder::setOverride(config.path());
    DbEngines::TestDatabase database(engine);
    // An engine that is not ready prints its reason and is skipped, not counted as a failure.
    if (!database.ready()) {
        std::printf("%s: not run (%s)\n", qPrintable(DbEngines::name(engine)),
                    qPrintable(database.problem()));
        return;
    }
    database.writeDbIni({{QStringLiteral("showerrors"), QStringLiteral("1")}});
    NullHost host;
    DataModule dataModule(host);
    dataModule.connectDatabase(ReadDatabaseSettings());
    // The single device's id from lastInsertId is used for every filled and downloaded row.
    dataModule.SqlExec(QStringLiteral("INSERT INTO device (serino,caption,cloud_key) VALUES ('BENCH','bench','K')"));
    const int deviceId = dataModule.lastInsertId().toInt();
    // "sqlite " carries a trailing space so both names are seven characters wide.
    const char *name = engine == DbEngines::Sqlite ? "sqlite " : "mariadb";

    QElapsedTimer timer;
    timer.start();
    if (!fill(dataModule, deviceId, rows)) {
        std::printf("%s: filling failed\n", name);
        return;
    }
    std::printf("%s: %d existing rows written in %.1f s (one transaction)\n", name, rows,
                timer.elapsed() / 1000.0);

    // The download's work per record: a duplicate test, then the insert, each
    // a statement of its own; as the download runs it, inside the section that
    // keeps a second collector from testing in between, and without it.
    for (const bool section : {false, true}) {
        timer.restart();
        int inserted = 0;
        // The second pass starts records further on, so neither pass meets rows of the other.
        // Existing row 999999 is minute 33333 with tag 10; new row 1000000 is the same minute with
        // tag 11, so the COUNT finds nothing.
        const int first = rows + (section ? records : 0); // new time stamps: every record is inserted
        for (int i = 0; i < records; ++i) {
            const int row = first + i;
            const int tag = 1 + row % Tags;
            const QDateTime stamp = Origin.addSecs(60LL * (row / Tags));
            // The returned text is concatenated into the SQL as it is.
            const QString date = dataModule.SqlDate(stamp);
            // A new Exclusive is made per record, only in the second pass, keyed "data <device
            // id>". It is destroyed when the iteration ends.
            std::optional<DataModule::Exclusive> exclusive;
            if (section)
                exclusive.emplace(dataModule, QStringLiteral("data ") + QString::number(deviceId));
            // The duplicate test matches on tag and time only, not on device.
            if (dataModule.SqlInt(QStringLiteral("SELECT COUNT(*) FROM data WHERE tag_id=") + QString::number(tag) +
                          QStringLiteral(" AND data_time=") + date) != 0)
                continue;
            // release is called only after a successful insert, and a record is counted only if
            // both succeed.
            if (dataModule.SqlExec(QStringLiteral("INSERT INTO data (data_time,device_id,tag_id,pid,data,status_cloud,"
                                          "cloud_trycount,memory_address) VALUES (") +
                           date + QLatin1Char(',') + QString::number(deviceId) + QLatin1Char(',') +
                           QString::number(tag) + QLatin1Char(',') + QString::number(tag) + QLatin1Char(',') +
                           DataModule::SqlFloat(row * 0.25) + QStringLiteral(",0,0,") + QString::number(row) +
                           QLatin1Char(')')) &&
                (!exclusive || exclusive->release()))
                ++inserted;
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        // The rate divides by the records requested, not by those inserted.
        std::printf("%s: %d records (COUNT + INSERT each%s) in %.2f s: %.0f records/s\n", name, inserted,
                    section ? ", in the section" : "", seconds, records / seconds);
    }

    for (int limit : {10000, 0}) {
        DataViewFilter filter;
        filter.limit = limit;
        timer.restart();
        QSqlQuery view(dataModule.database());
        // Forward-only lets Qt's driver skip caching rows for backward scrolling, so the timing
        // covers just executing and stepping through the view.
        view.setForwardOnly(true);
        view.exec(BuildDataViewSql(filter, dataModule));
        int fetched = 0;
        // Rows are counted by stepping through them all, so fetch time is part of the figure.
        while (view.next())
            ++fetched;
        std::printf("%s: data view, record count %5d: %d rows in %.1f ms\n", name, limit, fetched,
                    timer.nsecsElapsed() / 1e6);
    }
    std::fflush(stdout);
    ConfigFolder::setOverride(QString());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("rows"), QStringLiteral("rows already in data"), QStringLiteral("n"),
                      QStringLiteral("1000000")});
    parser.addOption({QStringLiteral("records"), QStringLiteral("records of the download"),
                      QStringLiteral("n"), QStringLiteral("20000")});
    parser.addOption({QStringLiteral("engine"), QStringLiteral("sqlite, mariadb or both"),
                      QStringLiteral("name"), QStringLiteral("both")});
    parser.process(app);
    const int rows = parser.value(QStringLiteral("rows")).toInt();
    const int records = parser.value(QStringLiteral("records")).toInt();
    const QString engine = parser.value(QStringLiteral("engine"));

    // Any value but "mariadb" runs SQLite, and any value but "sqlite" runs MariaDB, so "both" or
    // an unknown word runs both engines.
    if (engine != QLatin1String("mariadb"))
        runEngine(DbEngines::Sqlite, rows, records);
    if (engine != QLatin1String("sqlite")) {
        QTemporaryDir state;
        // A server is started only when VR30_MARIADB_CONF is unset; the variable is then pointed
        // at connection.ini in the temporary state folder, and the same server is stopped
        // afterwards.
        const bool own = qEnvironmentVariableIsEmpty("VR30_MARIADB_CONF");
        if (own) {
            if (!runScript(QStringLiteral("start"), state.path())) {
                std::printf("mariadb: the server did not start\n");
                return 1;
            }
            qputenv("VR30_MARIADB_CONF", (state.path() + QStringLiteral("/connection.ini")).toLocal8Bit());
        }
        runEngine(DbEngines::MariaDb, rows, records);
        // The stop script's result is ignored, and main still returns 0.
        if (own)
            runScript(QStringLiteral("stop"), state.path());
    }
    return 0;
}
