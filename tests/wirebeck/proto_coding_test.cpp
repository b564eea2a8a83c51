// The coding algorithms of the data coder, in memory: known vectors both ways, odd input.
#include "wirebeck/code_sink.h"
#include "wirebeck/code_source.h"
#include "wirebeck/coding_algorithms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace wb;
using Coder = int (*)(CodeSource&, CodeSink&);

struct Coded {
    int rc;
    std::string out;
};

Coded run(Coder coder, const std::string& input, bool textIn = false, bool textOut = false)
{
    CodeSource in;
    in.openMemory(input.data(), input.size(), textIn);
    Coded r;
    CodeSink out;
    out.openMemory(r.out, textOut);
    r.rc = coder(in, out);
    return r;
}

int b64Enc(CodeSource& i, CodeSink& o) { return coding::base64Encode(i, o, 0); }
int qpEnc(CodeSource& i, CodeSink& o) { return coding::quotedPrintableEncode(i, o, 0); }
int uuEnc(CodeSource& i, CodeSink& o) { return coding::uuencode(i, o, "a.txt", "", 0, 0); }
int uuDec(CodeSource& i, CodeSink& o)
{
    std::string name, mode;
    return coding::uudecode(i, o, true, name, mode, nullptr);
}

struct Vector {
    const char* name;
    Coder encode;
    Coder decode;
    std::string plain;
    std::string encoded;
};

class CodingVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(CodingVectors, EncodesAndDecodes)
{
    const Vector& v = GetParam();
    const Coded enc = run(v.encode, v.plain);
    EXPECT_EQ(enc.rc, 0);
    EXPECT_EQ(enc.out, v.encoded);
    const Coded dec = run(v.decode, v.encoded);
    EXPECT_EQ(dec.rc, 0);
    EXPECT_EQ(dec.out, v.plain);
}

INSTANTIATE_TEST_SUITE_P(
    Known, CodingVectors,
    ::testing::Values(
        Vector{"b64_three", b64Enc, coding::base64Decode, "abc", "YWJj\n"},
        Vector{"b64_one", b64Enc, coding::base64Decode, "a", "YQ==\n"},
        Vector{"b64_two", b64Enc, coding::base64Decode, "ab", "YWI=\n"},
        Vector{"b64_binary", b64Enc, coding::base64Decode, std::string("\0\xff\x10", 3), "AP8Q\n"},
        Vector{"b64_empty", b64Enc, coding::base64Decode, "", ""},
        Vector{"qp_equals_and_trailing_blank", qpEnc, coding::quotedPrintableDecode, "a=b \n",
               "a=3Db=20\n"},
        Vector{"qp_high_byte", qpEnc, coding::quotedPrintableDecode, "caf\xe9\n", "caf=E9\n"},
        Vector{"qp_no_final_line_end", qpEnc, coding::quotedPrintableDecode, "abc", "abc"},
        Vector{"qp_nul_kept", qpEnc, coding::quotedPrintableDecode, std::string("a\0b\n", 4),
               "a=00b\n"},
        Vector{"url_blank_percent", coding::urlEncode, coding::urlDecode, "a b%c", "a%20b%25c"},
        Vector{"url_reserved_pass", coding::urlEncode, coding::urlDecode, "a+b&c=d/e?f:g",
               "a+b&c=d/e?f:g"},
        Vector{"url_unsafe_set", coding::urlEncode, coding::urlDecode, "<>\",{}|^~'[]`",
               "%3C%3E%22%2C%7B%7D%7C%5E%7E%27%5B%5D%60"},
        Vector{"uu_three_bytes", uuEnc, uuDec, "abc", "begin 755 a.txt\n#86)C\n`\nend\n "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Base64, FullLineIsSeventyTwoCharacters)
{
    const Coded r = run(b64Enc, std::string(54, 'x') + "y");
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.out.find('\n'), 72u);
    EXPECT_EQ(run(coding::base64Decode, r.out).out, std::string(54, 'x') + "y");
}

TEST(Base64, DecodeSkipsLeadingBlanksAndTrailingJunk)
{
    EXPECT_EQ(run(coding::base64Decode, "  \tYWJj\r\n").out, "abc");
    EXPECT_EQ(run(coding::base64Decode, "YWJjZA==\n").out, "abcd");
}

TEST(Base64, InvalidCharacterInsideALineIsReported)
{
    const Coded r = run(coding::base64Decode, "YW*j\n");
    EXPECT_EQ(r.rc, coding::InvalidBase64);
}

TEST(Base64, AuthorizationHelper)
{
    EXPECT_EQ(coding::base64("Aladdin:open sesame"), "QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

TEST(QuotedPrintable, LongLinesGetSoftBreaksAndRoundTrip)
{
    const std::string text = std::string(200, 'x') + "\n" + std::string(80, '=') + "\n";
    const Coded enc = run(qpEnc, text);
    ASSERT_EQ(enc.rc, 0);
    std::size_t start = 0;
    for (std::size_t lf; (lf = enc.out.find('\n', start)) != std::string::npos; start = lf + 1) {
        EXPECT_LE(lf - start, 76u) << "line at " << start;
    }
    EXPECT_EQ(run(coding::quotedPrintableDecode, enc.out).out, text);
}

TEST(QuotedPrintable, DecodeOddEscapes)
{
    EXPECT_EQ(run(coding::quotedPrintableDecode, "a=4g\n").out, "a=4g\n");
    EXPECT_EQ(run(coding::quotedPrintableDecode, "a=3d=\nb\n").out, "a=b\n");
}

TEST(QuotedPrintable, TextModeMemoryTranslatesLineEnds)
{
    EXPECT_EQ(run(qpEnc, "a\r\nb\r\n", true, false).out, "a\nb\n");
    EXPECT_EQ(run(coding::quotedPrintableDecode, "a\nb\n", false, true).out, "a\r\nb\r\n");
}

TEST(QuotedPrintable, LargeTextHasNoSizeCap)
{
    std::string text;
    for (int i = 0; i < 30000; ++i)
        text.push_back(i % 50 == 49 ? '\n' : '=');   // encodes to about three times its size
    const Coded enc = run(qpEnc, text);
    ASSERT_EQ(enc.rc, 0);
    EXPECT_GT(enc.out.size(), 65536u);
    EXPECT_EQ(run(coding::quotedPrintableDecode, enc.out).out, text);
}

TEST(Url, DecodeLeavesBadEscapes)
{
    EXPECT_EQ(run(coding::urlDecode, "%4g").out, "%4g");
    EXPECT_EQ(run(coding::urlDecode, "a+b%").out, "a+b%");
}

TEST(Uuencode, RoundTripOfAllByteValues)
{
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes.push_back(static_cast<char>(i * 7));
    const Coded enc = run(uuEnc, bytes);
    ASSERT_EQ(enc.rc, 0);
    EXPECT_EQ(enc.out.substr(0, 16), "begin 755 a.txt\n");
    EXPECT_EQ(enc.out[16], 'M');
    const Coded dec = run(uuDec, enc.out);
    EXPECT_EQ(dec.rc, 0);
    EXPECT_EQ(dec.out, bytes);
}

TEST(Uudecode, IntelligentModeSkipsPartFramesAndMailText)
{
    const std::string bytes(100, 'q');
    std::string enc = run(uuEnc, bytes).out;
    const auto second = enc.find('\n', enc.find('\n') + 1) + 1;   // after the first data line
    enc.insert(second, "-------- End of part 1 of 2 --------\nSome mail text here.\n"
                       "------------ Part 2 of 2 ------------\n");
    const Coded dec = run(uuDec, enc);
    EXPECT_EQ(dec.rc, 0);
    EXPECT_EQ(dec.out, bytes);
}

TEST(Uudecode, ResultsForBrokenInput)
{
    struct Case {
        std::string input;
        int rc;
    } cases[] = {
        {"no uuencoded data here\n", coding::BeginMissing},
        {"", coding::BeginMissing},
        {"begin 644 x\n#86)C\n", coding::ShortUuencoded},
        {"begin 644 x\n#86)C\n`\n", coding::EndMissing},
        {"begin 644 x\n#86)C\n`\nend\n", coding::Ok},
        {"begin 644 ../../etc/passwd\n#86)C\n`\nend\n", coding::Ok},
        {"begin 644 ..\n#86)C\n`\nend\n", coding::CannotCreate},
        {"\x03" "begin \n", coding::BeginMissing},
        {"begin \n#86)C\n`\nend\n", coding::NoUuName},
        {"begin\t\n", coding::BeginMissing},
        {"begin 644\n", coding::NoUuName},
        {"begin 644   \n", coding::NoUuName},
        {"begin ", coding::NoUuName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(run(uuDec, c.input).rc, c.rc);
    }
}

TEST(Uudecode, NameAndModeComeFromTheBeginLineBaseName)
{
    const std::string input = "begin 644 /etc/../tmp/evil name.bin\n#86)C\n`\nend\n";
    struct Case {
        std::string preset;
        std::string expected;
    } cases[] = {
        {"", "evil name.bin"},
        {"out/", "out/evil name.bin"},
        {"chosen.bin", "chosen.bin"},
    };
    for (const auto& c : cases) {
        CodeSource in;
        in.openMemory(input.data(), input.size(), false);
        std::string decoded;
        CodeSink out;
        out.openMemory(decoded, false);
        std::string name = c.preset, mode, opened;
        const int rc = coding::uudecode(in, out, true, name, mode, [&](const std::string& n) {
            opened = n;
            return 0;
        });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(name, c.expected);
        EXPECT_EQ(opened, c.expected);
        EXPECT_EQ(mode, "644");
        EXPECT_EQ(decoded, "abc");
    }
}

// The begin line's name matters only where it is used: a name the buffer already holds is kept
// whatever the begin line says, while a name taken or appended must be a safe base name.
TEST(Uudecode, BeginLineNameIsCheckedOnlyWhereItIsUsed)
{
    const std::string data = "#86)C\n`\nend\n";
    struct Case {
        std::string preset;
        std::string begin;
        int rc;
        std::string name;
    } cases[] = {
        {"given.bin", "begin 644\n", coding::Ok, "given.bin"},
        {"given.bin", "begin 644   \n", coding::Ok, "given.bin"},
        {"given.bin", "begin \n", coding::Ok, "given.bin"},
        {"given.bin", "begin 644 ..\n", coding::Ok, "given.bin"},
        {"given.bin", "begin 644 dir/\n", coding::Ok, "given.bin"},
        {"given.bin", "begin 644 ../../etc/passwd\n", coding::Ok, "given.bin"},
        {"out/", "begin 644 a.bin\n", coding::Ok, "out/a.bin"},
        {"out/", "begin 644 ../a.bin\n", coding::Ok, "out/a.bin"},
        {"out/", "begin 644\n", coding::NoUuName, "out/"},
        {"out/", "begin 644 ..\n", coding::CannotCreate, "out/"},
        {"out/", "begin 644 dir/\n", coding::CannotCreate, "out/"},
        {"", "begin 644\n", coding::NoUuName, ""},
        {"", "begin 644 .\n", coding::CannotCreate, ""},
        {"", "begin 644 dir/\n", coding::CannotCreate, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset + " | " + c.begin);
        const std::string input = c.begin + data;
        CodeSource in;
        in.openMemory(input.data(), input.size(), false);
        std::string decoded;
        CodeSink out;
        out.openMemory(decoded, false);
        std::string name = c.preset, mode, opened;
        const int rc = coding::uudecode(in, out, true, name, mode, [&](const std::string& n) {
            opened = n;
            return 0;
        });
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(opened, rc == 0 ? c.name : "");
        EXPECT_EQ(decoded, rc == 0 ? "abc" : "");
    }
}

// The size count of quoted-printable is what the encoder writes, soft breaks and line ends
// included, for text read either way.
TEST(Estimates, QuotedPrintableCountIsWhatTheEncoderWrites)
{
    std::string mixed;
    for (int i = 0; i < 3000; ++i)
        mixed.push_back(static_cast<char>(i * 37 % 256));
    const struct {
        std::string input;
        bool text;
    } cases[] = {
        {"", false},
        {"a=b \n", false},
        {std::string(200, 'x') + "\n" + std::string(80, '='), false},
        {std::string(20000, '\x01'), false},
        {"a \r\nb\t\r\n\r\n", true},
        {mixed, false},
        {mixed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.input.size()) + (c.text ? " text" : " binary"));
        const Coded enc = run(qpEnc, c.input, c.text);
        ASSERT_EQ(enc.rc, 0);
        CodeSource in;
        in.openMemory(c.input.data(), c.input.size(), c.text);
        EXPECT_EQ(coding::quotedPrintableEncodedSize(in), enc.out.size());
    }
    EXPECT_EQ(coding::escapedEncodedSize(20000, 61600), 61600u);
    EXPECT_EQ(coding::escapedEncodedSize(20000, 100), 60003u);
    EXPECT_EQ(coding::escapedEncodedSize(30000, 92400), 65534u);
    EXPECT_EQ(coding::escapedEncodedSize(70000, 215600), 215600u);
    EXPECT_EQ(coding::escapedEncodedSize(70000, 70000), 105000u);
}

TEST(Estimates, Formulas)
{
    EXPECT_EQ(coding::uuencodedSize(45), 480u);
    EXPECT_EQ(coding::uuencodedSize(45, 5), 225u);
    EXPECT_EQ(coding::base64EncodedSize(54), 82u);
    EXPECT_EQ(coding::escapedDecodedSize(10), 1023u);
    // The escaped sizes stay within one 64 KB block below 65 535 input bytes.
    EXPECT_EQ(coding::escapedEncodedSize(21843), 65532u);
    EXPECT_EQ(coding::escapedEncodedSize(30000), 65534u);
    EXPECT_EQ(coding::escapedEncodedSize(100000), 150000u);
    EXPECT_EQ(coding::escapedDecodedSize(62000), 65534u);
    EXPECT_EQ(coding::escapedDecodedSize(70000), 105000u);
}

} // namespace

namespace {

// Lines far longer than a fixed line buffer decode whole: no escape is cut at a buffer edge
// and no line end is added in the middle.
TEST(LongLines, DecodeWithoutALineLimit)
{
    std::string plain;
    for (int i = 0; i < 1000; ++i)
        plain += (i % 3 == 0) ? ' ' : char('a' + i % 26);
    const Coded url = run(coding::urlEncode, plain);
    ASSERT_EQ(url.rc, 0);
    EXPECT_EQ(url.out.find('\n'), std::string::npos);
    EXPECT_EQ(run(coding::urlDecode, url.out).out, plain);

    const std::string qpLine = std::string(600, 'q') + "=3D" + std::string(300, 'r') + "\n";
    EXPECT_EQ(run(coding::quotedPrintableDecode, qpLine).out,
              std::string(600, 'q') + "=" + std::string(300, 'r') + "\n");

    const Coded b64 = run(b64Enc, std::string(3000, 'z'));
    std::string oneLine = b64.out;
    oneLine.erase(std::remove(oneLine.begin(), oneLine.end(), '\n'), oneLine.end());
    EXPECT_EQ(run(coding::base64Decode, oneLine + "\n").out, std::string(3000, 'z'));
}

} // namespace
