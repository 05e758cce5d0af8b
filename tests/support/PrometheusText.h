#pragma once

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cmath>

// A strict reader of the Prometheus text exposition format, as the node
// exporter's textfile collector takes it, for machines without promtool.
// It holds a report to more than the format's minimum: every metric has its
// HELP and TYPE before its first sample, its samples stand together, and no
// series (name and label set) is there twice.
namespace PrometheusText {

struct Report
{
    QString error;                // empty when the text is well-formed
    QMap<QString, QString> types; // metric name -> its TYPE
    // Series key -> value; the key is the name, then the labels sorted by
    // name as name="value" (unescaped), e.g. vr30_device_records{device_id="1",name="A",serial="S"}.
    QMap<QString, double> samples;

    bool has(const QString &series) const { return samples.contains(series); }
    double value(const QString &series) const { return samples.value(series, std::nan("")); }
    // Every series of the metric.
    QStringList series(const QString &name) const
    {
        QStringList found;
        for (auto it = samples.begin(); it != samples.end(); ++it)
            if (it.key() == name || it.key().startsWith(name + QLatin1Char('{')))
                found.append(it.key());
        return found;
    }
};

// The key under which Report keeps the series of `name` with these labels.
inline QString key(const QString &name, QMap<QString, QString> labels)
{
    if (labels.isEmpty())
        return name;
    QStringList parts;
    for (auto it = labels.begin(); it != labels.end(); ++it)
        parts.append(it.key() + QStringLiteral("=\"") + it.value() + QLatin1Char('"'));
    return name + QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Reads `name="value",...` up to the closing brace; false on any fault.
inline bool readLabels(const QString &text, int *pos, QMap<QString, QString> *labels)
{
    static const QRegularExpression labelName(QStringLiteral("\\G[a-zA-Z_][a-zA-Z0-9_]*"));
    for (;;) {
        if (*pos < text.size() && text[*pos] == QLatin1Char('}')) {
            ++*pos;
            return true;
        }
        const QRegularExpressionMatch m = labelName.match(text, *pos);
        if (!m.hasMatch())
            return false;
        const QString label = m.captured();
        *pos += int(label.size());
        if (text.mid(*pos, 2) != QLatin1String("=\""))
            return false;
        *pos += 2;
        QString value;
        for (;;) {
            if (*pos >= text.size())
                return false;
            const QChar c = text[(*pos)++];
            if (c == QLatin1Char('"'))
                break;
            if (c == QLatin1Char('\\')) {
                if (*pos >= text.size())
                    return false;
                const QChar e = text[(*pos)++];
                if (e == QLatin1Char('\\') || e == QLatin1Char('"'))
                    value += e;
                else if (e == QLatin1Char('n'))
                    value += QLatin1Char('\n');
                else
                    return false;
            } else {
                value += c;
            }
        }
        if (labels->contains(label))
            return false;
        labels->insert(label, value);
        if (*pos < text.size() && text[*pos] == QLatin1Char(','))
            ++*pos;
        else if (!(*pos < text.size() && text[*pos] == QLatin1Char('}')))
            return false;
    }
}

inline Report parse(const QByteArray &content)
{
    Report r;
    static const QRegularExpression metricName(QStringLiteral("\\G[a-zA-Z_:][a-zA-Z0-9_:]*"));
    static const QRegularExpression comment(
        QStringLiteral("^# (HELP|TYPE) ([a-zA-Z_:][a-zA-Z0-9_:]*) (.*)$"));
    static const QRegularExpression number(
        QStringLiteral("^[-+]?([0-9]+(\\.[0-9]*)?([eE][-+]?[0-9]+)?|NaN|Inf)$"));
    const QString text = QString::fromUtf8(content);
    if (!text.endsWith(QLatin1Char('\n'))) {
        r.error = QStringLiteral("the text does not end with a line break");
        return r;
    }
    QSet<QString> helped;
    QSet<QString> done; // metrics whose samples are over
    QString current;    // the metric whose samples come now
    const QStringList lines = text.left(text.size() - 1).split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const QString &line = lines[n];
        const auto fail = [&](const QString &why) {
            r.error = QStringLiteral("line %1: %2: %3").arg(n + 1).arg(why, line);
            return r;
        };
        if (line.startsWith(QLatin1Char('#'))) {
            const QRegularExpressionMatch m = comment.match(line);
            if (!m.hasMatch())
                return fail(QStringLiteral("not a HELP or TYPE line"));
            const QString name = m.captured(2);
            if (done.contains(name) || current == name)
                return fail(QStringLiteral("HELP or TYPE after the metric's samples"));
            if (m.captured(1) == QLatin1String("HELP")) {
                if (helped.contains(name) || m.captured(3).trimmed().isEmpty())
                    return fail(QStringLiteral("a second or empty HELP"));
                helped.insert(name);
            } else {
                static const QStringList types{"counter", "gauge", "histogram", "summary", "untyped"};
                if (r.types.contains(name) || !types.contains(m.captured(3)))
                    return fail(QStringLiteral("a second or unknown TYPE"));
                r.types.insert(name, m.captured(3));
            }
            continue;
        }
        const QRegularExpressionMatch m = metricName.match(line, 0);
        if (!m.hasMatch())
            return fail(QStringLiteral("no metric name"));
        const QString name = m.captured();
        if (!helped.contains(name) || !r.types.contains(name))
            return fail(QStringLiteral("a sample without HELP and TYPE before it"));
        if (name != current) {
            if (done.contains(name))
                return fail(QStringLiteral("the metric's samples are not together"));
            if (!current.isEmpty())
                done.insert(current);
            current = name;
        }
        int pos = int(name.size());
        QMap<QString, QString> labels;
        if (pos < line.size() && line[pos] == QLatin1Char('{')) {
            ++pos;
            if (!readLabels(line, &pos, &labels))
                return fail(QStringLiteral("labels not well-formed"));
        }
        if (pos >= line.size() || line[pos] != QLatin1Char(' '))
            return fail(QStringLiteral("no blank before the value"));
        const QString valueText = line.mid(pos + 1);
        if (!number.match(valueText).hasMatch())
            return fail(QStringLiteral("not a number"));
        const QString series = key(name, labels);
        if (r.samples.contains(series))
            return fail(QStringLiteral("the series is there twice"));
        r.samples.insert(series, valueText.toDouble());
    }
    for (const QString &name : std::as_const(helped))
        if (!r.types.contains(name))
            r.error = QStringLiteral("HELP without TYPE: ") + name;
    return r;
}

// promtool check metrics on the text: empty when it passed without a lint
// remark, "skip" when promtool is not installed, else what it said.
inline QString promtoolCheck(const QByteArray &content)
{
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (promtool.isEmpty())
        return QStringLiteral("skip");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
    p.write(content);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000))
        return QStringLiteral("promtool did not finish");
    const QString said = QString::fromUtf8(p.readAll()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !said.isEmpty())
        return QStringLiteral("promtool exit %1: %2").arg(p.exitCode()).arg(said);
    return {};
}

} // namespace PrometheusText
