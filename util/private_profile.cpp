#include "util/private_profile.h"
#include "util/record_line_report.h"

#include "util/text_record.h"

#include <QFile>
#include <QSaveFile>
#include <vector>

namespace {

std::vector<QString> ReadLines(const QString& path)
{
    std::vector<QString> lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    const CRecordLineErrorTeller teller(f);
    std::string line;
    while (TryReadRecordLine(f, line))
        lines.push_back(QString::fromUtf8(line.data(), qsizetype(line.size())));
    return lines;
}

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

// A value as a line holds it so that SplitKeyValue gives it back: no line break, and in double
// quotes when reading would alter it (blanks at either end, or matching quotes of its own).
QString ValueText(QString value)
{
    value.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    if (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace() || InMatchingQuotes(value)))
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

bool Same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Range [first, last) of the first section's body lines; first = -1 when missing.
std::pair<int, int> FindSection(const std::vector<QString>& lines, const QString& section)
{
    int first = -1;
    for (int i = 0; i < int(lines.size()); ++i) {
        const auto name = SectionName(lines[size_t(i)]);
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
    const std::vector<QString> lines = ReadLines(path);
    const auto [first, last] = FindSection(lines, section);
    if (first < 0)
        return defaultValue;
    for (int i = first; i < last; ++i) {
        QString k, v;
        if (SplitKeyValue(lines[size_t(i)], k, v) && Same(k, key))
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
    const std::vector<QString> lines = ReadLines(path);
    const auto [first, last] = FindSection(lines, section);
    for (int i = first; first >= 0 && i < last; ++i) {
        QString k, v;
        if (SplitKeyValue(lines[size_t(i)], k, v))
            keys << k;
    }
    return keys;
}

QList<std::pair<QString, QString>> ReadPrivateProfileSection(const QString& path, const QString& section)
{
    QList<std::pair<QString, QString>> entries;
    const std::vector<QString> lines = ReadLines(path);
    const auto [first, last] = FindSection(lines, section);
    for (int i = first; first >= 0 && i < last; ++i) {
        QString k, v;
        if (SplitKeyValue(lines[size_t(i)], k, v))
            entries.append({k, v});
    }
    return entries;
}

bool WritePrivateProfileString(const QString& path, const QString& section, const QString& key,
                               const std::optional<QString>& value)
{
    std::vector<QString> lines = ReadLines(path);
    auto clean = [](QString s) { return s.remove(QLatin1Char('\n')).remove(QLatin1Char('\r')); };
    const QString newLine = value ? clean(key) + QLatin1Char('=') + ValueText(*value) : QString();
    auto [first, last] = FindSection(lines, section);
    if (first < 0) {
        if (!value)
            return true;
        if (!lines.empty() && !lines.back().trimmed().isEmpty())
            lines.emplace_back();
        lines.push_back(QLatin1Char('[') + clean(section) + QLatin1Char(']'));
        lines.push_back(newLine);
    } else {
        int found = -1;
        for (int i = first; i < last && found < 0; ++i) {
            QString k, v;
            if (SplitKeyValue(lines[size_t(i)], k, v) && Same(k, key))
                found = i;
        }
        if (found >= 0 && value) {
            QString existingKey, unused;   // the key keeps the spelling the file has
            SplitKeyValue(lines[size_t(found)], existingKey, unused);
            lines[size_t(found)] = existingKey + QLatin1Char('=') + ValueText(*value);
        }
        else if (found >= 0)
            lines.erase(lines.begin() + found);
        else if (value) {
            int at = last;   // after the section's last non-blank line
            while (at > first && lines[size_t(at - 1)].trimmed().isEmpty())
                --at;
            lines.insert(lines.begin() + at, newLine);
        }
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (const QString& l : lines) {
        f.write(l.toUtf8());
        f.write("\n");
    }
    return f.commit();
}
