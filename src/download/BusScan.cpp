/*
 * Probes each slave address in a range with one device-name read and no retry, keeping every
 * address that answered. For each of those, the serial number is read through each model's
 * register map in turn, and the first non-empty one sets the model.
 */
#include "download/BusScan.h"

#include "download/RegisterMap.h"
#include "link/Registers.h"
#include "link/SerialLink.h"
#include "run/RunContext.h"

namespace {

constexpr quint8 ReadHolding = 3;

QString readText(SerialLink &line, const RunContext &run, quint8 address, int registerNumber, int count,
                 int timeoutMs, bool *answered)
{
    const RegisterReply reply =
        line.ReadRegisters(run, address, registerNumber, count, ReadHolding, timeoutMs);
    *answered = reply.ok();
    // Only the first count * 2 bytes are converted (for example, 8 registers give 16 bytes), and a
    // failed read gives empty text.
    return reply.ok() ? ByteArrayToString(reply.registers, 0, count * 2) : QString();
}

} // namespace

QVector<ScanHit> ScanBus(SerialLink &line, const RunContext &run, int from, int to, int timeoutMs,
                         const std::function<void(int address)> &progress)
{
    QVector<ScanHit> hits;
    for (int address = from; address <= to; ++address) {
        // Checked before each probe, so a stop still returns the hits found so far.
        if (run.stopRequested() || line.deviceLost())
            break;
        if (progress)
            progress(address);
        bool answered = false;
        ScanHit hit;
        hit.address = address;
        hit.name = readText(line, run, quint8(address), RegisterMap::DeviceNameRegister,
                            RegisterMap::DeviceNameCount, timeoutMs, &answered);
        if (!answered)
            continue;
        for (const char *model : {"VR30", "VR31"}) {
            const RegisterMap map{QLatin1String(model)};
            bool serialAnswered = false;
            hit.serialNumber = readText(line, run, quint8(address), map.serialNumberRegister(),
                                        RegisterMap::SerialNumberCount, timeoutMs, &serialAnswered);
            // A failed read or an empty register gives empty text and moves on to the next model.
            // If neither model gives a serial number, the hit is still kept, with no model.
            if (!hit.serialNumber.isEmpty()) {
                hit.model = QLatin1String(model);
                break;
            }
        }
        hits.append(hit);
    }
    return hits;
}
