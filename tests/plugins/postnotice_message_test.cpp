/*
 * Tests the mail-building side of the alert plug-in: parsing and quoting addresses, encoding
 * header words, quoted-printable and base64, dot stuffing, folding long body lines, time
 * formatting, and the finished alert message. Most tests build a CSMTPMessage and read its header
 * through GetHeaderAt, or serialise it with SerialiseMessageData and inspect the data. The
 * mail_test helpers Lines, QpDecode and Unstuffed undo the encodings, so each result can be
 * checked against its input byte for byte. Messages are built fresh in each loop pass, so no state
 * carries from one case to the next.
 */
#include "alert_queue.h"
#include "mail_decoding.h"
#include "smtp_connection.h"
#include "smtp_message.h"

#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using mail_test::Lines;
using mail_test::QpDecode;

TEST(PostnoticeMessage, ParsesAddresses)
{
    // Each case pairs raw input with the name and address ParseAddress must give. A lone "<>"
    // keeps its brackets as the address. An unclosed bracket leaves the whole trimmed text as the
    // address, with no name.
    const struct {
        const char* text;
        const char* name;
        const char* email;
    } cases[] = {
        {"  John Doe  <john@example.com>  ", "John Doe", "john@example.com"},
        {"<>", "", "<>"},
        {" ops@example.com ", "", "ops@example.com"},
        {"<a@b.c>", "", "a@b.c"},
        {"Broken <", "", "Broken <"},
    };
    for (const auto& c : cases) {
        const CSMTPAddress a = ParseAddress(c.text);
        // Streaming the input text names the failing case in the test output.
        EXPECT_EQ(a.m_sFriendlyName, c.name) << c.text;
        EXPECT_EQ(a.m_sEmailAddress, c.email) << c.text;
    }
}

TEST(PostnoticeMessage, ADisplayNameWithSpecialsIsQuoted)
{
    // A name is quoted when it holds a comma, angle bracket, quote, backslash, semicolon or '@'.
    // Inner quotes and backslashes each gain a backslash. A name typed with its quotes is not
    // quoted twice, and an empty name leaves the bare address.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"John Doe", "John Doe <j@example.com>"},
        {"Doe, John", "\"Doe, John\" <j@example.com>"},
        {"Desk <A>", "\"Desk <A>\" <j@example.com>"},
        {"Say \"hi\"", "\"Say \\\"hi\\\"\" <j@example.com>"},
        {"back\\slash; x", "\"back\\\\slash; x\" <j@example.com>"},
        {"ops@desk", "\"ops@desk\" <j@example.com>"},
        {"\"Doe, John\"", "\"Doe, John\" <j@example.com>"},   // quoted already, as typed
        {"", "j@example.com"},
    };
    for (const auto& c : cases) {
        CSMTPAddress a;
        a.m_sFriendlyName = c.name;
        a.m_sEmailAddress = "j@example.com";
        // For these ASCII names, both values of the second argument must give the same text.
        EXPECT_EQ(FormatAddress(a, true, "UTF-8"), c.expected) << c.name;
        EXPECT_EQ(FormatAddress(a, false, "UTF-8"), c.expected) << c.name;
    }
    // What the user types reads back as one address with its whole name.
    CSMTPMessage message;
    // The comma must not split the recipient: the text before '<' becomes one name, and the To
    // line quotes it again.
    message.AddRecipient(ParseAddress("Doe, John <j@example.com>"));
    message.m_From = ParseAddress("Alerts <a@example.com>");
    EXPECT_NE(message.GetHeaderAt(0).find("To: \"Doe, John\" <j@example.com>\r\n"), std::string::npos);
}

TEST(PostnoticeMessage, AMultipartMessageCarriesNoTransferEncodingOfItsOwn)
{
    // The root part's base64 flag must not reach the multipart header. In both runs the header
    // names no encoding, while the text child still says quoted-printable.
    for (const bool base64 : {false, true}) {
        SCOPED_TRACE(base64);
        CSMTPMessage message;
        message.m_bMime = true;
        message.m_RootPart.m_bBase64 = base64;
        message.AddTextBody("hello");
        const std::string header = message.GetHeaderAt(0);
        EXPECT_EQ(header.find("Content-Transfer-Encoding"), std::string::npos) << header;
        EXPECT_NE(header.find("Content-Type: multipart/mixed; boundary="), std::string::npos) << header;
        std::string data;
        int failed = 0;
        // failed is only an out value for a failing serialisation; on success it is not examined.
        ASSERT_TRUE(SerialiseMessageData(message, data, failed));
        // The text part keeps its own.
        EXPECT_NE(data.find("Content-Type: text/plain; charset=iso-8859-1\r\n"
                            "Content-Transfer-Encoding: quoted-printable\r\n\r\nhello"),
                  std::string::npos);
    }
    // A single-part MIME message still names its encoding.
    CSMTPMessage single;
    single.m_bMime = true;
    // SetText on the root part, with no children, makes a single-part MIME message, so its own
    // header carries the encoding.
    single.m_RootPart.SetText("hello");
    EXPECT_NE(single.GetHeaderAt(0).find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
}

TEST(PostnoticeMessage, EncodesHeaderWords)
{
    // A 150-character ASCII run passes through unchanged. The 2000-character run in a later test
    // is encoded, so plain text is only wrapped once it is too long for a header line.
    const std::string ascii150(150, 'x');
    // The CR LF in the third case is dropped, not encoded, so a subject cannot open a new header
    // line. In the fourth case '=', '?' and '_' become =3D, =3F and =5F, and the space becomes
    // '_'.
    const struct {
        std::string text;
        std::string charset;
        std::string expected;
    } cases[] = {
        {"Price\x80 alert", "iso-8859-1", "=?iso-8859-1?q?Price=80_alert?="},
        {ascii150, "iso-8859-1", ascii150},
        {"Line1\r\nBcc: evil@example.com", "UTF-8", "Line1Bcc: evil@example.com"},
        {"Gr\xC3\xBC\xC3\x9F" "e a=b?_", "UTF-8", "=?UTF-8?q?Gr=C3=BC=C3=9Fe_a=3Db=3F=5F?="},
        {"", "UTF-8", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeHeaderText(c.text, c.charset), c.expected) << c.text;
}

TEST(PostnoticeMessage, LongNonAsciiSubjectsBecomeWholeCharacterWords)
{
    std::string text;
    // 40 repetitions of five bytes give 200 bytes. Each euro sign encodes to nine characters
    // (=E2=82=AC), so no single 75-character word can hold them all.
    for (int i = 0; i < 40; ++i)
        text += "\xE2\x82\xAC x"; // euro sign, three bytes
    const std::string encoded = EncodeHeaderText(text, "UTF-8");
    std::string decoded;
    const auto words = Lines(encoded);
    ASSERT_GT(words.size(), 1u);
    for (size_t i = 0; i < words.size(); ++i) {
        std::string w = words[i];
        if (i > 0) {
            // Every word after the first starts with the one blank left when the line break is
            // unfolded.
            ASSERT_EQ(w[0], ' ') << "folding white space between words";
            w = w.substr(1);
        }
        ASSERT_LE(w.size(), 75u) << w;
        ASSERT_EQ(w.rfind("=?UTF-8?q?", 0), 0u) << w;
        // Drops the 10-character "=?UTF-8?q?" prefix and the 2-character "?=" suffix, hence size
        // minus 12.
        std::string inner = w.substr(10, w.size() - 12);
        for (char& ch : inner)
            if (ch == '_')
                ch = ' ';
        const std::string bytes = QpDecode(inner);
        // Each word decodes to whole characters on its own.
        EXPECT_EQ(QString::fromUtf8(bytes.data(), int(bytes.size())).toUtf8().toStdString(), bytes);
        decoded += bytes;
    }
    EXPECT_EQ(decoded, text);
}

TEST(PostnoticeMessage, NormalisesLineEndsAndDoublesLeadingDots)
{
    // Bare CR, bare LF and CR LF all become CR LF. A dot at any line start is doubled, so ".."
    // becomes "...".
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {".first\nsecond", "..first\r\nsecond"},
        {"a\r.b\n.c\r\n..d", "a\r\n..b\r\n..c\r\n...d"},
        {"a\rb\nc\r\nd\r\n", "a\r\nb\r\nc\r\nd\r\n"},
        {"\n.\n", "\r\n..\r\n"},
        {"no.dot.at.start", "no.dot.at.start"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StuffDots(NormaliseLineEnds(c.text)), c.expected) << c.text;
    // NormaliseLineEnds alone leaves the dots as they are; doubling them is StuffDots' job.
    EXPECT_EQ(NormaliseLineEnds("a\r.b\n.c"), "a\r\n.b\r\n.c");
}

// The dots are stuffed once, on the wire: a part in base64 or quoted-printable carries its text
// as it was set, and the server's removal of one leading dot per line gives it back.
TEST(PostnoticeMessage, EncodedTextPartsDecodeToTheirTextWithItsDots)
{
    // A leading dot, a doubled dot and a final lone dot cover each place where stuffing would
    // otherwise show up in the decoded text.
    const std::string text = ".lead\r\n..two\r\nmiddle\r\n.";
    for (const bool base64 : {true, false}) {
        CSMTPMessage message;
        message.m_bMime = true;
        message.AddTextBody(text);
        // The child added by AddTextBody is found by type, and its flag is changed after creation;
        // serialisation honours the flag as set at that point.
        CSMTPBodyPart* part = message.m_RootPart.FindChildPart("text/plain");
        ASSERT_NE(part, nullptr);
        part->m_bBase64 = base64;
        std::string data;
        int failed = 0;
        ASSERT_TRUE(SerialiseMessageData(message, data, failed));
        const std::string received = mail_test::Unstuffed(data);
        const std::string encoding = base64 ? "base64" : "quoted-printable";
        const size_t start = received.find("Content-Transfer-Encoding: " + encoding + "\r\n\r\n");
        const size_t end = received.rfind("\r\n--" + message.m_RootPart.m_sBoundary + "--");
        ASSERT_TRUE(start != std::string::npos && end != std::string::npos) << data;
        // 31 is the 27 characters of "Content-Transfer-Encoding: " plus the four of "\r\n\r\n", so
        // body points at the first encoded byte.
        const size_t body = start + encoding.size() + 31;
        const std::string encoded = received.substr(body, end - body);
        EXPECT_EQ(base64 ? CBase64Coder::Decode(encoded) : QpDecode(encoded), text) << encoding;
    }
}

TEST(PostnoticeMessage, LongBodyLinesAreFoldedWithinSmtpLimits)
{
    std::string word = "\xE2\x82\xAC";   // three bytes: a cut must not fall inside it
    // Three bodies: a 1500-character line after a short one, 3000 bytes of three-byte characters
    // with no blank to break at, and repeated "word ." whose folds must come after a blank and can
    // put a dot at a line start.
    const struct {
        std::string text;
        bool blanks;
    } cases[] = {
        {"MSFT triggered an alert at 14:05:09\r\n" + std::string(1500, 'x') + "\r\n", false},
        {[&] { std::string t; while (t.size() < 3000) t += word; return t; }(), false},
        {[] { std::string t; while (t.size() < 3000) t += "word ."; return t; }(), true},
    };
    for (const auto& c : cases) {
        CSMTPMessage message;
        message.m_RootPart.m_sCharset = "UTF-8";
        message.AddTextBody(c.text);
        std::string data;
        int failed = 0;
        ASSERT_TRUE(SerialiseMessageData(message, data, failed));
        std::string unfolded;
        // The body starts after the first empty line, which ends the header.
        const auto lines = Lines(data.substr(data.find("\r\n\r\n") + 4));
        for (const std::string& line : lines) {
            EXPECT_LE(line.size(), 998u);
            // A leading dot was doubled on the wire, so one is removed before the line is checked
            // and joined.
            const std::string original = line.rfind('.', 0) == 0 ? line.substr(1) : line;
            EXPECT_EQ(QString::fromUtf8(original.data(), int(original.size())).toUtf8().toStdString(), original)
                << "a character was cut";
            // The final line and empty lines have no fold after them, so they are exempt from the
            // blank check.
            if (c.blanks && &line != &lines.back() && !line.empty()) {
                EXPECT_EQ(line.back(), ' ') << "folded after a blank";
            }
            unfolded += original;
        }
        // Folding only adds line breaks, so removing every CR and LF from the expected text must
        // give the joined lines.
        std::string expected = c.text;
        std::erase(expected, '\r');
        std::erase(expected, '\n');
        EXPECT_EQ(unfolded, expected);
    }
}

TEST(PostnoticeMessage, HeaderWordsStayWithin75CharactersWhateverTheBytes)
{
    // Stray continuation bytes, a four-byte character after them, Latin-1 bytes, a long ASCII run,
    // and text that looks like an encoded word. Each must come out in bounded words that decode to
    // exactly the input.
    const struct {
        std::string text;
        const char* charset;
    } cases[] = {
        {"\xC3" + std::string(200, '\x80'), "UTF-8"},          // a run of continuation bytes
        {std::string(100, '\x80') + "\xF0\x9F\x98\x80", "UTF-8"},
        {std::string(300, '\xE9'), "iso-8859-1"},
        {std::string(2000, 'A'), "UTF-8"},                     // too long for one header line
        {"=?UTF-8?q?looks_encoded?=", "UTF-8"},
    };
    for (const auto& c : cases) {
        const std::string encoded = EncodeHeaderText(c.text, c.charset);
        std::string decoded;
        const auto words = Lines(encoded);
        for (size_t i = 0; i < words.size(); ++i) {
            // Only words after the first carry the folding blank.
            const std::string w = i > 0 ? words[i].substr(1) : words[i];
            ASSERT_LE(w.size(), 75u) << w;
            const std::string open = std::string("=?") + c.charset + "?q?";
            ASSERT_EQ(w.rfind(open, 0), 0u) << w;
            std::string inner = w.substr(open.size(), w.size() - open.size() - 2);
            for (char& ch : inner)
                if (ch == '_')
                    ch = ' ';
            decoded += QpDecode(inner);
        }
        EXPECT_EQ(decoded, c.text);
    }
}

TEST(PostnoticeMessage, QuotedPrintableKeepsLinesShortAndRoundTrips)
{
    // A long run needing soft breaks, a tab and a blank before a line end, an '=' near the break
    // column, a dot right after 75 characters, and empty input.
    const std::string inputs[] = {
        std::string(200, 'a'),
        "a=b\tc \r\nnext line ends in blank \r\n\x80\xFF",
        std::string(74, 'b') + "=" + std::string(10, 'c'),
        std::string(75, 'x') + "." + std::string(80, 'y'),
        "",
    };
    for (const std::string& in : inputs) {
        const std::string qp = QuotedPrintableEncode(in);
        for (const std::string& line : Lines(qp)) {
            EXPECT_LE(line.size(), 76u) << line;
            // A blank before a line end must be encoded, because it could be stripped in transit.
            EXPECT_NE(line.back(), ' ') << "a trailing blank would be lost in transit";
        }
        EXPECT_EQ(QpDecode(qp), in);
    }
    // A soft break right before a dot must not leave the dot leading a line.
    const std::string qp = QuotedPrintableEncode(std::string(75, 'x') + "." + "tail");
    for (const std::string& line : Lines(qp))
        EXPECT_NE(line.rfind(".", 0), 0u) << line;
}

TEST(PostnoticeMessage, FormatsZoneOffsetsAndAlertTimes)
{
    const struct {
        int minutes;
        const char* expected;
    } zones[] = {{-300, "-0500"}, {60, "+0100"}, {330, "+0530"}, {0, "+0000"}, {-30, "-0030"}};
    for (const auto& z : zones)
        EXPECT_EQ(FormatZoneOffset(z.minutes), z.expected);

    const struct {
        uint16_t h, m, s;
        const char* expected;
    } times[] = {{14, 5, 9, "14:05:09"}, {0, 30, 0, "00:30:00"}, {12, 0, 0, "12:00:00"}, {23, 59, 59, "23:59:59"}};
    for (const auto& t : times) {
        TqSystemTime st{};
        st.hour = t.h;
        st.minute = t.m;
        st.second = t.s;
        EXPECT_EQ(FormatAlertTime(st), t.expected);
    }
}

TEST(PostnoticeMessage, Base64AndCramMd5MatchTheirRfcVectors)
{
    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CBase64Coder::Encode(std::string(c.plain)), c.encoded);
        EXPECT_EQ(CBase64Coder::Decode(c.encoded), c.plain);
    }
    // Decode skips CR, LF and blanks between groups.
    EXPECT_EQ(CBase64Coder::Decode("Zm9v\r\n YmFy"), "foobar");
    EXPECT_EQ(CramMd5Response("tim", "tanstaaftanstaaf", "<1896.697170952@postoffice.reston.mci.net>"),
              "tim b913a602c7eda7a495b4e6e7334d3890");
}

TEST(PostnoticeMessage, AlertMailHasExactlyTheDesignedHeaderAndBody)
{
    // Fixing the zone to UTC makes the Date line end in +0000 for the given time.
    setenv("TZ", "UTC", 1);
    tzset();
    AlertMailEntry entry;
    entry.settings.to = "ops@example.com";
    entry.settings.from = "Tolvane Alerts <alerts@example.com>";
    entry.text1 = "MSFT";
    // The leading dot stays single in GetText and is doubled only in the serialised data.
    entry.text2 = ".3PB(D) Bullish Reversal";
    entry.time.hour = 14;
    entry.time.minute = 5;
    entry.time.second = 9;
    const CSMTPMessage message = BuildAlertMessage(entry);
    const std::time_t when = 1797084309; // Sat, 12 Dec 2026 14:05:09 UTC
    // The charset goes on a continuation line started by a tab, and Date comes last.
    EXPECT_EQ(message.GetHeaderAt(when),
              "From: Tolvane Alerts <alerts@example.com>\r\n"
              "To: ops@example.com\r\n"
              "Subject: Email Alert: MSFT\r\n"
              "X-Mailer: CZorvikSMTPConnection v2.48\r\n"
              "Content-Type: text/plain;\r\n\tcharset=UTF-8\r\n"
              "Date: Sat, 12 Dec 2026 14:05:09 +0000\r\n");
    EXPECT_EQ(message.m_RootPart.GetText(), "MSFT triggered an alert at 14:05:09\r\n.3PB(D) Bullish Reversal\r\n");
    std::string data;
    int failed = 0;
    ASSERT_TRUE(SerialiseMessageData(message, data, failed));
    EXPECT_TRUE(data.ends_with("\r\n\r\nMSFT triggered an alert at 14:05:09\r\n..3PB(D) Bullish Reversal\r\n")) << data;
    ASSERT_EQ(message.RecipientCount(CSMTPMessage::TO), 1);
    EXPECT_EQ(message.m_From.m_sEmailAddress, "alerts@example.com");
}

TEST(PostnoticeMessage, MimeAttachmentThatCannotBeReadFailsTheBody)
{
    CSMTPMessage message;
    message.m_bMime = true;
    message.AddTextBody("hello");
    CSMTPBodyPart attachment;
    // The path names no readable file, so serialisation must fail and report a code through
    // failed.
    attachment.m_sFilename = "/nonexistent/file.bin";
    attachment.m_sTitle = "file.bin";
    message.m_RootPart.AddChildPart(attachment);
    std::string data;
    int failed = 0;
    EXPECT_FALSE(SerialiseMessageData(message, data, failed));
    EXPECT_EQ(failed, 514);

    // The same data and failed variables are reused; a successful serialisation must still produce
    // a whole message.
    CSMTPMessage ok;
    ok.m_bMime = true;
    ok.AddTextBody("hello");
    ASSERT_TRUE(SerialiseMessageData(ok, data, failed));
    const std::string& boundary = ok.m_RootPart.m_sBoundary;
    EXPECT_NE(data.find("Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n"), std::string::npos);
    EXPECT_NE(data.find("\r\n--" + boundary + "\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
                        "Content-Transfer-Encoding: quoted-printable\r\n\r\nhello"),
              std::string::npos);
    // The message ends with CR LF, two dashes, the boundary and two more dashes. The 6 covers
    // those four dashes and the CR LF, with no line break after them.
    EXPECT_EQ(data.substr(data.size() - boundary.size() - 6), "\r\n--" + boundary + "--");
}
