// A plug-in module's profile file: what is set reads back as it was set, and a file read and saved
// again keeps every key and value, whatever blanks, quotes, '=', '\', '/', '%' or "@ByteArray("
// they hold.
#include "private_profile_settings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;

class PrivateProfileFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("module.ini"));

    void Put(const QByteArray& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QByteArray Text() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::unique_ptr<QSettings> Open() const { return tqkit::OpenPrivateProfile(path); }
    // As at the next start of the program: the settings of a process keep what they read of a
    // file while it is unchanged, so the next run is a copy under a name not read before.
    void NextRun()
    {
        const QString next = dir.filePath(QStringLiteral("module-%1.ini").arg(++m_runs));
        ASSERT_TRUE(QFile::copy(path, next));
        path = next;
    }
    // Every key of the file as the next run reads it.
    std::map<QString, QVariant> Read()
    {
        NextRun();
        std::map<QString, QVariant> out;
        const auto ini = Open();
        for (const QString& key : ini->allKeys())
            out[key] = ini->value(key);
        return out;
    }
    // The file read, another key set, and saved: what the program does at each change.
    void SaveAnotherKey()
    {
        NextRun();
        const auto ini = Open();
        ini->setValue(QStringLiteral("Touched/Key"), QStringLiteral("1"));
        ini->sync();
    }

private:
    int m_runs = 0;
};

// A text as its UTF-16 units stand, halves of surrogate pairs and NULs included.
QString Utf16(std::u16string_view units)
{
    return QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size()));
}

// Every character outside printable ASCII as "\uXXXX", so that a lost CR, NUL or half of a
// surrogate pair shows.
std::string Show(const QString& text)
{
    std::string out;
    for (const QChar c : text)
        out += c.unicode() >= 0x20 && c.unicode() < 0x7F ? std::string(1, char(c.unicode()))
                                                         : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toStdString();
    return out;
}

std::string Show(const QVariant& v)
{
    return (v.typeId() == QMetaType::QByteArray ? "bytes:" + v.toByteArray().toHex().toStdString()
                                                : "text:[" + Show(v.toString()) + "]");
}

std::string Show(const std::map<QString, QVariant>& map)
{
    std::string out;
    for (const auto& [key, value] : map)
        out += "{" + Show(key) + "}=" + Show(value) + "\n";
    return out;
}

// The issue's cases: each set, saved, and read by a fresh reader; then the file saved again for
// another key.
TEST_F(PrivateProfileFile, WhatIsSetReadsBackAsSet)
{
    const std::vector<std::pair<QString, QVariant>> rows = {
        {"S/lead", " a"}, {"S/trail", "a "}, {"S/both", " a "}, {"S/tabs", "\ta\t"},
        {"S/nbsp", QString::fromUtf8("\u00a0a")}, {"S/single", "'x'"}, {"S/double", "\"x\""},
        {"S/twice", "\"\"x\"\""}, {"S/half", "\"x"}, {"S/text", "@ByteArray(x)"}, {"S/more", "@@ByteArray(x)"},
        {"S/bytes", QByteArray("\0x)\xff\\", 5)}, {"S/empty", ""}, {"S/plain", "255,3,1.5,Q1"},
        {"S/a=b", "eq"}, {"S/k\\", "backslash"}, {"S/a\\b", "inner backslash"}, {"General/x", "group"},
        {"x", "root"}, {"S/;k", "comment-like"}, {"S/[k]", "section-like"}, {"S/ k ", "blank key"},
        {"S/%41", "percent"}, {" S /k", "blank section"}, {"%General/k", "percent section"},
        {"S/new\nline", "line break in a key"}, {"S/cr", "a\rb"}, {"S/cr at end", "a\r"},
        {"S/nul", Utf16(u"a\0b"sv)}, {Utf16(u"S/\xD800"sv), "lone high surrogate"},
        {Utf16(u"S/\xDFFF"sv), "lone low surrogate"}, {Utf16(u"S/\xDE00\xD83D"sv), "pair reversed"},
    };
    {
        const auto ini = Open();
        for (const auto& [key, value] : rows)
            ini->setValue(key, value);
    }
    const auto check = [&](const char* when) {
        const auto read = Read();
        const std::string file = Text().toStdString();
        for (const auto& [key, value] : rows) {
            const auto at = read.find(key);
            ASSERT_NE(at, read.end()) << when << ": {" << key.toStdString() << "} lost\n" << file;
            EXPECT_EQ(Show(at->second), Show(value)) << when << ": {" << key.toStdString() << "}\n" << file;
        }
        EXPECT_EQ(read.size(), rows.size() + (std::string(when) == "saved again" ? 1 : 0)) << Show(read);
    };
    check("set");
    SaveAnotherKey();
    check("saved again");
}

// Files as they are found: each value reads as it did, and keeps reading so after the next save.
TEST_F(PrivateProfileFile, AFileReadAndSavedAgainKeepsItsValues)
{
    const struct {
        QByteArray line;
        QVariant value;
        QString key = QStringLiteral("S/k");
    } cases[] = {
        {"k=\" a \"", " a "},
        {"k=\"\"x\"\"", "\"x\""},
        {"k='x'", "x"},
        {"k=\"'x'\"", "'x'"},
        {"k = plain value ", "plain value"},
        {"k=@ByteArray(\\x41\\x4a)", QByteArray("AJ")},
        {"k=\"@ByteArray(a,b)\"", QByteArray("a,b")},
        {"k=@@ByteArray(x)", "@ByteArray(x)"},
        {"k=@@x", "@@x"},
        {"%25k=v", "v", "S/%k"},
        // A "\x" or octal escape longer than a byte keeps what a byte holds, the last digits.
        {"k=@ByteArray(\\x" + QByteArray(64, 'f') + "1)", QByteArray("\xf1")},
        {"k=@ByteArray(\\" + QByteArray(40, '7') + "6)", QByteArray("\xfe")},
        // A carriage return inside a value, or kept by quotes at its end, is the value's own; one
        // before the line's end ends the line.
        {"k=a\rb", "a\rb"},
        {"k=\"a\r\"", "a\r"},
        {"k=\"\ra\"", "\ra"},
        {"k=a\r", "a"},
        {"k=a\r\rb\r", "a\r\rb"},
        {QByteArray("k=a\0b", 5), Utf16(u"a\0b"sv)},
        {"k\rx=v", "v", Utf16(u"S/k\rx"sv)},
        // A name escape that is half a surrogate pair names that half.
        {"%UD800=v", "v", Utf16(u"S/\xD800"sv)},
        {"%UDFFF=v", "v", Utf16(u"S/\xDFFF"sv)},
        {"x%UDBFF=v", "v", Utf16(u"S/x\xDBFF"sv)},
        {"%UDE00%UD83D=v", "v", Utf16(u"S/\xDE00\xD83D"sv)},
        {"%UD83D%UDE00=v", "v", Utf16(u"S/\xD83D\xDE00"sv)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        Put("[S]\n" + c.line + "\n");
        NextRun();
        const auto first = Read();
        ASSERT_EQ(first.count(c.key), 1u) << Show(first);
        EXPECT_EQ(Show(first.at(c.key)), Show(c.value));
        SaveAnotherKey();
        const auto again = Read();
        ASSERT_EQ(again.count(c.key), 1u) << Show(again) << Text().toStdString();
        EXPECT_EQ(Show(again.at(c.key)), Show(c.value)) << Text().toStdString();
    }
}

// Generated keys and values: set, saved and read by a fresh reader they are equal; the file read
// and saved again for another key keeps every one.
TEST_F(PrivateProfileFile, GeneratedKeysAndValuesReadBackAndSurviveTheNextSave)
{
    const QStringList nameParts = {"a", "K", "k", "0", " ", "\t", "\"", "'", "=", "\\", "@", "%", ";", "[", "]",
                                   ",", "#", "U", "%41", "%U0041", "%25", "General", "@ByteArray(", ")",
                                   QString::fromUtf8("é"), QString::fromUtf8("中"), QString::fromUtf8("\u00a0"),
                                   QString::fromUtf8("😀"), "\n", "\r", Utf16(u"\xD800"sv), Utf16(u"\xDFFF"sv)};
    const QStringList valueParts = {"a", "Z", " ", "\t", "\"", "'", "=", "\\", "/", "@", "@ByteArray(", "@@",
                                    ")", "\\x41", "\\0", ";", "[", "]", ",", "%", "%41", "General",
                                    QString::fromUtf8("é"), QString::fromUtf8("中"), QString::fromUtf8("\u00a0"),
                                    QString::fromUtf8("😀"), "\r"};
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        const auto text = [&](const QStringList& parts, int most) {
            QString t;
            for (int n = pick(most + 1); n > 0; --n)
                t += parts[pick(int(parts.size()))];
            return t;
        };
        std::map<QString, QVariant> set;
        path = dir.filePath(QStringLiteral("new-%1.ini").arg(seed));
        {
            const auto ini = Open();
            for (int i = 0; i < 60; ++i) {
                QStringList segments;
                for (int s = 1 + pick(3); s > 0; --s) {
                    QString segment = text(nameParts, 4);
                    segments << (segment.isEmpty() ? QStringLiteral("s") : segment);
                }
                const QString key = segments.join(QLatin1Char('/'));
                QVariant value;
                if (pick(6) == 0) {
                    QByteArray bytes;
                    for (int n = pick(12); n > 0; --n)
                        bytes += char(pick(256));
                    value = bytes;
                } else {
                    QString t = text(valueParts, 6);
                    if (pick(4) == 0) {   // quoted, or between blanks, as a user may write it
                        const QString around = valueParts[pick(6) + 2];
                        t = around + t + around;
                    }
                    value = t;
                }
                ini->setValue(key, value);
                set[key] = value;
            }
        }
        const auto check = [&](const char* when) {
            const auto read = Read();
            for (const auto& [key, value] : set) {
                const auto at = read.find(key);
                ASSERT_NE(at, read.end()) << when << ": {" << key.toStdString() << "} lost\n"
                                          << Text().toStdString();
                EXPECT_EQ(Show(at->second), Show(value)) << when << ": {" << key.toStdString() << "}";
            }
        };
        check("set");
        const auto before = Read();
        SaveAnotherKey();
        auto after = Read();
        EXPECT_EQ(after.erase(QStringLiteral("Touched/Key")), 1u);
        EXPECT_EQ(Show(after), Show(before));
        check("saved again");
    }
}

// Files written by hand or by another program, generated: read, saved again for another key and
// read, every key and value is as first read.
TEST_F(PrivateProfileFile, GeneratedFilesKeepEveryKeyAndValueThroughASave)
{
    const QList<QByteArray> sections = {"General", "%General", "S", " s p ", "a/b", "a\\b", "%25x", "[x]", "S"};
    const QList<QByteArray> keyParts = {"k", "K", "0", " ", "\\", "%41", "%25", "%U0041", "@", "\"", "'",
                                        "]", ",", "\xc3\xa9", "/", "\r", "%UD800", "%UDFFF"};
    const QList<QByteArray> valueParts = {"a", " ", "\t", "\"", "'", "=", "\\", "/", "@ByteArray(", "@@", ")",
                                          "\\x41", "\\xff", "\\101", "\\n", ";", ",", "%", "\xe4\xb8\xad", "\r"};
    for (const unsigned seed : {11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        const auto text = [&](const QList<QByteArray>& parts, int most) {
            QByteArray t;
            for (int n = pick(most + 1); n > 0; --n)
                t += parts[pick(int(parts.size()))];
            return t;
        };
        QByteArray file = "loose=before any section\n";
        for (int s = 0; s < 6; ++s) {
            file += "[" + sections[pick(int(sections.size()))] + "]\n";
            for (int i = 0; i < 8; ++i) {
                QByteArray key = "k" + text(keyParts, 3);
                QByteArray value = text(valueParts, 5);
                if (pick(3) == 0)
                    value = "\"" + value + "\"";
                file += QByteArray(pick(2), ' ') + key + QByteArray(pick(2), ' ') + "=" + value + "\n";
                if (pick(8) == 0)
                    file += "; a comment\n";
            }
        }
        Put(file);
        NextRun();
        const auto before = Read();
        SaveAnotherKey();
        auto after = Read();
        EXPECT_EQ(after.erase(QStringLiteral("Touched/Key")), 1u);
        EXPECT_EQ(Show(after), Show(before)) << file.toStdString() << "\n---- saved:\n" << Text().toStdString();
    }
}

} // namespace

// Keys and sections are written in the order a module sets them one by one: numbers within a
// name count as numbers and letters compare without case, so "RI10" follows "RI9" (sorted text
// put it after "RI1") and "RetracementItems" comes before "RI0".
TEST_F(PrivateProfileFile, KeysAreWrittenInTheOrderTheyAreSet)
{
    {
        const auto ini = Open();
        ini->setValue(QStringLiteral("RetracementProfileFib/RetracementItems"), 12);
        for (int i = 0; i < 12; ++i)
            ini->setValue(QStringLiteral("RetracementProfileFib/RI%1").arg(i), i);
        ini->setValue(QStringLiteral("RetracementProfile/Count"), 11);
        for (int i = 0; i < 11; ++i)
            ini->setValue(QStringLiteral("RetracementProfile/RpName%1").arg(i), i);
        ini->setValue(QStringLiteral("DlgSettings/LcColCount"), 3);
        ini->setValue(QStringLiteral("DlgSettings/LcOrderProfile"), "0,1,2");
        ini->setValue(QStringLiteral("DlgSettings/LcWidthProfile"), "74,52,254");
        ini->setValue(QStringLiteral("Bars/Item2"), 2);
        ini->setValue(QStringLiteral("Bars/Item002x"), 3);
        ini->setValue(QStringLiteral("Bars/item10"), 10);
    }
    QByteArray expected = "[Bars]\nItem2=2\nItem002x=3\nitem10=10\n\n"
                          "[DlgSettings]\nLcColCount=3\nLcOrderProfile=0,1,2\nLcWidthProfile=74,52,254\n\n"
                          "[RetracementProfile]\nCount=11\n";
    for (int i = 0; i < 11; ++i)
        expected += QStringLiteral("RpName%1=%1\n").arg(i).toUtf8();
    expected += "\n[RetracementProfileFib]\nRetracementItems=12\n";
    for (int i = 0; i < 12; ++i)
        expected += QStringLiteral("RI%1=%1\n").arg(i).toUtf8();
    EXPECT_EQ(Text().toStdString(), expected.toStdString());
    // Read and saved again, the order stays.
    SaveAnotherKey();
    expected += "\n[Touched]\nKey=1\n";
    EXPECT_EQ(Text().toStdString(), expected.toStdString());
}
