#pragma once

#include <QString>
#include <QVector>

#include <functional>

class RunContext;
class SerialLink;

// A logger that answered a bus scan.
struct ScanHit
{
    int address = 0;
    QString model; // "VR30" or "VR31"; empty when neither serial number register gave one
    QString name;
    QString serialNumber;
};

// Probes each slave address from `from` to `to` on the open line with one
// read of the device name, waiting `timeoutMs` for the reply and never
// retrying, so a silent address costs one reply time-out. An address that
// answers then gives its serial number, read at the VR30 register and, when
// that one is empty, at the VR31 register: the first that holds one names
// the model. `progress`, when given, hears of each address before its probe.
// Ends early on the run's Stop or when the line's device goes away.
QVector<ScanHit> ScanBus(SerialLink &line, const RunContext &run, int from, int to, int timeoutMs,
                         const std::function<void(int address)> &progress = {});
