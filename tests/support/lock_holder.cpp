// A stand-in for another run of a configuration folder (the window, its
// schedule): takes the folder lock as the given holder, says "HELD" on
// standard output and keeps the lock until its standard input ends.
//
//   vr30-lock-holder DIR WHAT

#include "run/FolderLock.h"
#include "run/RunContext.h"
#include "settings/ConfigFolder.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: vr30-lock-holder DIR WHAT\n", stderr);
        return 2;
    }
    ConfigFolder::setOverride(QString::fromLocal8Bit(argv[1]));
    FolderLock lock(QString::fromLocal8Bit(argv[2]));
    if (!lock.acquire(RunContext(), 0)) {
        std::puts("BUSY");
        return 4;
    }
    std::puts("HELD");
    std::fflush(stdout);
    char buffer[256];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return 0;
}
