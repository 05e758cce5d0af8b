// Figures of the cloud upload over HTTPS to a server that adds a delay to
// every reply (20 ms by default), with the real pause after each record:
//  - records/s of the Send to Cloud command (SQLite), whose requests share one
//    kept connection;
//  - the bound the pause and one round trip on a kept connection allow,
//    1 / (pause + round trip), and how close the send comes to it;
//  - the same fetches and pauses without the database, on one session and
//    with a new connection (and a full TLS handshake) per record, as every
//    record was sent before, for comparison.
#include "HttpTestServer.h"
#include "SenderFixture.h"
#include "cloud/HttpFetch.h"
#include "run/RunContext.h"
#include "run/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <functional>

namespace {

const QString RecordPath = QStringLiteral("/ok2/sys/ent_data.php?f=F&s=secret&c=K&v=1,050317140709,1.25");

// Mean milliseconds of one call of fetch, after a first one that opens the connection.
double meanMs(int times, const std::function<void()> &fetch)
{
    fetch();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < times; ++i)
        fetch();
    return double(t.nsecsElapsed()) / 1e6 / times;
}

struct Walk
{
    double seconds = 0;
    int requests = 0;
    int connections = 0;
    int sent = 0;
};

// The Send to Cloud command over `records` unsent records.
Walk senderWalk(HttpTestServer &server, int records, int pauseMs)
{
    SenderFixture f;
    if (!f.start())
        qFatal("database did not start");
    f.limits = FetchLimits();
    f.limits.caFile = server.certificateFile();
    const int device = f.addDevice("K");
    QList<int> ids;
    for (int i = 0; i < records; ++i)
        ids << f.addRecord(device, i % 30 + 1, i * 0.25,
                           QDateTime(QDate(2017, 3, 5), QTime(14, 7, 9)).addSecs(i));
    SenderFixture::cloudSettings(server.url("/ok2/sys/ent_data.php"), "F", "V2", "secret");
    f.run.durations().uploadPause = pauseMs;
    const int requests0 = int(server.requests().size());
    const int connections0 = server.connections();
    QElapsedTimer t;
    t.start();
    f.send();
    Walk w;
    w.seconds = double(t.nsecsElapsed()) / 1e9;
    w.requests = int(server.requests().size()) - requests0;
    w.connections = server.connections() - connections0;
    for (int id : ids)
        w.sent += f.stored(id).first == 1 ? 1 : 0;
    return w;
}

// `records` fetches with the pause after each, without the database: on one
// session, or one-shot (each on a new connection with a full handshake).
Walk bareWalk(HttpTestServer &server, const FetchLimits &limits, int records, int pauseMs, bool oneShot)
{
    HttpSession session;
    const RunContext run;
    const int requests0 = int(server.requests().size());
    const int connections0 = server.connections();
    QElapsedTimer t;
    t.start();
    Walk w;
    for (int i = 0; i < records; ++i) {
        QString reply;
        if (oneShot)
            GetUrl(server.url(RecordPath), reply, limits);
        else
            session.fetch(server.url(RecordPath), reply, limits);
        w.sent += reply.contains("[OK]") ? 1 : 0;
        PauseWithEvents(run, pauseMs);
    }
    w.seconds = double(t.nsecsElapsed()) / 1e9;
    w.requests = int(server.requests().size()) - requests0;
    w.connections = server.connections() - connections0;
    return w;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    int records = 50;
    int pause = RunContext().durations().uploadPause;
    int delay = 20;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--records")
            records = args[i + 1].toInt();
        else if (args[i] == "--pause")
            pause = args[i + 1].toInt();
        else if (args[i] == "--delay")
            delay = args[i + 1].toInt();
    }
    if (records <= 0) {
        out << "usage: bench_cloud_keepalive [--records N] [--pause MS] [--delay MS]\n";
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("VR30_TEST_SOURCE_DIR"))
        qputenv("VR30_TEST_SOURCE_DIR", VR30_SOURCE_DIR);
    HttpTestServer::ignoreProxyEnvironment();

    HttpServerOptions options;
    options.keepAlive = true;
    options.delayMs = delay;
    HttpTestServer server(HttpTestServer::Https, options);
    if (!server.isRunning()) {
        out << "the test HTTPS server did not start\n";
        return 1;
    }
    FetchLimits limits;
    limits.caFile = server.certificateFile();

    // One request's time on a kept connection (the delay included), and on a new one.
    HttpSession session;
    QString reply;
    const int samples = 20;
    const double keptMs = meanMs(samples, [&] { session.fetch(server.url(RecordPath), reply, limits); });
    const double newMs = meanMs(samples, [&] { GetUrl(server.url(RecordPath), reply, limits); });

    const Walk kept = senderWalk(server, records, pause);
    const Walk bareKept = bareWalk(server, limits, records, pause, false);
    const Walk oneShot = bareWalk(server, limits, records, pause, true);

    const double bound = 1000.0 / (pause + keptMs);
    const double keptRate = kept.sent / kept.seconds;
    const double bareKeptRate = bareKept.sent / bareKept.seconds;
    const double oneShotRate = oneShot.sent / oneShot.seconds;

    out.setRealNumberPrecision(3);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out << "cloud upload over HTTPS, " << records << " records, pause " << pause << " ms, server adds "
        << delay << " ms per request, 127.0.0.1\n";
    out << "  round trip on a kept connection (mean of " << samples << ")   " << keptMs << " ms\n";
    out << "  round trip on a new connection (mean of " << samples << ")    " << newMs << " ms\n";
    out << "  bound 1 / (pause + kept round trip)            " << bound << " records/s\n";
    out << "  Send to Cloud, one session                     " << keptRate << " records/s (" << kept.sent
        << " sent, " << kept.requests << " requests, " << kept.connections << " connection(s)), ratio "
        << keptRate / bound << "\n";
    out << "  fetch and pause only, one session              " << bareKeptRate << " records/s ("
        << bareKept.sent << " sent, " << bareKept.requests << " requests, " << bareKept.connections
        << " connection(s)), ratio " << bareKeptRate / bound << "\n";
    out << "  fetch and pause only, new connection each      " << oneShotRate << " records/s ("
        << oneShot.sent << " sent, " << oneShot.requests << " requests, " << oneShot.connections
        << " connections), ratio " << oneShotRate / bound << "\n";
    return 0;
}
