#include "download/PlantDownload.h"

PlantDownload::PlantDownload(Host &host, DataModule &dataModule)
    : m_host(host)
    , m_dataModule(dataModule)
{}

QVector<LoggerOutcome> PlantDownload::runAll(RunContext &, const QVector<LoggerEntry> &, const QVector<int> &)
{
    return {};
}

int PlantDownload::ExitStatus(const QVector<LoggerOutcome> &)
{
    return 1;
}

QString PlantDownload::FailureLine(const LoggerOutcome &)
{
    return {};
}
