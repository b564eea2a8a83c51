// The data coder component: memory and file actions, part files, progress steps, refusals.
#include "wirebeck/netcode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingCode : public NetCode {
public:
    std::vector<int> progress;
    int FireProgress(unsigned short& p) override { return progress.push_back(p), 0; }

    void setText(int (NetCode::*setter)(char*, long), const std::string& text)
    {
        std::string copy = text;
        (this->*setter)(copy.data(), static_cast<long>(copy.size()));
    }
    std::string text(int (NetCode::*getter)(char*&, long&))
    {
        char* data = nullptr;
        long length = 0;
        (this->*getter)(data, length);
        return std::string(data, static_cast<std::size_t>(length));
    }
};

QByteArray readAll(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& name, const QByteArray& data)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

struct MemoryCase {
    int format;
    std::string plain;
    std::string encoded;
};

class NetCodeMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(NetCodeMemory, EncodesAndDecodesBothWays)
{
    const MemoryCase& c = GetParam();
    RecordingCode coder;
    coder.SetFormat(c.format);
    coder.SetFileName(const_cast<char*>("a.txt"));
    coder.setText(&NetCode::SetDecodedData, c.plain);
    ASSERT_EQ(coder.SetAction(4), 0) << coder.GetLastError();
    EXPECT_EQ(coder.text(&NetCode::GetEncodedData), c.encoded);
    coder.setText(&NetCode::SetDecodedData, "");
    ASSERT_EQ(coder.SetAction(3), 0) << coder.GetLastError();
    EXPECT_EQ(coder.text(&NetCode::GetDecodedData), c.plain);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, NetCodeMemory,
    ::testing::Values(MemoryCase {0, "abc", "begin 755 a.txt\n#86)C\n`\nend\n "},
                      MemoryCase {1, "abc", "YWJj\n"},
                      // The decoded side of quoted-printable is text: CR LF there, LF encoded.
                      MemoryCase {2, "a=b \r\nx\r\n", "a=3Db=20\nx\n"},
                      MemoryCase {3, "a b%c", "a%20b%25c"}));

// Quoted-printable decoding in memory writes each line end as CR LF: the output block holds
// that, however many lines there are.
TEST(NetCode, QuotedPrintableDecodingHasRoomForEveryLineEnd)
{
    const auto repeated = [](const std::string& piece, int times) {
        std::string all;
        for (int i = 0; i < times; ++i)
            all += piece;
        return all;
    };
    const struct {
        std::string encoded;
        std::string decoded;
    } cases[] = {
        {repeated("ab\n", 2000), repeated("ab\r\n", 2000)},
        {repeated("\n", 3000), repeated("\r\n", 3000)},
        {repeated("ab\n", 13333), repeated("ab\r\n", 13333)},
        {repeated("x=0A\n", 2000), repeated("x\r\n\r\n", 2000)},
        {repeated("\n", 500) + "end", repeated("\r\n", 500) + "end"},
    };
    for (const auto& c : cases) {
        RecordingCode coder;
        coder.SetFormat(2);
        coder.setText(&NetCode::SetEncodedData, c.encoded);
        ASSERT_EQ(coder.SetAction(3), 0) << c.encoded.size() << " bytes: " << coder.GetLastError();
        EXPECT_TRUE(coder.text(&NetCode::GetDecodedData) == c.decoded) << c.encoded.size() << " bytes";
    }
}

// A memory action writes into a block sized from the input by the format's estimate; output
// past it is refused, with what fitted kept.
struct CapacityCase {
    int format;
    int action;
    std::string input;
    int result;
};

void PrintTo(const CapacityCase& c, std::ostream* os)
{
    *os << "format " << c.format << " action " << c.action << " input " << c.input.size();
}

class NetCodeCapacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(NetCodeCapacity, MemoryOutputStopsAtItsEstimate)
{
    const CapacityCase& c = GetParam();
    RecordingCode coder;
    coder.SetFormat(c.format);
    coder.setText(c.action == 4 ? &NetCode::SetDecodedData : &NetCode::SetEncodedData, c.input);
    ASSERT_EQ(coder.SetAction(c.action), c.result) << coder.GetLastError();
    const std::string out =
        coder.text(c.action == 4 ? &NetCode::GetEncodedData : &NetCode::GetDecodedData);
    if (c.result == 9) {
        EXPECT_STREQ(coder.GetLastError(), "There's not enough space in output string");
        EXPECT_EQ(out.size(), 65536u);   // the block, filled
    } else {
        EXPECT_GT(out.size(), c.input.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Estimates, NetCodeCapacity,
    ::testing::Values(CapacityCase {2, 4, std::string(30000, '='), 9},    // 90 000 bytes coded
                      CapacityCase {3, 4, std::string(30000, ' '), 9},
                      CapacityCase {2, 4, std::string(30000, 'x'), 0},    // soft breaks only
                      CapacityCase {2, 3, std::string(62000, '\n'), 9},   // LF becomes CR LF
                      CapacityCase {1, 4, std::string(100000, 'x'), 0}));

// Memory encoding sizes its block from what the encoder really writes (quoted-printable's soft
// breaks included), so output that fits under the 64 KB cap for inputs below 65 535 bytes is
// never refused; output past the cap still is.
TEST(NetCode, MemoryEncodingHasRoomForWhatTheEncoderWrites)
{
    const struct {
        int format;
        std::string plain;
        int result;
    } cases[] = {
        {2, std::string(20000, '\x01'), 0},   // 60 000 escaped, 1 600 in soft breaks
        {2, std::string(21000, '='), 0},       // 64 678 bytes: just under the cap
        {2, std::string(70000, '\x01'), 0},   // past 64 KB the block follows the output
        {2, std::string(22000, '='), 9},       // 66 000 escaped: past the cap
        {3, std::string(21000, ' '), 0},
        {3, std::string(22000, ' '), 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + ", " + std::to_string(c.plain.size()) + " bytes");
        RecordingCode coder;
        coder.SetFormat(c.format);
        coder.setText(&NetCode::SetDecodedData, c.plain);
        const int rc = coder.SetAction(4);
        EXPECT_EQ(rc, c.result) << coder.GetLastError();
        if (rc != 0)
            continue;
        coder.setText(&NetCode::SetDecodedData, "");
        ASSERT_EQ(coder.SetAction(3), 0) << coder.GetLastError();
        EXPECT_TRUE(coder.text(&NetCode::GetDecodedData) == c.plain);
    }
}

// The mode a uudecode took from its begin line goes into the next uuencoded begin line, however
// long it is: the memory block has room for it.
TEST(NetCode, MemoryUuencodingHasRoomForALongMode)
{
    const std::string mode(2000, '7');
    RecordingCode coder;
    coder.SetFormat(0);
    coder.setText(&NetCode::SetEncodedData, "begin " + mode + " a.bin\n#86)C\n`\nend\n");
    ASSERT_EQ(coder.SetAction(3), 0) << coder.GetLastError();
    ASSERT_EQ(coder.text(&NetCode::GetDecodedData), "abc");
    ASSERT_EQ(coder.SetAction(4), 0) << coder.GetLastError();
    EXPECT_EQ(coder.text(&NetCode::GetEncodedData), "begin " + mode + " a.bin\n#86)C\n`\nend\n ");
}

TEST(NetCode, ProgressStepsAndRefusals)
{
    RecordingCode coder;
    coder.SetFormat(1);
    coder.SetProgressStep(30);
    coder.setText(&NetCode::SetDecodedData, std::string(10000, 'x'));
    ASSERT_EQ(coder.SetAction(4), 0);
    EXPECT_EQ(coder.progress, (std::vector<int> {0, 30, 60, 90, 100}));

    coder.setText(&NetCode::SetEncodedData, "YW*j\n");
    EXPECT_EQ(coder.SetAction(3), 19);
    EXPECT_STREQ(coder.GetLastError(), "Invalid character in base64 data.");

    coder.SetFormat(0);
    coder.setText(&NetCode::SetEncodedData, "no uuencoded data here\n");
    EXPECT_EQ(coder.SetAction(3), 18);
    EXPECT_STREQ(coder.GetLastError(), "The starting `begin' was not found. Is it uuencoded data?");

    // A "begin" line that names nothing is the coder's refusal, not a crash.
    coder.setText(&NetCode::SetEncodedData, "begin \n#86)C\n`\nend\n");
    EXPECT_EQ(coder.SetAction(3), 7);
    EXPECT_STREQ(coder.GetLastError(), "Please supply a filename for uuencoded data");

    coder.SetFileName(const_cast<char*>(""));
    EXPECT_EQ(coder.SetAction(4), 7);
    EXPECT_STREQ(coder.GetLastError(), "Please supply a filename for uuencoded data");

    std::string longName(300, 'n');
    EXPECT_EQ(coder.SetFileName(longName.data()), 16);
    EXPECT_STREQ(coder.GetLastError(), "The given filename doesn't exist");
    EXPECT_EQ(coder.SetAction(9), 0);   // not an action
}

struct PartCase {
    int format;
    const char* extension;
    bool textOnly;
};

void PrintTo(const PartCase& c, std::ostream* os) { *os << "format " << c.format; }
void PrintTo(const MemoryCase& c, std::ostream* os) { *os << "format " << c.format; }

class NetCodeParts : public ::testing::TestWithParam<PartCase> {};

TEST_P(NetCodeParts, EncodesIntoNumberedPartsAndReadsThemBack)
{
    const PartCase& c = GetParam();
    QTemporaryDir dir;
    QByteArray content;
    for (int i = 0; i < 100000; ++i)
        content += c.textOnly ? char('a' + i % 26) : char(i * 7 + i / 251);
    if (c.textOnly)
        for (int i = 60; i < content.size(); i += 61)
            content[i] = '\n';
    writeAll(dir.filePath("source.bin"), content);

    RecordingCode coder;
    coder.SetFormat(c.format);
    coder.SetMaxFileSize(20000);
    coder.setText(&NetCode::SetDecodedData, dir.filePath("source.bin").toStdString());
    coder.setText(&NetCode::SetEncodedData, dir.filePath("out??").toStdString());
    ASSERT_EQ(coder.SetAction(2), 0) << coder.GetLastError();
    const int last = coder.GetFileCnt();
    EXPECT_GE(last, 4);
    for (int n = 0; n <= last; ++n) {
        const QString part = dir.filePath(QString("out%1%2").arg(n, 2, 10, QChar('0')).arg(c.extension));
        const QByteArray bytes = readAll(part);
        EXPECT_LE(bytes.size(), 20000 + 200) << part.toStdString();
        if (c.format == 0) {
            EXPECT_TRUE(bytes.startsWith(QString("------------ Part %1 of %2 ------------\r\n")
                                             .arg(n + 1).arg(last + 1).toUtf8()))
                << bytes.left(60).toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QString("out%1%2").arg(last + 1, 2, 10, QChar('0')).arg(c.extension))));

    // Decoding reads the parts in turn and stops at the first missing number.
    RecordingCode decoder;
    decoder.SetFormat(c.format);
    decoder.setText(&NetCode::SetEncodedData, dir.filePath("out??").toStdString());
    QDir(dir.path()).mkpath("back");
    const std::string target = c.format == 0 ? dir.filePath("back/").toStdString()
                                             : dir.filePath("back/source.bin").toStdString();
    decoder.setText(&NetCode::SetDecodedData, target);
    ASSERT_EQ(decoder.SetAction(1), 0) << decoder.GetLastError();
    EXPECT_EQ(decoder.GetFileCnt(), last);
    QByteArray back = readAll(dir.filePath("back/source.bin"));
    if (c.textOnly)
        back.replace("\r\n", "\n");
    EXPECT_TRUE(back == content) << back.size() << " bytes back of " << content.size();
}

INSTANTIATE_TEST_SUITE_P(Formats, NetCodeParts,
                         ::testing::Values(PartCase {0, ".UUE", false}, PartCase {1, ".B64", false},
                                           PartCase {2, ".Q_P", true}),
                         [](const auto& info) { return std::to_string(info.param.format); });

// Every uuencoded part announces how many parts there are; the count must be the number of
// files written, whatever the sizes, and the parts must read back as the source.
// No part file is larger than MaxFileSize, whatever the input's lines are like (a line far longer
// than a part, escapes at the part's edge, binary data), and the parts decode back to the input.
TEST(NetCode, PartsNeverExceedMaxFileSize)
{
    const auto pattern = [](int size, bool withLineEnds) {
        QByteArray bytes;
        for (int i = 0; i < size; ++i) {
            char c = char(i * 131 + i / 7);
            if (c == '\r' || c == '\x1a' || (!withLineEnds && c == '\n'))
                c = '=';
            bytes += c;
        }
        return bytes;
    };
    const QByteArray longLine = QByteArray(30000, 'x') + "\n" + QByteArray(100, 'y') + "\n";
    const QByteArray escapes = QByteArray(40000, '=') + "\n";
    QByteArray shortLines;
    for (int i = 0; i < 3000; ++i)
        shortLines += QByteArray(i % 90, char('a' + i % 26)) + " \n";
    const struct {
        const char* name;
        QByteArray content;
        long maxFileSize;
    } inputs[] = {
        {"long line", longLine, 20000},
        {"long line, small parts", longLine, 1024},
        {"escapes", escapes, 5000},
        {"binary", pattern(100000, true), 20000},
        {"binary without line ends", pattern(50000, false), 3000},
        {"short lines", shortLines, 4000},
    };
    const struct {
        int format;
        const char* extension;
    } formats[] = {{0, ".UUE"}, {1, ".B64"}, {2, ".Q_P"}};
    for (const auto& f : formats) {
        for (const auto& in : inputs) {
            SCOPED_TRACE(std::string("format ") + std::to_string(f.format) + ", " + in.name);
            QTemporaryDir dir;
            writeAll(dir.filePath("source.bin"), in.content);
            RecordingCode coder;
            coder.SetFormat(f.format);
            coder.SetMaxFileSize(in.maxFileSize);
            coder.setText(&NetCode::SetDecodedData, dir.filePath("source.bin").toStdString());
            coder.setText(&NetCode::SetEncodedData, dir.filePath("out???").toStdString());
            ASSERT_EQ(coder.SetAction(2), 0) << coder.GetLastError();
            const int last = coder.GetFileCnt();
            for (int n = 0; n <= last; ++n) {
                const QString part = dir.filePath(QString("out%1%2").arg(n, 3, 10, QChar('0')).arg(f.extension));
                EXPECT_LE(readAll(part).size(), in.maxFileSize) << part.toStdString();
            }

            RecordingCode decoder;
            decoder.SetFormat(f.format);
            decoder.setText(&NetCode::SetEncodedData, dir.filePath("out???").toStdString());
            QDir(dir.path()).mkpath("back");
            decoder.setText(&NetCode::SetDecodedData, dir.filePath("back/source.bin").toStdString());
            ASSERT_EQ(decoder.SetAction(1), 0) << decoder.GetLastError();
            QByteArray expected = in.content;
            if (f.format == 2)
                expected.replace("\n", "\r\n");   // decoded as text
            const QByteArray back = readAll(dir.filePath("back/source.bin"));
            EXPECT_TRUE(back == expected) << back.size() << " bytes back of " << expected.size();
        }
    }
}

TEST(NetCode, AnnouncedPartCountIsThePartsWritten)
{
    struct Case {
        int size;
        long maxFileSize;
        bool readBack;
    };
    std::vector<Case> cases = {{1, 500, true},      {100000, 500, true},  {100000, 1024, true},
                               {100000, 5000, true}, {30000, 2000, true},  {250000, 1100, true}};
    // Sizes around the part boundaries of the smallest parts, where a line more or less tips
    // the count.
    for (int size = 400; size <= 1800; size += 13)
        cases.push_back({size, 1024, false});
    for (const Case& c : cases) {
        QTemporaryDir dir;
        QByteArray content;
        for (int i = 0; i < c.size; ++i)
            content += char(i * 7 + i / 251);
        writeAll(dir.filePath("source.bin"), content);

        RecordingCode coder;
        coder.SetFormat(0);
        coder.SetMaxFileSize(c.maxFileSize);
        coder.setText(&NetCode::SetDecodedData, dir.filePath("source.bin").toStdString());
        coder.setText(&NetCode::SetEncodedData, dir.filePath("out??").toStdString());
        ASSERT_EQ(coder.SetAction(2), 0) << coder.GetLastError();
        const int files = coder.GetFileCnt() + 1;
        ASSERT_FALSE(QFile::exists(dir.filePath(QString("out%1.UUE").arg(files, 2, 10, QChar('0')))));
        for (int n = 1; n <= files; ++n) {
            const QByteArray bytes = readAll(dir.filePath(QString("out%1.UUE").arg(n - 1, 2, 10, QChar('0'))));
            const QByteArray header = QString("------------ Part %1 of %2 ------------\r\n").arg(n).arg(files).toUtf8();
            EXPECT_TRUE(bytes.startsWith(header))
                << c.size << " bytes, MaxFileSize " << c.maxFileSize << ": " << bytes.left(40).toStdString();
            const QByteArray footer = QString("-------- End of part %1 of %2 --------\r\n").arg(n).arg(files).toUtf8();
            EXPECT_TRUE(bytes.contains(footer)) << c.size << " bytes, part " << n;
        }
        if (!c.readBack)
            continue;
        RecordingCode decoder;
        decoder.SetFormat(0);
        decoder.setText(&NetCode::SetEncodedData, dir.filePath("out??").toStdString());
        QDir(dir.path()).mkpath("back");
        decoder.setText(&NetCode::SetDecodedData, dir.filePath("back/").toStdString());
        ASSERT_EQ(decoder.SetAction(1), 0) << decoder.GetLastError();
        EXPECT_TRUE(readAll(dir.filePath("back/source.bin")) == content) << c.size << " bytes";
    }
}

TEST(NetCode, OutputFilesAreReplacedOnlyWhenAllowed)
{
    QTemporaryDir dir;
    writeAll(dir.filePath("plain.txt"), "hello\n");
    writeAll(dir.filePath("coded.b64"), "old");
    RecordingCode coder;
    coder.SetFormat(1);
    coder.setText(&NetCode::SetDecodedData, dir.filePath("plain.txt").toStdString());
    coder.setText(&NetCode::SetEncodedData, dir.filePath("coded.b64").toStdString());
    EXPECT_EQ(coder.SetAction(2), 8);
    EXPECT_STREQ(coder.GetLastError(), "File exists and `Overwrite' was set to `False'");
    EXPECT_EQ(readAll(dir.filePath("coded.b64")), "old");
    coder.SetOverwrite(1);
    ASSERT_EQ(coder.SetAction(2), 0) << coder.GetLastError();
    EXPECT_EQ(readAll(dir.filePath("coded.b64")), "aGVsbG8K\r\n");

    coder.setText(&NetCode::SetEncodedData, dir.filePath("missing.b64").toStdString());
    EXPECT_EQ(coder.SetAction(1), 4);
    coder.setText(&NetCode::SetEncodedData, "");
    EXPECT_EQ(coder.SetAction(2), 11);
}

// A source that is not a file (a folder, which the system opens but cannot read) cannot be
// opened for reading, for encoding and decoding alike; no output is made.
TEST(NetCode, FolderAsSourceCannotBeOpened)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("folder");
    RecordingCode coder;
    coder.SetFormat(1);
    coder.setText(&NetCode::SetDecodedData, dir.filePath("folder").toStdString());
    coder.setText(&NetCode::SetEncodedData, dir.filePath("coded.b64").toStdString());
    EXPECT_EQ(coder.SetAction(2), 4);
    EXPECT_STREQ(coder.GetLastError(), "Can't open the file for read (doesn't exist?)");
    EXPECT_FALSE(QFile::exists(dir.filePath("coded.b64")));

    coder.setText(&NetCode::SetEncodedData, dir.filePath("folder").toStdString());
    coder.setText(&NetCode::SetDecodedData, dir.filePath("plain.txt").toStdString());
    EXPECT_EQ(coder.SetAction(1), 4);
    EXPECT_FALSE(QFile::exists(dir.filePath("plain.txt")));
}

TEST(NetCode, UudecodeWritesOnlyTheBaseNameOfTheBeginLine)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("in");
    writeAll(dir.filePath("in/evil.uue"), "begin 644 ../../escaped.txt\n#86)C\n`\nend\n");
    RecordingCode coder;
    coder.SetFormat(0);
    coder.setText(&NetCode::SetEncodedData, dir.filePath("in/evil.uue").toStdString());
    coder.setText(&NetCode::SetDecodedData, dir.filePath("in/").toStdString());
    ASSERT_EQ(coder.SetAction(1), 0) << coder.GetLastError();
    EXPECT_EQ(readAll(dir.filePath("in/escaped.txt")), "abc");
    EXPECT_FALSE(QFile::exists(dir.filePath("../escaped.txt")));
    EXPECT_STREQ(coder.GetFileName(), (dir.filePath("in/") + "escaped.txt").toUtf8().constData());
    // Again: the file exists now and is kept unless overwriting is allowed.
    EXPECT_EQ(coder.SetAction(1), 8);
    coder.SetOverwrite(1);
    EXPECT_EQ(coder.SetAction(1), 0);
}

} // namespace
