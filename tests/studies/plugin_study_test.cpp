// The plug-in study over a recording stand-in library: the order of its calls, its chart-file
// block (with and without the plug-in's own part), the texts it takes from the plug-in, and a
// library that is not installed.

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include "studies/plugin_study.h"
#include "studies/study_view_link.h"
#include "study_test_util.h"

namespace {

// Log of the library's entry calls, each one ending in ';', so a test can compare the whole order
// as one string. CSPCreate also hands out its address as the instance, which is never null.
std::string g_calls;
std::string g_title;
std::string g_parameters;
std::string g_ownBlock;
std::string g_loaded;
double g_min, g_max;
// CSPIsPriceStudy returns this, and SetUp puts it back to 1. With 1 the study reports
// IsOnPriceScale; the Draw rows set 0 for a study in its own pane.
int g_price = 1;
// Right edge of the pane rectangle the host last passed to CSPSetRect, so the margin test can see
// how far the plug-in may draw.
int g_paneRight = 0;

void Call(const std::string& what) { g_calls += what + ";"; }

// Fills the host's buffer with at most n bytes, so a text longer than the buffer reaches the host
// cut to the buffer's size.
void CopyText(char* b, int32_t n, const std::string& text)
{
    std::strncpy(b, text.c_str(), size_t(n));
}

// The same identity that CSPGetVerInfo reports and that the blocks below carry. findPathByGuid
// resolves only this one.
const QUuid kGuid = QUuid::fromString(QStringLiteral("{0A0B0C0D-1111-2222-3333-444455556666}"));

// A library whose entries record what the host asks of them.
class FakeLibrary final : public CStudyPluginLibrary {
public:
    // ownBlock installs both CSPSaveEx and CSPLoadEx. onlySave installs CSPSaveEx alone, which the
    // block test uses to show that the own part needs both entries.
    explicit FakeLibrary(bool ownBlock, bool onlySave = false)
    {
        // A non-null window is logged as "create(window)". Reading a block before any view gives
        // "create(0)".
        CSPCreate = [](CPluginHost*, void* w) -> void* { Call(w ? "create(window)" : "create(0)"); return &g_calls; };
        CSPDestroy = [](void*) { Call("destroy"); };
        CSPGetDesc = [](char* b, int32_t n) { CopyText(b, n, "Fake Study"); };
        CSPGetTitle = [](void*, char* b, int32_t n) { CopyText(b, n, g_title); };
        CSPProperties = [] { return int32_t(0); };
        // EditProperties passes this 1 through, as the first test checks.
        CSPStudyProperties = [](void*, void*) { return int32_t(1); };
        CSPRefresh = [](void*) { Call("refresh"); return int32_t(0); };
        // The list is static, so the pointers stored in labels and cursor stay valid after the
        // entry returns. The same two items serve both, and the second one ("13", y 30) is what
        // the Draw test checks.
        CSPDraw = [](void*, void*, int32_t, const TqValueList** labels, const TqValueList** cursor, int32_t) {
            static const TqValueItem items[] = {{0xFF, "12.5", "A", 12.5, 40}, {0xFF00, "13", "B", 13, 30}};
            static const TqValueList list{2, items};
            *labels = &list;
            *cursor = &list;
        };
        CSPSetRect = [](void*, const TqRect* pane, const TqRect*, const TqRect*, int32_t, int32_t) {
            g_paneRight = pane->right;
            return int32_t(0);
        };
        // Logged as "request IBM,D" for symbol IBM and interval D.
        CSPRequestSymbol = [](void*, const char* s, const char* i, int32_t) { Call(std::string("request ") + s + "," + i); };
        CSPIsPriceStudy = [] { return int32_t(g_price); };
        CSPSetMinMax = [](void*, double mn, double mx) { g_min = mn; g_max = mx; };
        // The saved parameters become the text after "PluginParms=" in the chart-file block.
        CSPSave = [](void*, char* b, int32_t n) { CopyText(b, n, g_parameters); };
        CSPLoad = [](void*, const char* p) { Call(std::string("load ") + p); };
        CSPScrollX = [](void*, int32_t) {};
        CSPCalcMinMax = [](void*, double*, double*) {};
        CSPSetXAxisRange = [](void*, int32_t, int32_t) { return int32_t(0); };
        CSPGetVerInfo = [](TqGuid* g, int32_t* v) {
            *g = TqGuid{0x0A0B0C0D, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
            *v = 1;
        };
        CSPSetProperty = [](void*, int32_t, intptr_t) { return int32_t(0); };
        CSPGetProperty = [](void*, int32_t) { return int32_t(0); };
        CSPUpdateCursor = [](void*, const TqValueList**, int32_t) {};
        CSPSetWnd = [](void*, void* w) { Call(w ? "setwnd(window)" : "setwnd(0)"); };
        if (ownBlock || onlySave)
            CSPSaveEx = [](void*, TqStream* s) { return s->Write(s, g_ownBlock.data(), int32_t(g_ownBlock.size())); };
        if (ownBlock)
            CSPLoadEx = [](void*, TqStream* s) {
                char c;
                g_loaded.clear();
                // Stops at the first read that does not return exactly one byte, so g_loaded holds
                // exactly the part the host chose to hand over, including the [own] and [/own]
                // lines.
                while (s->Read(s, &c, 1) == 1)   // reads all it is given
                    g_loaded += c;
                Call("loadex");
                return int32_t(1);
            };
    }
    const QString& LibraryPath() const override { return m_path; }

private:
    QString m_path = QStringLiteral("/plugins/fake.so");
};

// A bare view. Passing it to SetView is what makes the study create its instance with a window.
class View final : public QWidget, public CStudyViewLink {
public:
    void OnSeriesChanged(CChartStudy*, CFeedTRecordSet*, long, long, long) override {}
    void InvalidateView() override {}
    QObject* ViewObject() override { return this; }
};

class PluginStudyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_title = "Fake(D)";
        g_parameters.clear();
        g_ownBlock = "[own]\nA=1\n[/own]\n";
        g_price = 1;
        auto& s = GetPluginStudyServices();
        // Counts the opens and builds the library with the fixture's flags as they are when the
        // study opens it. A test must therefore set ownBlock and onlySave before it constructs a
        // study.
        s.openLibrary = [this](const QString&) -> std::unique_ptr<CStudyPluginLibrary> {
            ++opened;
            return std::make_unique<FakeLibrary>(ownBlock, onlySave);
        };
        // Any other GUID gives an empty path, which is how a library that is not installed is
        // modelled.
        s.findPathByGuid = [](const QUuid& g) { return g == kGuid ? QStringLiteral("/plugins/fake.so") : QString(); };
        s.hostObject = [] { return static_cast<CPluginHost*>(nullptr); };
    }
    // Clears the services so that these lambdas, which capture this fixture, do not outlive it.
    void TearDown() override { GetPluginStudyServices() = {}; }

    std::string Block(CPluginStudy& s)
    {
        return studytest::Written([&](QIODevice& f) { s.WriteBlock(f); });
    }
    // Reads a block from text at file version 1.07. It returns ReadBlock's result and puts in rest
    // whatever ReadBlock left unread, which shows where the block ended.
    int Read(CPluginStudy& s, const std::string& text, std::string* rest)
    {
        bytes = QByteArray::fromStdString(text);
        // QBuffer ignores setBuffer while it is open, so the buffer is closed first. bytes stays a
        // member because the buffer reads from it in place.
        buffer.close();
        buffer.setBuffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const int r = s.ReadBlock(buffer, 1.07);
        *rest = buffer.readAll().toStdString();
        return r;
    }

    bool ownBlock = true;
    bool onlySave = false;
    int opened = 0;
    QByteArray bytes;
    QBuffer buffer;
};

// The basics part that begins every block here: pane 0, a zero draw range, and both display flags
// on.
const char* const kBasics =
    "<BarBasics>\nPaneID=0\nDrawMin=0.0000\nDrawMax=0.0000\nShowInCursorWindow=Yes\nShowStudyLabel=Yes\n"
    "InvertScale=No\n</BarBasics>\n";

TEST_F(PluginStudyTest, InstanceComesAtTheFirstViewAndTheWindowLater)
{
    g_parameters = "x=1";
    {
        // The instance appears at the first SetView, with that view's window. The second view only
        // gets setwnd. Afterwards the request and refresh follow in the order shown.
        CPluginStudy s(QStringLiteral("/plugins/fake.so"));
        ASSERT_TRUE(s.IsBound());
        EXPECT_TRUE(s.IsOnPriceScale());
        EXPECT_EQ(s.GetDescription(), "Fake Study");
        EXPECT_EQ(s.GetPluginGuid(), kGuid);
        View v1, v2;
        s.SetView(&v1);
        s.SetView(&v2);
        s.SetSymbolInterval("IBM", "D", 0);
        EXPECT_EQ(s.EditProperties(nullptr), 1);
        EXPECT_EQ(g_calls, "create(window);setwnd(window);request IBM,D;refresh;");
    }
    // Once the study is gone, "destroy;" (8 characters) is the last entry in the log.
    EXPECT_EQ(g_calls.substr(g_calls.size() - 8), "destroy;");

    // A block with stored parameters: CSPLoad at every view; the own block gets its instance
    // before there is a window.
    g_calls.clear();
    // On reading, the instance is created without a window so that CSPLoadEx can take the own
    // part. Each later SetView then passes the window and loads the stored "p=2" again.
    CPluginStudy read;
    std::string rest;
    ASSERT_EQ(Read(read, std::string(kBasics) + "PriceChart=Yes\nPluginGUID=0A0B0C0D-1111-2222-3333-444455556666\n"
                     "PluginParms=p=2\n[own]\nB=2\n[/own]\n<end>\nnext\n", &rest), 1);
    // ReadBlock stops right before "<end>", leaving that line and the rest for its caller.
    EXPECT_EQ(rest, "<end>\nnext\n");
    EXPECT_EQ(g_loaded, "[own]\nB=2\n[/own]\n");
    View v;
    read.SetView(&v);
    read.SetView(&v);
    EXPECT_EQ(g_calls, "create(0);loadex;setwnd(window);load p=2;setwnd(window);load p=2;");
}

TEST_F(PluginStudyTest, BlockWithAndWithoutTheOwnPart)
{
    // Each row pairs what the plug-in saves with what the host writes after PluginParms. An own
    // block of only "[own]\n" writes nothing, and CR and LF are taken out of the parameters. Lines
    // such as "<end>", empty lines, "<Study>" and "[/Chart]" are dropped from the own part,
    // "Z=1\r" becomes "Z=1", and "last" gains a final newline.
    const struct {
        const char* name;
        bool own, onlySave;
        const char* parameters;
        const char* ownBlock;
        const char* after;   // what follows "PluginParms=..." in the block
    } rows[] = {
        {"own part", true, false, "a=1", "[own]\nA=1\n[/own]\n", "[own]\nA=1\n[/own]\n"},
        {"no own part", false, false, "a=1", "[own]\n", ""},
        {"only CSPSaveEx", false, true, "a=1", "[own]\n", ""},
        {"line ends leave the parameters", false, false, "a\r\nb\n", "", ""},
        {"lines that would end the study dropped", true, false, "", "[own]\n<end>\n\n<Study>\nZ=1\r\n[/Chart]\nlast",
         "[own]\nZ=1\nlast\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ownBlock = r.own;
        onlySave = r.onlySave;
        g_parameters = r.parameters;
        g_ownBlock = r.ownBlock;
        g_calls.clear();
        CPluginStudy s(QStringLiteral("/plugins/fake.so"));
        View v;
        s.SetView(&v);
        s.SetPaneId(0);
        const std::string block = Block(s);
        std::string parameters = r.parameters;
        // For example, "a\r\nb\n" becomes "ab", as expected both in the block and from
        // GetStoredParameters.
        std::erase_if(parameters, [](char c) { return c == '\r' || c == '\n'; });
        EXPECT_EQ(block, std::string(kBasics) + "PriceChart=Yes\nPluginGUID=0A0B0C0D-1111-2222-3333-444455556666\n"
                             "PluginParms=" + parameters + "\n" + r.after);
        // Read back: the own part reaches CSPLoadEx only when both entries are there.
        CPluginStudy back;
        std::string rest;
        g_calls.clear();
        ASSERT_EQ(Read(back, block + "<end>\n", &rest), 1);
        EXPECT_EQ(rest, "<end>\n");
        EXPECT_EQ(g_calls.find("loadex") != std::string::npos, r.own);
        EXPECT_EQ(back.GetStoredParameters(), parameters);
    }
}

TEST_F(PluginStudyTest, TextsAreCutToTheirBuffers)
{
    // The host keeps 131 of the 200 title characters and 1023 of the 2000 parameter characters.
    g_title = std::string(200, 't');
    g_parameters = std::string(2000, 'p');
    CPluginStudy s(QStringLiteral("/plugins/fake.so"));
    View v;
    s.SetView(&v);
    EXPECT_EQ(s.GetTitle(), std::string(131, 't'));
    const std::string block = Block(s);
    EXPECT_NE(block.find("PluginParms=" + std::string(1023, 'p') + "\n"), std::string::npos);
}

TEST_F(PluginStudyTest, DrawHandsTheRangeAndCopiesTheLists)
{
    // CSPSetMinMax gets the draw range 10..20 reversed to 20..10 whenever InvertScale is Yes, for
    // both price and own-pane studies. With the cursor window off, no cursor values are kept,
    // while the labels are still copied.
    const struct {
        const char* name;
        int price, inverted, cursorWindow;
        double min, max;
        size_t cursorValues;
    } rows[] = {
        {"price pane inverted", 1, 1, 1, 20, 10, 2},
        {"own pane", 0, 0, 1, 10, 20, 2},
        {"own pane inverted", 0, 1, 1, 20, 10, 2},
        {"cursor window off", 1, 0, 0, 10, 20, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        g_price = r.price;
        CPluginStudy s(QStringLiteral("/plugins/fake.so"));
        std::string rest;
        // The flags come through the block's basics.
        std::string basics = kBasics;
        // 22 and 14 are the lengths of the "ShowInCursorWindow=Yes" and "InvertScale=No" texts
        // being replaced.
        basics.replace(basics.find("ShowInCursorWindow=Yes"), 22,
                       r.cursorWindow ? "ShowInCursorWindow=Yes" : "ShowInCursorWindow=No");
        basics.replace(basics.find("InvertScale=No"), 14, r.inverted ? "InvertScale=Yes" : "InvertScale=No");
        // Braces and lower case still parse to kGuid, so the library is found.
        ASSERT_EQ(Read(s, basics + "PriceChart=No\nPluginGUID={0a0b0c0d-1111-2222-3333-444455556666}\nPluginParms=\n", &rest), 1);
        View v;
        s.SetView(&v);
        s.SetDrawRange(10, 20);
        QImage image(10, 10, QImage::Format_RGB32);
        QPainter p(&image);
        s.Draw(p, nullptr, nullptr);
        EXPECT_EQ(g_min, r.min);
        EXPECT_EQ(g_max, r.max);
        ASSERT_EQ(s.ValueLabels().size(), 2u);
        EXPECT_EQ(s.ValueLabels()[1].text, "13");
        EXPECT_EQ(s.ValueLabels()[1].y, 30);
        EXPECT_EQ(s.CursorValues().size(), r.cursorValues);
    }
}

// An unknown GUID makes ReadBlock return 0 without opening any library, yet it still skips the
// whole block, own part included.
TEST_F(PluginStudyTest, PluginNotInstalledReadsAsZeroAndLoadsNothing)
{
    CPluginStudy s;
    std::string rest;
    EXPECT_EQ(Read(s, std::string(kBasics) + "PriceChart=Yes\nPluginGUID=99999999-1111-2222-3333-444455556666\n"
                      "PluginParms=\n[own]\n[/own]\n<end>\n", &rest), 0);
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(s.IsBound());
    EXPECT_EQ(rest, "<end>\n") << "the block is passed over all the same";
}

} // namespace

TEST_F(PluginStudyTest, APlugInKeepsTheChartsRightMarginFree)
{
    CPluginStudy s(QStringLiteral("/plugins/fake.so"));
    View v;
    s.SetView(&v);
    // A pane of 80 bar slots at 5 pixels: the plug-in draws up to the margin's first slot.
    const struct { int margin, right; } cases[] = {{0, 408}, {4, 388}, {200, 13}};
    for (const auto& c : cases) {
        s.SetRightMargin(c.margin);
        // Each case sets the margin and then lays out the pane again. The resulting right edge is
        // read from g_paneRight.
        s.SetRects(WinRect{0, 0, 408, 300}, WinRect{}, WinRect{}, 5, 1);
        EXPECT_EQ(g_paneRight, c.right) << c.margin;
    }
}
