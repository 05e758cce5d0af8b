#include "cli/Commands.h"

#include <QTextStream>
#include <cstdio>

int runExport(const QStringList &)
{
    QTextStream(stderr) << "vr30-cli export: not available in this build\n";
    return 2;
}
