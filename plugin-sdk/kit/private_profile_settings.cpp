#include "private_profile_settings.h"

#include <QIODevice>
#include <QList>
#include <QStringList>
#include <algorithm>
#include <dlfcn.h>
#include <utility>

namespace tqkit {

namespace {

const QString kRootSection = QStringLiteral("General");   // where Qt kept keys outside a group
const QString kByteArrayOpen = QStringLiteral("@ByteArray(");

int HexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// "%XX" and "%UXXXX", as Qt escaped names outside letters, digits and "_-./"; anything else
// stays as written.
QString UnescapeName(const QString& name)
{
    if (!name.contains(QLatin1Char('%')))
        return name;
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == QLatin1Char('%')) {
            const bool wide = i + 1 < name.size() && name[i + 1] == QLatin1Char('U');
            const qsizetype digits = wide ? 4 : 2;
            const qsizetype from = i + (wide ? 2 : 1);
            int value = 0;
            bool ok = from + digits <= name.size();
            for (qsizetype k = 0; ok && k < digits; ++k) {
                const int h = HexValue(name[from + k]);
                ok = h >= 0;
                value = value * 16 + h;
            }
            if (ok) {
                out += QChar(char16_t(value));
                i = from + digits - 1;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

// Half of a surrogate pair without its other half: UTF-8 has no bytes for it.
bool IsLoneSurrogate(const QString& text, qsizetype i)
{
    const QChar c = text[i];
    if (c.isHighSurrogate())
        return i + 1 == text.size() || !text[i + 1].isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text[i - 1].isHighSurrogate();
    return false;
}

// What a name (section or key) cannot hold as it stands is written "%XX" ("%UXXXX" above 0xFF),
// so that it reads back as the name written: '%' itself, '=' (it would end a key), '\' (read as
// a group separator), line breaks and other control characters, a leading ';' (a comment) or '['
// (a section line), blanks at either end (dropped on reading), and half of a surrogate pair
// (which "%UD800" and the like read as, and the file's UTF-8 cannot hold). Every other name is
// written as the platform writes it.
QString EscapeName(const QString& name)
{
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool atEnd = i == 0 || i == name.size() - 1;
        if (c == QLatin1Char('%') || c == QLatin1Char('=') || c == QLatin1Char('\\') || c.unicode() < 0x20
            || c.unicode() == 0x7F || (i == 0 && (c == QLatin1Char(';') || c == QLatin1Char('[')))
            || (atEnd && c.isSpace()) || IsLoneSurrogate(name, i)) {
            out += c.unicode() <= 0xFF
                       ? QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper()
                       : QStringLiteral("%U%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

// The body of a "@ByteArray(...)" written by Qt: C escapes, "\x" and octal greedy.
QByteArray UnescapeBytes(const QString& text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += char(c.unicode());
            continue;
        }
        const QChar e = text[++i];
        switch (e.unicode()) {
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        case 'x': {
            // However many digits follow, the byte is what their last ones say (a longer run
            // would overflow any number it were gathered in).
            unsigned value = 0;
            while (i + 1 < text.size() && HexValue(text[i + 1]) >= 0)
                value = (value * 16 + unsigned(HexValue(text[++i]))) & 0xFFu;
            out += char(value);
            break;
        }
        default:
            if (e >= QLatin1Char('0') && e <= QLatin1Char('7')) {
                unsigned value = e.unicode() - '0';
                while (i + 1 < text.size() && text[i + 1] >= QLatin1Char('0') && text[i + 1] <= QLatin1Char('7'))
                    value = (value * 8 + unsigned(text[++i].unicode() - '0')) & 0xFFu;
                out += char(value);
            } else {
                out += char(e.unicode());   // '"', '\'', '?', '\\'
            }
        }
    }
    return out;
}

bool IsQuoted(const QString& text)
{
    return text.size() >= 2
           && ((text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
               || (text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\''))));
}

// Text that reads as bytes, "@ByteArray(...)", is written with one '@' more; any number of '@'
// before "ByteArray(...)" marks such text, so one more '@' always tells it from bytes.
bool LooksLikeBytes(const QString& text, qsizetype ats)
{
    qsizetype at = 0;
    while (at < text.size() && text[at] == QLatin1Char('@'))
        ++at;
    return at >= ats && text.mid(at).startsWith(kByteArrayOpen.mid(1)) && text.endsWith(QLatin1Char(')'));
}

QVariant ValueOf(QString text)
{
    if (IsQuoted(text))
        text = text.mid(1, text.size() - 2);
    if (text.startsWith(kByteArrayOpen) && text.endsWith(QLatin1Char(')')))
        return UnescapeBytes(text.mid(kByteArrayOpen.size(), text.size() - kByteArrayOpen.size() - 1));
    if (LooksLikeBytes(text, 2))
        return text.mid(1);
    return text;
}

QString TextOf(const QVariant& value)
{
    QString text;
    if (value.typeId() == QMetaType::QByteArray) {
        // Every byte as "\xHH": the next character is never a hex digit, which would join it.
        text = kByteArrayOpen;
        for (const char b : value.toByteArray())
            text += QStringLiteral("\\x%1").arg(uint(uchar(b)), 2, 16, QLatin1Char('0'));
        return text + QLatin1Char(')');
    }
    if (value.typeId() == QMetaType::QStringList)
        text = value.toStringList().join(QLatin1Char(','));
    else
        text = value.toString();
    // A line holds no line end (LF, or CR LF), so those are dropped; a carriage return of its own
    // is the value's, and is kept (a file's value holding one reads back the same after a save).
    // What reading would alter is quoted: blanks at either end (they are dropped; a CR among
    // them) and a value already in matching quotes (they are taken off).
    text.remove(QLatin1String("\r\n")).remove(QLatin1Char('\n'));
    if (LooksLikeBytes(text, 1))
        text.prepend(QLatin1Char('@'));
    if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace() || IsQuoted(text)))
        text = QLatin1Char('"') + text + QLatin1Char('"');
    return text;
}

// The group a section line names: "General" holds the keys outside any group (*root set),
// "%General" the group of that name.
QString SectionOf(const QString& written, bool* root)
{
    *root = written == kRootSection;
    if (written == QLatin1Char('%') + kRootSection)
        return kRootSection;
    return UnescapeName(written);
}

// A key Qt wrote below a group's first level has '\' for '/'. A '\' that would leave a part of
// the key empty was never written so: it is the key's own.
QString KeyOf(const QString& written)
{
    QString key = written;
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (key.startsWith(QLatin1Char('/')) || key.endsWith(QLatin1Char('/')) || key.contains(QLatin1String("//")))
        key = written;
    return UnescapeName(key);
}

bool ReadFile(QIODevice& device, QSettings::SettingsMap& map)
{
    QString section;
    bool inSection = false, root = false;
    for (const QByteArray& raw : device.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.size() >= 2 && line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = SectionOf(line.mid(1, line.size() - 2).trimmed(), &root);
            inSection = true;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inSection || eq <= 0)
            continue;
        const QString key = KeyOf(line.left(eq).trimmed());
        // As the settings name a key: no empty part ("a//b", "/a", "a/" are "a/b" and "a").
        const QString full = (root ? key : section + QLatin1Char('/') + key)
                                 .split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
        if (!full.isEmpty() && !map.contains(full))
            map.insert(full, ValueOf(line.mid(eq + 1).trimmed()));
    }
    return true;
}

// The order in which a module writing its keys one by one leaves them: a number within a name
// counts as the number it is ("RI2" before "RI10"), and letters compare without regard to case,
// as the file's names do ("RetracementItems" before "RI0"). The settings hand the writer their
// keys sorted as plain text, which put "RI10" between "RI1" and "RI2".
bool WrittenBefore(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Leading zeros aside, the longer run is the larger number; else digit by digit.
            qsizetype si = i, sj = j;
            while (si + 1 < ei && a[si] == QLatin1Char('0'))
                ++si;
            while (sj + 1 < ej && b[sj] == QLatin1Char('0'))
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj;
            const int digits = QStringView(a).mid(si, ei - si).compare(QStringView(b).mid(sj, ej - sj));
            if (digits != 0)
                return digits < 0;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j;
    return a < b;   // names alike but for case or leading zeros: still one order
}

bool WriteFile(QIODevice& device, const QSettings::SettingsMap& map)
{
    // The keys gathered by the text of their section's line.
    QStringList sections;
    QList<QList<std::pair<QString, QString>>> entries;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype slash = it.key().lastIndexOf(QLatin1Char('/'));
        const QString group = it.key().left(slash);
        const QString section = slash < 0 ? kRootSection
                                : group == kRootSection ? QLatin1Char('%') + kRootSection
                                                        : EscapeName(group);
        qsizetype at = sections.indexOf(section);
        if (at < 0) {
            at = sections.size();
            sections << section;
            entries.append(QList<std::pair<QString, QString>>());
        }
        entries[at].append({it.key().mid(slash + 1), TextOf(it.value())});
    }
    // Sections and their keys in the order they are written, not as sorted text.
    QList<qsizetype> sectionOrder;
    for (qsizetype s = 0; s < sections.size(); ++s)
        sectionOrder << s;
    std::stable_sort(sectionOrder.begin(), sectionOrder.end(),
                     [&](qsizetype x, qsizetype y) { return WrittenBefore(sections[x], sections[y]); });
    for (auto& keys : entries)
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& x, const auto& y) { return WrittenBefore(x.first, y.first); });
    QByteArray out;
    for (qsizetype s : sectionOrder) {
        if (!out.isEmpty())
            out += '\n';
        out += '[' + sections[s].toUtf8() + "]\n";
        for (const auto& [key, text] : entries[s])
            out += EscapeName(key).toUtf8() + '=' + text.toUtf8() + '\n';
    }
    return device.write(out) == out.size();
}

} // namespace

QSettings::Format PrivateProfileFormat()
{
    // Qt keeps a registered format's functions for the rest of the process and has room for
    // sixteen formats. A plug-in is unloaded with its last window and loaded again with the
    // next: were it really unmapped, Qt would point into freed code and each load would take
    // one more of the sixteen until profiles no longer read. So the library that registers
    // stays mapped from then on, and registers once.
    static const QSettings::Format format = [] {
        Dl_info self{};
        if (dladdr(reinterpret_cast<void*>(&ReadFile), &self) && self.dli_fname)
            dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return QSettings::registerFormat(QStringLiteral("ini"), ReadFile, WriteFile);
    }();
    return format;
}

std::unique_ptr<QSettings> OpenPrivateProfile(const QString& path)
{
    return std::make_unique<QSettings>(path, PrivateProfileFormat());
}

} // namespace tqkit
