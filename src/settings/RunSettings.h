#pragma once

#include <QString>

#include <functional>

// The settings a command runs with, read once at its start (the window's
// Start, Send and schedule, each vr30-cli command) and handed down as values:
// a setting saved while a run goes on reaches the next run, never the rest of
// this one, and each part's signature shows what it depends on. Each reader
// checks what it reads, so a faulty key ends the command before the port or
// the server is touched.

// The CONNECTION keys of the line and the logger's address. QtCore only lives
// here, so parity and stop bits stay the stored names; the link turns them
// into the serial port's values (LinkSettingsOf), where a name that is none
// of the known ones keeps the line's previous setting.
struct LineSettings
{
    QString portName = QStringLiteral("COM1");  // comport
    int baud = 9600;                            // baudrate
    int dataBits = 8;                           // databits, 5 to 8
    QString parity = QStringLiteral("ptNONE");  // parity
    QString stopBits = QStringLiteral("sbONE"); // stopbit
    // timeout, one key with two defaults: the link's and the download's
    // (LinkSettings says why).
    int replyTimeout = 100;
    int downloadReplyTimeout = 5000;
    int deviceAddress = 1; // address, 1 to 247
};

// Reads the keys in their stored order, each with its default (the initial
// value above) written back where missing; timeout is read twice, with the
// link's default and then the download's. A key that must be a whole number
// and is not, or lies outside its range (LinkSettingRange.h), throws AppError.
LineSettings ReadLineSettings();

// Which logger a download takes: the settings' one (with its model,
// devicemodel) or those of the list, which carry their own.
enum class DownloadTarget { SettingsLogger, LoggerList };

// What a download reads besides the list of loggers.
struct DownloadSettings
{
    LineSettings line;
    QString model = QStringLiteral("VR30"); // devicemodel: the settings' one logger only
    bool skipSent = true;  // SETTINGS chweb, exactly "1": the logger skips records sent to the cloud
    bool fullRead = false; // SETTINGS fullread, exactly "1": read the whole memory
    // Writes chweb's default back where the key is still missing, throwing
    // AppError as a read does: the download calls it where it takes
    // skipSent, with the port open, so a download that never got there
    // leaves a fresh folder without the key, as it always has. Empty: nothing to write.
    std::function<void()> keepDefaults;
};

// The line, then devicemodel (for the settings' logger only), each written
// back where missing; chweb is read without its write-back (keepDefaults
// does it); fullread is only peeked, so a read-only configuration folder
// that lacks it still downloads.
DownloadSettings ReadDownloadSettings(DownloadTarget target);

// The SETTINGS keys of Send to Cloud. The password is plain in memory only.
struct CloudSettings
{
    QString url;                         // cxurl
    QString company;                     // cxfirma
    QString type = QStringLiteral("V1"); // cxtype: exactly "V1" selects V1, any other text V2
    QString password;                    // cxsifre, decrypted with the cloud password's key
    // Writes each key's default back where it is still missing, throwing
    // AppError as a read does: the sender calls it once the user said yes to
    // a send that has rows, so a declined or empty send leaves a fresh folder
    // as it was. Empty: nothing to write.
    std::function<void()> keepDefaults;
};

// Each key as stored, or its default, without writing anything back (see
// keepDefaults); `defaultUrl` is the sender's own (cloud knows it), or the
// settings dialog's.
CloudSettings ReadCloudSettings(const QString &defaultUrl);
// Stores the four keys in the order they are read, the password enciphered
// (an empty one too, as the settings dialog has always stored it).
void WriteCloudSettings(const CloudSettings &settings);

// The event log's two switches, SETTINGS chlogsystem and chlog.
struct LogSwitches
{
    bool showSystem = false;
    bool showLog = true; // the log view's design default, until the settings are read
};

// Takes chlogsystem, then chlog, each with the default "False" written back
// where missing. A text that is neither a number nor a boolean word throws
// AppError ("[SETTINGS] chlog: ..."); the switch read before it is taken, it
// and the ones after keep their values.
void ReadLogSwitches(LogSwitches *switches);
// Stores one switch at once, as "-1" (on) or "0" (off).
void WriteShowLog(bool on);
void WriteShowSystem(bool on);
