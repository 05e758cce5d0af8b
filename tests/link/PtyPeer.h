#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <fcntl.h>
#include <functional>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

// The far end of a pseudo-terminal, served inside the test's own event loop:
// the link under test opens slavePath() with a real QSerialPort, and every
// request it writes reaches `respond`, whose answer goes back in the pieces
// and with the delays the test asks for.
class PtyPeer
{
public:
    struct Answer
    {
        QList<QByteArray> pieces; // written one by one
        int gapMs = 0;            // between pieces
    };

    PtyPeer()
    {
        char name[256];
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            return;
        termios raw;
        tcgetattr(m_slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(m_slave, TCSANOW, &raw);
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_path = QString::fromLocal8Bit(name);
        m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, [this] { onReadable(); });
    }
    ~PtyPeer()
    {
        delete m_notifier;
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    QString slavePath() const { return m_path; }

    // Each complete request of `requestLength` bytes is answered by `respond`.
    int requestLength = 8;
    std::function<Answer(const QByteArray &request)> respond;
    QList<QByteArray> requests;
    // Before each request that followed other bytes on the line: the time
    // from the last byte written or read here to the request's first byte, in ns.
    QList<qint64> silencesNs;

    // The far end goes away, as a pulled USB adapter does: the master side
    // closes, which hangs up the device the link has open.
    void hangUp()
    {
        delete m_notifier;
        m_notifier = nullptr;
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    void writeNow(const QByteArray &bytes)
    {
        [[maybe_unused]] auto n = ::write(m_master, bytes.constData(), size_t(bytes.size()));
        m_lastByteNs = m_clock.nsecsElapsed();
    }

private:
    void onReadable()
    {
        char buffer[512];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            return;
        const qint64 now = m_clock.nsecsElapsed();
        if (m_pending.isEmpty() && m_lastByteNs >= 0)
            silencesNs.append(now - m_lastByteNs);
        m_lastByteNs = now;
        m_pending.append(buffer, int(n));
        while (m_pending.size() >= requestLength) {
            const QByteArray request = m_pending.left(requestLength);
            m_pending.remove(0, requestLength);
            requests.append(request);
            if (!respond)
                continue;
            const Answer answer = respond(request);
            int at = 0;
            for (const QByteArray &piece : answer.pieces) {
                if (at == 0)
                    writeNow(piece);
                else
                    QTimer::singleShot(at, [this, piece] { writeNow(piece); });
                at += answer.gapMs;
            }
        }
    }

    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_pending;
    QElapsedTimer m_clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    qint64 m_lastByteNs = -1;
};
