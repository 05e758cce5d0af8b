#pragma once

#include <QString>

// The numbers of the CONNECTION section that must lie in a range to mean what
// they say. Outside it they do not fail on their own, they quietly turn into
// something else: an address of 300 goes out as its low byte 44 and reaches
// another slave, a time-out of 0 or below ends every exchange before the
// logger can answer, a data-bit count the line cannot carry falls back to 8.
struct LinkSettingRange
{
    const char *key;
    int minimum;
    int maximum;
};

// Modbus slave addresses: 0 is the broadcast, which no slave answers, and
// 248 to 255 are reserved.
extern const LinkSettingRange AddressRange;
// At least one millisecond. At most a minute: the slowest reply a logger gives
// (a record after a memory scan) comes well within the 25 s of the long retry,
// and a larger value only lets a dead line hold a download for three times it.
extern const LinkSettingRange TimeoutRange;
// The character sizes a serial line has.
extern const LinkSettingRange DataBitsRange;
// The reply time-out of a bus scan, scantimeout: a silent address costs it
// once, so it stays short whatever a download waits for a busy logger.
extern const LinkSettingRange ScanTimeoutRange;
constexpr int DefaultScanTimeoutMs = 100;

// Empty when `value` lies in the range; otherwise the message that names the key.
QString LinkSettingRangeError(const LinkSettingRange &range, qint64 value);

// The key's value read from the main settings file with `defaultText`,
// converted strictly. A text that is no whole number or a number outside the
// range throws AppError, which ends the command before the port is touched.
int ReadLinkSetting(const LinkSettingRange &range, const QString &defaultText);

// The scan's time-out from the stored text of scantimeout, which the caller
// read (empty: DefaultScanTimeoutMs). A text that is no whole number or lies
// outside ScanTimeoutRange throws AppError naming the key.
int ScanTimeoutOfSetting(const QString &storedText);
