#include "ui/LongCommands.h"

#include "cloud/CloudSender.h"
#include "database/Module.h"
#include "download/Download.h"
#include "link/SerialLink.h"
#include "run/RunState.h"

LongCommands::LongCommands(Host &host, Tfm &fm)
    : m_host(host)
    , m_fm(fm)
    , m_link(std::make_unique<SerialLink>(host))
    , m_download(std::make_unique<Download>(host, *m_link, fm))
    , m_sender(std::make_unique<CloudSender>(host, fm))
{}

LongCommands::~LongCommands() = default;

void LongCommands::startDownload()
{
    m_download->mnStartClick();
}

void LongCommands::sendToCloud(QSqlQueryModel &dataView)
{
    m_sender->btnCloudClick(dataView);
}

void LongCommands::stop()
{
    Run.requestStop();
}

void LongCommands::applyPortSettings()
{
    m_link->SetComPort();
}

void LongCommands::closePort()
{
    m_link->close();
}
