// The room's user-list file and its wire records: reading hostile or odd files, cutting a byte
// stream into records, bounded text fields, and the checks on what peers hand to the host.
#include "room_access_list.h"
#include "room_records.h"
#include "room_settings.h"

#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

using namespace roombeam;

namespace {

std::string WriteFile(const QTemporaryDir& dir, const std::string& content)
{
    const std::string path = dir.filePath("list.scul").toStdString();
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The host's stream over a byte string, as a workspace block gives it to the plug-in.
struct BlockStream {
    TqStream stream{sizeof(TqStream), this, nullptr, &BlockStream::Read, &BlockStream::Write};
    std::string bytes;
    size_t at = 0;
    static int32_t Read(TqStream* self, void* buffer, int32_t count)
    {
        auto* m = static_cast<BlockStream*>(self->context);
        const size_t n = std::min(size_t(count), m->bytes.size() - m->at);
        std::memcpy(buffer, m->bytes.data() + m->at, n);
        m->at += n;
        return int32_t(n);
    }
    static int32_t Write(TqStream* self, const void* buffer, int32_t count)
    {
        static_cast<BlockStream*>(self->context)->bytes.append(static_cast<const char*>(buffer), size_t(count));
        return count;
    }
};

} // namespace

TEST(RoomAccessList, WritesTheDocumentedLinesAndReadsThemBack)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.scul").toStdString();
    const AccessList list{{"alice", 15}, {"bob,the builder", 3}};
    ASSERT_TRUE(WriteAccessList(path, list));
    EXPECT_EQ(ReadWhole(path), "[SkellanCastUserList]\nVersion=1.0\nCount=2\nUser=15,alice\nUser=3,bob,the builder\n");
    AccessList back{{"stale", 1}};
    ASSERT_EQ(ReadAccessList(path, back), AccessListRead::Read);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].name, "bob,the builder");
    EXPECT_EQ(back[1].bits, 3u);

    ASSERT_TRUE(WriteAccessList(path, {}));
    EXPECT_EQ(ReadWhole(path), "[SkellanCastUserList]\nVersion=1.0\nCount=0\n");
}

TEST(RoomAccessList, ReadsOddFilesSafely)
{
    struct Case {
        const char* content;
        std::vector<std::pair<std::string, std::uint32_t>> expected;
    } cases[] = {
        // Header case counts; a file that is not a user list leaves the list as it was.
        {"[skellancastuserlist]\nVersion=1.0\nCount=1\nUser=15,alice\n", {{"old", 1}}},
        {"\xEF\xBB\xBF[SkellanCastUserList]\nVersion=1.0\nCount=1\nUser=15,alice\n", {{"old", 1}}},
        {"[SkellanCastUserList]\nVersion=9\nCount=1\nUser=7\n", {{"", 7}}},            // no comma: empty name
        {"[SkellanCastUserList]\nVersion=1.0\nCount=1\nUser=1,a\nUser=2,b\n", {{"a", 1}}},  // count bounds
        {"[SkellanCastUserList]\nVersion=1.0\nCount=2000000000\nUser=1,a\n", {{"a", 1}}},   // stops at the end
        {"[SkellanCastUserList]\r\nVersion=1.0\r\nCount=1\r\nUser=3,carol\r\n", {{"carol", 3}}},
        // An editor that doubled the CR: the name must still match the user.
        {"[SkellanCastUserList]\r\r\nVersion=1.0\r\r\nCount=1\r\r\nUser=3,carol\r\r\n", {{"carol", 3}}},
        {"[SkellanCastUserList]\r\nVersion=1.0\r\nCount=2\r\nUser=3,carol\r\r\nUser=1,dave\r\r\n", {{"carol", 3}, {"dave", 1}}},
        {"[SkellanCastUserList]\nVersion=1.0\n", {}},
        {"", {{"old", 1}}},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        AccessList list{{"old", 1}};
        ReadAccessList(WriteFile(dir, c.content), list);
        std::vector<std::pair<std::string, std::uint32_t>> got;
        for (const auto& e : list)
            got.emplace_back(e.name, e.bits);
        EXPECT_EQ(got, c.expected) << c.content;
    }
}

TEST(RoomAccessList, MissingFileLeavesTheListAndUnwritablePathFails)
{
    QTemporaryDir dir;
    AccessList list{{"old", 1}};
    EXPECT_EQ(ReadAccessList(dir.filePath("none.scul").toStdString(), list), AccessListRead::CannotOpen);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "old");
    EXPECT_FALSE(WriteAccessList(dir.filePath("no/such/folder.scul").toStdString(), {{"a", 1}}));
    EXPECT_NE(FindAccessEntry(AccessList{{"Alice", 1}}, "aLICE"), nullptr);
}

TEST(RoomRecords, TextFieldsAreBoundedBothWays)
{
    const std::string longName(40, 'n');
    Record r(kJoin, kJoinSize);
    r.Text(4, kNameWidth, longName);
    EXPECT_EQ(ReadText(r.data(), 4, kNameWidth), std::string(31, 'n'));
    EXPECT_EQ(r.data()[35], '\0');

    // A peer's field without a terminator is read only within its width.
    std::string raw(kJoinSize, 'x');
    EXPECT_EQ(ReadText(raw.data(), 4, kNameWidth).size(), 31u);
}

TEST(RoomRecords, AssemblerCutsStreamsIntoWholeRecords)
{
    Record join(kJoin, kJoinSize), message(kMessage, kMessageSize);
    join.Text(4, kNameWidth, "ann");
    message.Text(36, kMessageWidth, "hello");
    std::string stream = std::string(join.data(), join.size()) + std::string(message.data(), message.size());

    for (std::size_t split : {std::size_t(0), std::size_t(2), std::size_t(36), std::size_t(37), stream.size()}) {
        RecordAssembler a(Stream::MemberToHost);
        std::vector<std::uint32_t> types;
        auto sink = [&](std::uint32_t type, const char*, std::size_t size) {
            types.push_back(type);
            EXPECT_EQ(size, RecordSize(Stream::MemberToHost, type));
            return true;
        };
        EXPECT_TRUE(a.Feed(stream.data(), split, sink));
        EXPECT_TRUE(a.Feed(stream.data() + split, stream.size() - split, sink));
        EXPECT_EQ(types, (std::vector<std::uint32_t>{kJoin, kMessage})) << split;
        EXPECT_EQ(a.Pending(), 0u);
    }

    RecordAssembler poisoned(Stream::MemberToHost);
    const char unknown[8] = {9, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_FALSE(poisoned.Feed(unknown, sizeof unknown, [](auto, auto, auto) { return true; }));
    EXPECT_FALSE(poisoned.Feed(join.data(), join.size(), [](auto, auto, auto) {
        ADD_FAILURE() << "a poisoned stream delivers nothing";
        return true;
    }));
}

TEST(RoomRecords, PeerTextsAreCheckedBeforeTheyReachTheHost)
{
    struct { const char* text; bool symbol; bool identifier; } cases[] = {
        {"IBM", true, true}, {"BRK.B", true, true}, {"$SPX", true, false}, {"", false, false},
        {"../../etc/passwd", false, false}, {"A B", false, false}, {"chart_12-a.qnc", true, true},
        {"a\\b", false, false}, {"0123456789012345678901234567890", true, true},
        {"01234567890123456789012345678901", false, false},
        // The program's own qualified form: one ":" between exchange and symbol.
        {"NASDAQ:MSFT", true, false}, {"INDEX:DOT.X", true, false}, {"OPRA:IBMCT", true, false},
        {":MSFT", false, false}, {"NYSE:", false, false}, {":", false, false}, {"A:B:C", false, false},
        {"C:\\x", false, false}, {"../x:IBM", false, false}, {"NYSE:../x", false, false},
        {"NYSE: IBM", false, false}, {"..:IBM", false, false}, {"NYSE:0123456789012345678901234567890", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidSymbol(c.text), c.symbol) << c.text;
        EXPECT_EQ(IsValidCastIdentifier(c.text), c.identifier) << c.text;
    }
    EXPECT_TRUE(IsSymbolCast("/sym:ibm"));
    EXPECT_EQ(SymbolOfCast("/sym:ibm"), "ibm");
    // The symbol is what follows the command, without the blanks that set it off.
    EXPECT_EQ(SymbolOfCast("/SYM: AAPL"), "AAPL");
    EXPECT_EQ(SymbolOfCast("/SYM:\tAAPL  "), "AAPL");
    EXPECT_EQ(SymbolOfCast("/SYM:   "), "");
    EXPECT_FALSE(IsSymbolCast("/SYM"));
}

TEST(RoomRecords, CastTextSplitsOnItsExactDelimiter)
{
    struct { const char* text; const char* description; const char* identifier; } cases[] = {
        {"MSFT daily\\\\cast42", "MSFT daily", "cast42"},
        {"no delimiter", "no delimiter", ""},
        {"/SkellanCast\\ann1700000000", "/SkellanCast", "ann1700000000"},   // the host's own form
        {"ends\\", "ends", ""},
        {"ends\\\\", "ends", ""},
        {"a\\\\\\b", "a", "\\b"},   // a third backslash stays in the identifier (and fails its check)
    };
    for (const auto& c : cases) {
        const CastText cast = SplitCastText(c.text);
        EXPECT_EQ(cast.description, c.description) << c.text;
        EXPECT_EQ(cast.identifier, c.identifier) << c.text;
    }
}

// A room block read from a workspace and saved again holds the same font lines.
TEST(RoomSettingsBlock, FontLinesSaveBackAsTheyWereRead)
{
    RoomBlock first;
    BlockStream written;
    WriteRoomBlock(&written.stream, first);
    std::string text = written.bytes;
    const struct {
        const char* key;
        const char* value;
    } fonts[] = {{"RfEnterRoomFont=", "-11,400,0,0,0,34,Arial"}, {"RfMsgSentFont=", "-13,700,0,1,1,49,Courier New"}};
    for (const auto& f : fonts) {
        const size_t at = text.find(f.key);
        ASSERT_NE(at, std::string::npos) << f.key;
        const size_t start = at + std::strlen(f.key);
        text.replace(start, text.find('\n', start) - start, f.value);
    }
    BlockStream in;
    in.bytes = text;
    RoomBlock read;
    ASSERT_TRUE(ReadRoomBlock(&in.stream, read));
    BlockStream again;
    WriteRoomBlock(&again.stream, read);
    EXPECT_EQ(again.bytes, text);
}
