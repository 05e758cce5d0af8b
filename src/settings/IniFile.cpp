#include "settings/IniFile.h"

#include "host/AppError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

QByteArray trimmed(QByteArray bytes)
{
    int start = 0;
    int end = bytes.size();
    while (start < end && isBlank(bytes[start]))
        ++start;
    while (end > start && isBlank(bytes[end - 1]))
        --end;
    return bytes.mid(start, end - start);
}

// Settings files written by hand on Windows hold single-byte text, ours hold UTF-8:
// take a line as UTF-8 when it is valid, else byte for byte.
QString decode(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

QString unquoted(const QString &value)
{
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

IniFile::IniFile(const QString &path)
    : m_path(path)
{}

IniFile::Line IniFile::parse(const QByteArray &raw)
{
    Line line;
    line.raw = raw;
    const QByteArray text = trimmed(raw);
    if (text.isEmpty())
        return line;
    if (text.startsWith('[')) {
        const int close = text.lastIndexOf(']');
        if (close > 0) {
            line.isSection = true;
            line.name = decode(text.mid(1, close - 1));
            return line;
        }
        // A "[" without "]" is no section header: it reads as a key line.
    }
    const int eq = text.indexOf('=');
    if (eq < 0) {
        line.name = decode(text);
        return line;
    }
    line.name = decode(trimmed(text.left(eq)));
    line.hasValue = true;
    line.value = decode(trimmed(text.mid(eq + 1)));
    return line;
}

QVector<IniFile::Line> IniFile::load(bool *endsWithCrLf) const
{
    QVector<Line> lines;
    *endsWithCrLf = true;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray content = file.readAll();
    bool sawLf = false;
    bool sawCrLf = false;
    int start = 0;
    while (start < content.size()) {
        int end = content.indexOf('\n', start);
        const bool terminated = end >= 0;
        if (!terminated)
            end = content.size();
        QByteArray raw = content.mid(start, end - start);
        QByteArray ending;
        if (terminated) {
            sawLf = true;
            ending = "\n";
            if (raw.endsWith('\r')) {
                sawCrLf = true;
                raw.chop(1);
                ending = "\r\n";
            }
        }
        lines.append(parse(raw));
        lines.back().ending = ending;
        start = end + 1;
    }
    // New lines follow the file's own line ends; a new file gets CR LF.
    *endsWithCrLf = sawCrLf || !sawLf;
    return lines;
}

int IniFile::findSection(const QVector<Line> &lines, const QString &section)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].isSection && lines[i].name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int IniFile::findKey(const QVector<Line> &lines, int sectionIndex, const QString &key)
{
    for (int i = sectionIndex + 1; i < lines.size() && !lines[i].isSection; ++i)
        if (!lines[i].name.isEmpty() && lines[i].name.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString IniFile::value(const QString &section, const QString &key) const
{
    bool crlf = true;
    const QVector<Line> lines = load(&crlf);
    const int s = findSection(lines, section);
    if (s < 0)
        return QString();
    const int k = findKey(lines, s, key);
    if (k < 0 || !lines[k].hasValue)
        return QString();
    return unquoted(lines[k].value).left(MaxValueLength);
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString failure = QStringLiteral("Unable to write to %1").arg(m_path);
    const QFileInfo info(m_path);
    if (info.exists() && (!info.isFile() || !info.isWritable()))
        throw AppError(failure);

    bool crlf = true;
    QVector<Line> lines = load(&crlf);
    const int s = findSection(lines, section);
    if (s < 0) {
        lines.append(parse('[' + section.toUtf8() + ']'));
        lines.append(parse(key.toUtf8() + '=' + value.toUtf8()));
    } else {
        const int k = findKey(lines, s, key);
        if (k >= 0) {
            const QByteArray ending = lines[k].ending;
            lines[k] = parse(lines[k].name.toUtf8() + '=' + value.toUtf8());
            lines[k].ending = ending;
        } else {
            // After the section's last non-blank line, so blank lines before the next section stay there.
            int insertAt = s + 1;
            for (int i = s + 1; i < lines.size() && !lines[i].isSection; ++i)
                if (!trimmed(lines[i].raw).isEmpty())
                    insertAt = i + 1;
            lines.insert(insertAt, parse(key.toUtf8() + '=' + value.toUtf8()));
        }
    }

    const QByteArray eol = crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    // Untouched lines keep their own bytes and line ends; new and rewritten lines take the file's.
    QByteArray content;
    for (const Line &line : lines)
        content += line.raw + (line.ending.isEmpty() ? eol : line.ending);

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw AppError(failure);
}
