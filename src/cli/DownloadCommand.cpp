#include "cli/Commands.h"

#include <QTextStream>
#include <cstdio>

int runDownload(const QStringList &)
{
    QTextStream(stderr) << "vr30-cli download: not available in this build\n";
    return 2;
}
