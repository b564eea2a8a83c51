// The room window as a user meets it (offscreen): two windows in one room through the directory
// server, chat lines with formats and emoticon pictures, the settings block, the layout and the
// access list dialog.
#include "color_button.h"
#include "dialog_centre.h"
#include "fake_plugin_host.h"
#include "room_chat_text.h"
#include "room_dialogs.h"
#include "plugin_text_io.h"
#include "private_profile_settings.h"
#include "room_directory_server.h"
#include "room_window.h"
#include "test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPainter>
#include <QImage>
#include <QStyleOptionViewItem>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextBlock>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <list>

using namespace roombeam;
using tq::test::waitFor;

namespace {

struct RoomAutomation {
    TqComInterface object{};
    TqComInterfaceVtbl table{};
    std::vector<std::string> symbols, casts;
    RoomAutomation()
    {
        table.structSize = sizeof table;
        table.AddRef = [](TqComInterface*) -> uint32_t { return 2; };
        table.Release = [](TqComInterface*) -> uint32_t { return 1; };
        table.SetSymbolSIS = [](TqComInterface* s, const char* symbol, int32_t) {
            reinterpret_cast<RoomAutomation*>(s)->symbols.emplace_back(symbol);
        };
        table.ReceiveSkellanCast = [](TqComInterface* s, const char* name) {
            reinterpret_cast<RoomAutomation*>(s)->casts.emplace_back(name);
        };
        object.lpVtbl = &table;
    }
};

QString ChatText(CRoomWindow& w) { return static_cast<QTextBrowser*>(w.Control(CRoomWindow::kChat))->toPlainText(); }

void Type(CRoomWindow& w, const QString& text)
{
    auto* input = static_cast<QLineEdit*>(w.Control(CRoomWindow::kInput));
    input->setText(text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(input, &enter);
}

} // namespace

TEST(RoomWindow, TwoWindowsChatWithFormatsEmoticonsAndCasts)
{
    RoomDirectoryServer directory;
    ASSERT_EQ(directory.Start("127.0.0.1", 0, 0, 0), 0);
    const quint16 port = directory.GetLocalPort();
    RoomAutomation hostCom, guestCom;
    CPluginHost hostHost = MakeFakeHost(nullptr, &hostCom.object), guestHost = MakeFakeHost(nullptr, &guestCom.object);
    QWidget frameA, frameB;
    auto* a = new CRoomWindow(&hostHost, &frameA, nullptr);
    auto* b = new CRoomWindow(&guestHost, &frameB, nullptr);
    for (auto* w : {a, b}) {
        w->resize(500, 300);
        w->Session().directoryServerPort = port;
    }
    a->Session().userName = "ann";
    b->Session().userName = "bob";

    a->Session().CreateRoom("Desk");
    ASSERT_TRUE(waitFor([&] { return a->Session().Hosting() && a->Session().Host().Users().size() == 1; }));
    EXPECT_FALSE(a->Control(CRoomWindow::kJoinRoom)->isEnabled());
    EXPECT_FALSE(a->Control(CRoomWindow::kCreateRoom)->isEnabled());

    const auto& room = directory.Rooms().begin()->second;
    b->Session().JoinRoom(room.name, room.host, room.port);
    auto* users = static_cast<QListWidget*>(b->Control(CRoomWindow::kUsers));
    ASSERT_TRUE(waitFor([&] { return users->count() == 2; }));
    EXPECT_TRUE(ChatText(*a).contains("Entered The Room."));

    Type(*b, "hello :-) see https://example.org");
    ASSERT_TRUE(waitFor([&] { return ChatText(*a).contains("see https://example.org"); }));
    QTextDocument* doc = static_cast<QTextBrowser*>(a->Control(CRoomWindow::kChat))->document();
    EXPECT_FALSE(doc->resource(QTextDocument::ImageResource, QUrl("roombeam-emoticon:501")).isNull());
    EXPECT_TRUE(doc->toHtml().contains("href=\"https://example.org\""));
    EXPECT_TRUE(static_cast<QLineEdit*>(b->Control(CRoomWindow::kInput))->text().isEmpty());

    Type(*a, "/SYM:MSFT");
    ASSERT_TRUE(waitFor([&] { return !guestCom.symbols.empty(); }));
    EXPECT_EQ(guestCom.symbols.front(), "MSFT");
    EXPECT_TRUE(ChatText(*b).contains("SymbolCast: MSFT"));

    a->StartSkellanCast("Chart of MSFT\\\\msft_daily.qnc");
    ASSERT_TRUE(waitFor([&] { return !guestCom.casts.empty(); }));
    EXPECT_EQ(guestCom.casts.front(), "msft_daily.qnc");
    EXPECT_TRUE(ChatText(*b).contains("Receiving SkellanCast: Chart of MSFT"));

    delete a;   // tear-down closes the room
    EXPECT_TRUE(waitFor([&] { return ChatText(*b).contains("Room has disconnected"); }));
    delete b;
}

namespace {

// Two windows in one room through a directory server of their own: ann hosts, bob joins.
struct RoomPair {
    RoomDirectoryServer directory;
    QWidget frameA, frameB;
    CRoomWindow* a = nullptr;
    CRoomWindow* b = nullptr;
    bool Open()
    {
        if (directory.Start("127.0.0.1", 0, 0, 0) != 0)
            return false;
        a = new CRoomWindow(nullptr, &frameA, nullptr);
        b = new CRoomWindow(nullptr, &frameB, nullptr);
        for (auto* w : {a, b})
            w->Session().directoryServerPort = directory.GetLocalPort();
        a->Session().userName = "ann";
        b->Session().userName = "bob";
        a->Session().CreateRoom("Desk");
        if (!waitFor([&] { return a->Session().Hosting() && !directory.Rooms().empty(); }))
            return false;
        const auto& room = directory.Rooms().begin()->second;
        b->Session().JoinRoom(room.name, room.host, room.port);
        return waitFor([&] { return static_cast<QListWidget*>(b->Control(CRoomWindow::kUsers))->count() == 2; });
    }
    ~RoomPair()
    {
        delete b;
        delete a;
    }
};

QTextBrowser* Chat(CRoomWindow& w) { return static_cast<QTextBrowser*>(w.Control(CRoomWindow::kChat)); }

// The paragraph at the top of the chat's view.
QString TopLine(QTextBrowser* chat)
{
    QAbstractTextDocumentLayout* layout = chat->document()->documentLayout();
    const int at = layout->hitTest(QPointF(chat->document()->documentMargin() + 1, chat->verticalScrollBar()->value() + 1),
                                   Qt::FuzzyHit);
    return chat->document()->findBlock(at).text();
}

} // namespace

// A message moves the view down by as many lines as it adds: a reader who scrolled back keeps
// his place in what he reads, and a view that showed the end shows the new end.
TEST(RoomWindow, AMessageMovesTheViewByTheLinesItAdds)
{
    RoomPair room;
    ASSERT_TRUE(room.Open());
    room.frameA.resize(500, 300);
    room.a->resize(500, 300);
    room.frameA.show();
    QTextBrowser* chat = Chat(*room.a);
    QScrollBar* bar = chat->verticalScrollBar();
    const struct {
        bool msn;
        const char* text;
        int lines;
    } cases[] = {
        {false, "one line", 1},
        {true, "under its sender", 2},
        {false, "first\r\nsecond", 2},
        {true, "first\r\nsecond\r\nthird", 4},
    };
    int sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        chat->clear();
        room.a->Settings().msnFormatting = false;
        for (int i = 0; i < 40; ++i)
            room.a->AddChatLine("Desk", "SYSTEM", QStringLiteral("fill %1").arg(i, 2, 10, QLatin1Char('0')).toStdString(),
                                TextFormat::Default);
        room.a->Settings().msnFormatting = c.msn;
        ASSERT_TRUE(waitFor([&] { return bar->maximum() > 0; }));

        // Scrolled back to the eleventh line.
        bar->setValue(int(chat->document()->documentLayout()->blockBoundingRect(chat->document()->findBlockByNumber(10)).top()));
        ASSERT_EQ(TopLine(chat), "[SYSTEM] fill 10");
        const QString marker = QStringLiteral(" #%1").arg(++sent);
        room.b->Session().OnSend(c.text + marker.toStdString());
        ASSERT_TRUE(waitFor([&] { return chat->toPlainText().contains(marker); }));
        EXPECT_EQ(TopLine(chat), QStringLiteral("[SYSTEM] fill %1").arg(10 + c.lines));

        // At the end.
        bar->setValue(bar->maximum());
        const QString again = QStringLiteral(" #%1").arg(++sent);
        room.b->Session().OnSend(c.text + again.toStdString());
        ASSERT_TRUE(waitFor([&] { return chat->toPlainText().contains(again); }));
        EXPECT_EQ(bar->value(), bar->maximum());
        const QRect shown(QPoint(0, bar->value()), chat->viewport()->size());
        const QTextBlock lastText = chat->document()->lastBlock().previous();
        EXPECT_TRUE(lastText.text().endsWith(again));
        EXPECT_TRUE(shown.contains(chat->document()->documentLayout()->blockBoundingRect(lastText).toRect()));
    }
}

// A body of several lines is one indented paragraph per line, and its emoticons are cut as one
// text: a frown before a line break stays text when a smile follows it.
TEST(RoomWindow, EveryLineOfAMessageIsIndentedAndItsEmoticonsAreCutAsOneText)
{
    RoomPair room;
    ASSERT_TRUE(room.Open());
    QTextBrowser* chat = Chat(*room.a);
    room.a->Settings().msnFormatting = true;
    room.a->Settings().emotIcons = true;
    chat->clear();
    room.b->Session().OnSend("sad :(\r\nglad :) end");
    ASSERT_TRUE(waitFor([&] { return chat->toPlainText().contains("end"); }));
    std::vector<std::pair<QString, qreal>> paragraphs;
    for (QTextBlock b = chat->document()->firstBlock(); b.isValid(); b = b.next())
        if (b.text().startsWith("[bob]") || !paragraphs.empty())
            paragraphs.emplace_back(b.text(), b.blockFormat().leftMargin());
    const QString picture(QChar::ObjectReplacementCharacter);
    const std::vector<std::pair<QString, qreal>> expected = {
        {"[bob] ", 0}, {"sad :(", 10}, {"glad " + picture + " end", 10}, {"", 0}};
    EXPECT_EQ(paragraphs, expected);

    // What follows starts at the old indent again.
    room.a->Settings().msnFormatting = false;
    room.a->AddChatLine("Desk", "SYSTEM", "after", TextFormat::Default);
    EXPECT_EQ(chat->document()->lastBlock().previous().blockFormat().leftMargin(), 0);
}

// A message that arrives while another window has the focus flashes the room's own frame (the
// window two levels up, the host's MDI child): its caption alternates its look every second,
// visibly while the program is active, until that frame is activated, which restores it.
TEST(RoomWindow, TheFramesCaptionFlashesUntilTheFrameIsActivated)
{
    QMdiArea area;
    area.resize(800, 600);
    auto* view = new QWidget;
    auto* w = new CRoomWindow(nullptr, view, nullptr);
    w->Settings().flashWindow = true;
    QMdiSubWindow* roomFrame = area.addSubWindow(view);
    roomFrame->setWindowTitle(QStringLiteral("Room"));
    roomFrame->setGeometry(0, 0, 400, 300);
    auto* other = new QLineEdit;
    QMdiSubWindow* otherFrame = area.addSubWindow(other);
    otherFrame->setGeometry(420, 0, 300, 200);
    area.show();
    area.activateWindow();
    ASSERT_TRUE(waitFor([&] { return area.isActiveWindow(); }));
    area.setActiveSubWindow(otherFrame);
    other->setFocus();
    ASSERT_TRUE(waitFor([&] { return other->hasFocus(); }));
    const auto caption = [&] {
        return roomFrame->grab(QRect(0, 0, roomFrame->width(), view->geometry().top())).toImage();
    };
    const QImage still = caption();

    w->MarkForFlashing();
    EXPECT_TRUE(w->FlashPending());
    ASSERT_TRUE(waitFor([&] { return caption() != still; }, std::chrono::seconds(10)));
    ASSERT_TRUE(waitFor([&] { return caption() == still; }, std::chrono::seconds(10)));
    ASSERT_TRUE(waitFor([&] { return caption() != still; }, std::chrono::seconds(10)));

    area.setActiveSubWindow(roomFrame);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->FlashPending());
    area.setActiveSubWindow(otherFrame);
    QCoreApplication::processEvents();
    EXPECT_EQ(caption(), still);   // the caption is back to its own look

    // While the focus is in the room window nothing new starts a flash.
    w->Control(CRoomWindow::kInput)->setFocus();
    ASSERT_TRUE(waitFor([&] { return w->Control(CRoomWindow::kInput)->hasFocus(); }));
    w->MarkForFlashing();
    EXPECT_FALSE(w->FlashPending());
}

TEST(RoomWindow, ChatLineLayoutFollowsTheFormattingFlags)
{
    QWidget frame;
    CRoomWindow w(nullptr, &frame, nullptr);
    w.Settings().msnFormatting = false;
    w.AddChatLine({}, "bob", "hello", TextFormat::MsgReceived);
    w.AddChatLine({}, "bob", "", TextFormat::MsgReceived);
    EXPECT_TRUE(ChatText(w).endsWith("[bob] hello\n"));
    w.Settings().timeStamp = true;
    w.AddChatLine({}, "bob", "again", TextFormat::MsgReceived);
    EXPECT_TRUE(QRegularExpression(R"(\[bob\] \d\d:\d\d:\d\d[AP]M : again\n$)").match(ChatText(w)).hasMatch())
        << ChatText(w).toStdString();

    w.resize(400, 200);
    w.Settings().showUsersInRoom = false;
    w.UpdateLayout();
    EXPECT_GE(w.Control(CRoomWindow::kChat)->geometry().right(), 398);
    w.Settings().showUsersInRoom = true;
    w.UpdateLayout();
    EXPECT_LT(w.Control(CRoomWindow::kChat)->geometry().right(), w.Control(CRoomWindow::kUsers)->geometry().left());
}

// The SYSTEM notices come without a format of their own and show in the received-message one.
TEST(RoomWindow, ALineWithoutAFormatShowsInTheReceivedMessageFormat)
{
    QWidget frame;
    CRoomWindow w(nullptr, &frame, nullptr);
    w.Settings().formats[std::size_t(TextFormat::MsgReceived)].color = 0x0000FF;   // red
    w.AddChatLine({}, "SYSTEM", "Room Name Already Exists.", TextFormat::Default);
    QTextDocument* doc = static_cast<QTextBrowser*>(w.Control(CRoomWindow::kChat))->document();
    const QTextBlock block = doc->find(QStringLiteral("Room Name Already Exists.")).block();
    ASSERT_TRUE(block.isValid());
    const QTextCharFormat f = block.begin().fragment().charFormat();
    EXPECT_EQ(f.foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
}

// A format's text stands as many pixels high as its font's character height, on a screen of any
// resolution; only weight 700 is bold.
TEST(RoomWindow, ChatTextTakesItsFormatsCharacterHeightAndBoldOnlyAt700)
{
    const struct { int height, weight, pixels; bool bold; } cases[] = {
        {-11, 400, 11, false}, {-20, 700, 20, true}, {-15, 600, 15, false}};
    for (const auto& c : cases) {
        QTextEdit chat;
        RoomTextFormat format;
        format.font.height = c.height;
        format.font.weight = c.weight;
        qstrncpy(format.font.faceName, "Arial", sizeof format.font.faceName);
        InsertChatText(&chat, QStringLiteral("text"), &format, false, false);
        const QTextCharFormat f = chat.document()->firstBlock().begin().fragment().charFormat();
        EXPECT_EQ(f.font().pixelSize(), c.pixels) << c.height;
        EXPECT_EQ(f.fontWeight() == QFont::Bold, c.bold) << c.weight;
    }
}

TEST(RoomWindow, EmoticonsSplitInTableOrderAndOnlyWebLinksOpen)
{
    struct { const char* text; std::vector<std::pair<QString, int>> pieces; } cases[] = {
        {"a :-) b", {{"a ", 0}, {"", 501}, {" b", 0}}},
        {":-):-)", {{"", 501}, {"", 501}}},
        {"x :( y :)", {{"x :( y ", 0}, {"", 501}}},   // the smile entry comes first in the table
        {"plain", {{"plain", 0}}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<QString, int>> got;
        for (const ChatPiece& p : SplitChatText(QString::fromLatin1(c.text), true))
            got.emplace_back(p.text, p.bitmap);
        EXPECT_EQ(got, c.pieces) << c.text;
    }
    EXPECT_EQ(EmoticonTable().size(), 50u);

    struct { const char* url; bool opens; } links[] = {
        {"http://example.org", true}, {"HTTPS://example.org/x", true}, {"mailto:a@example.org", true},
        {"file:///etc/passwd", false}, {"ftp://example.org", true}, {"javascript:alert(1)", false},
    };
    for (const auto& l : links)
        EXPECT_EQ(IsOpenableLink(QUrl(QString::fromLatin1(l.url))), l.opens) << l.url;
}

namespace {

// Takes the desktop's open action for the schemes it is given while it lives.
struct OpenedLinks : QObject {
    Q_OBJECT
public:
    explicit OpenedLinks(const QStringList& schemes) : m_schemes(schemes)
    {
        for (const QString& s : m_schemes)
            QDesktopServices::setUrlHandler(s, this, "Open");
    }
    ~OpenedLinks() override
    {
        for (const QString& s : m_schemes)
            QDesktopServices::unsetUrlHandler(s);
    }
    QStringList opened;
    QList<int> cursors;   // the override cursor's shape at each open; -1 for none
public slots:
    void Open(const QUrl& url)
    {
        opened << url.toString();
        const QCursor* shown = QGuiApplication::overrideCursor();
        cursors << (shown ? int(shown->shape()) : -1);
    }

private:
    QStringList m_schemes;
};

// The middle of the first character of text in the chat's viewport.
QPoint ChatPointOf(QTextBrowser* chat, const QString& text)
{
    QTextCursor at = chat->document()->find(text);
    at.setPosition(at.selectionStart() + 1);
    return chat->cursorRect(at).center();
}

} // namespace

// A click on a link in the chat opens it with the desktop's open action (web, mail and ftp
// addresses; nothing local) and leaves the user's own selection where it was.
TEST(RoomWindow, AClickedLinkOpensAndKeepsTheUsersSelection)
{
    QWidget frame;
    frame.resize(600, 300);
    CRoomWindow w(nullptr, &frame, nullptr);
    w.resize(600, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    auto* chat = static_cast<QTextBrowser*>(w.Control(CRoomWindow::kChat));
    OpenedLinks links({"http", "ftp", "file"});
    const struct { const char* line; const char* link; const char* opened; } cases[] = {
        {"web http://example.org/a here", "http://example.org/a", "http://example.org/a"},
        {"files ftp://example.org/pub here", "ftp://example.org/pub", "ftp://example.org/pub"},
        {"local file:///etc/passwd here", "file:///etc/passwd", nullptr},
    };
    for (const auto& c : cases) {
        w.AddChatLine({}, "bob", c.line, TextFormat::MsgReceived);
        QTextCursor own = chat->document()->find(QStringLiteral("SkellanCast"));
        ASSERT_TRUE(own.hasSelection());
        chat->setTextCursor(own);
        links.opened.clear();
        QTest::mouseClick(chat->viewport(), Qt::LeftButton, {}, ChatPointOf(chat, QString::fromLatin1(c.link)));
        EXPECT_EQ(links.opened, c.opened ? QStringList{QString::fromLatin1(c.opened)} : QStringList()) << c.line;
        EXPECT_EQ(chat->textCursor().selectionStart(), own.selectionStart()) << c.line;
        EXPECT_EQ(chat->textCursor().selectionEnd(), own.selectionEnd()) << c.line;
    }
}

// The link is handed to the desktop's opener under the wait cursor, and the cursor comes back
// once it is handed over, also when the opener fails.
TEST(RoomWindow, AClickedLinkIsHandedOverUnderTheWaitCursor)
{
    QWidget frame;
    frame.resize(600, 300);
    CRoomWindow w(nullptr, &frame, nullptr);
    w.resize(600, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    auto* chat = static_cast<QTextBrowser*>(w.Control(CRoomWindow::kChat));
    OpenedLinks links({"http"});
    // An opener that cannot be reached: the desktop's open fails.
    QObject nowhere;
    QDesktopServices::setUrlHandler(QStringLiteral("ftp"), &nowhere, "NoSuchOpener");
    const struct { const char* line; const char* link; bool opens; } cases[] = {
        {"web http://example.org/a here", "http://example.org/a", true},
        {"files ftp://example.org/pub here", "ftp://example.org/pub", false},
    };
    for (const auto& c : cases) {
        w.AddChatLine({}, "bob", c.line, TextFormat::MsgReceived);
        links.opened.clear();
        links.cursors.clear();
        QTest::mouseClick(chat->viewport(), Qt::LeftButton, {}, ChatPointOf(chat, QString::fromLatin1(c.link)));
        if (c.opens) {
            EXPECT_EQ(links.opened, QStringList{QString::fromLatin1(c.link)}) << c.line;
            EXPECT_EQ(links.cursors, QList<int>{int(Qt::WaitCursor)}) << c.line;
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << c.line;
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("ftp"));
}

namespace {

// One chat paragraph as the reader meets it: plain text as it stands, "<text|address>" for a
// link, "[id]" for an emoticon picture.
QString RenderedParagraph(const QTextBlock& block)
{
    QString out;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment piece = it.fragment();
        const QTextCharFormat f = piece.charFormat();
        if (f.isImageFormat())
            out += QStringLiteral("[%1]").arg(f.toImageFormat().name().section(QLatin1Char(':'), 1));
        else if (f.isAnchor())
            out += QStringLiteral("<%1|%2>").arg(piece.text(), f.anchorHref());
        else
            out += piece.text();
    }
    return out;
}

} // namespace

// A link is found before emoticons and stays whole: an emoticon code inside an address is part
// of the address; around links the emoticons are cut as before, in table order.
TEST(RoomWindow, LinksStayWholeAndEmoticonsAreCutOnlyAroundThem)
{
    const struct { const char* text; bool emoticons; const char* shown; } cases[] = {
        {"see http://x.com/(b) now", true, "see <http://x.com/(b)|http://x.com/(b)> now"},
        {"(b) http://x.com", true, "[504] <http://x.com|http://x.com>"},
        {"http://x.com :)", true, "<http://x.com|http://x.com> [501]"},
        {":-)http://x.com/a", true, "[501]<http://x.com/a|http://x.com/a>"},
        {"http://a.com/:-) and www.b.org/(y)", true,
         "<http://a.com/:-)|http://a.com/:-)> and <www.b.org/(y)|http://www.b.org/(y)>"},
        // The smile outside the link is the table's first hit: the frown before it stays text.
        {"x :( http://a.com/:) y :)", true, "x :( <http://a.com/:)|http://a.com/:)> y [501]"},
        {"http://x.com/(b) :)", false, "<http://x.com/(b)|http://x.com/(b)> :)"},
    };
    for (const auto& c : cases) {
        QWidget frame;
        CRoomWindow w(nullptr, &frame, nullptr);
        w.Settings().msnFormatting = false;
        w.Settings().emotIcons = c.emoticons;
        w.AddChatLine({}, "bob", c.text, TextFormat::MsgReceived);
        QTextDocument* doc = Chat(w)->document();
        const QTextBlock line = doc->find(QStringLiteral("[bob] ")).block();
        ASSERT_TRUE(line.isValid()) << c.text;
        EXPECT_EQ(RenderedParagraph(line).toStdString(), "[bob] " + std::string(c.shown)) << c.text;
    }
}

// Every code of the table, typed alone between words, shows its own picture: no code earlier in
// the table eats a part of it. The tongue and wink rows hold the codes people type.
TEST(RoomWindow, EveryEmoticonCodeShowsItsOwnPicture)
{
    const struct { const char* code; int bitmap; } typed[] = {
        {":p", 508}, {":-P", 508}, {";-)", 520}, {";)", 520}, {":)", 501}, {"(p)", 522}, {"(P)", 522}};
    for (const auto& t : typed) {
        const auto it = std::find_if(EmoticonTable().begin(), EmoticonTable().end(),
                                     [&](const Emoticon& e) { return QLatin1String(e.text) == QLatin1String(t.code); });
        EXPECT_TRUE(it != EmoticonTable().end() && it->bitmap == t.bitmap) << t.code;
    }
    for (const Emoticon& e : EmoticonTable()) {
        std::vector<std::pair<QString, int>> got;
        for (const ChatPiece& p : SplitChatText(QStringLiteral("a %1 b").arg(QLatin1String(e.text)), true))
            got.emplace_back(p.text, p.bitmap);
        const std::vector<std::pair<QString, int>> expected = {{"a ", 0}, {"", e.bitmap}, {" b", 0}};
        EXPECT_EQ(got, expected) << e.text;
    }

    QWidget frame;
    CRoomWindow w(nullptr, &frame, nullptr);
    w.Settings().msnFormatting = false;
    w.AddChatLine({}, "bob", "tongue :p wink ;-) ;) (p)", TextFormat::MsgReceived);
    const QTextBlock line = Chat(w)->document()->find(QStringLiteral("[bob] ")).block();
    EXPECT_EQ(RenderedParagraph(line).toStdString(), "[bob] tongue [508] wink [520] [520] [522]");
}

TEST(RoomWindow, SettingsBlockRoundTripsAndReadsFlagsByValue)
{
    QWidget frame;
    CRoomWindow w(nullptr, &frame, nullptr);
    w.Session().roomName = "Desk";
    w.Session().unrestrictedAccess = 0;
    w.Session().globalPermissions = 0;
    w.Settings().windowBG = 0x123456;
    w.Settings().sounds[2].clear();
    w.Settings().formats[4].font.weight = 600;
    MemoryStream out;
    ASSERT_EQ(w.WriteSettings(&out.s), 1);
    EXPECT_NE(out.data.find("Restricted=No\nGlobalPermissions=0\n"), std::string::npos);

    CRoomWindow back(nullptr, &frame, nullptr);
    back.Session().roomName = "Kept";
    MemoryStream in;
    in.data = out.data;
    ASSERT_EQ(back.ReadSettings(&in.s, 1), 1);
    EXPECT_EQ(back.Session().roomName, "Kept");   // a nonzero flag keeps the room
    EXPECT_EQ(back.Session().unrestrictedAccess, 0);
    EXPECT_EQ(back.Session().globalPermissions, 0u);
    EXPECT_EQ(back.Settings().windowBG, 0x123456u);
    EXPECT_EQ(back.Settings().sounds[2], "");
    EXPECT_EQ(back.Settings().formats[4].font.weight, 600);

    struct { const char* value; bool flash; } flags[] = {{"yes", true}, {"YES", true}, {"1", false}, {"No", false}};
    for (const auto& f : flags) {
        MemoryStream s;
        s.data = "[BC5A8BA1-720A-11d4-97F3-0060977EE84E]\nFlashWindow=" + std::string(f.value) +
                 "\n[/BC5A8BA1-720A-11d4-97F3-0060977EE84E]\n";
        ASSERT_EQ(back.ReadSettings(&s.s, 1), 1);
        EXPECT_EQ(back.Settings().flashWindow, f.flash) << f.value;
    }
    MemoryStream wrong;
    wrong.data = "[bc5a8ba1-720a-11d4-97f3-0060977ee84e]\n";
    EXPECT_EQ(back.ReadSettings(&wrong.s, 1), 0);
}

TEST(RoomWindow, AccessDialogEditsTheListAndAsksForAFileBeforeClosing)
{
    QTemporaryDir dir;
    AccessList list{{"Zed", kMayEnter}};
    CUserAuthorizationDlg dlg(nullptr, list, false, 15, "");
    int asked = 0;
    QString answer;
    dlg.chooseFile = [&](bool) { ++asked; return answer; };
    QStringList failures;
    dlg.reportFailure = [&](const QString& text) { failures << text; };

    dlg.NameEdit()->setText("  alice ");
    dlg.UserBox(0)->setChecked(true);
    dlg.Add();
    dlg.NameEdit()->setText("ALICE");
    dlg.Add();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].name, "alice");
    EXPECT_EQ(dlg.List()->topLevelItem(0)->text(0), "Zed");   // case counts: upper before lower
    EXPECT_EQ(dlg.List()->topLevelItem(1)->text(2), "No");

    dlg.accept();   // modified: asks; cancelling keeps the dialog open
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dlg.result(), 0);
    answer = dir.filePath("missing/folder/list.scul");
    dlg.accept();   // a failing save is reported and keeps the list modified
    EXPECT_TRUE(dlg.Modified());
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(failures.size(), 1);

    dlg.Unrestricted()->click();
    EXPECT_FALSE(dlg.UserBox(0)->isEnabled());
    EXPECT_TRUE(dlg.GlobalBox(0)->isEnabled());
    answer = dir.filePath("list.scul");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.UnrestrictedAccess());
    AccessList saved;
    ReadAccessList(answer.toStdString(), saved);
    EXPECT_EQ(saved.size(), 2u);
}

// A room directory where nothing listens: Create Room and the room list each tell the user that
// the directory could not be reached, with its address, in an information box; the room's state
// is what Create Room makes it either way. Against a directory that answers, nothing is told
// and the list shows the rooms.
TEST(RoomWindow, ADirectoryThatCannotBeReachedIsToldWithItsAddress)
{
    QStringList told;
    QTimer answerer;   // closes each information box as it opens, keeping its text
    answerer.setInterval(20);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                told << box->text();
                box->accept();
            }
    });
    answerer.start();

    const tq::test::RefusingPort refusing;
    const quint16 nothing = refusing.port();
    const QString expected = QStringLiteral("The room directory at 127.0.0.1:%1 could not be reached").arg(nothing);
    CPluginHost host = MakeFakeHost(nullptr, nullptr);
    QWidget frame;
    auto* w = new CRoomWindow(&host, &frame, nullptr);
    w->Session().directoryServerPort = nothing;
    w->Session().CreateRoom("Desk");
    ASSERT_TRUE(waitFor([&] { return told.size() == 1; }));
    EXPECT_TRUE(told[0].startsWith(expected)) << told[0].toStdString();
    EXPECT_EQ(w->Session().roomName, "Desk");
    EXPECT_FALSE(w->Control(CRoomWindow::kJoinRoom)->isEnabled());
    EXPECT_FALSE(w->Session().Hosting());
    {
        CJoinRoomDlg list(w, "127.0.0.1", nothing);
        list.show();
        ASSERT_TRUE(waitFor([&] { return told.size() == 2; }));
        EXPECT_TRUE(told[1].startsWith(expected)) << told[1].toStdString();
        EXPECT_EQ(list.List()->topLevelItemCount(), 0);
    }

    RoomDirectoryServer directory;
    ASSERT_EQ(directory.Start("127.0.0.1", 0, 0, 0), 0);
    const quint16 port = directory.GetLocalPort();
    QWidget otherFrame;
    auto* hosting = new CRoomWindow(&host, &otherFrame, nullptr);
    hosting->Session().directoryServerPort = port;
    hosting->Session().CreateRoom("Desk");
    ASSERT_TRUE(waitFor([&] { return hosting->Session().Hosting(); }));
    {
        CJoinRoomDlg list(w, "127.0.0.1", port);
        list.show();
        ASSERT_TRUE(waitFor([&] { return list.List()->topLevelItemCount() == 1; }));
        EXPECT_EQ(list.List()->topLevelItem(0)->text(0), "Desk");
    }
    EXPECT_EQ(told.size(), 2);
    delete hosting;
    delete w;
}

// A directory address the system refuses to connect to at once (no route) is told once, not
// once for the refused call and again for a connection event, on Join Room and Create Room as
// the user reaches them: the button, the dialog it opens, and the information box.
TEST(RoomWindow, ADirectoryRefusedAtOnceIsToldOnce)
{
    for (const int button : {CRoomWindow::kJoinRoom, CRoomWindow::kCreateRoom}) {
        SCOPED_TRACE(button == CRoomWindow::kJoinRoom ? "Join Room" : "Create Room");
        CPluginHost host = MakeFakeHost(nullptr, nullptr);
        QWidget frame;
        auto* w = new CRoomWindow(&host, &frame, nullptr);
        w->Session().SetDirectoryAddress("255.255.255.255:1700");
        QStringList told;
        bool settled = false, dialogDone = false;
        QObject settling;
        // Answers each box as it opens, keeping its text. The room list (Join Room) is closed
        // once everything posted while it opened has run; the room name (Create Room) is given.
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (!top->isVisible())
                    continue;
                if (auto* box = qobject_cast<QMessageBox*>(top)) {
                    told << box->text();
                    box->accept();
                } else if (auto* list = dynamic_cast<CJoinRoomDlg*>(top); list && !dialogDone) {
                    if (settled) {
                        dialogDone = true;
                        list->reject();
                    } else {
                        QMetaObject::invokeMethod(&settling, [&] { settled = true; }, Qt::QueuedConnection);
                    }
                } else if (auto* name = dynamic_cast<CHostRoomDlg*>(top); name && !dialogDone) {
                    dialogDone = true;
                    name->findChild<QLineEdit*>(QStringLiteral("1010"))->setText(QStringLiteral("Desk"));
                    name->accept();
                }
            }
        });
        driver.start();
        QTest::mouseClick(static_cast<QPushButton*>(w->Control(button)), Qt::LeftButton);
        ASSERT_TRUE(dialogDone);
        ASSERT_TRUE(waitFor([&] { return !told.isEmpty(); }));
        // Whatever was posted with the refusal has run once a marker posted now has.
        bool marker = false;
        QMetaObject::invokeMethod(&settling, [&] { marker = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(waitFor([&] { return marker; }));
        waitFor([&] { return told.size() > 1; }, std::chrono::milliseconds(200));
        EXPECT_EQ(told.size(), 1) << told.join(" | ").toStdString();
        EXPECT_TRUE(told.value(0).startsWith("The room directory at 255.255.255.255:1700 could not be reached"))
            << told.value(0).toStdString();
        delete w;
    }
}

// Return in the room list joins the selected room, as OK and a double click do; with no room
// selected it does nothing and the list stays open.
TEST(RoomWindow, ReturnInTheRoomListJoinsTheSelectedRoom)
{
    RoomDirectoryServer directory;
    ASSERT_EQ(directory.Start("127.0.0.1", 0, 0, 0), 0);
    const quint16 port = directory.GetLocalPort();
    CPluginHost host = MakeFakeHost(nullptr, nullptr);
    QWidget hostingFrame;
    auto* hosting = new CRoomWindow(&host, &hostingFrame, nullptr);
    hosting->Session().directoryServerPort = port;
    hosting->Session().CreateRoom("Desk");
    ASSERT_TRUE(waitFor([&] { return hosting->Session().Hosting(); }));
    QWidget frame;
    for (const auto& [selected, key] : {std::pair{false, Qt::Key_Return}, std::pair{true, Qt::Key_Return},
                                        std::pair{true, Qt::Key_Enter}}) {
        SCOPED_TRACE(testing::Message() << selected << " key " << key);
        CJoinRoomDlg list(&frame, "127.0.0.1", port);
        list.show();
        ASSERT_TRUE(waitFor([&] { return list.List()->topLevelItemCount() == 1; }));
        list.List()->setFocus();
        list.List()->setCurrentItem(selected ? list.List()->topLevelItem(0) : nullptr);
        list.List()->clearSelection();
        if (selected)
            list.List()->topLevelItem(0)->setSelected(true);
        QTest::keyClick(list.List(), key);
        EXPECT_EQ(list.result(), selected ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(list.isVisible(), !selected);
        EXPECT_EQ(list.RoomName(), selected ? "Desk" : "");
    }
    delete hosting;
}

// A window saved while in no room comes back in no room: nothing registered with the directory,
// Join Room and Create Room as a new window has them, and Create Room then hosts. A window saved
// in a room registers it again, as before.
TEST(RoomWindow, AWindowSavedInNoRoomComesBackInNoRoom)
{
    RoomDirectoryServer directory;
    ASSERT_EQ(directory.Start("127.0.0.1", 0, 0, 0), 0);
    const quint16 port = directory.GetLocalPort();
    CPluginHost host = MakeFakeHost(nullptr, nullptr);
    const std::string open = "[BC5A8BA1-720A-11d4-97F3-0060977EE84E]\nFileVersion=1.00\n";
    const std::string close = "WindowBG=255\n[/BC5A8BA1-720A-11d4-97F3-0060977EE84E]\n";
    const struct {
        const char* name;
        std::string lines;
    } cases[] = {
        {"no room name line", "RoomOwner=No\n"},
        {"an empty room name", "RoomName=\nRoomOwner=No\n"},
        {"blanks only, saved as owner", "RoomName=   \nRoomOwner=Yes\n"},
    };
    QWidget frame;
    std::vector<std::unique_ptr<CRoomWindow>> windows;
    for (const auto& c : cases) {
        auto w = std::make_unique<CRoomWindow>(&host, &frame, nullptr);
        w->Session().directoryServerPort = port;
        MemoryStream in;
        in.data = open + c.lines + close;
        ASSERT_EQ(w->ReadSettings(&in.s, 0), 1) << c.name;
        EXPECT_EQ(w->Session().roomName, "") << c.name;
        EXPECT_FALSE(w->Session().Registering()) << c.name;
        EXPECT_TRUE(w->Control(CRoomWindow::kJoinRoom)->isEnabled()) << c.name;
        EXPECT_TRUE(w->Control(CRoomWindow::kCreateRoom)->isEnabled()) << c.name;
        EXPECT_EQ(w->Settings().windowBG, 255u) << c.name;   // the rest of the block is read
        windows.push_back(std::move(w));
    }

    auto saved = std::make_unique<CRoomWindow>(&host, &frame, nullptr);
    saved->Session().directoryServerPort = port;
    MemoryStream in;
    in.data = open + "RoomName=Desk\nRoomOwner=Yes\n" + close;
    ASSERT_EQ(saved->ReadSettings(&in.s, 0), 1);
    EXPECT_FALSE(saved->Control(CRoomWindow::kJoinRoom)->isEnabled());
    ASSERT_TRUE(waitFor([&] { return saved->Session().Hosting(); }));
    EXPECT_FALSE(saved->Control(CRoomWindow::kCreateRoom)->isEnabled());
    ASSERT_EQ(directory.Rooms().size(), 1u);   // no nameless room beside it
    EXPECT_EQ(directory.Rooms().begin()->second.name, "Desk");

    CRoomWindow& nameless = *windows.front();
    nameless.Session().CreateRoom("Closing Bell");
    ASSERT_TRUE(waitFor([&] { return nameless.Session().Hosting(); }));
    EXPECT_FALSE(nameless.Control(CRoomWindow::kCreateRoom)->isEnabled());
    EXPECT_EQ(directory.Rooms().size(), 2u);
}

// Two windows in room "Desk"; the member's window is saved, closed, and read back into a new
// window (as the member's workspace brings it back at the next start) while the room is still
// hosted. The block registers the room again first; the directory says it exists, and the window
// stands as a new one does: Join Room takes it back into the room.
TEST(RoomWindow, AMembersSavedWindowReadBackWhileItsRoomIsHostedCanJoinIt)
{
    RoomDirectoryServer directory;
    ASSERT_EQ(directory.Start("127.0.0.1", 0, 0, 0), 0);
    const quint16 port = directory.GetLocalPort();
    CPluginHost host = MakeFakeHost(nullptr, nullptr);
    QWidget frameA, frameB;
    auto hosting = std::make_unique<CRoomWindow>(&host, &frameA, nullptr);
    hosting->Session().directoryServerPort = port;
    hosting->Session().userName = "ann";
    hosting->Session().CreateRoom("Desk");
    ASSERT_TRUE(waitFor([&] { return hosting->Session().Hosting() && hosting->Session().Host().Users().size() == 1; }));
    const auto room = directory.Rooms().begin()->second;

    MemoryStream saved;
    {
        CRoomWindow member(&host, &frameB, nullptr);
        member.Session().directoryServerPort = port;
        member.Session().userName = "bob";
        member.Session().JoinRoom(room.name, room.host, room.port);
        ASSERT_TRUE(waitFor([&] { return hosting->Session().Host().Users().size() == 2; }));
        ASSERT_EQ(member.WriteSettings(&saved.s), 1);
    }
    ASSERT_TRUE(waitFor([&] { return hosting->Session().Host().Users().size() == 1; }));

    CRoomWindow back(&host, &frameB, nullptr);
    back.Session().directoryServerPort = port;
    back.Session().userName = "bob";
    ASSERT_EQ(back.ReadSettings(&saved.s, 0), 1);
    ASSERT_TRUE(waitFor([&] { return ChatText(back).contains("Room Name Already Exists."); }));
    EXPECT_TRUE(back.Control(CRoomWindow::kJoinRoom)->isEnabled());
    EXPECT_TRUE(back.Control(CRoomWindow::kCreateRoom)->isEnabled());
    EXPECT_FALSE(back.Session().Registering());
    EXPECT_FALSE(back.Session().Hosting());
    ASSERT_EQ(directory.Rooms().size(), 1u);

    // Join Room, the room chosen in the list and OK.
    QTimer::singleShot(0, [&] {
        auto* dlg = dynamic_cast<CJoinRoomDlg*>(QApplication::activeModalWidget());
        if (!dlg) {
            ADD_FAILURE() << "Join Room showed no room list";
            return;
        }
        if (!waitFor([&] { return dlg->List()->topLevelItemCount() == 1; })) {
            ADD_FAILURE() << "the room list stayed empty";
            dlg->reject();
            return;
        }
        dlg->List()->setCurrentItem(dlg->List()->topLevelItem(0));
        dlg->accept();
    });
    static_cast<QPushButton*>(back.Control(CRoomWindow::kJoinRoom))->click();
    ASSERT_TRUE(waitFor([&] { return hosting->Session().Host().Users().size() == 2; }));
    auto* users = static_cast<QListWidget*>(back.Control(CRoomWindow::kUsers));
    EXPECT_TRUE(waitFor([&] { return users->count() == 2; }));
    EXPECT_EQ(back.Session().roomName, "Desk");
}

// The room list's column layout is a fixed point of the module's settings file: the list the
// user left (a column dragged wider, the others at their first width) is stored at the dialog's
// close, read back from the file at the next open and stored again the same, three times.
TEST(RoomWindow, TheRoomListKeepsItsColumnsOverThreeOpens)
{
    const tq::test::RefusingPort refusing;
    const QString key = QStringLiteral("AddRoom/LcWidthProfile");
    const QString file = QString::fromStdString(tqkit::PluginSettingsPath("roombeam"));
    const auto widths = [](QTreeWidget* list) {
        std::vector<int> out;
        for (int c = 0; c < list->columnCount(); ++c)
            out.push_back(list->columnWidth(c));
        return out;
    };
    QWidget frame;
    std::vector<int> seen;
    QByteArray stored;
    {
        CJoinRoomDlg list(&frame, "127.0.0.1", refusing.port());
        list.List()->header()->resizeSection(1, list.List()->columnWidth(1) + 41);   // the user's drag
        seen = widths(list.List());
    }
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        RoomModuleSettings().sync();
        const QByteArray inFile = tqkit::OpenPrivateProfile(file)->value(key).toByteArray();
        ASSERT_FALSE(inFile.isEmpty());
        if (run > 1) {
            EXPECT_EQ(inFile, stored);
        }
        stored = inFile;
        EXPECT_EQ(tqkit::OpenPrivateProfile(file)->value(QStringLiteral("AddRoom/LcColCount")).toInt(), 3);
        EXPECT_EQ(tqkit::OpenPrivateProfile(file)->value(QStringLiteral("AddRoom/LcOrderProfile")).toString(), "0,1,2");
        CJoinRoomDlg list(&frame, "127.0.0.1", refusing.port());
        EXPECT_EQ(widths(list.List()), seen);
    }
}

// The settings dialog's text colour is the palette combo "Text FG:": it shows the colour of the
// selected format and a colour picked in it goes to that format.
TEST(RoomWindow, TheTextColourComboFollowsTheSelectedFormat)
{
    RoomSettings settings;
    settings.formats[0].color = 0x0000FF;
    settings.formats[4].color = 0x800080;
    CRoomSettingsDlg dlg(nullptr, settings);
    auto* combo = dlg.findChild<QComboBox*>(QStringLiteral("29001"));
    auto* formats = dlg.findChild<QListWidget*>(QStringLiteral("1027"));
    ASSERT_TRUE(combo && formats);
    bool labelled = false;
    for (auto* label : dlg.findChildren<QLabel*>())
        labelled |= label->text() == QStringLiteral("Text FG:");
    EXPECT_TRUE(labelled);
    EXPECT_EQ(tqkit::ComboColor(combo), 0x0000FFu);
    formats->setCurrentRow(4);
    EXPECT_EQ(tqkit::ComboColor(combo), 0x800080u);
    tqkit::SelectComboColor(combo, 0x00FF00);
    emit combo->activated(combo->currentIndex());
    EXPECT_EQ(dlg.Result().formats[4].color, 0x00FF00u);
    EXPECT_EQ(formats->currentRow(), 4);
    EXPECT_EQ(dlg.Result().formats[0].color, 0x0000FFu);
}

// "&Font..." and "Text FG:" act on the format the user selected: with the selection taken off
// (Ctrl+click) and the list reached with Tab, its focus frame chooses no format.
TEST(RoomWindow, FormatCommandsTakeOnlyTheSelectedFormat)
{
    const struct {
        const char* command;
        bool font;
    } cases[] = {{"&Font...", true}, {"Text FG:", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        CRoomSettingsDlg dlg(nullptr, RoomSettings());
        auto* combo = dlg.findChild<QComboBox*>(QStringLiteral("29001"));
        auto* formats = dlg.findChild<QListWidget*>(QStringLiteral("1027"));
        auto* font = dlg.findChild<QPushButton*>(QStringLiteral("1047"));
        ASSERT_TRUE(combo && formats && font);
        dlg.show();
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        int fontDialogs = 0;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* chooser = qobject_cast<QFontDialog*>(QApplication::activeModalWidget())) {
                ++fontDialogs;
                chooser->reject();
            }
        });
        closer.start(10);
        auto press = [&] {
            if (c.font) {
                QTest::mouseClick(font, Qt::LeftButton);
            } else {
                tqkit::SelectComboColor(combo, 0x00FF00);
                emit combo->activated(combo->currentIndex());
            }
        };
        auto state = [&] {
            QStringList out{QString::number(fontDialogs)};
            for (const auto& f : dlg.Result().formats)
                out << QString::number(f.color, 16);
            return out;
        };
        auto rowAt = [&](int row) { return formats->visualItemRect(formats->item(row)).center(); };
        ASSERT_TRUE(formats->item(0)->isSelected());
        QTest::mouseClick(formats->viewport(), Qt::LeftButton, Qt::ControlModifier, rowAt(0));
        ASSERT_TRUE(formats->selectedItems().isEmpty());
        font->setFocus();
        while (QApplication::focusWidget() != formats) {
            QWidget* from = QApplication::focusWidget();
            QTest::keyClick(from, Qt::Key_Backtab);
            ASSERT_NE(QApplication::focusWidget(), from);
        }
        ASSERT_EQ(formats->currentRow(), 0);
        const QStringList before = state();
        press();
        EXPECT_EQ(state(), before);

        QTest::mouseClick(formats->viewport(), Qt::LeftButton, {}, rowAt(2));
        ASSERT_TRUE(formats->item(2)->isSelected());
        press();
        QStringList expected = before;
        if (c.font)
            expected[0] = QStringLiteral("1");
        else
            expected[1 + 2] = QStringLiteral("ff00");
        EXPECT_EQ(state(), expected);
    }
}

// The caption's close box is Close: with the list changed it asks for a file, and a cancelled
// question keeps the dialog open; Escape cancels.
TEST(RoomWindow, TheAccessDialogsCloseBoxActsAsClose)
{
    AccessList list;
    CUserAuthorizationDlg dlg(nullptr, list, false, 15, "");
    int asked = 0;
    dlg.chooseFile = [&](bool) { ++asked; return QString(); };
    dlg.show();
    dlg.NameEdit()->setText("alice");
    dlg.Add();
    EXPECT_FALSE(dlg.close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dlg.isVisible());
    dlg.Unrestricted()->click();
    for (const char* id : {"1027", "1049", "1018", "1029", "1055"}) {
        const QWidget* control = dlg.findChild<QWidget*>(QLatin1String(id));
        ASSERT_TRUE(control) << id;
        EXPECT_FALSE(control->isEnabled()) << id;
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(asked, 1);
}

// A format's sample in the settings dialog: the label on the window background at the item's
// top-left, the rest of the item in the system window colour, and a selected item with the
// focus framed in black rather than filled with the highlight; the row is as high as the
// sample text "Yabba Dabba Doo" in that format's font.
TEST(RoomWindow, FormatSamplesAreDrawnOnTheWindowBackgroundAndFramedWhenSelected)
{
    RoomSettings settings;
    settings.windowBG = 0x00FFFF;   // yellow
    CRoomSettingsDlg dlg(nullptr, settings);
    auto* formats = dlg.findChild<QListWidget*>(QStringLiteral("1027"));
    ASSERT_TRUE(formats);
    const QModelIndex index = formats->model()->index(0, 0);
    QStyleOptionViewItem option;
    option.initFrom(formats);
    option.rect = QRect(0, 0, 300, 24);
    option.state = QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_HasFocus;
    option.palette.setColor(QPalette::Base, Qt::white);
    option.palette.setColor(QPalette::Highlight, Qt::blue);
    QImage image(300, 24, QImage::Format_RGB32);
    image.fill(Qt::gray);
    {
        QPainter painter(&image);
        formats->itemDelegate()->paint(&painter, option, index);
    }
    EXPECT_EQ(QColor(image.pixel(290, 12)), QColor(Qt::white));      // beyond the label
    EXPECT_EQ(QColor(image.pixel(1, 12)), QColor(Qt::black));        // the frame
    const QFont font = index.data(Qt::FontRole).value<QFont>();
    const QFontMetrics fm(font);
    const int labelWidth = fm.horizontalAdvance(index.data().toString());
    ASSERT_GT(labelWidth, 4);
    bool yellow = false;
    for (int x = 2; x < labelWidth; ++x)
        yellow |= QColor(image.pixel(x, 3)) == QColor(Qt::yellow);
    EXPECT_TRUE(yellow);
    EXPECT_EQ(formats->itemDelegate()->sizeHint(option, index).height(),
              fm.boundingRect(QStringLiteral("Yabba Dabba Doo")).height());
}

// Browse for a sound opens on wave files with the sound's current file name filled in.
TEST(RoomWindow, BrowsingForASoundStartsFromItsCurrentFile)
{
    QFileDialog dlg;
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    PrepareWaveDialog(dlg, QStringLiteral("sounds/harp.wav"));
    ASSERT_FALSE(dlg.selectedFiles().isEmpty());
    EXPECT_TRUE(dlg.selectedFiles().front().endsWith(QStringLiteral("/harp.wav"))) << dlg.selectedFiles().front().toStdString();
    EXPECT_EQ(dlg.defaultSuffix(), QStringLiteral("wav"));
    EXPECT_EQ(dlg.nameFilters().front(), QStringLiteral("Wav Files (*.wav)"));
    EXPECT_EQ(dlg.fileMode(), QFileDialog::ExistingFile);
}

// Browse for a sound opens in the program's shipped sounds on a fresh home, and after one OK in
// the folder of the file chosen, as the settings dialog shows it to the user.
TEST(RoomWindow, BrowsingForASoundOpensInTheShippedSoundsThenWhereTheLastOneCameFrom)
{
    RoomModuleSettings().remove(QStringLiteral("MyFileDialog"));
    const QString shipped = QFileInfo(QCoreApplication::applicationDirPath() + "/Sounds").canonicalFilePath();
    ASSERT_TRUE(QFileInfo::exists(shipped + "/Default.wav"));
    QTemporaryDir elsewhere;
    const QString chosen = elsewhere.filePath("harp.wav");
    QFile(chosen).open(QIODevice::WriteOnly);

    CRoomSettingsDlg dlg(nullptr, RoomSettings());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    auto* sounds = dlg.findChild<QTreeWidget*>("29004");
    auto* browse = dlg.findChild<QPushButton*>("29005");
    ASSERT_TRUE(sounds && browse);
    const QRect row = sounds->visualItemRect(sounds->topLevelItem(0));
    QTest::mouseClick(sounds->viewport(), Qt::LeftButton, {}, row.center());
    // The folder the file dialog showed first; then answer acts in it.
    const auto folderShown = [&](const std::function<void(QFileDialog*)>& answer) {
        std::string shown;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!files)
                return;
            poll.stop();
            shown = QFileInfo(files->directory().absolutePath()).canonicalFilePath().toStdString();
            answer(files);
        });
        poll.start(10);
        QTest::mouseClick(browse, Qt::LeftButton);
        return shown;
    };
    EXPECT_EQ(folderShown([&](QFileDialog* files) {
                  files->selectFile(chosen);
                  QMetaObject::invokeMethod(files, "accept");
              }),
              shipped.toStdString());
    EXPECT_EQ(sounds->topLevelItem(0)->text(1), chosen);
    EXPECT_EQ(folderShown([](QFileDialog* files) { files->reject(); }),
              QFileInfo(elsewhere.path()).canonicalFilePath().toStdString());
}

// A right click in the room window shows no menu, in the chat, the input box or the user list,
// and goes no further than the room window.
TEST(RoomWindow, ARightClickShowsNoMenu)
{
    struct Frame : QWidget {
        int menus = 0;
        void contextMenuEvent(QContextMenuEvent* event) override { ++menus, event->accept(); }
    } frame;
    frame.resize(500, 300);
    auto* w = new CRoomWindow(nullptr, &frame, nullptr);
    w->setGeometry(0, 0, 500, 300);
    frame.show();
    int popups = 0;
    for (QWidget* target : {static_cast<QTextBrowser*>(w->Control(CRoomWindow::kChat))->viewport(),
                            w->Control(CRoomWindow::kInput),
                            static_cast<QListWidget*>(w->Control(CRoomWindow::kUsers))->viewport()}) {
        // A menu that opens would wait for the user: close it and count it.
        QTimer::singleShot(0, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                ++popups;
                popup->close();
            }
        });
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(target, &click);
        QApplication::processEvents();
    }
    EXPECT_EQ(popups, 0);
    EXPECT_EQ(frame.menus, 0);
}

// The user list reads as the names sort alphabetically, whatever their letter case; a member
// already present when one joins is listed without a line, and an entry not listed is not removed.
TEST(RoomWindow, TheUserListSortsNamesAlphabeticallyInAnyCase)
{
    QWidget frame;
    CRoomWindow w(nullptr, &frame, nullptr);
    w.Settings().announceUserEnter = true;
    w.Settings().announceUserExit = true;
    std::list<RoomMember> members;
    for (const char* name : {"carol", "Bob", "alice", "Dave", "bert", "Zed", "zack"}) {
        members.push_back({name, 0});
        w.AddUser("room", &members.back(), false);
    }
    auto* list = static_cast<QListWidget*>(w.Control(CRoomWindow::kUsers));
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->item(i)->text();
    EXPECT_EQ(shown, QStringList({"alice", "bert", "Bob", "carol", "Dave", "zack", "Zed"}));
    EXPECT_FALSE(ChatText(w).contains("Entered The Room."));

    const RoomMember stranger{"nobody", 0};
    w.RemoveUser("room", &stranger);
    EXPECT_EQ(list->count(), 7);
    EXPECT_FALSE(ChatText(w).contains("Left The Room"));
    w.RemoveUser("room", &members.front());
    EXPECT_EQ(list->count(), 6);
    EXPECT_TRUE(ChatText(w).contains("Left The Room"));
    EXPECT_TRUE(ChatText(w).contains("[carol]"));
}

// The room window's four dialogs open centred over the room window, which lies off the centre
// of the frame that holds it, each from its own button.
TEST(RoomWindow, ItsDialogsOpenCentredOnTheRoomWindow)
{
    RoomDirectoryServer directory;
    ASSERT_EQ(directory.Start("127.0.0.1", 0, 0, 0), 0);
    dialog_centre::OffCentreWindow frame;
    auto* w = new CRoomWindow(nullptr, frame.window, nullptr);
    w->Session().directoryHost = "127.0.0.1";
    w->Session().directoryServerPort = directory.GetLocalPort();
    w->setGeometry(frame.window->rect());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame.frame));
    const struct {
        int button;
        const char* caption;
    } buttons[] = {{CRoomWindow::kJoinRoom, "Add Room"},
                   {CRoomWindow::kCreateRoom, "SkellanCast Settings"},
                   {CRoomWindow::kRoomAdmin, "User Authorization"},
                   {CRoomWindow::kYourSettings, "Settings"}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.caption);
        const dialog_centre::ShownDialog shown =
            dialog_centre::DialogOpenedBy([&] { QTest::mouseClick(w->Control(b.button), Qt::LeftButton); });
        EXPECT_EQ(shown.caption, QString::fromLatin1(b.caption));
        EXPECT_LE((shown.centre - frame.Centre()).manhattanLength(), 2);
    }
    delete w;
}

// Every control of the room dialogs carries its designed id as its name, with its caption where
// it has one, so that each can be found by that id alone.
TEST(RoomWindow, EveryDialogControlIsFoundByItsId)
{
    RoomDirectoryServer directory;
    ASSERT_EQ(directory.Start("127.0.0.1", 0, 0, 0), 0);
    AccessList list;
    CJoinRoomDlg join(nullptr, "127.0.0.1", directory.GetLocalPort());
    CHostRoomDlg host(nullptr, "Desk");
    CUserAuthorizationDlg access(nullptr, list, false, 15, "");
    CRoomSettingsDlg settings(nullptr, RoomSettings());
    struct Case {
        QDialog* dialog;
        std::vector<std::pair<const char*, const char*>> controls;   // id, caption ("" when none)
    };
    const Case cases[] = {
        {&join, {{"1027", ""}, {"1", "OK"}, {"2", "Cancel"}}},
        {&host, {{"1010", ""}, {"1", "OK"}, {"2", "Cancel"}}},
        {&access, {{"1011", "Unrestricted Access"}, {"1018", "SkellanQuote Screen Name:"}, {"1049", ""},
                   {"1029", "&Add"}, {"1055", "&Remove"}, {"1027", ""}, {"29019", "&Load"}, {"29021", "&Save"},
                   {"29009", "Can Enter Room"}, {"29010", "Can Post Messages"}, {"29011", "Can Send SkellanCasts"},
                   {"29012", "Can Send SymbolCasts"}, {"29013", "Can Enter Room"}, {"29014", "Can Post Messages"},
                   {"29015", "Can Send SkellanCasts"}, {"29016", "Can Send SymbolCasts"}, {"1", "Close"}}},
        {&settings, {{"1397", "Timestamp Messages"}, {"29003", "Allow SkellanCasts"}, {"29020", "Show Users In Room"},
                     {"29023", "Format Message with ScreenName and Message on separate lines"},
                     {"29008", "Announce Users Entering Room"}, {"29009", "Announce Users Exiting Room"},
                     {"29022", "Flash Window on incoming messages"}, {"29024", "Emoticons"}, {"29000", ""},
                     {"1027", ""}, {"1047", "&Font..."}, {"29001", ""}, {"29004", ""}, {"29005", "Browse"},
                     {"29006", "&Play"}, {"29007", "&Clear"}, {"1", "OK"}, {"2", "Cancel"}}},
    };
    for (const Case& c : cases) {
        for (const auto& [id, caption] : c.controls) {
            const auto found = c.dialog->findChildren<QWidget*>(QLatin1String(id));
            ASSERT_EQ(found.size(), 1) << c.dialog->windowTitle().toStdString() << " id " << id;
            if (*caption) {
                auto* button = qobject_cast<QAbstractButton*>(found.front());
                auto* label = qobject_cast<QLabel*>(found.front());
                QString text = button ? button->text() : label ? label->text() : QString();
                EXPECT_EQ(text.remove('&'), QString::fromLatin1(caption).remove('&'))
                    << c.dialog->windowTitle().toStdString() << " id " << id;
            }
        }
    }
}

// Load through the dialog's own button: a file that is not a user list (one an editor saved with
// a byte-order mark, a lower-case header, an empty file) leaves the room's list and its rows as
// they were and tells the user; a user list replaces them.
TEST(RoomWindow, LoadingAFileThatIsNoUserListKeepsTheListAndSaysSo)
{
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& content) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    };
    const QByteArray body = "Version=1.0\nCount=1\nUser=15,alice\n";
    const QString notLists[] = {write("bom.scul", "\xEF\xBB\xBF[SkellanCastUserList]\n" + body),
                                write("lower.scul", "[skellancastuserlist]\n" + body), write("empty.scul", "")};
    for (const QString& path : notLists) {
        AccessList list{{"Zed", kMayEnter}, {"amy", kMayEnter | kMayPost}};
        CUserAuthorizationDlg dlg(nullptr, list, false, 15, "");
        dlg.chooseFile = [&](bool) { return path; };
        QStringList told;
        dlg.reportFailure = [&](const QString& text) { told << text; };
        dlg.findChild<QPushButton*>("29019")->click();
        ASSERT_EQ(list.size(), 2u) << path.toStdString();
        EXPECT_EQ(list[0].name, "Zed");
        EXPECT_EQ(list[1].bits, kMayEnter | kMayPost);
        EXPECT_EQ(dlg.List()->topLevelItemCount(), 2);
        EXPECT_EQ(dlg.UserFile(), "");   // the list's file is still the one it came from
        ASSERT_EQ(told.size(), 1) << path.toStdString();
        EXPECT_TRUE(told.front().contains(QFileInfo(path).fileName())) << told.front().toStdString();
        dlg.reject();   // Escape
        EXPECT_EQ(list.size(), 2u);
    }

    AccessList list{{"Zed", kMayEnter}};
    CUserAuthorizationDlg dlg(nullptr, list, false, 15, "");
    const QString good = write("good.scul", "[SkellanCastUserList]\n" + body);
    dlg.chooseFile = [&](bool) { return good; };
    QStringList told;
    dlg.reportFailure = [&](const QString& text) { told << text; };
    dlg.findChild<QPushButton*>("29019")->click();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "alice");
    EXPECT_EQ(dlg.List()->topLevelItem(0)->text(0), "alice");
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(dlg.UserFile(), good.toStdString());
}

// "/sym: AAPL" casts AAPL: the blank that sets the symbol off from the command is no part of it,
// on the sender's window and on every receiver's. What still is no symbol is said in the chat,
// not dropped in silence, and the host application is not asked to show it.
TEST(RoomWindow, ASymbolCastWithABlankCastsTheSymbolAndANonSymbolIsSaid)
{
    RoomDirectoryServer directory;
    ASSERT_EQ(directory.Start("127.0.0.1", 0, 0, 0), 0);
    RoomAutomation hostCom, guestCom;
    CPluginHost hostHost = MakeFakeHost(nullptr, &hostCom.object), guestHost = MakeFakeHost(nullptr, &guestCom.object);
    QWidget frameA, frameB;
    std::unique_ptr<CRoomWindow> a(new CRoomWindow(&hostHost, &frameA, nullptr));
    std::unique_ptr<CRoomWindow> b(new CRoomWindow(&guestHost, &frameB, nullptr));
    for (auto* w : {a.get(), b.get()})
        w->Session().directoryServerPort = directory.GetLocalPort();
    a->Session().userName = "ann";
    b->Session().userName = "bob";
    a->Session().CreateRoom("Desk");
    ASSERT_TRUE(waitFor([&] { return a->Session().Hosting() && !directory.Rooms().empty(); }));
    const auto& room = directory.Rooms().begin()->second;
    b->Session().JoinRoom(room.name, room.host, room.port);
    ASSERT_TRUE(waitFor([&] { return static_cast<QListWidget*>(b->Control(CRoomWindow::kUsers))->count() == 2; }));

    Type(*b, "/sym: AAPL");
    ASSERT_TRUE(waitFor([&] { return !hostCom.symbols.empty(); }));
    EXPECT_EQ(hostCom.symbols, std::vector<std::string>{"AAPL"});
    EXPECT_EQ(guestCom.symbols, std::vector<std::string>{"AAPL"});
    EXPECT_TRUE(ChatText(*a).contains("SymbolCast: AAPL"));

    Type(*b, "/sym: A B!");
    ASSERT_TRUE(waitFor([&] { return ChatText(*a).contains("\"A B!\" is not a symbol"); }));
    EXPECT_TRUE(ChatText(*b).contains("\"A B!\" is not a symbol"));
    EXPECT_EQ(hostCom.symbols.size(), 1u);
    EXPECT_EQ(guestCom.symbols.size(), 1u);
}

// The format's Font... button offers scalable fonts only: a bitmap face would not follow the
// format's height in the chat.
TEST(RoomWindow, TheFormatFontDialogOffersScalableFontsOnly)
{
    CRoomSettingsDlg dlg(nullptr, RoomSettings());
    bool seen = false;
    QFontDialog::FontDialogOptions options;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* fonts = qobject_cast<QFontDialog*>(w); fonts && fonts->isVisible()) {
                seen = true;
                options = fonts->options();
                fonts->reject();
            }
    });
    poll.start(10);
    dlg.findChild<QPushButton*>("1047")->click();
    poll.stop();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(options.testFlag(QFontDialog::ScalableFonts));
    EXPECT_FALSE(options.testFlag(QFontDialog::NonScalableFonts));
}

// The font chosen for a format is kept whole (weight, underline, strike-out) and its sample is
// drawn in it.
TEST(RoomWindow, AFormatKeepsTheWholeChosenFontAndItsSampleShowsIt)
{
    CRoomSettingsDlg dlg(nullptr, RoomSettings());
    auto* formats = dlg.findChild<QListWidget*>(QStringLiteral("1027"));
    ASSERT_TRUE(formats);
    formats->setCurrentRow(2);
    QFont wanted(QStringLiteral("Lato"));
    wanted.setPixelSize(15);
    wanted.setWeight(QFont::DemiBold);
    wanted.setStyleName(QStringLiteral("Semibold"));   // the face's own name for the style
    wanted.setUnderline(true);
    wanted.setStrikeOut(true);
    QFont chosen;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* fonts = qobject_cast<QFontDialog*>(top); fonts && fonts->isVisible() && !seen) {
                seen = true;
                fonts->setCurrentFont(wanted);
                chosen = fonts->currentFont();
                fonts->accept();
            }
    });
    poll.start(10);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* fonts = qobject_cast<QFontDialog*>(top))
                fonts->reject();
    });
    guard.start(20000);
    dlg.findChild<QPushButton*>("1047")->click();
    poll.stop();
    ASSERT_TRUE(seen);
    ASSERT_EQ(chosen.weight(), QFont::DemiBold) << "the test needs a face with a semibold style";
    ASSERT_TRUE(chosen.underline() && chosen.strikeOut());

    const TqLogFont& stored = dlg.Result().formats[2].font;
    EXPECT_EQ(stored.weight, 600);
    EXPECT_EQ(stored.underline, 1);
    EXPECT_EQ(stored.strikeOut, 1);
    EXPECT_STREQ(stored.faceName, "Lato");
    const QFont sample = formats->item(2)->font();
    EXPECT_EQ(sample.weight(), QFont::DemiBold);
    EXPECT_TRUE(sample.underline());
    EXPECT_TRUE(sample.strikeOut());
    // The other samples keep their own fonts.
    EXPECT_FALSE(formats->item(1)->font().underline());
    EXPECT_FALSE(formats->item(1)->font().strikeOut());
}

// The format's font dialog opens on the font the sample shows, also for a face this machine only
// substitutes ("Arial"); OK without a choice keeps the format's font as it was.
TEST(RoomWindow, AFormatFontConfirmedUnchangedKeepsItsFace)
{
    const RoomSettings initial;
    const TqLogFont before = initial.formats[2].font;
    ASSERT_STREQ(before.faceName, "Arial");
    const QString shown = QFontInfo(tqkit::FontOfLogFont(before)).family();
    ASSERT_NE(shown, QStringLiteral("Arial")) << "the test needs a face this machine only substitutes";
    CRoomSettingsDlg dlg(nullptr, initial);
    dlg.findChild<QListWidget*>(QStringLiteral("1027"))->setCurrentRow(2);
    QString opened;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* fonts = qobject_cast<QFontDialog*>(top); fonts && fonts->isVisible() && opened.isEmpty()) {
                opened = fonts->currentFont().family();
                fonts->accept();
            }
    });
    poll.start(10);
    dlg.findChild<QPushButton*>("1047")->click();
    poll.stop();
    EXPECT_EQ(opened, shown);
    const TqLogFont& after = dlg.Result().formats[2].font;
    EXPECT_STREQ(after.faceName, "Arial");
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(after.weight, before.weight);
}

// A window read back from its settings takes the rules of the list file they name, and none
// when that file is gone or is no user list: it never keeps rules of another list.
TEST(RoomWindow, AReadBackWindowHasTheRulesOfItsStoredListOnly)
{
    QTemporaryDir dir;
    const std::string good = dir.filePath("good.scul").toStdString();
    ASSERT_TRUE(WriteAccessList(good, {{"alice", 15}}));
    const std::string bom = dir.filePath("bom.scul").toStdString();
    {
        QFile f(QString::fromStdString(bom));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xEF\xBB\xBF[SkellanCastUserList]\nVersion=1.0\nCount=1\nUser=15,bob\n");
    }
    struct { std::string file; std::vector<std::string> names; } cases[] = {
        {good, {"alice"}}, {bom, {}}, {dir.filePath("gone.scul").toStdString(), {}},
    };
    QWidget frame;
    for (const auto& c : cases) {
        CRoomWindow w(nullptr, &frame, nullptr);
        w.Session().userFile = c.file;
        MemoryStream out;
        ASSERT_EQ(w.WriteSettings(&out.s), 1);
        CRoomWindow back(nullptr, &frame, nullptr);
        back.Session().accessList = {{"stale", 15}};
        MemoryStream in;
        in.data = out.data;
        ASSERT_EQ(back.ReadSettings(&in.s, 0), 1);
        std::vector<std::string> names;
        for (const auto& e : back.Session().accessList)
            names.push_back(e.name);
        EXPECT_EQ(names, c.names) << c.file;
    }
}

namespace {

// A room host scripted over a plain socket on 127.0.0.1: it takes one member, can list users
// to it and can drop it; it keeps every byte the member sent.
struct ScriptedRoomHost {
    QTcpServer server;
    QPointer<QTcpSocket> member;
    QByteArray received;
    bool memberGone = false;
    bool Listen()
    {
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            member = server.nextPendingConnection();
            QObject::connect(member, &QTcpSocket::readyRead, [this] { received += member->readAll(); });
            QObject::connect(member, &QTcpSocket::disconnected, [this] {
                received += member->readAll();
                memberGone = true;
            });
        });
        return server.listen(QHostAddress::LocalHost, 0);
    }
    void ListUser(const std::string& name, unsigned short id)
    {
        Record present(kUserPresent, kUserPresentSize);
        present.Text(4, kNameWidth, name).U16(36, id);
        member->write(present.data(), present.size());
    }
    // The records the member sent: (type, name).
    std::vector<std::pair<std::uint32_t, std::string>> Records() const
    {
        std::vector<std::pair<std::uint32_t, std::string>> out;
        RecordAssembler a(Stream::MemberToHost);
        a.Feed(received.constData(), std::size_t(received.size()), [&](std::uint32_t type, const char* r, std::size_t) {
            out.emplace_back(type, ReadText(r, 4, kNameWidth));
            return true;
        });
        return out;
    }
};

using Sent = std::vector<std::pair<std::uint32_t, std::string>>;

} // namespace

// A room whose host drops the connection leaves the window in no room: its users are gone, its
// status names no room (the host's title then says so), Join Room is open again, and a line
// typed then is not shown as sent: the window says it is not connected and keeps the line.
TEST(RoomWindow, ARoomThatDropsTheMemberLeavesTheWindowInNoRoom)
{
    ScriptedRoomHost host;
    ASSERT_TRUE(host.Listen());
    QWidget frame;
    CRoomWindow w(nullptr, &frame, nullptr);
    w.Session().userName = "bob";
    w.Session().JoinRoom("Desk", "127.0.0.1", host.server.serverPort());
    ASSERT_TRUE(waitFor([&] { return host.member && host.Records() == Sent{{kJoin, "bob"}}; }));
    host.ListUser("hal", 0);
    host.ListUser("bob", 1);
    auto* users = static_cast<QListWidget*>(w.Control(CRoomWindow::kUsers));
    ASSERT_TRUE(waitFor([&] { return users->count() == 2; }));
    EXPECT_EQ(w.Session().roomName, "Desk");

    host.member->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return ChatText(w).contains("Room has disconnected, connection no longer available."); }));
    EXPECT_EQ(users->count(), 0);
    EXPECT_EQ(w.Session().roomName, "");
    EXPECT_TRUE(w.Control(CRoomWindow::kJoinRoom)->isEnabled());

    Type(w, "hello");
    EXPECT_TRUE(ChatText(w).contains("Not connected to a Room")) << ChatText(w).toStdString();
    EXPECT_FALSE(ChatText(w).contains("hello"));
    EXPECT_EQ(static_cast<QLineEdit*>(w.Control(CRoomWindow::kInput))->text(), "hello");
    w.StartSkellanCast("Chart\\\\c1");
    EXPECT_FALSE(ChatText(w).contains("SkellanCasting"));
    EXPECT_EQ(ChatText(w).count("Not connected to a Room"), 2);
}

// Closing a room window tells its room that the user leaves: the leave record reaches the host
// before the connection ends.
TEST(RoomWindow, ClosingTheWindowSendsTheRoomItsLeaveRecord)
{
    ScriptedRoomHost host;
    ASSERT_TRUE(host.Listen());
    QWidget frame;
    auto* w = new CRoomWindow(nullptr, &frame, nullptr);
    w->Session().userName = "bob";
    w->Session().JoinRoom("Desk", "127.0.0.1", host.server.serverPort());
    ASSERT_TRUE(waitFor([&] { return host.member && host.Records() == Sent{{kJoin, "bob"}}; }));
    delete w;
    ASSERT_TRUE(waitFor([&] { return host.memberGone; }));
    EXPECT_EQ(host.Records(), (Sent{{kJoin, "bob"}, {kLeave, "bob"}}));
}

#include "roombeam_window_test.moc"
