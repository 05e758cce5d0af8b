#include "ui/LongCommands.h"

#include "database/Module.h"
#include "link/LinkState.h"

// Placeholder until the link, download and sender land.
class SerialLink {};
class Download {};
class CloudSender {};

LongCommands::LongCommands(Host &host, Tfm &fm) : m_host(host), m_fm(fm) {}
LongCommands::~LongCommands() = default;
void LongCommands::startDownload() {}
void LongCommands::sendToCloud(QSqlQueryModel &) {}
void LongCommands::stop() { Link.StopRequested = true; }
void LongCommands::applyPortSettings() {}
void LongCommands::closePort() {}
