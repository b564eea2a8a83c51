// The virtual grid: a grid exchange document fetched from nginx, parsed, edited, written out
// and put back, through the C interface.
#include "kit_peers.h"

#include <gtest/gtest.h>

using namespace kit_test;

namespace {

enum {
    pAction = 1, pCol, pColCount, pColName, pDataTag, pFormVarCount, pFormVarNames, pFormVarValues,
    pOtherHeaders, pPassword, pPostData, pProxyBypass, pProxyPassword, pProxyServer, pProxyUser,
    pRow, pRowCount, pSecurityFlags, pSlotValue, pSynchronousEvents, pTimeout, pURL, pUser,
    pWinInetVersion,
};
enum { eError = 1, eHeader, eProgress, eStatus };

const char* const kHeader = "<?XML VERSION='1.0'?>\n<!DOCTYPE cnxdata SYSTEM 'cnxdata_09.dtd'>\n"
                            "<cnxdata version='0.9'>\n";

class KitGrid : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer = new HttpsPeer; }
    static void TearDownTestSuite()
    {
        delete peer;
        peer = nullptr;
    }
    void SetUp() override
    {
        // Events the grid reports go through EventLog::callback, and the tests read them back from
        // log after each action.
        grid = ornelvGrid_Init(&EventLog::callback, 0);
        ASSERT_NE(grid, nullptr);
        // A bypass of "*" sends every request, including the ones to localhost, straight to the
        // server without a proxy.
        ornelvGrid_Set(grid, pProxyBypass, 0, "*", 0);
    }
    void TearDown() override { ornelvGrid_Close(grid); }

    // Passes an integer property through num() and returns the code from Set. The tests expect 0
    // on success and a number such as 182 or 200 on refusal.
    int set(int p, intptr_t n) { return ornelvGrid_Set(grid, p, 0, num(n), 0); }
    // SlotValue acts on whichever row and column are currently selected, so Row and Col must be
    // set before it. The selection stays where it was left afterwards.
    void setCell(int row, int col, const char* value)
    {
        set(pRow, row);
        set(pCol, col);
        ornelvGrid_Set(grid, pSlotValue, 0, value, 0);
    }
    std::string cell(int row, int col)
    {
        set(pRow, row);
        set(pCol, col);
        return text(ornelvGrid_Get(grid, pSlotValue, 0, nullptr));
    }
    std::string colName(int col)
    {
        set(pCol, col);
        return text(ornelvGrid_Get(grid, pColName, 0, nullptr));
    }
    // Action 2: the document as its Progress pieces carry it.
    std::string write()
    {
        // Clearing first means joined() sees only this write's Progress pieces, not those of an
        // earlier fetch or write.
        log.events.clear();
        EXPECT_EQ(set(pAction, 2), 0);
        return log.joined(eProgress, 1);
    }
    // A port of 0 means the shared peer's plain HTTP port. The log is cleared so that a test's
    // checks cover only this fetch's events.
    int fetch(const std::string& path, quint16 port = 0, const char* scheme = "http")
    {
        const std::string u = std::string(scheme) + "://localhost:"
            + std::to_string(port ? port : peer->httpPort) + path;
        ornelvGrid_Set(grid, pURL, 0, u.c_str(), 0);
        log.events.clear();
        return set(pAction, 1);
    }

    // One peer serves the whole suite. Each test still gets its own grid from SetUp, and TearDown
    // closes it.
    static HttpsPeer* peer;
    EventLog log{gridLayout};
    void* grid = nullptr;
};
HttpsPeer* KitGrid::peer = nullptr;

TEST_F(KitGrid, WritesEscapedCellsAndEmptySlots)
{
    set(pColCount, 2);
    set(pRowCount, 1);
    set(pCol, 0);
    // ColName, like SlotValue, applies to the column that Col last selected.
    ornelvGrid_Set(grid, pColName, 0, "a", 0);
    set(pCol, 1);
    ornelvGrid_Set(grid, pColName, 0, "b&c", 0);
    setCell(0, 0, "1<2");
    // Cell (0,1) was never set, yet it still appears as an empty slot. Both the name and the value
    // are escaped on the way out.
    const std::string doc = write();
    EXPECT_EQ(doc, std::string(kHeader)
                       + "\t<rec>\n\t\t<slot name=\"a\">1&lt;2</slot>\n"
                         "\t\t<slot name=\"b&amp;c\"></slot>\n\t</rec>\n</cnxdata>\n");
    // Percentages: 0, the header 1, the record, the closing piece 99, then 100.
    std::vector<intptr_t> percents;
    for (const KitEvent& e : log.events)
        percents.push_back(e.numbers[0]);
    // With a single record, the record's piece already reports 99.
    EXPECT_EQ(percents, (std::vector<intptr_t>{0, 1, 99, 99, 100}));
}

TEST_F(KitGrid, RulesOfTheTableProperties)
{
    EXPECT_EQ(set(pCol, 0), 0);   // accepted on an empty grid
    set(pColCount, 3);
    // With ColCount at 3, index 5 is out of range and is refused with 182.
    EXPECT_EQ(set(pCol, 5), 182);
    EXPECT_STREQ(ornelvGrid_GetLastError(grid), "Invalid column index.");
    // RowCount is still 0 here, so no row index is valid.
    EXPECT_EQ(set(pRow, 1), 181);
    EXPECT_EQ(set(pColCount, -1), 184);
    EXPECT_STREQ(ornelvGrid_GetLastError(grid), "Column count can't be negative");
    EXPECT_EQ(set(pRowCount, -1), 183);
    EXPECT_EQ(ornelvGrid_Set(grid, pColName, 0, "say \"hi\"", 0), 184);
    EXPECT_STREQ(ornelvGrid_GetLastError(grid), "Column names may not contain quotes.");
    // Counts over the limit are refused with 200 and leave the old count in place, as the ColCount
    // read below shows.
    EXPECT_EQ(set(pRowCount, 40000), 200);
    EXPECT_EQ(set(pColCount, 40000), 200);
    EXPECT_EQ(ornelvGrid_Get(grid, pColCount, 0, nullptr), 3);

    // Shrinking drops the last column, growing brings it back empty.
    set(pRowCount, 1);
    for (int c = 0; c < 3; ++c) {
        set(pCol, c);
        ornelvGrid_Set(grid, pColName, 0, ("n" + std::to_string(c)).c_str(), 0);
        setCell(0, c, ("v" + std::to_string(c)).c_str());
    }
    set(pColCount, 2);
    set(pColCount, 3);
    EXPECT_EQ(colName(1), "n1");
    EXPECT_EQ(cell(0, 1), "v1");
    // The column brought back by growing has lost both its old name and its old value.
    EXPECT_EQ(colName(2), "");
    EXPECT_EQ(cell(0, 2), "");

    set(pColCount, 0);
    // Writing with zero columns fails rather than emitting a document with no slots.
    EXPECT_EQ(set(pAction, 2), 185);
    EXPECT_STREQ(ornelvGrid_GetLastError(grid), "Cannot serve empty grid.");
}

TEST_F(KitGrid, FetchedDocumentIsParsedEditedWrittenBackAndFetchedAgain)
{
    if (!peer->ok())
        GTEST_SKIP() << peer->skipReason().toStdString();
    // The second record spells "symbol" in lower case, adds a new "Note" column and gives "Last"
    // twice. This exercises matching without case, column order, and which duplicate is kept.
    peer->writeHtml("dav/quotes.xml", std::string(kHeader).append(
        "\t<rec>\n\t\t<slot name=\"Symbol\">ACME</slot>\n\t\t<slot name=\"Last\">12.5</slot>\n\t</rec>\n"
        "\t<rec>\n\t\t<slot name=\"symbol\">R&amp;D &lt;B&gt;</slot>\n\t\t<slot name=\"Note\">&copy;</slot>\n"
        "\t\t<slot name=\"Last\">1</slot>\n\t\t<slot name=\"Last\">2</slot>\n\t</rec>\n</cnxdata>\n").c_str());
    ASSERT_EQ(fetch("/dav/quotes.xml"), 0) << text(reinterpret_cast<intptr_t>(ornelvGrid_GetLastError(grid)));
    // Columns are made in the order their names are first seen: Symbol, Last, then Note from the
    // second record. That gives 3.
    ASSERT_EQ(ornelvGrid_Get(grid, pRowCount, 0, nullptr), 2);
    ASSERT_EQ(ornelvGrid_Get(grid, pColCount, 0, nullptr), 3);
    EXPECT_EQ(colName(0), "Symbol");
    EXPECT_EQ(colName(2), "Note");
    EXPECT_EQ(cell(0, 0), "ACME");
    EXPECT_EQ(cell(1, 0), "R&D <B>");   // column names match without case
    EXPECT_EQ(cell(1, 1), "2");         // the later slot of a column wins
    EXPECT_EQ(cell(1, 2), "&copy;");    // only the markup entities are replaced
    EXPECT_EQ(cell(0, 2), "");
    EXPECT_GT(log.count(eHeader), 0);
    // After a fetch, the last event is Progress at 100.
    EXPECT_EQ(log.events.back().id, eProgress);
    EXPECT_EQ(log.events.back().numbers[0], 100);

    // Edit, write the document and put it back on the server.
    setCell(0, 1, "13.25");
    set(pRowCount, 3);
    // Row 2 exists only because RowCount was raised to 3 just before.
    setCell(2, 0, "NEW & <co>");
    const std::string doc = write();
    void* http = ornelHTTP_Init(nullptr, 0);
    ornelHTTP_Set(http, 19, 0, "*", 0);   // ProxyBypass
    // The length is passed explicitly, so the whole written document is sent as the PUT body.
    ornelHTTP_Set(http, 17, 0, doc.c_str(), static_cast<int>(doc.size()));   // PostData
    ornelHTTP_Set(http, 29, 0, ("http://localhost:" + std::to_string(peer->httpPort) + "/dav/quotes.xml").c_str(), 0);
    EXPECT_EQ(ornelHTTP_Set(http, 2, 0, num(5), 0), 0);   // PUT
    ornelHTTP_Close(http);

    // A second grid reads back what the first wrote, over HTTPS this time.
    void* again = ornelvGrid_Init(&EventLog::callback, 0);
    // Swapping makes the fixture helpers act on the new grid. Swapping back at the end lets
    // TearDown close the original while `again` is closed here.
    std::swap(again, grid);
    ornelvGrid_Set(grid, pProxyBypass, 0, "*", 0);
    set(pSecurityFlags, 16);
    ASSERT_EQ(fetch("/dav/quotes.xml", peer->goodPort, "https"), 0)
        << text(reinterpret_cast<intptr_t>(ornelvGrid_GetLastError(grid)));
    EXPECT_EQ(ornelvGrid_Get(grid, pRowCount, 0, nullptr), 3);
    EXPECT_EQ(cell(0, 1), "13.25");
    EXPECT_EQ(cell(2, 0), "NEW & <co>");
    EXPECT_EQ(cell(1, 0), "R&D <B>");
    // The fetched copy writes back byte for byte the same as the document that was sent.
    EXPECT_EQ(write(), doc);
    std::swap(again, grid);
    ornelvGrid_Close(again);
}

// Cells edited while an asynchronous write runs: the document is the table as it stood when
// the write started. Under the thread sanitizer this also shows that the edits never race it.
TEST_F(KitGrid, EditsDuringAnAsynchronousWriteApplyAfterIt)
{
    constexpr int kRows = 300;
    set(pColCount, 1);
    set(pRowCount, kRows);
    ornelvGrid_Set(grid, pColName, 0, "c", 0);
    for (int r = 0; r < kRows; ++r)
        setCell(r, 0, "old");
    set(pTimeout, -1);
    log.events.clear();
    ASSERT_EQ(set(pAction, 2), 0);
    // These edits happen after the write started, so none of them may show up in its output.
    for (int r = 0; r < kRows; ++r)
        setCell(r, 0, "new");
    // The write counts as done only when its last event is Progress at 100.
    const auto finished = [&] {
        return !log.events.empty() && log.events.back().id == eProgress
            && log.events.back().numbers[0] == 100;
    };
    // Pending events are processed one round per call, up to a bound, so a write that never
    // finishes fails the test instead of hanging.
    for (int i = 0; i < 100000 && !finished(); ++i)
        ornelvGrid_DoEvents(grid);
    ASSERT_TRUE(finished());
    const std::string doc = log.joined(eProgress, 1);
    EXPECT_EQ(doc.find(">new<"), std::string::npos);
    std::size_t olds = 0;
    for (std::size_t at = doc.find(">old<"); at != std::string::npos; at = doc.find(">old<", at + 1))
        ++olds;
    // Every one of the 300 rows must still read "old" in the written document.
    EXPECT_EQ(olds, std::size_t(kRows));
    // The edits still took effect on the table itself.
    EXPECT_EQ(cell(kRows - 1, 0), "new");
}

// The grid's fetch builds its request as the HTTP family does: a header named twice goes out
// once, with the last value given.
TEST_F(KitGrid, AHeaderNamedTwiceGoesOutOnce)
{
    // A document with only the declaration and the closing tag, so the fetch succeeds with nothing
    // to load.
    const std::string document = std::string(kHeader) + "</cnxdata>\n";
    ScriptedHttpServer server("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(document.size())
                              + "\r\n\r\n" + document);
    ASSERT_NE(server.port, 0);
    // "Accept" is given twice in different case. The request must carry only the later value,
    // "c/d", while the other header passes through unchanged.
    ornelvGrid_Set(grid, pOtherHeaders, 0, "accept: a/b\r\nX-Grid: 1\r\nAccept: c/d", 0);
    const std::string u = "http://127.0.0.1:" + std::to_string(server.port) + "/grid.xml";
    ornelvGrid_Set(grid, pURL, 0, u.c_str(), 0);
    EXPECT_EQ(set(pAction, 1), 0) << text(reinterpret_cast<intptr_t>(ornelvGrid_GetLastError(grid)));
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(ScriptedHttpServer::headerValues(requests[0], "Accept"), std::vector<std::string>{"c/d"});
    EXPECT_EQ(ScriptedHttpServer::headerValues(requests[0], "X-Grid"), std::vector<std::string>{"1"});
}

// A document's address gives User and Password as the HTTP object's does: from that address
// alone, so the next server never gets the last one's credentials.
TEST_F(KitGrid, CredentialsOfOneAddressNeverGoToTheNextServer)
{
    SessionHttpPeer first, second;
    if (!first.ok() || !second.ok())
        GTEST_SKIP() << (first.ok() ? second : first).skipReason().toStdString();
    std::string withCredentials = first.url("/auth");
    withCredentials.insert(7, "u%401:p1@");
    ornelvGrid_Set(grid, pURL, 0, withCredentials.c_str(), 0);
    EXPECT_EQ(text(ornelvGrid_Get(grid, pUser, 0, nullptr)), "u@1");
    EXPECT_EQ(text(ornelvGrid_Get(grid, pPassword, 0, nullptr)), "p1");
    set(pAction, 1);
    // The first server receives two requests, and only the second one carries the Authorization
    // header checked below.
    ASSERT_EQ(first.requests().size(), 2u);
    EXPECT_EQ(ScriptedHttpServer::headerValues(first.requests()[1].head, "Authorization"),
              std::vector<std::string>{"Basic dUAxOnAx"});   // u@1:p1

    ornelvGrid_Set(grid, pURL, 0, second.url("/auth").c_str(), 0);
    // Setting a new URL without credentials clears User and Password instead of keeping the
    // previous address's.
    EXPECT_EQ(text(ornelvGrid_Get(grid, pUser, 0, nullptr)), "");
    EXPECT_EQ(text(ornelvGrid_Get(grid, pPassword, 0, nullptr)), "");
    // Without credentials, the fetch from the second server fails with 151 and no Authorization
    // header is ever sent.
    EXPECT_EQ(set(pAction, 1), 151);
    ASSERT_EQ(second.requests().size(), 1u);
    EXPECT_EQ(ScriptedHttpServer::headerValues(second.requests()[0].head, "Authorization"),
              std::vector<std::string>{});
}

TEST_F(KitGrid, DocumentWithoutItsDeclarationLeavesTheGridEmpty)
{
    if (!peer->ok())
        GTEST_SKIP() << peer->skipReason().toStdString();
    peer->writeHtml("plain.xml", "<cnxdata><rec><slot name=\"a\">1</slot></rec></cnxdata>");
    // A document lacking the XML declaration and DOCTYPE still fetches with 0, but no rows or
    // columns are loaded.
    ASSERT_EQ(fetch("/plain.xml"), 0);
    EXPECT_EQ(ornelvGrid_Get(grid, pRowCount, 0, nullptr), 0);
    EXPECT_EQ(ornelvGrid_Get(grid, pColCount, 0, nullptr), 0);
}

// A name in single quotes may hold a double quote; written back as it stands it would end its
// attribute early ("<slot name="a"b">"), so it is refused as ColName refuses it.
TEST_F(KitGrid, FetchedColumnNameWithAQuoteIsRefused)
{
    if (!peer->ok())
        GTEST_SKIP() << peer->skipReason().toStdString();
    peer->writeHtml("quoted.xml", std::string(kHeader).append(
        "\t<rec>\n\t\t<slot name='a\"b'>1</slot>\n\t</rec>\n</cnxdata>\n").c_str());
    // The fetch fails with the same code and message that setting such a ColName gives.
    EXPECT_EQ(fetch("/quoted.xml"), 184);
    EXPECT_STREQ(ornelvGrid_GetLastError(grid), "Column names may not contain quotes.");
    // Whatever part of the grid was loaded before the refusal must not write the broken attribute
    // back out.
    if (ornelvGrid_Get(grid, pColCount, 0, nullptr) > 0) {
        EXPECT_EQ(write().find("name=\"a\"b\""), std::string::npos);
    }
}

TEST_F(KitGrid, OversizedDocumentFailsInsteadOfGrowingWithoutBound)
{
    if (!peer->ok())
        GTEST_SKIP() << peer->skipReason().toStdString();
    std::string doc = kHeader;
    doc += "<rec>";
    // 33000 columns is more than the 32767 the grid allows, so the fetch must stop with 200
    // instead of growing the table.
    for (int i = 0; i < 33000; ++i)
        doc += "<slot name=\"c" + std::to_string(i) + "\"/>";
    doc += "</rec></cnxdata>\n";
    peer->writeHtml("wide.xml", doc.c_str());
    EXPECT_EQ(fetch("/wide.xml"), 200);
    EXPECT_LE(ornelvGrid_Get(grid, pColCount, 0, nullptr), 32767);
}

} // namespace
