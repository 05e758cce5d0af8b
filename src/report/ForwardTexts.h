#pragma once

#include "cloud/MqttForward.h"
#include "host/Host.h"
#include "report/Wording.h"

class DataModule;
class RunContext;

// The sentence of a forward's outcome or of a connection test's; empty for
// code None. A failure that came after a part went is followed by the tally
// ("3 records forwarded, 7 left for the next run.").
QString ForwardSentence(const ForwardOutcome &outcome, Wording wording = Wording::English);
// "Forwarding to MQTT: 1,500 of 20,000"
QString ForwardProgressSentence(qint64 forwarded, qint64 total, Wording wording = Wording::English);

// How the window, vr30-cli and the tests hear a forward: the status through
// the host (showStatus), the end and each reconnection in the event log, in English.
class ForwardReporter : public ForwardReport
{
public:
    explicit ForwardReporter(Host &host)
        : m_host(host)
    {}
    void progress(qint64 forwarded, qint64 total) override;
    void reconnecting(const ForwardOutcome &why, int pauseMs) override;
    void ended(const ForwardResult &result) override;

private:
    Host &m_host;
};

// A forward reported through `host` by a ForwardReporter.
ForwardResult ForwardToBroker(Host &host, DataModule &dataModule, RunContext &run,
                              const MqttSettings &settings, const ForwardLimits &limits = ForwardLimits());
