// The window during a scheduled download: the slowest event-loop pass (the
// longest the loop was away from a 0 ms timer) while the schedule downloads
// a few thousand records from the simulator, unpaced, with the log view on.
// Prints its figures; asserts nothing.
//
//   bench_schedule [RECORDS]      (default 5000; runs in a temporary folder)
#include "LoggerSimulator.h"
#include "download/Download.h"
#include "settings/Settings.h"
#include "ui/Application.h"
#include "ui/DownloadSchedule.h"
#include "ui/LongCommands.h"
#include "ui/Main.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <vector>

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    QTextStream out(stdout);
    QTemporaryDir dir;
    qputenv("VR30_CONFIG_DIR", dir.path().toLocal8Bit());

    LoggerSimulator sim;
    if (!sim.start({"--records", QString::number(records), "--capacity", QString::number(records + 100)})) {
        out << "the logger simulator did not start\n";
        return 1;
    }
    // Written before the program objects read them; the schedule, its minute
    // shortened below, comes round within 50 ms.
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("comport"), sim.portPath());
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("baudrate"), QStringLiteral("115200"));
    WriteIni(QStringLiteral("CONNECTION"), QStringLiteral("timeout"), QStringLiteral("1000"));
    WriteIni(QStringLiteral("SETTINGS"), QStringLiteral("chlog"), QStringLiteral("-1"));
    WriteIni(QStringLiteral("SETTINGS"), QStringLiteral("downloadevery"), QStringLiteral("1"));

    ProgramObjects objects;
    TfMain &window = *objects.fMain;
    window.show();
    DownloadSchedule &schedule = window.commands().schedule();
    schedule.setMinuteMs(50);
    schedule.reload();

    std::vector<double> passes;
    passes.reserve(1 << 20);
    QElapsedTimer clock;
    QTimer tick;
    tick.setInterval(0);
    qint64 last = 0;
    bool measuring = false;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (measuring)
            passes.push_back((now - last) / 1e6);
        last = now;
    });
    QElapsedTimer runTime;
    QObject::connect(&schedule, &DownloadSchedule::runStarted, [&] {
        runTime.start();
        clock.start();
        last = 0;
        measuring = true;
        tick.start();
    });
    bool done = false;
    QObject::connect(&schedule, &DownloadSchedule::runFinished, [&] {
        measuring = false;
        tick.stop();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = runTime.nsecsElapsed() / 1e9;

    std::sort(passes.begin(), passes.end());
    const auto at = [&](double share) {
        return passes.empty() ? 0.0 : passes[std::min(passes.size() - 1, size_t(share * passes.size()))];
    };
    out << "scheduled download of " << window.commands().download().readCount() << " records in " << seconds
        << " s (simulator unpaced, log view on)\n";
    out << "event-loop passes: " << passes.size() << "; slowest " << (passes.empty() ? 0.0 : passes.back())
        << " ms, 99.9th percentile " << at(0.999) << " ms, median " << at(0.5) << " ms\n";
    out.flush();
    schedule.turnOff();
    return 0;
}
