#include "cli/Commands.h"

#include <QTextStream>
#include <cstdio>

int runSend(const QStringList &)
{
    QTextStream(stderr) << "vr30-cli send: not available in this build\n";
    return 2;
}
