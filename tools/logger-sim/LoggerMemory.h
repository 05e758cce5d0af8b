#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One record slot of the simulated logger's ring memory.
struct SimRecord
{
    int32_t address = 0;
    uint8_t pid = 0; // 0: empty slot, which the logger reports as the end of its records
    uint8_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint8_t flags = 0; // bit 3 set: not yet sent to the cloud
    float value = 0;

    bool sent() const { return (flags & 0x08) == 0; }
};

// The logger's record memory: a ring of `capacity` slots, the newest record at
// `latest`, older ones below it, wrapping from address 0 to the top.
class LoggerMemory
{
public:
    LoggerMemory(int capacity, int latest);

    int capacity() const { return int(m_slots.size()); }
    int latest() const { return m_latest; }
    SimRecord &slot(int address) { return m_slots[size_t(address)]; }
    const SimRecord &slot(int address) const { return m_slots[size_t(address)]; }

    // Fills `count` records newest first from `latest`: tags 1..tagCount in
    // turn, one every `intervalSeconds` back from `newest` (local time, epoch
    // seconds), every `sentEvery`-th already sent (0: none).
    void generate(int count, int tagCount, long long newest, int intervalSeconds, int sentEvery);

    // Lines "address,pid,yyyy-mm-dd hh:mm:ss,value,sent"; returns false with a message on a bad line.
    bool loadCsv(const std::string &path, std::string *error);
    // Writes the non-empty slots newest first in the same form.
    bool dumpCsv(const std::string &path) const;

    // The address read after `address`: the next older slot, wrapping.
    int older(int address) const { return address == 0 ? capacity() - 1 : address - 1; }

    // The 8 registers of a record as the logger serves them.
    static void toRegisters(const SimRecord &record, uint16_t *registers);

private:
    std::vector<SimRecord> m_slots;
    int m_latest;
};
