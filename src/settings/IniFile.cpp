#include "settings/IniFile.h"

#include "settings/AppError.h"
#include "settings/FileReplace.h"
#include "settings/LegacyText.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\v') || c == QLatin1Char('\f');
}

QString trimmed(const QString &text)
{
    int start = 0;
    int end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Whether the text was new to the set.
bool Insert(QSet<QString> &set, const QString &text)
{
    const qsizetype before = set.size();
    set.insert(text);
    return set.size() != before;
}

QString unquoted(const QString &value)
{
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

enum class ReadResult { Read, Absent, Failed };

// The whole file, told apart from an absent one. Anything that is there but
// cannot be read to its end (no permission, a folder, a device, an I/O error)
// is a failure, never an empty file.
ReadResult readWhole(const QString &path, QByteArray *bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Absent : ReadResult::Failed;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        else if (n == 0)
            break;
        else
            bytes->append(buffer, int(n));
    }
    ::close(fd);
    return ok ? ReadResult::Read : ReadResult::Failed;
}

} // namespace

IniFile::IniFile(const QString &path)
    : m_path(path)
{}

IniFile::Line IniFile::parse(const QString &raw)
{
    Line line;
    line.raw = raw;
    const QString text = trimmed(raw);
    if (text.isEmpty())
        return line;
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.lastIndexOf(QLatin1Char(']'));
        if (close > 0) {
            line.isSection = true;
            line.name = text.mid(1, close - 1);
            return line;
        }
        // A "[" without "]" is no section header: it reads as a key line.
    }
    const int eq = text.indexOf(QLatin1Char('='));
    if (eq < 0) {
        line.name = text;
        return line;
    }
    line.name = trimmed(text.left(eq));
    line.hasValue = true;
    line.value = trimmed(text.mid(eq + 1));
    return line;
}

IniFile::Content IniFile::load() const
{
    Content file;
    switch (readWhole(m_path, &file.bytes)) {
    case ReadResult::Absent:
        return file;
    case ReadResult::Failed:
        throw AppError(QStringLiteral("Unable to read %1").arg(m_path));
    case ReadResult::Read:
        break;
    }
    file.exists = true;
    QByteArray body = file.bytes;
    if (body.startsWith(Utf8Bom)) {
        file.bom = Utf8Bom;
        body.remove(0, Utf8Bom.size());
    }
    const QString content = LegacyText::decode(body, &file.utf8);

    bool sawLf = false;
    bool sawCrLf = false;
    int start = 0;
    while (start < content.size()) {
        int end = content.indexOf(QLatin1Char('\n'), start);
        const bool terminated = end >= 0;
        if (!terminated)
            end = content.size();
        QString raw = content.mid(start, end - start);
        QString ending;
        if (terminated) {
            sawLf = true;
            ending = QStringLiteral("\n");
            if (raw.endsWith(QLatin1Char('\r'))) {
                sawCrLf = true;
                raw.chop(1);
                ending = QStringLiteral("\r\n");
            }
        }
        file.lines.append(parse(raw));
        file.lines.back().ending = ending;
        start = end + 1;
    }
    // New lines follow the file's own line ends; a new file gets CR LF.
    file.endsWithCrLf = sawCrLf || !sawLf;
    return file;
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
    const QVector<Line> lines = load().lines;
    const int s = findSection(lines, section);
    if (s < 0)
        return QString();
    const int k = findKey(lines, s, key);
    if (k < 0 || !lines[k].hasValue)
        return QString();
    return unquoted(lines[k].value).left(MaxValueLength);
}

QVector<QPair<QString, QString>> IniFile::values(const QString &section) const
{
    const QVector<Line> lines = load().lines;
    QVector<QPair<QString, QString>> found;
    const int s = findSection(lines, section);
    if (s < 0)
        return found;
    QSet<QString> seen; // as findKey matches: the first line of a key, in any letter case
    for (int i = s + 1; i < lines.size() && !lines[i].isSection; ++i) {
        const Line &line = lines[i];
        if (line.name.isEmpty() || !Insert(seen, line.name.toCaseFolded()) || !line.hasValue)
            continue;
        found.append({line.name, unquoted(line.value).left(MaxValueLength)});
    }
    return found;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    Content file = load();
    QVector<Line> &lines = file.lines;
    const int s = findSection(lines, section);
    const int k = s < 0 ? -1 : findKey(lines, s, key);
    // Stored already: rewriting would at most respell the line's blanks.
    if (k >= 0 && lines[k].hasValue && lines[k].value == value)
        return;

    if (s < 0) {
        lines.append(parse(QLatin1Char('[') + section + QLatin1Char(']')));
        lines.append(parse(key + QLatin1Char('=') + value));
    } else if (k >= 0) {
        const QString ending = lines[k].ending;
        lines[k] = parse(lines[k].name + QLatin1Char('=') + value);
        lines[k].ending = ending;
    } else {
        // After the section's last non-blank line, so blank lines before the next section stay there.
        int insertAt = s + 1;
        for (int i = s + 1; i < lines.size() && !lines[i].isSection; ++i)
            if (!trimmed(lines[i].raw).isEmpty())
                insertAt = i + 1;
        lines.insert(insertAt, parse(key + QLatin1Char('=') + value));
    }

    const QString eol = file.endsWithCrLf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    // Untouched lines keep their own text and line ends; new and rewritten lines take the file's.
    QString text;
    for (const Line &line : lines)
        text += line.raw + (line.ending.isEmpty() ? eol : line.ending);
    // Both encodings give back the bytes they decoded, so untouched lines stay byte for byte.
    const QByteArray content = file.bom + (file.utf8 ? text.toUtf8() : LegacyText::encode(text));
    if (file.exists && content == file.bytes)
        return;

    const QString failure = QStringLiteral("Unable to write to %1").arg(m_path);
    // Renaming over a read-only file would succeed: refuse it as the profile functions do.
    if (file.exists && !QFileInfo(m_path).isWritable())
        throw AppError(failure);
    if (!FileReplace::replaceContent(m_path, content, FileReplace::NewFile::Private))
        throw AppError(failure);
}
