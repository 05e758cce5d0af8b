// Another process that holds the configuration folder's lock, as vr30-cli
// does during its runs: `hold_folder_lock FOLDER WHAT` takes the lock, prints
// "held", and lets it go when its standard input closes.
#include "run/FolderLock.h"
#include "settings/ConfigFolder.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    ConfigFolder::setOverride(QString::fromLocal8Bit(argv[1]));
    FolderLock lock(QString::fromLocal8Bit(argv[2]));
    if (!lock.acquire(0))
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    lock.release();
    return 0;
}
