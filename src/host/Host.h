#pragma once

#include <QString>

#include <functional>

class EventLog;

// A status text made from a library's outcome value (src/report): the English
// sentence, and the maker of the sentence in the window's language, asked
// again when the language changes.
struct StatusText
{
    QString english;
    std::function<QString()> shown;
};

// What a long command (download, upload) and the data module need of whoever
// runs them: the main window, the command-line tool, or a test. Protocol and
// database code report only through this interface, never through widgets.
class Host
{
public:
    virtual ~Host() = default;

    // The event log that Log() lines and the download's record lines go to.
    virtual EventLog &eventLog() = 0;
    // Empties the log view (a download starts with an empty view).
    virtual void clearLogView() = 0;

    // Status bar: message panel (BarBilgi), port name panel, port state lights.
    virtual void BarBilgi(const QString &text) = 0;
    // An outcome's text for the message panel: the window shows it in its
    // language; whoever keeps English takes the English one.
    virtual void showStatus(const StatusText &text) { BarBilgi(text.english); }
    virtual void setPortName(const QString &name) = 0;
    virtual void setPortConnected(bool connected) = 0;

    // The progress bar.
    virtual void setProgressMaximum(int maximum) = 0;
    virtual void setProgressPosition(int position) = 0;

    // Toolbar: a running download shows Stop in place of Start, a running
    // upload shows Cancel in place of Send to Cloud.
    virtual void setDownloadRunning(bool running) = 0;
    virtual void setUploadRunning(bool running) = 0;

    // Modal questions and messages. AskYesNo returns true only for Yes.
    virtual bool AskYesNo(const QString &text) = 0;
    virtual void showMessage(const QString &text) = 0;
    // Something the user must learn of that stops nothing (a database created
    // empty at start): the window shows it without holding up its start, the
    // command-line tool writes it to standard error. Dropped by default.
    virtual void showNotice(const QString &text) { static_cast<void>(text); }

    // A download has read the logger's name and serial number: the window
    // names the logger being downloaded. Nothing by default.
    virtual void deviceIdentified(const QString &deviceName) { static_cast<void>(deviceName); }

    // End of a download: select the device, show its tags and its records.
    virtual void showDevice(int deviceId) = 0;

    // Upload: freeze the views while rows are walked, so grids do not redraw per row.
    virtual void freezeViews(bool frozen) = 0;
};
