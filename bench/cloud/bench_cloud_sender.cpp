// Figures of the cloud upload:
//  - the sender's own cost per record (view walk, URL, log lines, UPDATE,
//    status text), i.e. the time per record beyond the pause and the reply;
//  - CPU use of the process during the pause (it must block, not spin);
//  - peak memory growth while GetUrl refuses a 50 MB reply.
#include "HttpTestServer.h"
#include "SenderFixture.h"
#include "cloud/HttpFetch.h"
#include "run/RunContext.h"
#include "run/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <sys/resource.h>

namespace {

// Sums user and system CPU time of the whole process in milliseconds. For example, user 1 s 200000
// µs and system 0 s 300000 µs give 1000 + 500 = 1500.
double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// ru_maxrss is a peak and never falls, so a later difference shows only growth above the highest
// earlier level, not memory used below it.
long maxRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

struct RunFigures
{
    double wallMs = 0;
    double cpuMs = 0;
    int requests = 0;
};

// One sender run over `records` unsent records with the given pause.
RunFigures sendRun(HttpTestServer &server, int records, int pauseMs)
{
    // Each run builds a fresh fixture and database, so the two runs in main do not share records.
    SenderFixture f;
    if (!f.start())
        qFatal("database did not start");
    const int device = f.addDevice("K");
    for (int i = 0; i < records; ++i)
        f.addRecord(device, i % 30 + 1, i * 0.25, QDateTime(QDate(2017, 3, 5), QTime(14, 7, 9)).addSecs(i));
    SenderFixture::cloudSettings(server.url("/ok2/sys/ent_data.php"), "F", "V2", "secret");
    // Clearing the server's list makes the request count cover only this run's send.
    server.clearRequests();
    f.run.durations().uploadPause = pauseMs;
    const double cpu0 = cpuMs();
    QElapsedTimer t;
    t.start();
    f.send();
    RunFigures r;
    r.wallMs = double(t.nsecsElapsed()) / 1e6;
    // The CPU figure is process-wide, so any other work in the process during the send counts as
    // well.
    r.cpuMs = cpuMs() - cpu0;
    r.requests = int(server.requests().size());
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    int records = 50;
    int pause = 200;
    const QStringList args = app.arguments();
    // Stopping at i + 1 < size ignores a flag given last without a value; unknown words are
    // skipped, and a non-numeric value reads as 0.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--records")
            records = args[i + 1].toInt();
        else if (args[i] == "--pause")
            pause = args[i + 1].toInt();
    }
    if (qEnvironmentVariableIsEmpty("VR30_TEST_SOURCE_DIR"))
        qputenv("VR30_TEST_SOURCE_DIR", VR30_SOURCE_DIR);
    // Proxy variables from the environment are removed before any fetch is made.
    for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);

    HttpTestServer server;
    if (!server.isRunning()) {
        out << "the test HTTP server did not start\n";
        return 1;
    }

    // The server's reply time as GetUrl sees it (new connection per request).
    const QString url = server.url("/ok2/sys/ent_data.php?f=F&s=secret&c=K&v=1,050317140709,1.25");
    QString reply;
    // Twenty fetches run untimed before the measured ones.
    for (int i = 0; i < 20; ++i)
        GetUrl(url, reply);
    QElapsedTimer t;
    t.start();
    // At least 50 fetches are timed: --records 10 gives 50, --records 200 gives 200.
    const int fetches = qMax(records, 50);
    for (int i = 0; i < fetches; ++i)
        GetUrl(url, reply);
    const double replyMs = double(t.nsecsElapsed()) / 1e6 / fetches;

    // The pause-0 run yields reply time plus the sender's own work. For example, 3.2 ms per record
    // minus a 1.1 ms reply leaves 2.1 ms printed as the sender's cost.
    const RunFigures noPause = sendRun(server, records, 0);
    // With a pause, the leftover is what remains after removing pause and reply: 204.0 − 200 − 1.1
    // = 2.9 ms.
    const RunFigures withPause = sendRun(server, records, pause);

    const double perRecordNoPause = noPause.wallMs / records;
    const double perRecordWithPause = withPause.wallMs / records;

    // CPU during the pause alone.
    const int pauses = 10;
    // Bare PauseWithEvents calls outside the sender show whether the pause itself uses CPU.
    const RunContext run;
    const double cpu0 = cpuMs();
    t.restart();
    for (int i = 0; i < pauses; ++i) {
        QElapsedTimer one;
        one.start();
        PauseWithEvents(run, pause);
        // Setting BENCH_VERBOSE prints each pause's own milliseconds.
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
            out << "pause " << one.nsecsElapsed() / 1e6 << "\n";
    }
    const double pauseWall = double(t.nsecsElapsed()) / 1e6;
    const double pauseCpu = cpuMs() - cpu0;

    // Memory while a 50 MB reply is refused.
    FetchLimits limits;
    // These limits differ from the defaults only in lowSpeedSeconds.
    limits.lowSpeedSeconds = 5;
    const long rss0 = maxRssKb();
    t.restart();
    GetUrl(server.url("/hugeclose/"), reply, limits);
    const double hugeMs = double(t.nsecsElapsed()) / 1e6;
    const long rss1 = maxRssKb();

    out.setRealNumberPrecision(3);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out << "cloud sender, " << records << " records, SQLite, server on 127.0.0.1\n";
    out << "  GetUrl reply time (mean of " << fetches << ")          " << replyMs << " ms\n";
    out << "  per record, pause 0                         " << perRecordNoPause << " ms (" << noPause.requests
        << " requests)\n";
    out << "  sender's own cost per record (beyond reply) " << (perRecordNoPause - replyMs) << " ms\n";
    out << "  per record, pause " << pause << " ms                    " << perRecordWithPause << " ms ("
        << withPause.requests << " requests)\n";
    out << "  beyond pause and reply                      " << (perRecordWithPause - pause - replyMs)
        << " ms\n";
    out << "  CPU during the run with pause " << pause << " ms        "
        << (100.0 * withPause.cpuMs / withPause.wallMs) << " % of one core\n";
    out << "  CPU during " << pauses << " bare pauses of " << pause << " ms        "
        << (100.0 * pauseCpu / pauseWall) << " % of one core (" << pauseCpu << " ms CPU in " << pauseWall
        << " ms)\n";
    // Only the first 60 characters of what GetUrl left in reply are printed.
    out << "  50 MB reply refused in                      " << hugeMs << " ms, peak RSS growth "
        << (rss1 - rss0) << " KiB, result \"" << reply.left(60) << "\"\n";
    return 0;
}
