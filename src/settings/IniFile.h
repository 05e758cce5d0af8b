#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

// One INI file read and written the way the Windows profile functions do it:
// sections and keys matched without letter case, blanks around keys and values
// dropped, the value being the text after the first "=", a matching pair of
// quotes around a value removed on reading, a written key replaced in place,
// a new key at the end of its section, a new section at the end of the file.
// Nothing is cached: every call reads the file again.
//
// A file is UTF-8 when its bytes are valid UTF-8 and single-byte code page 1254
// (an existing installation's) otherwise; a UTF-8 byte-order mark at its start
// is skipped on reading and kept on writing. A write keeps the file's encoding
// and every line it does not change byte for byte, unless the code page cannot
// hold the new text: then the whole file becomes UTF-8, every value keeping its
// text. A new file is UTF-8.
class IniFile
{
public:
    static constexpr int MaxValueLength = 2047;

    explicit IniFile(const QString &path);

    QString path() const { return m_path; }

    // The stored value, or empty text when the file, section or key is absent.
    // Throws AppError("Unable to read <path>") when the file exists but cannot
    // be read: taking it for empty would let the next write replace it.
    QString value(const QString &section, const QString &key) const;

    // Every key of the section that holds a value, as value() reads each: in
    // file order, a key that comes twice (in any letter case) only once, with
    // its first value. Empty when the file or section is absent; throws as
    // value() does.
    QVector<QPair<QString, QString>> values(const QString &section) const;

    // Stores the value and puts it on disk before returning. The file is
    // replaced through a temporary file in the same folder, so a failed write
    // leaves the old file byte for byte. A value that is stored already leaves
    // the file untouched, so complete files in a read-only folder serve.
    // Throws AppError("Unable to read <path>") as value() does, and
    // AppError("Unable to write to <path>") when the write fails.
    void setValue(const QString &section, const QString &key, const QString &value);

private:
    struct Line
    {
        QString raw;    // the line's text without its line end
        QString ending; // its line end as found ("\r\n", "\n"), empty for new lines
        bool isSection = false;
        QString name; // section name, or key name
        bool hasValue = false;
        QString value; // key lines with "=" only
    };

    struct Content
    {
        bool exists = false;
        QByteArray bytes; // as read
        QByteArray bom;   // a UTF-8 byte-order mark at the start, kept on writing
        bool utf8 = true; // else code page 1254
        QVector<Line> lines;
        bool endsWithCrLf = true; // the line end for new lines
    };

    static Line parse(const QString &raw);
    Content load() const;
    // Index of the first section header matching the name, or -1.
    static int findSection(const QVector<Line> &lines, const QString &section);
    // Index of the matching key inside the section that starts at sectionIndex, or -1.
    static int findKey(const QVector<Line> &lines, int sectionIndex, const QString &key);

    QString m_path;
};
