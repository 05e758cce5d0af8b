#pragma once

#include <memory>

class Host;
class Tfm;
class QSqlQueryModel;
class SerialLink;
class Download;
class CloudSender;

// The window's long commands and the serial link they share: the download
// (Start/Stop) and the upload (Send to Cloud/Cancel). Keeps the window free of
// protocol code.
class LongCommands
{
public:
    LongCommands(Host &host, Tfm &fm);
    ~LongCommands();

    void startDownload();
    void sendToCloud(QSqlQueryModel &dataView);
    // Stop and Cancel: the one stop flag.
    void stop();
    // After Save in the settings dialog: port settings, reply timeout, address, port panel.
    void applyPortSettings();
    void closePort();
    const SerialLink &link() const { return *m_link; }

private:
    Host &m_host;
    Tfm &m_fm;
    std::unique_ptr<SerialLink> m_link;
    std::unique_ptr<Download> m_download;
    std::unique_ptr<CloudSender> m_sender;
};
