// The XML parser family through its C interface: tables of inputs, well-formed and hostile.
#include "kit_peers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace kit_test;

namespace {

enum { pAttrCount = 1, pAttrName, pAttrValue, pExtraNameChars, pExtraWhitespace, pTextByLine, pInput,
       pKeepLineFeeds, pReset };
// The longest name, value or markup text the parser collects.
constexpr std::size_t kXmlBound = 1 << 20;
enum { eStart = 1, eComment, eEnd, eEmpty, eError, eEntity, eDeclaration, ePI, eSection, eChars };

// Every event as one short token, attributes read through the properties during the event.
std::string g_trace;
// The thread each event ran on.
std::vector<std::thread::id> g_eventThreads;

void trace(void* object, const KitEvent& e)
{
    g_eventThreads.push_back(std::this_thread::get_id());
    static const char* tags[] = {"", "S", "C", "E", "M", "X", "&", "D", "P", "K", "T"};
    g_trace += std::string(g_trace.empty() ? "" : " ") + tags[e.id] + ":" + e.texts[0];
    if (e.id == eSection)
        g_trace += "|" + e.texts[1];
    if (e.id == eStart || e.id == eEmpty) {
        const int n = static_cast<int>(ornelXMLp_Get(object, pAttrCount, 0, nullptr));
        for (int i = 1; i <= n; ++i)
            g_trace += std::string(i == 1 ? "[" : ",") + text(ornelXMLp_Get(object, pAttrName, i, nullptr))
                + "=" + text(ornelXMLp_Get(object, pAttrValue, i, nullptr)) + (i == n ? "]" : "");
    }
}

class KitXml : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_trace.clear();
        g_eventThreads.clear();
        log.hook = trace;
        xml = ornelXMLp_Init(&EventLog::callback, 0);
        ASSERT_NE(xml, nullptr);
    }
    void TearDown() override { ornelXMLp_Close(xml); }
    int input(const std::string& s) { return ornelXMLp_Set(xml, pInput, 0, s.c_str(), 0); }
    int end() { return ornelXMLp_Set(xml, pReset, 0, num(1), 0); }

    EventLog log{xmlLayout};
    void* xml = nullptr;
};

struct Case {
    std::string input;
    std::string events;
};

const std::string kLongName(70, 'e');

const Case kWellFormed[] = {
    {"<a x='1' y=\"2\">hi</a>", "S:a[x=1,y=2] T:hi E:a"},
    {"<b/>", "M:b"},
    {"<b x=1/>", "M:b[x=1]"},
    {"<c k>t</c>", "S:c[k=] T:t E:c"},
    {"<c k = 'v w' >", "S:c[k=v w]"},
    {"<!-- x -->", "C: x "},
    {"<?XML VERSION='1.0'?>", "P:XML VERSION='1.0'"},
    {"<!DOCTYPE cnxdata SYSTEM 'cnxdata_09.dtd'>", "D:DOCTYPE cnxdata SYSTEM 'cnxdata_09.dtd'"},
    {"<![CDATA[a<b]]>", "K:CDATA|a<b"},
    {"<!DOCTYPE d [<!ENTITY e 'x>y'>]>", "D:DOCTYPE d [<!ENTITY e 'x>y'>]"},
    {"a &amp; b<x>", "T:a  &:amp T:&amp; b S:x"},
    {"<v a='&lt;&gt;'/>", "&:lt &:gt M:v[a=&lt;&gt;]"},
    {"x < y<z>", "T:x < y S:z"},
    {"<a>one\ntwo</a>", "S:a T:one\n T:two E:a"},
    {"<a>\n<b/>\n</a>", "S:a M:b E:a"},   // line feeds after tags are dropped
    {"</a >", "E:a"},
    // A "/" after an attribute name ends the tag, wherever white space stands.
    {"<a x/>", "M:a[x=]"},
    {"<a x />", "M:a[x=]"},
    {"<a x='1' />", "M:a[x=1]"},
    {"<a x= />", "M:a[x=]"},
    {"<a x y />", "M:a[x=,y=]"},
    // Entity names have no length of their own.
    {"&" + kLongName + ";<x>", "&:" + kLongName + " T:&" + kLongName + "; S:x"},
    {"<v a='&" + kLongName + ";'/>", "&:" + kLongName + " M:v[a=&" + kLongName + ";]"},
};

TEST_F(KitXml, WellFormedInputRaisesOneEventPerConstruct)
{
    for (const Case& c : kWellFormed) {
        g_trace.clear();
        EXPECT_EQ(input(c.input), 0) << c.input;
        end();
        EXPECT_EQ(g_trace, c.events) << c.input;
    }
}

TEST_F(KitXml, OneCharacterPerWriteGivesTheSameEvents)
{
    for (const Case& c : kWellFormed) {
        g_trace.clear();
        for (char ch : c.input)
            ASSERT_EQ(input(std::string(1, ch)), 0);
        end();
        EXPECT_EQ(g_trace, c.events) << c.input;
    }
}

TEST_F(KitXml, EntityHandlerReplacesTheReferenceText)
{
    log.replaceEntities = true;
    log.entityReplacement = "&";
    input("a &amp; b<x>");
    EXPECT_EQ(g_trace, "T:a  &:amp T:& b S:x");
}

TEST_F(KitXml, EntitiesAreNeverExpandedBeyondWhatTheHandlerGives)
{
    // A "billion laughs" document: the declarations are reported as text, the references stay
    // references of a few bytes each.
    std::string doc = "<!DOCTYPE l [<!ENTITY a 'ha'>";
    for (char c = 'b'; c <= 'j'; ++c)
        doc += std::string("<!ENTITY ") + c + " '" + std::string(10, '&') + char(c - 1) + ";'>";
    doc += "]><l>&j;&j;</l>";
    ASSERT_EQ(input(doc), 0);
    end();
    EXPECT_EQ(log.count(eDeclaration), 1);
    EXPECT_EQ(log.count(eEntity), 2);
    EXPECT_EQ(log.joined(eChars, 0), "&j;&j;");
}

TEST_F(KitXml, HostileInputStaysBounded)
{
    // Deep nesting: the tokenizer keeps no stack.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<d>";
    EXPECT_EQ(input(deep), 0);
    EXPECT_EQ(log.count(eStart), 100000);

    // Huge text arrives in bounded pieces, nothing lost.
    log.events.clear();
    log.hook = nullptr;
    const std::string huge(3 * 1024 * 1024 + 5, 'x');
    EXPECT_EQ(input(huge), 0);
    end();
    EXPECT_GE(log.count(eChars), 3);
    EXPECT_EQ(log.joined(eChars, 0), huge);

    // An endless attribute value or comment fails the write instead of growing without end.
    EXPECT_EQ(input("<a v='" + std::string(2 * 1024 * 1024, 'v') + "'>"), 200);
    EXPECT_NE(ornelXMLp_GetLastError(xml), nullptr);
    EXPECT_EQ(input("<!--" + std::string(2 * 1024 * 1024, 'c')), 200);
    end();

    // A long entity name is kept whole.
    log.events.clear();
    EXPECT_EQ(input("&" + std::string(1000, 'e') + ";"), 0);
    end();
    EXPECT_EQ(log.count(eEntity), 1);
    EXPECT_EQ(log.joined(eEntity, 0), std::string(1000, 'e'));
    EXPECT_EQ(log.joined(eChars, 0).size(), 1000u + 2);

    // Binary noise never fails and never crashes.
    std::string noise;
    for (int i = 1; i < 5000; ++i)
        noise += static_cast<char>((i * 131) % 255 + 1);
    EXPECT_EQ(input(noise), 0);
    end();
}

// Whatever makes a write fail, the caller is told the same: 200 and "Out of memory.".
TEST_F(KitXml, FailedInputWriteGivesOutOfMemory)
{
    std::string manyAttributes = "<a";
    for (int i = 0; i < 32; ++i)
        manyAttributes += " a" + std::to_string(i) + "='v'";
    const std::string overBound(kXmlBound + 1, 'v');
    const struct {
        const char* what;
        std::string input;
    } kFailing[] = {
        {"32 attributes", manyAttributes + ">"},
        {"an attribute value over the bound", "<a v='" + overBound + "'>"},
        {"a comment over the bound", "<!--" + overBound},
        {"an entity name over the bound", "&" + overBound + ";"},
    };
    for (const auto& c : kFailing) {
        EXPECT_EQ(input(c.input), 200) << c.what;
        EXPECT_STREQ(ornelXMLp_GetLastError(xml), "Out of memory.") << c.what;
        // The parser goes on with the next input.
        g_trace.clear();
        EXPECT_EQ(input("<b/>"), 0) << c.what;
        EXPECT_EQ(g_trace, "M:b") << c.what;
    }
}

// The parser has no window of its own: a write from any thread raises its events on that
// thread and returns, whether or not the creating thread pumps.
TEST_F(KitXml, WriteFromAnotherThreadRaisesItsEventsThere)
{
    struct Outcome {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        int result = -2;
        std::thread::id writer;
    };
    auto outcome = std::make_shared<Outcome>();
    void* const object = xml;
    std::thread writer([object, outcome] {
        const int result = ornelXMLp_Set(object, pInput, 0, "<a>hi</a>", 0);
        std::lock_guard lock(outcome->mutex);
        outcome->result = result;
        outcome->writer = std::this_thread::get_id();
        outcome->done = true;
        outcome->changed.notify_all();
    });
    bool returned = false;
    {
        std::unique_lock lock(outcome->mutex);
        returned = outcome->changed.wait_for(lock, std::chrono::seconds(60), [&] { return outcome->done; });
    }
    if (!returned) {
        // The write is stuck inside the object: leave both behind rather than free the object
        // under it.
        writer.detach();
        xml = ornelXMLp_Init(&EventLog::callback, 0);
        FAIL() << "the write from another thread never returned";
    }
    writer.join();
    EXPECT_EQ(outcome->result, 0);
    EXPECT_EQ(g_trace, "S:a T:hi E:a");
    ASSERT_EQ(g_eventThreads.size(), 3u);
    for (const std::thread::id& id : g_eventThreads)
        EXPECT_EQ(id, outcome->writer);
}

TEST_F(KitXml, AttributePropertiesOutsideAnElementEvent)
{
    EXPECT_EQ(ornelXMLp_Get(xml, pAttrCount, 0, nullptr), 0);
    EXPECT_EQ(ornelXMLp_Get(xml, pAttrName, 1, nullptr), 0);
    EXPECT_STREQ(ornelXMLp_GetLastError(xml), "No attributes available.");
    EXPECT_EQ(ornelXMLp_Set(xml, pAttrCount, 0, num(1), 0), -1);
    EXPECT_EQ(ornelXMLp_Get(xml, pInput, 0, nullptr), 0);
    EXPECT_EQ(ornelXMLp_DoEvents(xml), 0);
}

TEST_F(KitXml, ExtraNameCharactersAndLineOptions)
{
    ornelXMLp_Set(xml, pExtraNameChars, 0, ":-", 0);
    input("<x:y-z/>");
    EXPECT_EQ(g_trace, "M:x:y-z");
    g_trace.clear();
    ornelXMLp_Set(xml, pTextByLine, 0, num(0), 0);
    input("<a>one\ntwo</a>");
    EXPECT_EQ(g_trace, "S:a T:one\ntwo E:a");
    g_trace.clear();
    ornelXMLp_Set(xml, pKeepLineFeeds, 0, num(1), 0);
    input("<a>\n</a>");
    EXPECT_EQ(g_trace, "S:a T:\n E:a");
}

} // namespace
