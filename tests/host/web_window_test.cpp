// Web windows: the "[WebBrowser]" section read and written, the address template and which
// addresses may open, the symbol link rules, and the live window against pages served on
// 127.0.0.1 by the test itself (following the linked symbol, typed addresses and Home, the
// shared address history, a workspace round trip).

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <QLabel>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

#include "app/app_commands.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/symbol_link_hub.h"
#include "util/brand.h"
#include "util/profile.h"
#include "util/message_boxes.h"
#include "framework/workspace_file.h"
#include "host/web_browser_control.h"
#include "host/web_doc.h"
#include "host/web_install.h"
#include "host/web_viewer.h"
#include "tests/support/test_support.h"

namespace {

QByteArray Write(CWebDoc& doc)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    doc.Serialize(buf, true);
    return buf.data();
}

void Read(CWebDoc& doc, const QByteArray& bytes)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    doc.Serialize(buf, false);
}

// Counts the navigations a document asks its views for.
struct NavigationCounter {
    explicit NavigationCounter(CWebDoc& doc)
    {
        QObject::connect(&doc, &CBaseDoc::viewsUpdated, &doc, [this](QObject*, qint64 hint, QObject*) {
            if (hint == WebHint::Navigate)
                ++count;
        });
    }
    int count = 0;
};

TEST(WebRecord, RoundTripKeepsEverySetting)
{
    CWebDoc doc;
    doc.SetTitle("Quotes");
    doc.m_mode = CWebDoc::Help;
    doc.m_fontType = CWebDoc::Smallest;
    doc.m_locked = true;
    doc.m_toolbarHidden = true;
    doc.m_url = "http://example.test/a?b=c";
    doc.m_rawUrl = "http://example.test/";
    doc.m_symbol = "IBM";
    const QByteArray out = Write(doc);
    EXPECT_TRUE(out.startsWith("[WebBrowser]\nFileVersion=1.00\nWndRect="));
    EXPECT_TRUE(out.contains("\nTitle=Quotes\nFont=Smallest\nType=Help\nUrl=http://example.test/a?b=c\n"
                             "RawUrl=http://example.test/\nSymbol=IBM\nLocked=Yes\nToolbarHidden=Yes\n"));
    EXPECT_TRUE(out.endsWith("[/WebBrowser]\n"));

    CWebDoc back;
    Read(back, out);
    EXPECT_EQ(back.GetTitle(), "Quotes");
    EXPECT_EQ(back.m_mode, CWebDoc::Help);
    EXPECT_EQ(back.m_fontType, CWebDoc::Smallest);
    EXPECT_TRUE(back.m_locked);
    EXPECT_TRUE(back.m_toolbarHidden);
    EXPECT_EQ(back.m_url, doc.m_url);
    EXPECT_EQ(back.m_rawUrl, doc.m_rawUrl);
    EXPECT_EQ(back.m_symbol, "IBM");
    EXPECT_FALSE(back.IsModified());
    EXPECT_EQ(Write(back), out);
}

TEST(WebRecord, NamesReadExactlyAndForeignBlocksAreRefused)
{
    const struct {
        const char* lines;
        int mode;
        int fontType;
    } cases[] = {
        {"Type=Help\n", CWebDoc::Help, CWebDoc::Medium},
        {"Type=help\n", CWebDoc::Browser, CWebDoc::Medium},
        {"Type=SymbolSensitive\n", CWebDoc::SymbolSensitive, CWebDoc::Medium},
        {"Font=Largest\n", CWebDoc::Browser, CWebDoc::Largest},
        {"font=Large\n", CWebDoc::Browser, CWebDoc::Large},
        {"Font=Huge\n", CWebDoc::Browser, CWebDoc::Medium},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        CWebDoc doc;
        doc.m_fontType = CWebDoc::Small;
        Read(doc, QByteArray("[WebBrowser]\n") + c.lines + "[/WebBrowser]\n");
        EXPECT_EQ(doc.m_mode, c.mode);
        EXPECT_EQ(doc.m_fontType, QByteArray(c.lines).contains("ont=") ? c.fontType : CWebDoc::Small);
    }
    EXPECT_STREQ(CWebDoc::FontTypeName(9), "Medium");

    MessageBoxRecorder boxes;
    CWebDoc doc;
    Read(doc, "[WebBrowse]\nUrl=http://x.test/\n[/WebBrowser]\n");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Not a supported file");
    EXPECT_TRUE(doc.m_url.isEmpty());
}

TEST(WebRecord, ReadingNamesTheWindowOnTheLoadingLine)
{
    QStringList lines;
    GetWorkspaceHooks().loadingItem = [&](const QString& text) { lines << text; };
    CWebDoc doc;
    Read(doc, "[WebBrowser]\nTitle=Research\n[/WebBrowser]\n");
    GetWorkspaceHooks().loadingItem = {};
    EXPECT_EQ(lines, (QStringList{"Loading Web Browser Window", "Loading Research"}));
}

TEST(WebAddress, TemplateTakesTheSymbolWithoutPrefixAndEncoded)
{
    const struct {
        const char* templ;
        const char* symbol;
        const char* address;
    } cases[] = {
        {"http://q.test/[s1]/[s].html", "IBM", "http://q.test/I/IBM.html"},
        {"http://q.test/[s1]/[s].html", "OPRA:ABC", "http://q.test/A/ABC.html"},
        {"http://q.test/[s]?x=[s]", "NYSE\\BRK.B", "http://q.test/BRK.B?x=BRK.B"},
        {"http://q.test/q?s=[s]", "A&b=1#/../x", "http://q.test/q?s=A%26b%3D1%23%2F..%2Fx"},
        {"http://q.test/[S]/[s1]", "ibm", "http://q.test/[S]/i"},
        {"http://q.test/fixed", "IBM", "http://q.test/fixed"},
        {"http://q.test/[s]", "OPRA:", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(CWebDoc::ExpandAddressTemplate(c.templ, c.symbol), c.address);
    }
}

// Web pages, local pages and the engine's about: pages open; scripts, data and schemes the
// engine cannot show do not.
TEST(WebAddress, WebLocalAndAboutPagesOpen)
{
    const struct {
        const char* address;
        bool opens;
    } cases[] = {
        {"http://q.test/a", true},       {"HTTPS://q.test/", true},      {" http://q.test/ ", true},
        {"file:///etc/passwd", true},    {"FILE:///tmp/a%20b.html", true}, {"about:blank", true},
        {"javascript:alert(1)", false},  {"ftp://q.test/x", false},      {"data:text/html,hi", false},
        {"q.test/a", false},             {"http:///nohost", false},      {"about:", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(CWebDoc::IsOpenableAddress(c.address), c.opens);
    }
}

TEST(WebLink, GroupsDecideWhichSymbolsAWindowFollows)
{
    const struct {
        int own;
        int sent;
        int force;
        bool follows;
    } cases[] = {
        {kLinkWhite, 3, 0, true}, {3, 3, 0, true},  {3, 4, 0, false},
        {kLinkWhite, kLinkBlack, 0, false}, {kLinkBlack, kLinkWhite, 0, false}, {kLinkBlack, 4, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.own << " <- " << c.sent);
        CWebDoc doc;
        doc.m_mode = CWebDoc::SymbolSensitive;
        doc.m_rawUrl = "http://q.test/[s].html";
        doc.SetSymbolGroup(c.own);
        NavigationCounter nav(doc);
        doc.OnLinkChange("MSFT", "D", 0, c.sent, 0, c.force);
        EXPECT_EQ(nav.count, c.follows ? 1 : 0);
        EXPECT_EQ(doc.m_url, c.follows ? "http://q.test/MSFT.html" : "");
    }

    CWebDoc doc;
    doc.m_mode = CWebDoc::SymbolSensitive;
    doc.m_rawUrl = "http://q.test/[s].html";
    NavigationCounter nav(doc);
    doc.OnLinkChange("IBM", "", 0, 0, 0, 0);
    doc.OnLinkChange("IBM", "", 0, 0, 0, 0);   // the same symbol reloads the page
    EXPECT_EQ(nav.count, 2);
    doc.ApplyDroppedText("MSFT,NASDAQ");
    EXPECT_EQ(doc.m_symbol, "MSFT");
    EXPECT_EQ(doc.m_url, "http://q.test/MSFT.html");
    doc.m_rawUrl = "http://q.test/fixed";   // no placeholder: only a forced change reloads
    doc.OnLinkChange("AAPL", "", 0, 0, 0, 0);
    EXPECT_EQ(nav.count, 3);
    doc.OnLinkChange("AAPL", "", 0, 0, 0, 1);
    EXPECT_EQ(nav.count, 4);

    CWebDoc browser;   // browsers ignore the link
    browser.m_rawUrl = "http://q.test/[s]";
    browser.OnLinkChange("IBM", "", 0, 0, 0, 1);
    EXPECT_TRUE(browser.m_symbol.isEmpty());
}

TEST(WebLink, TypedAddressesBecomeHomeUnlessLocked)
{
    CWebDoc doc;
    doc.m_rawUrl = "http://home.test/";
    doc.m_locked = true;
    doc.OnAddressEntered("http://typed.test/");
    EXPECT_EQ(doc.m_url, "http://typed.test/");
    EXPECT_EQ(doc.m_rawUrl, "http://home.test/");
    doc.OnDocumentComplete("http://after.test/");
    EXPECT_EQ(doc.m_rawUrl, "http://home.test/");
    doc.ToggleLocked();
    doc.OnAddressEntered("http://typed.test/");
    EXPECT_EQ(doc.m_rawUrl, "http://typed.test/");
    EXPECT_TRUE(doc.IsModified());

    // A symbol-sensitive window's home address is its template: a typed page never replaces it.
    CWebDoc linked;
    linked.m_mode = CWebDoc::SymbolSensitive;
    linked.m_rawUrl = "http://q.test/[s].html";
    linked.OnAddressEntered("http://typed.test/");
    EXPECT_EQ(linked.m_url, "http://typed.test/");
    EXPECT_EQ(linked.m_rawUrl, "http://q.test/[s].html");
}

// --- the live window ---------------------------------------------------------------------------

// A page with one place to type of the given kind ("text", "password", "area", "editable"), which
// takes the focus as the page loads; "body" leaves the focus on the page's body. What the place
// holds is shown in the page's text as "held [...]", so the page's text tells what typing did,
// and "focused" shows once the page has the keyboard.
QByteArray EditPage(const QByteArray& kind)
{
    const QByteArray place = kind == "area"       ? "<textarea id=e></textarea>"
                             : kind == "editable" ? "<div id=e contenteditable=true style='min-height:2em'></div>"
                             : kind == "password" ? "<input id=e type=password>"
                                                  : "<input id=e type=text>";
    return "<html><head><title>edit</title></head><body><p id=out>held []</p><p id=state></p>" + place
           + "<script>const e = document.getElementById('e');"
             "setInterval(() => { document.getElementById('state').textContent ="
             " document.hasFocus() ? 'focused' : 'away'; }, 20);"
             "e.addEventListener('input', () => { document.getElementById('out').textContent ="
             " 'held [' + ('value' in e ? e.value : e.textContent) + ']'; });"
           + (kind == "body" ? "" : "e.focus();") + "</script></body></html>";
}

// Serves "<title>T /path</title> page /path" for every path but /edit/<kind> (EditPage) and
// remembers what was asked.
class PageServer : public QTcpServer {
public:
    PageServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    m_pending[s] += s->readAll();
                    if (!m_pending[s].contains("\r\n\r\n"))
                        return;
                    const QByteArray path = m_pending[s].split(' ').value(1);
                    m_pending.remove(s);
                    paths << QString::fromLatin1(path);
                    const QByteArray body = path.startsWith("/edit/")
                                                ? EditPage(path.mid(6))
                                                : "<html><head><title>T " + path + "</title></head><body>page "
                                                      + path + "</body></html>";
                    s->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                             + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    QStringList paths;

private:
    QHash<QTcpSocket*, QByteArray> m_pending;
};

// Where the build put the engine module (the program's folder).
QString EngineFolder()
{
    const QString folder = qEnvironmentVariable("TQ_BIN_DIR");
    return folder.isEmpty() ? QStringLiteral(TQ_TEST_BIN_DIR) : folder;
}

class WebWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The engine's sandbox refuses to run as root; these tests run it without.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        CWebViewer::SetEngineModuleFolder(EngineFolder());
    }
    WebWindowTest() : manager(&area)
    {
        SetSymbolLinkHub(&hub);
        InstallWebWindow();
        area.resize(900, 700);
        area.show();
    }
    ~WebWindowTest() override
    {
        for (CBaseDoc* doc : manager.AllDocuments())
            delete doc;
        QCoreApplication::processEvents();
        SetSymbolLinkHub(nullptr);
    }
    static CWebViewer* ViewOf(CBaseDoc* doc)
    {
        return doc->Frames().isEmpty() ? nullptr : qobject_cast<CWebViewer*>(doc->Frames()[0]->widget());
    }
    // A new web window opened the way the program opens one: a web-link command makes a
    // symbol-sensitive window of its template, an address of the program's a browser.
    CWebDoc* Open(int pendingMode, const QString& address)
    {
        if (pendingMode == 2) {
            CAppCommands::Services().webLinkForCommand = [address](int) { return address; };
            commands.OnCommand(CAppCommands::ID_WEB_LINK_FIRST);
            CAppCommands::Services().webLinkForCommand = {};
            const auto docs = manager.Template(DocKind::Web)->Documents();
            return docs.isEmpty() ? nullptr : qobject_cast<CWebDoc*>(docs.last());
        }
        return qobject_cast<CWebDoc*>(commands.OpenWebPage(address));
    }
    // The window's view, or a skip when the engine cannot start here.
    CWebViewer* LiveView(CWebDoc* doc)
    {
        CWebViewer* view = doc ? ViewOf(doc) : nullptr;
        if (view && !view->Browser())
            m_skip = view->EngineError();
        return view;
    }
    static QString PageText(CWebViewer* view)
    {
        QString text;
        bool done = false;
        view->Browser()->PageText([&](const QString& t) {
            text = t;
            done = true;
        });
        tq::test::waitFor([&] { return done; });
        return text;
    }
    static bool WaitForPage(CWebViewer* view, const QString& text)
    {
        return tq::test::waitFor([&] { return PageText(view).contains(text); }, std::chrono::seconds(20));
    }
    CSymbolLinkHub hub;
    QMdiArea area;
    CDocManager manager;
    CAppCommands commands;
    PageServer server;
    QString m_skip;
};

// A missing module is a fault of the build; an engine that cannot start on this machine skips.
#define SKIP_WITHOUT_ENGINE(view)                                                                  \
    ASSERT_NE(view, nullptr);                                                                      \
    ASSERT_TRUE(QFile::exists(EngineFolder() + "/lib" + kWebEngineModuleName + ".so"));            \
    if (!(view)->Browser())                                                                        \
        GTEST_SKIP() << "the web engine cannot start on this machine: " << (view)->EngineError().toStdString();

TEST_F(WebWindowTest, ASymbolSensitiveWindowFollowsTheLinkedSymbolAndComesBackFromAWorkspace)
{
    hub.SetSymbol("AAPL", kLinkWhite, 0);   // the symbol shown when the window opens
    CWebDoc* doc = Open(2, server.Base() + "/[s1]/[s].html");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->m_mode, CWebDoc::SymbolSensitive);
    EXPECT_TRUE(doc->IsSymbolLinkEnabled());
    EXPECT_TRUE(CAppCommands::PendingWebAddress().isEmpty());
    CWebViewer* view = LiveView(doc);
    SKIP_WITHOUT_ENGINE(view);
    ASSERT_TRUE(WaitForPage(view, "page /A/AAPL.html"));

    hub.SetSymbol("IBM", 3, 1);   // the symbol bar links a symbol
    ASSERT_TRUE(WaitForPage(view, "page /I/IBM.html"));
    doc->OnLinkChange("OPRA:A b", "D", 0, 0, 0, 0);
    ASSERT_TRUE(WaitForPage(view, "page /A/A%20b.html"));
    EXPECT_TRUE(tq::test::waitFor([&] { return doc->GetTitle() == "T /A/A%20b.html"; }));
    // The window's own address box keeps the template's pages out of the history.
    EXPECT_EQ(view->AddressBox()->count(), 0);

    QTemporaryDir dir;
    MessageBoxRecorder boxes;
    ASSERT_TRUE(WriteWorkspace(dir.filePath("web.wkf"), false));
    delete doc;
    QCoreApplication::processEvents();
    ASSERT_TRUE(ReadWorkspace(dir.filePath("web.wkf"), false));
    const auto docs = manager.Template(DocKind::Web)->Documents();
    ASSERT_EQ(docs.size(), 1);
    auto* back = qobject_cast<CWebDoc*>(docs[0]);
    EXPECT_EQ(back->m_mode, CWebDoc::SymbolSensitive);
    EXPECT_EQ(back->m_symbol, "OPRA:A b");
    EXPECT_EQ(back->m_rawUrl, server.Base() + "/[s1]/[s].html");
    EXPECT_FALSE(back->IsModified());
    CWebViewer* backView = ViewOf(back);
    ASSERT_NE(backView, nullptr);
    server.paths.clear();
    ASSERT_TRUE(WaitForPage(backView, "page /A/A%20b.html"));
    back->OnLinkChange("MSFT", "D", 0, 0, 0, 0);
    ASSERT_TRUE(WaitForPage(backView, "page /M/MSFT.html"));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(WebWindowTest, TypedAddressesHomeLockAndTheSharedHistory)
{
    CWebDoc* doc = Open(3, server.Base() + "/start");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->m_mode, CWebDoc::Browser);
    CWebViewer* view = LiveView(doc);
    SKIP_WITHOUT_ENGINE(view);
    ASSERT_TRUE(WaitForPage(view, "page /start"));
    EXPECT_FALSE(doc->IsModified());   // the first load after opening is no change

    // Locked: the typed page shows, Home still goes to the old home.
    view->OnCmdMsg(CWebViewer::ID_LOCK_HOME, nullptr);
    view->AddressBox()->lineEdit()->setText(server.Base() + "/typed");
    view->AddressBox()->lineEdit()->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(view->AddressBox(), &enter);   // where the box's keys arrive
    ASSERT_TRUE(WaitForPage(view, "page /typed"));
    EXPECT_EQ(doc->m_rawUrl, server.Base() + "/start");
    view->OnCmdMsg(CWebViewer::ID_HOME, nullptr);
    ASSERT_TRUE(WaitForPage(view, "page /start"));
    // Unlocked: the next typed address becomes home.
    view->OnCmdMsg(CWebViewer::ID_LOCK_HOME, nullptr);
    view->EnterAddress(server.Base().mid(7) + "/second page");   // no scheme, a space
    ASSERT_TRUE(WaitForPage(view, "page /second%20page"));
    EXPECT_EQ(doc->m_rawUrl, server.Base() + "/second%20page");
    EXPECT_TRUE(doc->IsModified());
    view->OnCmdMsg(CWebViewer::ID_BACK, nullptr);
    ASSERT_TRUE(WaitForPage(view, "page /start"));
    // A page reached by other means than Home or the box is the new home too.
    EXPECT_EQ(doc->m_rawUrl, server.Base() + "/start");
    // Addresses the window does not open are never opened.
    const int asked = server.paths.size();
    view->EnterAddress("javascript:alert(1)");
    view->EnterAddress("ftp://127.0.0.1/x");
    doc->m_url = "javascript:alert(1)";
    doc->UpdateAllViews(nullptr, WebHint::Navigate);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->Browser()->Url().scheme(), "http");
    // The engine may still fetch a page it showed (its icon, a late reload) on a busy machine;
    // nothing it asks for may be new.
    const QStringList before = server.paths.mid(0, asked);
    for (const QString& path : server.paths.mid(asked))
        EXPECT_TRUE(path == QLatin1String("/favicon.ico") || before.contains(path)) << path.toStdString();

    // Text sizes zoom the page and become the default of new windows.
    view->RunCommand(CWebViewer::ID_LARGEST, nullptr);
    // The shell's own commands of the same numbers (Chart Preferences) are not taken.
    EXPECT_FALSE(view->OnCmdMsg(CWebViewer::ID_SMALLEST, nullptr));
    EXPECT_EQ(doc->m_fontType, CWebDoc::Largest);
    EXPECT_DOUBLE_EQ(view->Browser()->ZoomFactor(), CWebDoc::ZoomFactorOf(CWebDoc::Largest));
    EXPECT_EQ(CWebDoc().m_fontType, CWebDoc::Largest);

    // 25 addresses in the box: the first 20 come back in the next window.
    for (int i = view->AddressBox()->count(); i < 25; ++i)
        view->AddressBox()->addItem(QStringLiteral("http://h%1.test/").arg(i));
    const QString first = view->AddressBox()->itemText(0);
    QPointer<CWebViewer> closing(view);
    doc->OnCloseDocument();
    ASSERT_TRUE(tq::test::waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closing.isNull();
    }));
    CWebDoc* next = Open(3, server.Base() + "/next");
    CWebViewer* nextView = ViewOf(next);
    ASSERT_NE(nextView, nullptr);
    ASSERT_EQ(nextView->AddressBox()->count(), CWebViewer::kMaxHistory);
    EXPECT_EQ(nextView->AddressBox()->itemText(0), first);
    EXPECT_EQ(nextView->AddressBox()->itemText(19), "http://h19.test/");
}

// The first completed load after opening is no change only where it shows the address the
// window was stored with. A window stored before any page was shown (no address, as a new
// browser without a home page leaves it) shows what the user then asks for: that page is the
// window's new address, and a change; so is the Browser Toolbar, which the window keeps.
TEST_F(WebWindowTest, TheFirstPageIsNoChangeOnlyWhereItReloadsTheStoredAddress)
{
    QTemporaryDir dir;
    MessageBoxRecorder boxes;
    const struct {
        const char* name;
        QString stored;    // the window's stored address
        QString typed;     // what the user types once it stands open, none when empty
        bool changed;
    } cases[] = {
        {"stored address reloaded", server.Base() + "/stored", QString(), false},
        {"stored empty, an address typed", QString(), server.Base() + "/typed", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("web.wkf"));
        ASSERT_TRUE(tq::test::writeFileBytes(path, "[Workspace]\nFileVersion=1.00\n[WebBrowser]\nFileVersion=1.00\n"
                                                   "Title=Web Browser1\nType=Browser\nUrl=" + c.stored.toUtf8()
                                                   + "\nRawUrl=" + c.stored.toUtf8() + "\n[/WebBrowser]\n"));
        ASSERT_TRUE(ReadWorkspace(path, false));
        auto* doc = qobject_cast<CWebDoc*>(manager.Template(DocKind::Web)->Documents().value(0));
        ASSERT_NE(doc, nullptr);
        ClearModifiedFlags();
        CWebViewer* view = LiveView(doc);
        SKIP_WITHOUT_ENGINE(view);
        if (!c.typed.isEmpty()) {
            view->AddressBox()->lineEdit()->setText(c.typed);
            view->AddressBox()->lineEdit()->setFocus();
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(view->AddressBox(), &enter);
        }
        const QString shown = c.typed.isEmpty() ? c.stored : c.typed;
        ASSERT_TRUE(WaitForPage(view, QStringLiteral("page ") + QUrl(shown).path()));
        EXPECT_TRUE(tq::test::waitFor([&] { return doc->m_url == shown; }));
        EXPECT_EQ(doc->IsModified(), c.changed);
        EXPECT_EQ(IsWorkspaceModified(), c.changed);
        ClearModifiedFlags();
        view->RunCommand(CWebViewer::ID_BROWSER_TOOLBAR, nullptr);
        EXPECT_TRUE(doc->IsModified()) << "Browser Toolbar";
        ClearModifiedFlags();
        doc->OnCloseDocument();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// An address the window does not open is refused with a word of why, above the blank page; the
// next address that opens takes the word away. Enter keeps every typed text in the box, opened
// or not. (Decided before the engine is asked: no engine needed.)
TEST_F(WebWindowTest, AnAddressThatDoesNotOpenIsRefusedWithAVisibleReason)
{
    CWebDoc* doc = Open(3, QStringLiteral("javascript:alert(1)"));
    ASSERT_NE(doc, nullptr);
    CWebViewer* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    const struct { const char* typed; bool refused; const char* says; } cases[] = {
        {nullptr, true, "javascript"},   // the address the window opened with
        {"ftp://example.test/x", true, "ftp"},
        {"http://", true, "not a complete web address"},
        {"/etc/hosts", false, ""},       // a local file is a local page
        {"data:text/html,hi", true, "data"},
        {"about:blank", false, ""},
        {"http://127.0.0.1:9/page", false, ""},
    };
    for (const auto& c : cases) {
        const int entries = view->AddressBox()->count();
        if (c.typed) {
            view->AddressBox()->lineEdit()->setText(QString::fromLatin1(c.typed));
            view->AddressBox()->lineEdit()->setFocus();
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(view->AddressBox(), &enter);
            EXPECT_EQ(view->AddressBox()->count(), entries + 1) << c.typed;
        }
        EXPECT_EQ(!view->RefusalLine()->isHidden(), c.refused) << (c.typed ? c.typed : "(opening)");
        if (c.refused) {
            EXPECT_TRUE(view->RefusalLine()->text().contains(QLatin1String("was not opened"))) << c.says;
            EXPECT_TRUE(view->RefusalLine()->text().contains(QLatin1String(c.says)))
                << view->RefusalLine()->text().toStdString();
        }
    }
}

// Local pages open where web pages do: as the help site, typed into the box, and about:blank.
TEST_F(WebWindowTest, LocalAndAboutPagesOpenAsTheHelpSiteAndFromTheBox)
{
    QTemporaryDir dir;
    ASSERT_TRUE(tq::test::writeFileBytes(dir.filePath("help.html"),
                                         "<html><head><title>Local help</title></head><body>local help page</body></html>"));
    ASSERT_TRUE(tq::test::writeFileBytes(dir.filePath("other.html"),
                                         "<html><body>another local page</body></html>"));
    g_Brand.HelpSite = QUrl::fromLocalFile(dir.filePath("help.html")).toString();
    ASSERT_TRUE(commands.OnCommand(CAppCommands::ID_HELP_ON_WEB));
    g_Brand.HelpSite.clear();
    auto* doc = qobject_cast<CWebDoc*>(manager.Template(DocKind::Web)->Documents().value(0));
    ASSERT_NE(doc, nullptr);
    CWebViewer* view = LiveView(doc);
    SKIP_WITHOUT_ENGINE(view);
    EXPECT_TRUE(view->RefusalLine()->isHidden()) << view->RefusalLine()->text().toStdString();
    ASSERT_TRUE(WaitForPage(view, "local help page"));

    auto type = [&](const QString& text) {
        view->AddressBox()->lineEdit()->setText(text);
        view->AddressBox()->lineEdit()->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(view->AddressBox(), &enter);
    };
    type(QUrl::fromLocalFile(dir.filePath("other.html")).toString());
    ASSERT_TRUE(WaitForPage(view, "another local page"));
    EXPECT_TRUE(view->RefusalLine()->isHidden());
    type(QStringLiteral("about:blank"));
    EXPECT_TRUE(tq::test::waitFor([&] { return view->Browser()->Url() == QUrl("about:blank"); },
                                  std::chrono::seconds(20)));
    EXPECT_TRUE(view->RefusalLine()->isHidden());
    EXPECT_EQ(doc->m_rawUrl, "about:blank");
}

// A page typed into a symbol-sensitive window is shown, but the window keeps following the
// symbol through its template, and the template is what the window stores.
TEST_F(WebWindowTest, ATypedPageLeavesASymbolSensitiveWindowsTemplateAlone)
{
    const QString addressTemplate = server.Base() + "/[s1]/[s].html";
    hub.SetSymbol("AAPL", kLinkWhite, 0);
    CWebDoc* doc = Open(2, addressTemplate);
    ASSERT_NE(doc, nullptr);
    CWebViewer* view = LiveView(doc);
    SKIP_WITHOUT_ENGINE(view);
    ASSERT_TRUE(WaitForPage(view, "page /A/AAPL.html"));

    view->AddressBox()->lineEdit()->setText(server.Base() + "/typed");
    view->AddressBox()->lineEdit()->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(view->AddressBox(), &enter);
    ASSERT_TRUE(WaitForPage(view, "page /typed"));
    EXPECT_EQ(doc->m_rawUrl, addressTemplate);

    hub.SetSymbolFromBar("IBM", 0, kLinkWhite);   // the symbol bar's own entry
    ASSERT_TRUE(WaitForPage(view, "page /I/IBM.html"));

    QTemporaryDir dir;
    MessageBoxRecorder boxes;
    ASSERT_TRUE(WriteWorkspace(dir.filePath("web.wkf"), false));
    QFile file(dir.filePath("web.wkf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.contains("\nRawUrl=" + addressTemplate.toUtf8() + "\n")) << written.toStdString();
    EXPECT_TRUE(written.contains("\nSymbol=IBM\n")) << written.toStdString();
}

// Copy, like Cut and Paste, acts on the address box's selection: the window's menu entry, the
// shell's Edit > Copy and toolbar button (both routed to the window's commands) and Ctrl+C are
// enabled alike and copy alike.
TEST_F(WebWindowTest, CopyIsOneCommandOnTheMenusTheToolbarAndTheKey)
{
    CWebDoc* doc = Open(3, QStringLiteral("about:blank"));
    ASSERT_NE(doc, nullptr);
    CWebViewer* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    constexpr int kCopy = 57634;
    QLineEdit* field = view->AddressBox()->lineEdit();
    field->setText("http://copied.test/page");
    field->setFocus();
    QMenu* windowMenu = nullptr;
    for (auto* button : view->ToolBar()->findChildren<QToolButton*>())
        if (button->text() == QLatin1String("Browser"))
            windowMenu = button->menu();
    ASSERT_NE(windowMenu, nullptr);
    auto menuCopy = [&]() -> QAction* {
        emit windowMenu->aboutToShow();
        for (QAction* a : windowMenu->actions())
            if (a->text() == QLatin1String("&Copy\tCtrl+C"))
                return a;
        return nullptr;
    };

    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "text selected" : "nothing selected");
        field->deselect();
        if (selected)
            field->setSelection(7, 11);   // "copied.test"
        CCmdUI ui(kCopy);
        EXPECT_TRUE(view->OnCmdMsg(kCopy, &ui));
        EXPECT_EQ(ui.IsEnabled(), selected);
        QAction* entry = menuCopy();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->isEnabled(), selected);
    }

    // Each way copies the selection.
    const std::function<void()> ways[] = {
        [&] { view->OnCmdMsg(kCopy, nullptr); },
        [&] { menuCopy()->trigger(); },
        [&] {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
            QCoreApplication::sendEvent(field, &key);
        },
    };
    for (const auto& way : ways) {
        QGuiApplication::clipboard()->setText("before");
        field->setSelection(7, 11);
        way();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "copied.test");
    }
}

// Home goes to the home page from anywhere in a browser or help window, but while the user types
// in the page (a field, a text area, an editable element, a password) it moves the caret there
// as it does in any text, and the typed text stays. The keys go to the page's own focus widget,
// the window's shortcuts asked first as for a typed key; the window is locked, so a Home taken by
// the window would leave the page.
TEST_F(WebWindowTest, HomeInAPlaceTheUserTypesInMovesTheCaretAndElsewhereGoesHome)
{
    const struct {
        const char* kind;
        int mode;
        const char* after;   // the page's text once "abc", End, Home and "X" are typed
    } cases[] = {
        {"text", CWebDoc::Browser, "held [Xabc]"},
        {"area", CWebDoc::Browser, "held [Xabc]"},
        {"editable", CWebDoc::Browser, "held [Xabc]"},
        {"password", CWebDoc::Browser, "held [Xabc]"},
        {"text", CWebDoc::Help, "held [Xabc]"},
        {"body", CWebDoc::Browser, "page /home"},
        {"body", CWebDoc::Help, "page /home"},
    };
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.mode == CWebDoc::Help ? " in a help window" : " in a browser"));
        g_Brand.HomeSite = server.Base() + "/home";
        g_Brand.HelpSite = server.Base() + "/home";
        ASSERT_TRUE(commands.OnCommand(c.mode == CWebDoc::Help ? CAppCommands::ID_HELP_ON_WEB : CAppCommands::ID_NEW_WEB));
        g_Brand.HomeSite.clear();
        g_Brand.HelpSite.clear();
        auto* doc = qobject_cast<CWebDoc*>(manager.Template(DocKind::Web)->Documents().value(0));
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->m_mode, c.mode);
        CWebViewer* view = LiveView(doc);
        SKIP_WITHOUT_ENGINE(view);
        ASSERT_TRUE(WaitForPage(view, "page /home"));
        view->OnCmdMsg(CWebViewer::ID_LOCK_HOME, nullptr);
        const QString editPage = server.Base() + "/edit/" + c.kind;
        view->EnterAddress(editPage);
        ASSERT_TRUE(WaitForPage(view, "held []"));
        const int asked = server.paths.size();

        view->Browser()->Widget()->setFocus();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_TRUE(view->Browser()->Widget()->isAncestorOf(focus));
        ASSERT_TRUE(WaitForPage(view, "focused"));
        const bool typing = QByteArray(c.kind) != "body";
        QTest::keyClicks(focus, "abc");
        if (typing) {
            ASSERT_TRUE(WaitForPage(view, "held [abc]"));
        }
        QTest::keyClick(focus, Qt::Key_End);
        QTest::keyClick(focus, Qt::Key_Home);
        QTest::keyClicks(focus, "X");
        EXPECT_TRUE(WaitForPage(view, c.after)) << PageText(view).toStdString();
        if (typing) {
            EXPECT_FALSE(server.paths.mid(asked).contains("/home"));
            EXPECT_EQ(view->Browser()->Url().toString(), editPage);
        }
        doc->OnCloseDocument();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(WebWindowTest, NewBrowserAndHelpWindowsStartAtTheBrandsPagesWhereTheyLastStood)
{
    g_Brand.HomeSite = server.Base() + "/home";
    g_Brand.HelpSite = server.Base() + "/help";
    const struct {
        int command;
        int mode;
        const char* page;
        const char* rectEntry;
    } cases[] = {
        {CAppCommands::ID_NEW_WEB, CWebDoc::Browser, "/home", "RectBrowser"},
        {CAppCommands::ID_HELP_ON_WEB, CWebDoc::Help, "/help", "RectHelp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        ASSERT_TRUE(commands.OnCommand(c.command));
        auto* doc = qobject_cast<CWebDoc*>(manager.Template(DocKind::Web)->Documents().value(0));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->m_mode, c.mode);
        EXPECT_EQ(doc->m_rawUrl, server.Base() + c.page);
        EXPECT_FALSE(doc->IsSymbolLinkEnabled());
        CWebViewer* view = LiveView(doc);
        SKIP_WITHOUT_ENGINE(view);
        ASSERT_TRUE(WaitForPage(view, QStringLiteral("page ") + c.page));
        CCmdUI home(CWebViewer::ID_HOME);
        view->OnCmdMsg(CWebViewer::ID_HOME, &home);
        EXPECT_TRUE(home.IsEnabled());
        doc->Frames()[0]->setGeometry(30, 40, 500, 300);
        doc->OnCloseDocument();
        EXPECT_EQ(GetProfileRect("WebDoc", c.rectEntry).toQRect(), QRect(30, 40, 500, 300));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    g_Brand.HomeSite.clear();
    g_Brand.HelpSite.clear();

    // A symbol-sensitive window has no Home.
    CWebDoc* doc = Open(2, server.Base() + "/[s]");
    CWebViewer* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    CCmdUI home(CWebViewer::ID_HOME);
    view->OnCmdMsg(CWebViewer::ID_HOME, &home);
    EXPECT_FALSE(home.IsEnabled());
}

TEST_F(WebWindowTest, ANewBrowserOpensAtASizeThatShowsAPage)
{
    // A minimised window's strip remembered by an earlier version is not taken.
    WriteProfileRect("WebDoc", "RectBrowser", WinRect{0, 0, 286, 50});
    ASSERT_TRUE(commands.OnCommand(CAppCommands::ID_NEW_WEB));
    auto* doc = qobject_cast<CWebDoc*>(manager.Template(DocKind::Web)->Documents().value(0));
    ASSERT_NE(doc, nullptr);
    QCoreApplication::processEvents();
    QWidget* frame = doc->Frames()[0];
    EXPECT_GE(frame->width(), kLeastWebWindow.width());
    EXPECT_GE(frame->height(), kLeastWebWindow.height());
    // Closed while minimised, it leaves the remembered size alone.
    frame->setGeometry(10, 10, 640, 420);
    WriteProfileRect("WebDoc", "RectBrowser", WinRect::fromQRect(frame->geometry()));
    frame->showMinimized();
    QCoreApplication::processEvents();
    doc->OnCloseDocument();
    EXPECT_EQ(GetProfileRect("WebDoc", "RectBrowser").toQRect(), QRect(10, 10, 640, 420));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
