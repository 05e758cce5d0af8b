/*
 * Keeps the simulated logger's record ring as a vector of slots, each stamped with its own index
 * as its address, filled either by generate or by loadCsv. generate and dumpCsv both start at the
 * latest address and step with older(), which wraps from 0 to the top, so a dump lists records in
 * the order a download reads them. Slots with pid 0 count as empty and are left out of dumps.
 * toRegisters packs one slot into the eight 16-bit registers served for a record read.
 */
#include "LoggerMemory.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

// A capacity below 1 becomes one slot, so slot() and older() always have a slot to work on; latest
// is not checked here, finishLogger checks it.
LoggerMemory::LoggerMemory(int capacity, int latest)
    : m_slots(size_t(capacity > 0 ? capacity : 1))
    , m_latest(latest)
{
    // The address field equals the index, and toRegisters serves that field, so a record always
    // reports where it sits.
    for (size_t i = 0; i < m_slots.size(); ++i)
        m_slots[i].address = int32_t(i);
}

void LoggerMemory::generate(int count, int tagCount, long long newest, int intervalSeconds, int sentEvery)
{
    // The k bound stops after one lap, so a count above capacity fills each slot once rather than
    // overwriting.
    int address = m_latest;
    for (int k = 0; k < count && k < capacity(); ++k) {
        SimRecord &r = slot(address);
        // Tags cycle through 1..tagCount: with 30 tags, k 0 gets tag 1, k 29 tag 30, k 30 tag 1
        // again.
        r.pid = uint8_t(k % tagCount + 1);
        // Record k is k intervals older than newest: with interval 60, k 2 lies 120 seconds before
        // it.
        const time_t t = time_t(newest - (long long)k * intervalSeconds);
        struct tm parts;
        localtime_r(&t, &parts);
        // The year is kept as an offset from 2000, so 2024 is stored as 24.
        r.year = uint8_t(parts.tm_year + 1900 - 2000);
        r.month = uint8_t(parts.tm_mon + 1);
        r.day = uint8_t(parts.tm_mday);
        r.hour = uint8_t(parts.tm_hour);
        r.minute = uint8_t(parts.tm_min);
        r.second = uint8_t(parts.tm_sec);
        // Bit 3 clear means sent: with sentEvery 3, records k 2, 5, 8 and so on are sent; with 0
        // none is.
        r.flags = (sentEvery > 0 && k % sentEvery == sentEvery - 1) ? 0x00 : 0x08;
        // Values with up to four decimals and both signs, plus a few that need rounding.
        r.value = float(((long long)k * 7919 % 2000001 - 1000000) / 10000.0);
        // Adds a digit past the fourth decimal: k 3 gives 23757, so (23757 - 1000000) / 10000 =
        // -97.6243, then -97.624251.
        if (k % 7 == 3)
            r.value = float(r.value + 0.000049);
        address = older(address);
    }
}

bool LoggerMemory::loadCsv(const std::string &path, std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        // Skipped lines still count, so an error names the line as the file numbers it.
        if (line.empty() || line[0] == '#')
            continue;
        int address, pid, year, month, day, hour, minute, second, sent;
        char valueText[64];
        // All ten fields must parse, the value taking up to 63 characters before the next comma,
        // and the address must lie inside the ring.
        if (std::sscanf(line.c_str(), "%d,%d,%d-%d-%d %d:%d:%d,%63[^,],%d", &address, &pid, &year, &month,
                        &day, &hour, &minute, &second, valueText, &sent) != 10 ||
            address < 0 || address >= capacity()) {
            *error = path + ":" + std::to_string(lineNumber) +
                     ": expected address,pid,yyyy-mm-dd hh:mm:ss,value,sent";
            return false;
        }
        // Lines may come in any order; a repeated address overwrites the slot, so the last line
        // for it wins.
        SimRecord &r = slot(address);
        r.pid = uint8_t(pid);
        r.year = uint8_t(year - 2000);
        r.month = uint8_t(month);
        r.day = uint8_t(day);
        r.hour = uint8_t(hour);
        r.minute = uint8_t(minute);
        r.second = uint8_t(second);
        r.flags = sent ? 0x00 : 0x08;
        // Value text that is not a number yields 0.
        r.value = std::strtof(valueText, nullptr);
    }
    return true;
}

bool LoggerMemory::dumpCsv(const std::string &path) const
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    int address = m_latest;
    // Visits each slot exactly once, newest first, wrapping at 0.
    for (int n = 0; n < capacity(); ++n, address = older(address)) {
        const SimRecord &r = slot(address);
        if (r.pid == 0)
            continue;
        // Nine significant digits are enough for a float to read back to the same value in
        // loadCsv.
        std::fprintf(f, "%d,%d,%04d-%02d-%02d %02d:%02d:%02d,%.9g,%d\n", r.address, r.pid, 2000 + r.year,
                     r.month, r.day, r.hour, r.minute, r.second, double(r.value), r.sent() ? 1 : 0);
    }
    // fclose reports write errors that buffered fprintf calls could not.
    return std::fclose(f) == 0;
}

void LoggerMemory::toRegisters(const SimRecord &r, uint16_t *reg)
{
    const uint32_t address = uint32_t(r.address);
    uint32_t value;
    // Copies the float's bit pattern into an integer so it can be split into two words.
    std::memcpy(&value, &r.value, sizeof value);
    // 32-bit values: low word in the first register.
    reg[0] = uint16_t(address & 0xFFFF);
    reg[1] = uint16_t(address >> 16);
    // Two byte fields per register, the first in the high byte: pid 3 and year 24 give 0x0318.
    reg[2] = uint16_t(r.pid << 8 | r.year);
    reg[3] = uint16_t(r.month << 8 | r.day);
    reg[4] = uint16_t(r.hour << 8 | r.minute);
    reg[5] = uint16_t(r.second << 8 | r.flags);
    reg[6] = uint16_t(value & 0xFFFF);
    reg[7] = uint16_t(value >> 16);
}
