#include "util/private_profile.h"

#include "util/text_record.h"

#include <QFile>
#include <QSaveFile>
#include <vector>

namespace {

// One line of the file: its bytes as read and the line end after them ("\n", "\r\n", or none on
// a last line without one), and its text for parsing. A write gives back every line it does not
// change byte for byte, so nothing a line holds (a CR, a NUL, any length) is lost by a write
// elsewhere in the file; the file is read whole, since a line skipped or cut short would be a
// line the write could not give back.
struct ProfileLine {
    QByteArray bytes;
    QByteArray end;
    QString text;
    bool written = false;   // made by this write: it ends as the file's lines do
};

std::vector<ProfileLine> ReadLines(const QString& path)
{
    std::vector<ProfileLine> lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray all = f.readAll();
    qsizetype from = 0;
    while (from < all.size()) {
        const qsizetype lf = all.indexOf('\n', from);
        ProfileLine line;
        if (lf < 0) {
            line.bytes = all.mid(from);
            from = all.size();
        } else {
            const bool crlf = lf > from && all[lf - 1] == '\r';
            line.bytes = all.mid(from, lf - from - (crlf ? 1 : 0));
            line.end = crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
            from = lf + 1;
        }
        line.text = QString::fromUtf8(line.bytes);
        lines.push_back(std::move(line));
    }
    return lines;
}

ProfileLine MakeLine(const QString& text) { return ProfileLine{text.toUtf8(), QByteArray(), text, true}; }

// Name of a section line "[name]", or nullopt for other lines.
std::optional<QString> SectionName(const QString& line)
{
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return std::nullopt;
}

// A value in a pair of matching quotes, which reading takes off.
bool InMatchingQuotes(const QString& value)
{
    return value.size() >= 2
           && ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
               || (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\''))));
}

bool SplitKeyValue(const QString& line, QString& key, QString& value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
        return false;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    key = t.left(eq).trimmed();
    value = t.mid(eq + 1).trimmed();
    if (InMatchingQuotes(value))
        value = value.mid(1, value.size() - 2);
    return true;
}

// Text without the line ends a line cannot hold (LF, CR LF); a carriage return of its own is
// kept, since a line holds it (a value read with one is written back with it).
QString WithoutLineEnds(QString text)
{
    return text.remove(QLatin1String("\r\n")).remove(QLatin1Char('\n'));
}

// A value as a line holds it so that SplitKeyValue gives it back: no line end, and in double
// quotes when reading would alter it (blanks at either end, or matching quotes of its own).
QString ValueText(QString value)
{
    value = WithoutLineEnds(value);
    if (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace() || InMatchingQuotes(value)))
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

bool Same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Range [first, last) of the first section's body lines; first = -1 when missing.
std::pair<int, int> FindSection(const std::vector<ProfileLine>& lines, const QString& section)
{
    int first = -1;
    for (int i = 0; i < int(lines.size()); ++i) {
        const auto name = SectionName(lines[size_t(i)].text);
        if (!name)
            continue;
        if (first >= 0)
            return {first, i};
        if (Same(*name, section))
            first = i + 1;
    }
    return {first, int(lines.size())};
}

} // namespace

QString ReadPrivateProfileString(const QString& path, const QString& section, const QString& key,
                                 const QString& defaultValue, int maxChars)
{
    const std::vector<ProfileLine> lines = ReadLines(path);
    const auto [first, last] = FindSection(lines, section);
    if (first < 0)
        return defaultValue;
    for (int i = first; i < last; ++i) {
        QString k, v;
        if (SplitKeyValue(lines[size_t(i)].text, k, v) && Same(k, key))
            return v.left(maxChars);
    }
    return defaultValue;
}

int ReadPrivateProfileInt(const QString& path, const QString& section, const QString& key,
                          int defaultValue)
{
    const QString marker = QStringLiteral("\x01missing");
    const QString v = ReadPrivateProfileString(path, section, key, marker);
    return v == marker ? defaultValue : RecordAtoi(v.toStdString());
}

QStringList ReadPrivateProfileKeys(const QString& path, const QString& section)
{
    QStringList keys;
    const std::vector<ProfileLine> lines = ReadLines(path);
    const auto [first, last] = FindSection(lines, section);
    for (int i = first; first >= 0 && i < last; ++i) {
        QString k, v;
        if (SplitKeyValue(lines[size_t(i)].text, k, v))
            keys << k;
    }
    return keys;
}

QList<std::pair<QString, QString>> ReadPrivateProfileSection(const QString& path, const QString& section)
{
    QList<std::pair<QString, QString>> entries;
    const std::vector<ProfileLine> lines = ReadLines(path);
    const auto [first, last] = FindSection(lines, section);
    for (int i = first; first >= 0 && i < last; ++i) {
        QString k, v;
        if (SplitKeyValue(lines[size_t(i)].text, k, v))
            entries.append({k, v});
    }
    return entries;
}

bool WritePrivateProfileString(const QString& path, const QString& section, const QString& key,
                               const std::optional<QString>& value)
{
    std::vector<ProfileLine> lines = ReadLines(path);
    const QString newLine = value ? WithoutLineEnds(key) + QLatin1Char('=') + ValueText(*value) : QString();
    auto [first, last] = FindSection(lines, section);
    if (first < 0) {
        if (!value)
            return true;
        if (!lines.empty() && !lines.back().text.trimmed().isEmpty())
            lines.push_back(MakeLine(QString()));
        lines.push_back(MakeLine(QLatin1Char('[') + WithoutLineEnds(section) + QLatin1Char(']')));
        lines.push_back(MakeLine(newLine));
    } else {
        int found = -1;
        for (int i = first; i < last && found < 0; ++i) {
            QString k, v;
            if (SplitKeyValue(lines[size_t(i)].text, k, v) && Same(k, key))
                found = i;
        }
        if (found >= 0 && value) {
            QString existingKey, unused;   // the key keeps the spelling the file has
            SplitKeyValue(lines[size_t(found)].text, existingKey, unused);
            const QString text = existingKey + QLatin1Char('=') + ValueText(*value);
            if (text != lines[size_t(found)].text)
                lines[size_t(found)] = ProfileLine{text.toUtf8(), lines[size_t(found)].end, text, true};
        }
        else if (found >= 0)
            lines.erase(lines.begin() + found);
        else if (value) {
            int at = last;   // after the section's last non-blank line
            while (at > first && lines[size_t(at - 1)].text.trimmed().isEmpty())
                --at;
            lines.insert(lines.begin() + at, MakeLine(newLine));
        }
    }
    // A line written here ends as the file's lines do; so does a last line without an end that
    // is no longer last.
    QByteArray lineEnd = QByteArrayLiteral("\n");
    for (const ProfileLine& l : lines)
        if (!l.end.isEmpty()) {
            lineEnd = l.end;
            break;
        }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const ProfileLine& l = lines[i];
        f.write(l.bytes);
        const bool lastAsRead = i + 1 == lines.size() && !l.written;
        f.write(!l.end.isEmpty() || lastAsRead ? l.end : lineEnd);
    }
    return f.commit();
}
