// The engines behind the hot-list, scanner and option sheets and My Lists, driven without a view:
// merges of fed top lists, scan passes and option chains over the simulated market, list files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QMimeData>
#include <QDropEvent>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QPushButton>
#include <map>

#include "framework/busy_marker.h"
#include "sheets/sheet_list_requests.h"
#include "util/app_preferences.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/text_record.h"
#include "formula/black_scholes.h"
#include "formula_ui/criteria_dlgs.h"
#include "marketdata/data_feed.h"
#include "marketdata/feed_sets.h"
#include "app/app_services.h"
#include "sheets/grid/grid_model.h"
#include "sheets/hot_lists.h"
#include "sheets/my_lists.h"
#include "test_support.h"
#include "sheets/option_chain.h"
#include "sheets/scanner.h"
#include "sheets/sheet_kind_keys.h"
#include "sheets/sheets_install.h"
#include "fed_lists.h"
#include "sim_grid_market.h"
#include "sim_market_options.h"
#include "picture_buttons.h"

namespace {

using Records = tq::test::TopListRecords;
using TopListFeed = tq::test::FedListFeed;

// Builds one record per symbol with the description "about " plus the symbol, so tests can tell
// where a description came from. For example, Named({"X"}) yields ("X", "about X").
Records Named(std::initializer_list<const char*> symbols)
{
    Records out;
    for (const char* s : symbols)
        out.emplace_back(s, std::string("about ") + s);
    return out;
}

// Keeps only each row's symbol, in row order, so merged rows can be compared as a plain vector of
// strings.
std::vector<std::string> SymbolsOf(const std::vector<CHotListRow>& rows)
{
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(r.symbol);
    return out;
}

// Pairs a fed top-list feed with an engine reading from it. feed is declared before engine, so it
// is built first; the engine takes its address in the initializer. It is also destroyed after the
// engine.
struct HotListRig {
    // started keeps Start's result. The tests expect 1 when only the first of three lists can be
    // had, and 0 when the first cannot.
    explicit HotListRig(CHotListSettings s) : engine(&feed, std::move(s)) { started = engine.Start(); }
    // Delivers records to one list's fed set, lets the engine merge the change, and returns the
    // merged symbols.
    std::vector<std::string> Answer(const std::string& list, Records records)
    {
        // at() throws if the engine never requested this list. A test that answers an unrequested
        // list therefore fails instead of touching nothing.
        feed.sets.at(list)->Answer(std::move(records));
        // Rows keep the previous merge until the engine processes the changed lists, so this call
        // must follow the answer.
        engine.ProcessChangedLists();
        return SymbolsOf(engine.Rows());
    }
    TopListFeed feed;
    CHotListEngine engine;
    int started = 0;
};

// Settings naming the chosen lists. With any true a symbol needs only one list naming it; with
// false every list must name it, as the first test's cases show.
CHotListSettings Lists(std::vector<std::string> names, bool any = true)
{
    CHotListSettings s;
    s.names = std::move(names);
    s.anyList = any;
    return s;
}

// Creates the parent folders, then writes each line followed by a newline in text mode.
void WriteLines(const QString& path, const QStringList& lines)
{
    // A list file may sit under a lists folder that does not exist yet in a fresh temporary
    // directory.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // The fatal assertion returns only from this void helper on a failed open. The calling test
    // carries on without the file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
    // The stream is declared after the file, so it is destroyed and flushed before the file
    // closes.
    QTextStream out(&f);
    for (const QString& l : lines)
        out << l << '\n';
}

// Each test gets its own temporary user folder and an empty register of known lists, so names
// saved in one test do not show up in another.
class MyListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before any list call, so this test's list paths resolve under a directory that
        // QTemporaryDir removes with the fixture.
        g_AppPreferences.UserDir = user.path();
        // Starts from an empty register of known list names.
        WriteKnownMyLists({});
    }
    QTemporaryDir user;
};

} // namespace

// --- hot lists -----------------------------------------------------------------------------------

TEST(HotListEngine, MergesChosenListsByTheirRules)
{
    // One scenario: a label for failures, the settings, the answers delivered in order as list
    // name and records, and the symbols expected after the last answer.
    struct Case {
        const char* what;
        CHotListSettings settings;
        std::vector<std::pair<std::string, Records>> answers;
        std::vector<std::string> rows;
    };
    // List A capped at three items. Five records P to T leave only P, Q and R.
    CHotListSettings ten = Lists({"A"});
    ten.maxItems = 3;
    // List A taken once: only its first answer counts.
    CHotListSettings once = Lists({"A"});
    once.continuous = false;
    // Worked example for "goes when none does": A gives X,Y and B gives X, so rows are X,Y. A then
    // gives only Y, and X stays because B still names it. Finally B gives only Y, so no list names
    // X any more and the rows are Y.
    const std::vector<Case> cases = {
        {"any list: union in arrival order", Lists({"A", "B"}),
         {{"A", Named({"X", "Y"})}, {"B", Named({"Y", "Z"})}}, {"X", "Y", "Z"}},
        {"every list: only symbols in both", Lists({"A", "B"}, false),
         {{"A", Named({"X", "Y"})}, {"B", Named({"Y", "Z"})}}, {"Y"}},
        {"at most the item count of each list", ten, {{"A", Named({"P", "Q", "R", "S", "T"})}}, {"P", "Q", "R"}},
        {"records without symbol or description skipped", Lists({"A"}),
         {{"A", {{"", "none"}, {"N", ""}, {"K", "kept"}}}}, {"K"}},
        {"taken once: a second answer changes nothing", once,
         {{"A", Named({"X"})}, {"A", Named({"Y"})}}, {"X"}},
        {"a row stays while another list names it", Lists({"A", "B"}),
         {{"A", Named({"X", "Y"})}, {"B", Named({"X"})}, {"A", Named({"Y"})}}, {"X", "Y"}},
        {"and goes when none does", Lists({"A", "B"}),
         {{"A", Named({"X", "Y"})}, {"B", Named({"X"})}, {"A", Named({"Y"})}, {"B", Named({"Y"})}}, {"Y"}},
        {"an empty answer removes nothing", Lists({"A"}), {{"A", Named({"X", "Y"})}, {"A", {}}}, {"X", "Y"}},
        {"every list: an empty answer keeps the list's last entries", Lists({"A", "B"}, false),
         {{"A", Named({"X", "Y"})}, {"B", Named({"X", "Y"})}, {"A", {}}, {"B", Named({"Y"})}}, {"Y"}},
        {"every list: a symbol one list drops goes", Lists({"A", "B"}, false),
         {{"A", Named({"X", "Y"})}, {"B", Named({"X", "Y"})}, {"A", Named({"Y"})}}, {"Y"}},
    };
    // A fresh rig per case, so no feed or engine state carries from one scenario into the next.
    for (const Case& c : cases) {
        HotListRig rig(c.settings);
        std::vector<std::string> rows;
        // Only the rows after the final answer are kept; earlier results are overwritten each
        // time.
        for (const auto& [list, records] : c.answers)
            rows = rig.Answer(list, records);
        EXPECT_EQ(rows, c.rows) << c.what;
    }
}

// With a single list, rows carry the list's rank and description. Once two lists are merged,
// neither has one meaning, and each row records which lists named it instead.
TEST(HotListEngine, RankAndDescriptionOnlyWithOneList)
{
    HotListRig one(Lists({"A"}));
    one.Answer("A", Named({"X", "Y"}));
    const auto rows = one.engine.Rows();
    ASSERT_EQ(rows.size(), 2u);
    // Y is the second record, so its rank is 1: ranks count from zero.
    EXPECT_EQ(rows[1].rank, 1);
    EXPECT_EQ(rows[1].description, "about Y");

    HotListRig two(Lists({"A", "B"}));
    two.Answer("A", Named({"X"}));
    two.Answer("B", Named({"X", "Y"}));
    for (const auto& r : two.engine.Rows()) {
        // With two lists every row gets rank -1 and an empty description.
        EXPECT_EQ(r.rank, -1) << r.symbol;
        EXPECT_EQ(r.description, "") << r.symbol;
    }
    // X was named by both lists, so both appear in its list of names.
    EXPECT_EQ(two.engine.Rows()[0].lists, (std::vector<std::string>{"A", "B"}));
}

TEST(HotListEngine, StopsAtAListTheFeedCannotGiveAndHandsOutChangesOnce)
{
    // "Missing" is not a list the fed feed can give. Start stops there, so B is never requested
    // and Start reports 1.
    HotListRig rig(Lists({"A", "Missing", "B"}));
    EXPECT_EQ(rig.started, 1);
    EXPECT_EQ(rig.feed.sets.count("B"), 0u);
    std::vector<CHotListRow> copy;
    ASSERT_TRUE(rig.engine.TakeRowsIfChanged(&copy));   // a new window starts empty
    // A change is handed out only once; asking again without a new merge gets nothing.
    EXPECT_FALSE(rig.engine.TakeRowsIfChanged(&copy));
    // No list has answered yet, so processing reports no change.
    EXPECT_FALSE(rig.engine.ProcessChangedLists());
    rig.Answer("A", Named({"X"}));
    ASSERT_TRUE(rig.engine.TakeRowsIfChanged(&copy));
    EXPECT_EQ(SymbolsOf(copy), std::vector<std::string>{"X"});
    // The answer goes straight to the set here, so the result of processing can be checked
    // separately from the rows.
    rig.feed.sets.at("A")->Answer({});
    // Processing reports the changed list even though its empty answer leaves the rows alone.
    // TakeRowsIfChanged is what tells the two apart.
    ASSERT_TRUE(rig.engine.ProcessChangedLists());
    EXPECT_FALSE(rig.engine.TakeRowsIfChanged(&copy));   // an empty answer removes nothing
    EXPECT_EQ(SymbolsOf(rig.engine.Rows()), std::vector<std::string>{"X"});

    HotListRig none(Lists({"Missing"}));
    // With the first list missing, nothing is started at all.
    EXPECT_EQ(none.started, 0);
}

TEST(HotListsOverSimulatedMarket, CatalogueAndRankedListArrive)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(300));
    // The simulated client is advanced before anything is requested.
    market.client.Step(20000);
    // An unnamed, non-one-shot hot list is used here as the catalogue: its Symbols are the names
    // of the lists the feed offers.
    CHotList catalogue("", false);
    ASSERT_TRUE(catalogue.Request(&market.feed));
    CHotListSettings s = Lists({"NetGainers"});
    s.maxItems = 20;
    CHotListEngine engine(&market.feed, s);
    ASSERT_EQ(engine.Start(), 1);
    // Settles the market until both have arrived, at most 50 times, so a failure cannot hang.
    // Because of the short-circuit, the engine is only asked to process once the catalogue has
    // loaded.
    for (int i = 0; i < 50 && !(catalogue.IsLoaded() && engine.ProcessChangedLists()); ++i)
        market.Settle();
    const auto names = catalogue.Symbols();
    EXPECT_NE(std::find(names.begin(), names.end(), "NetGainers"), names.end());
    // Each catalogue name comes with a description.
    EXPECT_EQ(names.size(), catalogue.Descriptions().size());
    const auto rows = engine.Rows();
    // The single list's answer is cut to the twenty items asked for.
    ASSERT_EQ(rows.size(), 20u);
    // A single list, so each row's rank equals its zero-based position.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].rank, int(i));
    // A name outside the catalogue cannot be requested.
    EXPECT_FALSE(CHotList("NoSuchList", true).Request(&market.feed));
}

TEST(HotList, OneShotKeepsTheFirstAnswerAndSkipsRecordsWithoutSymbol)
{
    TopListFeed feed;
    // A one-shot list named "A". Unlike the engine, it keeps a record whose description is empty
    // and skips only the one without a symbol.
    CHotList once("A", true);
    ASSERT_TRUE(once.Request(&feed));
    feed.sets.at("A")->Answer({{"", "no symbol"}, {"X", ""}, {"Y", "why"}});
    EXPECT_EQ(once.Symbols(), (std::vector<std::string>{"X", "Y"}));
    EXPECT_EQ(once.Descriptions(), (std::vector<std::string>{"", "why"}));
    EXPECT_TRUE(once.IsLoaded());
    // Once loaded, the one-shot list ignores any further answer.
    feed.sets.at("A")->Answer(Named({"Z"}));
    EXPECT_EQ(once.Symbols(), (std::vector<std::string>{"X", "Y"}));
    // Releasing hands the set back, after which the fed feed no longer holds "A".
    once.Release();
    EXPECT_EQ(feed.sets.count("A"), 0u);
}

// --- My Lists and scan lists ---------------------------------------------------------------------

TEST_F(MyListsTest, SavingRecordsTheNameOnceAndAFailedSaveKeepsTheEdits)
{
    // The second save overwrites the file. The name is recorded only once.
    ASSERT_EQ(SaveMyList("Tech", {"IBM", "MSFT"}), MyListSave::Saved);
    ASSERT_EQ(SaveMyList("Tech", {"IBM"}), MyListSave::Saved);
    EXPECT_EQ(MyListNames(), QStringList{"Tech"});
    EXPECT_EQ(ReadMyListLines("Tech"), QStringList{"IBM"});
    // An empty name is refused before anything is written.
    EXPECT_EQ(SaveMyList("", {"IBM"}), MyListSave::NoName);

    // A name that is a folder cannot be written: the name is not recorded.
    QDir(MyListsFolder()).mkpath("Folder");
    // A folder with the list's name blocks writing the file, and the register of names is left
    // unchanged.
    EXPECT_EQ(SaveMyList("Folder", {"IBM"}), MyListSave::NotWritten);
    EXPECT_EQ(MyListNames(), QStringList{"Tech"});

    // Records every message box shown and answers them from answers, or from defaultAnswer where
    // that is set.
    MessageBoxRecorder boxes;
    CMyListsDlg dialog(nullptr);
    dialog.NameBox()->setEditText("Folder");
    // Adding a row marks the dialog modified. The name box already names the folder, so saving
    // will fail.
    dialog.Entries()->addItem("AAPL");
    ASSERT_TRUE(dialog.IsModified());
    // The failed save reports false, keeps the modified flag, and shows exactly one warning box.
    EXPECT_FALSE(dialog.OnSave());
    EXPECT_TRUE(dialog.IsModified());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Warning);
    // Closing asks to save, the save fails again, the dialog stays open with the edits.
    boxes.answers = {QMessageBox::Yes};
    dialog.setVisible(true);
    // Yes to the save question tries to save again. The save fails, so the dialog stays open with
    // its row.
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Entries()->count(), 1);
    // No skips saving, and the dialog closes.
    boxes.answers = {QMessageBox::No};
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(MyListsTest, AListIsSavedInTheFormItWasReadIn)
{
    // Builds a UTF-16 file image: a two-byte mark chosen by byte order, then each code unit split
    // into its two bytes. Little end puts the low byte first; for example 'I' becomes 0x49 then
    // 0x00.
    auto utf16 = [](bool little, const std::u16string& text) {
        QByteArray out(little ? "\xFF\xFE" : "\xFE\xFF", 2);
        for (char16_t ch : text) {
            out.append(char(little ? ch & 0xFF : ch >> 8));
            out.append(char(little ? ch >> 8 : ch & 0xFF));
        }
        return out;
    };
    // Each case names the list, gives the raw bytes written to its file, and the lines expected
    // when reading them.
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        // A damaged name (a lone surrogate) stays as it was.
        {"wide", utf16(true, u"IBM\r\nA\xD800Z\r\nKO\r\n"),
         {"IBM", QString::fromUtf16(u"A\xD800Z"), "KO"}},
        {"wide big end", utf16(false, u"IBM\nMSFT\n"), {"IBM", "MSFT"}},
        {"marked", QByteArray("\xEF\xBB\xBFIBM\r\nMSFT\r\n"), {"IBM", "MSFT"}},
        {"plain", QByteArray("IBM\nMSFT\n"), {"IBM", "MSFT"}},
    };
    // Writes the raw bytes, reads the lines, saves those lines back, and expects byte-for-byte the
    // same file. The encoding, the leading mark and the line endings (CRLF or LF) must all survive
    // a save.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = MyListFilePath(QString::fromLatin1(c.name));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // Opened without the Text flag, so the bytes reach the disk unchanged.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closed before reading, so the list code sees the whole file; the same QFile object is
        // reopened below.
        file.close();
        const QStringList lines = ReadMyListLines(QString::fromLatin1(c.name));
        EXPECT_EQ(lines, c.lines);
        ASSERT_EQ(SaveMyList(QString::fromLatin1(c.name), lines), MyListSave::Saved);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.bytes);
        file.close();
    }
}

TEST_F(MyListsTest, DeletingForgetsTheNameButKeepsTheFile)
{
    ASSERT_EQ(SaveMyList("Tech", {"IBM"}), MyListSave::Saved);
    MessageBoxRecorder boxes;
    // Yes answers the "are you sure" question that deleting asks.
    boxes.defaultAnswer = QMessageBox::Yes;
    CMyListsDlg dialog(nullptr);
    dialog.NameBox()->setEditText("Tech");
    // Loads the list named in the name box into the entries.
    dialog.OnLoad();
    EXPECT_EQ(dialog.Entries()->count(), 1);
    dialog.OnDelete();
    EXPECT_TRUE(MyListNames().isEmpty());
    const QString file = MyListFilePath("Tech");
    EXPECT_TRUE(QFile::exists(file));
    // Registering a file by path records the full path as the name, not "Tech", and loads its
    // entries without marking them modified.
    dialog.AddListFile(file);
    EXPECT_EQ(MyListNames(), QStringList{file});
    EXPECT_EQ(dialog.Entries()->count(), 1);
    EXPECT_FALSE(dialog.IsModified());
}

// Enter closes the dialog as Close and Escape do, asking first about unsaved edits; it never
// presses one of the dialog's other buttons.
TEST_F(MyListsTest, EnterClosesTheDialogAfterTheSaveQuestion)
{
    MessageBoxRecorder boxes;
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "untouched");
        // Each pass starts with no recorded boxes. No is queued, so closing never saves.
        boxes.boxes.clear();
        boxes.answers = {QMessageBox::No};
        CMyListsDlg dialog(nullptr);
        dialog.show();
        dialog.activateWindow();
        QApplication::processEvents();
        // An added row makes the dialog modified, so closing must first ask about saving.
        if (edited)
            dialog.Entries()->addItem("IBM");
        // Return is pressed once with focus in the name box and once in the entries, re-showing
        // the dialog in between. Each press must close it.
        for (QWidget* focus : {static_cast<QWidget*>(dialog.NameBox()), static_cast<QWidget*>(dialog.Entries())}) {
            dialog.show();
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_Return);
            EXPECT_FALSE(dialog.isVisible());
        }
        // The edited pass expects one question in all. After answering No, the second Return
        // closes without asking again.
        EXPECT_EQ(boxes.boxes.size(), edited ? 1u : 0u);
        // Answering No leaves the row in the widget; nothing is cleared.
        EXPECT_EQ(dialog.Entries()->count(), edited ? 1 : 0);
    }

    // Enter in a symbol being typed ends that entry; the dialog stays.
    CMyListsDlg dialog(nullptr);
    dialog.show();
    dialog.activateWindow();
    QApplication::processEvents();
    QPushButton* add = nullptr;
    // The add button is found by its caption.
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("New"))
            add = b;
    ASSERT_NE(add, nullptr);
    add->click();
    QApplication::processEvents();
    // After New, the widget holding focus is taken to be the editor of the new row.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("IBM"));
    // Return here finishes the new entry instead of closing the dialog.
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(dialog.Entries()->count(), 1);
    EXPECT_EQ(dialog.Entries()->item(0)->text(), QStringLiteral("IBM"));
    // No answers the save question, so the closing reject writes nothing.
    boxes.answers = {QMessageBox::No};
    dialog.reject();
}

// The list's Save, Load, Delete and Add... show their pictures, their tool tips saying what each
// does; real clicks on them still save the list, load it back and forget it.
// A symbol added with New and then given up (Escape, or ended with nothing typed) leaves no row:
// nothing empty is saved into the list, and the list is as it was before.
TEST_F(MyListsTest, ANewSymbolGivenUpLeavesNoRow)
{
    MessageBoxRecorder boxes;
    // The saved list keeps "ibm" in lower case; the final save expects it back unchanged.
    ASSERT_EQ(SaveMyList("L2", {"MSFT", "ibm"}), MyListSave::Saved);
    CMyListsDlg dialog(nullptr);
    dialog.show();
    dialog.activateWindow();
    QApplication::processEvents();
    dialog.NameBox()->setEditText("L2");
    dialog.OnLoad();
    ASSERT_EQ(dialog.Entries()->count(), 2);
    ASSERT_FALSE(dialog.IsModified());
    QPushButton* add = nullptr;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("New"))
            add = b;
    ASSERT_NE(add, nullptr);
    // Clicks New, types the given text if any, ends the edit with the key, and checks the dialog
    // is still open. Its assertions return only from the lambda.
    const auto addAndEnd = [&](const QString& typed, Qt::Key key) {
        QTest::mouseClick(add, Qt::LeftButton);
        QApplication::processEvents();
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor, add);
        if (!typed.isEmpty())
            QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, key);
        QApplication::processEvents();
        EXPECT_TRUE(dialog.isVisible());
    };
    // Three ways of giving up: Escape with nothing typed, Escape after typing X, and Return with
    // nothing typed.
    for (const auto& [typed, key] : {std::pair{QString(), Qt::Key_Escape}, std::pair{QStringLiteral("X"), Qt::Key_Escape},
                                     std::pair{QString(), Qt::Key_Return}}) {
        SCOPED_TRACE(typed.toStdString() + (key == Qt::Key_Escape ? " Escape" : " Return"));
        addAndEnd(typed, key);
        // The view ends an edit a moment after the key.
        ASSERT_TRUE(tq::test::waitFor([&] { return dialog.Entries()->count() == 2; }));
        // A row that was given up never marks the list modified.
        EXPECT_FALSE(dialog.IsModified());
    }
    // A symbol typed and ended is added, and saved with the others.
    addAndEnd(QStringLiteral("X"), Qt::Key_Return);
    ASSERT_TRUE(tq::test::waitFor([&] {
        return dialog.Entries()->count() == 3 && dialog.Entries()->item(2)->text() == QLatin1String("X");
    }));
    // Events are processed once more and the count checked again, so a late removal of the new row
    // would be caught.
    QApplication::processEvents();
    ASSERT_EQ(dialog.Entries()->count(), 3);
    EXPECT_TRUE(dialog.IsModified());
    // Giving up a further new row removes only that row. The earlier addition keeps the dialog
    // modified.
    addAndEnd(QString(), Qt::Key_Escape);
    ASSERT_TRUE(tq::test::waitFor([&] { return dialog.Entries()->count() == 3; }));
    EXPECT_TRUE(dialog.IsModified());
    // The saved file holds exactly the three symbols, with no empty line from the rows given up.
    ASSERT_TRUE(dialog.OnSave());
    EXPECT_EQ(ReadMyListLines("L2"), (QStringList{"MSFT", "ibm", "X"}));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(MyListsTest, FileButtonsArePicturesThatSaveLoadAndForget)
{
    MessageBoxRecorder boxes;
    CMyListsDlg dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Finds the push button whose object name is the decimal form of the id.
    const auto button = [&dialog](int id) { return dialog.findChild<QPushButton*>(QString::number(id)); };
    // Each entry pairs a button id with the tool-tip text and key sequence that
    // ExpectPictureButtons checks.
    const tq::test::PictureButtonCase pictures[] = {{1483, "Save the symbol list", "Alt+S"},
                                                    {1484, "Load the symbol list", "Alt+L"},
                                                    {1485, "Forget the symbol list", "Alt+D"},
                                                    {1517, "Add a list file", "Alt+A"}};
    tq::test::ExpectPictureButtons(&dialog, pictures);

    dialog.NameBox()->setEditText("Tech");
    dialog.Entries()->addItem("IBM");
    // A real click on Save records the name, writes the file and clears the modified flag.
    QTest::mouseClick(button(1483), Qt::LeftButton);
    EXPECT_EQ(MyListNames(), QStringList{"Tech"});
    EXPECT_EQ(ReadMyListLines("Tech"), QStringList{"IBM"});
    EXPECT_FALSE(dialog.IsModified());

    // Clearing makes the list modified, so Load first asks about saving.
    dialog.Entries()->clear();
    boxes.answers = {QMessageBox::No};   // the cleared list is not saved first
    QTest::mouseClick(button(1484), Qt::LeftButton);
    // Load brings back the saved row.
    EXPECT_EQ(dialog.Entries()->count(), 1);

    boxes.answers = {QMessageBox::Yes};   // "Are you sure ...?"
    QTest::mouseClick(button(1485), Qt::LeftButton);
    EXPECT_TRUE(MyListNames().isEmpty());
}

TEST_F(MyListsTest, SymbolsDroppedFromAnotherWindowAreInsertedWhereTheyFall)
{
    CMyListsDlg dialog(nullptr);
    dialog.resize(300, 400);
    dialog.show();
    QListWidget* list = dialog.Entries();
    for (const char* s : {"AAA", "BBB"})
        list->addItem(s);
    dialog.NameBox()->setEditText("Dropped");
    // Saved first, so the modified flag starts false and the drop is the only change.
    ASSERT_TRUE(dialog.OnSave());
    ASSERT_FALSE(dialog.IsModified());

    // What a sheet's selected rows carry; other programs' texts come the same way.
    auto drop = [list](const QString& text, const QPoint& at) {
        QMimeData data;
        data.setText(text);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &move);
        if (!move.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), move.dropAction(), &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &dropped);
        return dropped.isAccepted();
    };
    // The drop point sits just inside the top of the second row, so the symbols land before BBB.
    const QRect second = list->visualItemRect(list->item(1));
    // Worked example: "IBM" is kept, "MSFT,Microsoft Corp" gives MSFT because the text after the
    // comma is dropped, the blank line is skipped, and "  DELL \r" is trimmed to DELL. All three
    // go in at row one, pushing BBB to the end.
    ASSERT_TRUE(drop("IBM\nMSFT,Microsoft Corp\n\n  DELL \r\n", second.topLeft() + QPoint(4, 1)));
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    EXPECT_EQ(rows, (QStringList{"AAA", "IBM", "MSFT", "DELL", "BBB"}));
    EXPECT_TRUE(dialog.IsModified());
    // Dropped rows can be edited like typed ones.
    EXPECT_TRUE(list->item(1)->flags() & Qt::ItemIsEditable);
    ASSERT_TRUE(dialog.OnSave());
    // The saved file holds the rows in the order they now show.
    EXPECT_EQ(ReadMyListLines("Dropped"), rows);

    // Only blanks and a comma: the move is refused and the count stays at five.
    EXPECT_FALSE(drop(" \n , \n", second.center())) << "a text without symbols adds nothing";
    EXPECT_EQ(list->count(), 5);
    EXPECT_EQ(list->dragDropMode(), QAbstractItemView::DragDrop) << "the list's own rows move by dragging";
}

// Symbols from another window are taken as a copy, whatever keys the drag runs with (Shift is
// how a source that would move its text asks for that): the window they came from keeps them.
TEST_F(MyListsTest, SymbolsFromAnotherWindowAreTakenAsACopy)
{
    CMyListsDlg dialog(nullptr);
    dialog.resize(300, 400);
    dialog.show();
    QListWidget* list = dialog.Entries();
    list->addItem("AAA");
    QMimeData data;
    // Two lines, so each accepted drop should add two rows.
    data.setText("NYSE:KO\nNYSE:XOM");
    const QPoint at = list->visualItemRect(list->item(0)).center();
    // One pass without modifiers and one with Shift. The list must choose Copy both times.
    for (const Qt::KeyboardModifiers keys : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        SCOPED_TRACE(int(keys));
        const int rows = list->count();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(list->viewport(), &enter);
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(list->viewport(), &move);
        ASSERT_TRUE(move.isAccepted());
        EXPECT_EQ(move.dropAction(), Qt::CopyAction);
        // The drop offers both copy and move; the accepted action must be Copy.
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(list->viewport(), &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        EXPECT_EQ(dropped.dropAction(), Qt::CopyAction);
        // Counted against the rows before this pass, so the second pass expects five rows after
        // starting with three.
        EXPECT_EQ(list->count(), rows + 2);
    }
}

TEST_F(MyListsTest, ScannerReadsEachSymbolOnceAndOnlyFromTheUsersLists)
{
    // Worked example: One gives IBM, "  ibm  " trimmed to the same IBM, "=MSFT" as MSFT, the blank
    // line skipped, and DELL without its tab. Two adds only HPQ, since msft and Ibm repeat earlier
    // symbols. The result keeps first-seen order: IBM, MSFT, DELL, HPQ.
    WriteLines(MyListFilePath("One"), {"IBM", "  ibm  ", "=MSFT", "", "DELL\t"});
    WriteLines(MyListFilePath("Two"), {"msft", "Ibm", "HPQ"});
    EXPECT_EQ(ReadMyListLines("One").size(), 5);   // the editor shows every line
    // "=MSFT" and "msft" name one symbol: scanned once.
    EXPECT_EQ(BuildScanSymbols({"One", "Two"}), (std::vector<std::string>{"IBM", "MSFT", "DELL", "HPQ"}));

    // A file outside the lists folder, and a symbolic link to it placed inside.
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath("secret.txt");
    WriteLines(outside, {"LEAK"});
    QFile::link(outside, MyListFilePath("link"));
    // ScanListFilePath gives an empty path for names it will not read. Accepted: a plain name, a
    // full path inside the folder, and a relative path that comes back into MyLists. Refused: a
    // path leading out, a file outside, the link pointing outside, and a missing list.
    const struct {
        QString name;
        bool readable;
    } cases[] = {
        {"One", true},
        {MyListFilePath("Two"), true},
        {"../MyLists/One", true},
        {"../secret.txt", false},
        {outside, false},
        {"link", false},
        {"Missing", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!ScanListFilePath(c.name).isEmpty(), c.readable) << c.name.toStdString();
    // A file the user registered in My Lists may live anywhere.
    AddKnownMyList(outside);
    // Once registered, the outside file is read like any other list.
    EXPECT_EQ(BuildScanSymbols({outside}), std::vector<std::string>{"LEAK"});
}

// --- scanner -------------------------------------------------------------------------------------

TEST(ScanPass, PassesSymbolsWhoseCriteriaIsOneWithBoundedLiveFormulas)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(400));
    market.client.Step(20000);
    // Real tickers, plus one symbol the market does not know.
    const auto tickers = market.Tickers(250);
    std::vector<std::string> symbols = tickers;
    symbols.push_back("NOSUCHSYMBOL");
    CScanPass pass;
    pass.Start(symbols, "Last > 0");
    std::int64_t now = 0;
    // Step returns whether the pass is still running. Each tick advances the clock by 1000 with
    // the same second argument and settles the market, for at most 400 ticks.
    for (int tick = 0; tick < 400 && pass.Step(now, 2000); ++tick, now += 1000)
        market.Settle();
    EXPECT_FALSE(pass.IsRunning());
    // Formulas live at once never exceed the cap, and all are freed when the pass ends.
    EXPECT_LE(pass.PeakLiveFormulas(), CScanPass::kMaxLiveFormulas);
    EXPECT_EQ(pass.LiveFormulas(), 0);
    EXPECT_EQ(pass.Done(), pass.Total());
    EXPECT_EQ(pass.ProgressPosition(), pass.ProgressRange());
    const auto passed = pass.TakePassed();
    // Every real ticker passes "Last > 0". Only the unknown symbol is left over as not passing.
    EXPECT_EQ(passed.size(), tickers.size());
    EXPECT_EQ(pass.NotPassed(), std::vector<std::string>{"NOSUCHSYMBOL"});
}

TEST(ScanPass, CancelAndBadCriteriaEndThePass)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(300));
    const auto tickers = market.Tickers(150);
    CScanPass pass;
    // Criteria missing their right side. The first step ends the pass with nothing passed.
    pass.Start(tickers, "Last >");
    pass.Step(0, 2000);
    EXPECT_FALSE(pass.IsRunning());
    EXPECT_TRUE(pass.TakePassed().empty());

    pass.Start(tickers, "Last > 0");
    pass.Step(0, 2000);   // no data yet: the first hundred wait
    ASSERT_TRUE(pass.IsRunning());
    // Without data, as many formulas as the cap allows stay live and waiting.
    EXPECT_EQ(pass.LiveFormulas(), CScanPass::kMaxLiveFormulas);
    // Cancel makes the next Step report the end and frees every live formula. Only the symbols
    // that were live are listed as not passing, not the ones never started.
    pass.Cancel();
    EXPECT_FALSE(pass.Step(1, 2000));
    EXPECT_EQ(pass.LiveFormulas(), 0);
    EXPECT_EQ(pass.NotPassed().size(), size_t(CScanPass::kMaxLiveFormulas));
}

// Only a symbol that gave no answer is offered as one that "may have no data": one whose criteria
// were false, or that the formula reader refused, simply failed.
TEST(ScanPass, OnlySymbolsWithoutAnAnswerAreListedAsNotPassing)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(40));
    market.client.Step(500);   // every stock has traded
    const auto tickers = market.Tickers(30);
    std::vector<std::string> symbols = tickers;
    symbols.push_back("NOSUCHSYMBOL");
    // Worked cases: with true criteria every ticker passes; with false criteria none pass, yet
    // only the unknown symbol lacks an answer; refused criteria end with nothing passed and
    // nothing listed.
    const struct {
        const char* criteria;
        size_t passed;
        std::vector<std::string> notPassed;
    } cases[] = {
        {"Last > 0", tickers.size(), {"NOSUCHSYMBOL"}},
        {"Last < 0", 0, {"NOSUCHSYMBOL"}},
        {"Last >", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.criteria);
        CScanPass pass;
        pass.Start(symbols, c.criteria);
        std::int64_t now = 0;
        for (int tick = 0; tick < 400 && pass.Step(now, 2000); ++tick, now += 1000)
            market.Settle();
        ASSERT_FALSE(pass.IsRunning());
        EXPECT_EQ(pass.TakePassed().size(), c.passed);
        EXPECT_EQ(pass.NotPassed(), c.notPassed);
        EXPECT_EQ(pass.Done(), pass.Total());
        EXPECT_EQ(pass.ProgressPosition(), pass.ProgressRange());
    }
}

// --- option chains -------------------------------------------------------------------------------

TEST(SymbolListRequest, ExpressionsAndLinkRule)
{
    // Empty text asks for the industry groups alone; otherwise the text follows after a comma.
    EXPECT_EQ(CSymbolListRequest("", false).Expression(), "IndustryGroups");
    EXPECT_EQ(CSymbolListRequest("Oil, Gas", false).Expression(), "IndustryGroups,Oil, Gas");
    // The link text for IBM turns into "IBM,,,,", which the options kind puts after
    // "StockOptions,".
    EXPECT_EQ(CSymbolListRequest(OptionChainTextForLink("IBM"), true).Expression(), "StockOptions,IBM,,,,");
    // Each case gives sheet, sender and bulk, and whether the option sheet follows the link.
    // Sender 3 is followed from sheets 0 and 3 but not from 2; sender 7 is not followed here; bulk
    // is never followed here.
    const struct {
        int sheet, sender;
        bool bulk, follows;
    } cases[] = {{0, 3, false, true}, {3, 3, false, true}, {2, 3, false, false},
                 {7, 7, false, false}, {0, 7, false, false}, {0, 3, true, false}};
    for (const auto& c : cases)
        EXPECT_EQ(OptionSheetFollowsLink(c.sheet, c.sender, c.bulk), c.follows) << c.sheet << "," << c.sender;
}

TEST(SymbolListRequest, ReadsTheFieldOfItsKindAndWaitsForCompletion)
{
    // Option requests read the first field and other kinds the second. Each skips a row whose
    // field is empty: "IBM CD" is kept for options, "Empty" for the other kind.
    const std::vector<std::vector<std::string>> rows = {{"IBM AB", "Tech"}, {"", "Empty"}, {"IBM CD", ""}};
    const struct {
        bool options;
        std::vector<std::string> results;
    } cases[] = {{true, {"IBM AB", "IBM CD"}}, {false, {"Tech", "Empty"}}};
    for (const auto& c : cases) {
        TopListFeed feed;
        CSymbolListRequest request("IBM", c.options);
        request.Start(&feed);
        // An answer with 1 as its second argument marks the request received but not done; one
        // with 3 completes it.
        feed.symbolSet->Answer(rows, 1);
        EXPECT_EQ(request.Results(), c.results);
        EXPECT_TRUE(request.IsReceived());
        EXPECT_FALSE(request.IsDone());
        feed.symbolSet->Answer(rows, 3);
        EXPECT_EQ(request.Results(), c.results);   // a later answer replaces, never appends
        EXPECT_TRUE(request.IsDone());
    }

    // A chain that never completes is taken as it stands once the wait is over.
    TopListFeed feed;
    COptionChain chain;
    // Requested at time 100, so the wait runs out at 100 plus kWaitMs.
    chain.Request(&feed, "IBM,,,,", 100);
    EXPECT_EQ(feed.lastExpression, "StockOptions,IBM,,,,");
    // The second row has a strike that is not a number, so only the first becomes a contract.
    feed.symbolSet->Answer({{"IBM C50", "IBM call", "50.00", "01/15/2027", "Call"},
                            {"IBM X", "bad", "zero", "01/15/2027", "Call"}}, 1);
    // One millisecond short of the wait gives no result; at exactly the deadline the chain takes
    // what it has.
    EXPECT_FALSE(chain.Poll(100 + CSymbolListRequest::kWaitMs - 1));
    EXPECT_TRUE(chain.Poll(100 + CSymbolListRequest::kWaitMs));
    ASSERT_EQ(chain.Contracts().size(), 1u);
    EXPECT_EQ(chain.Contracts()[0].strike, 50.0);
    EXPECT_EQ(chain.Contracts()[0].expiry, QDate(2027, 1, 15));
    EXPECT_EQ(feed.symbolSet, nullptr);   // the set went back to the feed
}

// A sheet waits for a symbol list until the feed says it is whole: a list sent in parts is not
// taken at its first part; what came is taken when the wait runs out without the last word.
TEST(SymbolListRequest, ASheetTakesTheListOnceTheFeedSaysItIsWhole)
{
    for (SheetListKind kind : {SheetListKind::SymbolSet, SheetListKind::OptionChain}) {
        SCOPED_TRACE(int(kind));
        TopListFeed feed;
        // One factory call per kind. Both kinds must wait for the completing answer the same way.
        std::unique_ptr<ISheetListRequest> request = MakeSheetListRequest(&feed, kind, "IBM");
        ASSERT_TRUE(request);
        EXPECT_FALSE(request->Finished());
        feed.symbolSet->Answer({{"IBM AB", "Tech"}}, 1);
        EXPECT_FALSE(request->Finished());
        EXPECT_TRUE(request->Answered());
        feed.symbolSet->Answer({{"IBM AB", "Tech"}, {"IBM CD", "Banks"}}, 3);
        EXPECT_TRUE(request->Finished());
        EXPECT_EQ(request->Symbols().size(), 2u);
    }
}

TEST(OptionChain, FollowsTheSimulatedChainWithGreeks)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(300));
    const std::string underlying = market.Tickers(1)[0];
    COptionChain chain;
    // Requested at time 0. Each poll passes the loop count as the time.
    chain.Request(&market.feed, OptionChainTextForLink(underlying), 0);
    bool answered = false;
    for (int i = 0; i < 50 && !answered; ++i) {
        market.Settle();
        answered = chain.Poll(i);
    }
    ASSERT_TRUE(answered);
    ASSERT_FALSE(chain.Contracts().empty());
    const OptionContract& c = chain.Contracts().front();
    EXPECT_GT(c.strike, 0);
    EXPECT_TRUE(c.expiry.isValid());

    // The Greeks at the volatility the market price implies.
    const QDate today = c.expiry.addDays(-90);
    const auto prefs = TBlackScholes::GetPreferences();
    const double S = c.strike * 1.05;
    const double price = TBlackScholes::Price(c.isCall, S, c.strike, 0.25, prefs.riskFreeRate, prefs.riskFreeRate, 0.3);
    const OptionGreeks g = ComputeOptionGreeks(c, S, price, today);
    EXPECT_NEAR(g.impliedVolatility, 0.3, 1e-6);
    EXPECT_GT(std::abs(g.delta), 0.0);
    EXPECT_LT(std::abs(g.delta), 1.0);
    EXPECT_GT(g.gamma, 0.0);
    // On the expiry day itself the Greeks come back with zero delta.
    EXPECT_EQ(ComputeOptionGreeks(c, S, price, c.expiry).delta, 0.0);   // expired: no model

    COptionChain none;
    // Without a feed, the first poll ends the request at once with no contracts.
    none.Request(nullptr, OptionChainTextForLink(underlying), 0);
    EXPECT_TRUE(none.Poll(0));
    EXPECT_TRUE(none.Contracts().empty());
}

// --- section keys --------------------------------------------------------------------------------

namespace {
// Reads a written block back as the document's reader does: line by line, each key offered to
// the kind's reader.
template <typename Settings, typename Reader>
int ReadBack(const QByteArray& text, Settings* s, Reader read)
{
    // Reads lines until TryReadRecordLine fails and offers each, with its upper-cased key, to the
    // reader. The buffer itself is handed over too. Lines the reader does not claim are counted
    // and returned.
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    int unknown = 0;
    std::string line;
    while (TryReadRecordLine(buffer, line))
        if (!read(UpperKeyOfLine(line), line, buffer, s))
            ++unknown;
    return unknown;
}
} // namespace

TEST(SheetKindKeys, HotListAndScannerSettingsSurviveTheirSection)
{
    CHotListSettings hot;
    hot.refreshRateSeconds = 5;
    hot.maxItems = 10;
    hot.anyList = false;
    hot.names = {"NetGainers", "MostActive", "GapUp"};
    // A two-line filter with CRLF must come back exactly.
    hot.filter = "Last > 5\r\nAND Volume > 1000";
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    WriteHotListKeys(out, hot);
    CHotListSettings back;
    // A stale name that the reset must clear. Otherwise the names read back would not equal the
    // names written.
    back.names = {"stale"};
    ResetHotListKeysBeforeRead(&back);
    // "Title=Mine" is not a hot-list key, so exactly one line is left unclaimed.
    EXPECT_EQ(ReadBack(out.data() + "Title=Mine\n", &back, ReadHotListKey), 1);
    EXPECT_EQ(back.refreshRateSeconds, 5);
    EXPECT_EQ(back.maxItems, 10);
    EXPECT_FALSE(back.anyList);
    EXPECT_EQ(back.names, hot.names);
    EXPECT_EQ(back.filter, hot.filter);

    CScannerSettings scan;
    scan.refreshMinutes = 5;
    scan.autoScan = true;
    scan.listFiles = {"Tech", "Banks"};
    scan.filter = "Close > Open";
    QBuffer scanOut;
    scanOut.open(QIODevice::WriteOnly);
    WriteScannerKeys(scanOut, scan);
    CScannerSettings scanBack;
    scanBack.listFiles = {"stale"};
    ResetScannerKeysBeforeRead(&scanBack);
    // The scanner block alone leaves no line unclaimed.
    EXPECT_EQ(ReadBack(scanOut.data(), &scanBack, ReadScannerKey), 0);
    EXPECT_EQ(scanBack.refreshMinutes, 5);
    EXPECT_TRUE(scanBack.autoScan);
    EXPECT_EQ(scanBack.listFiles, scan.listFiles);
    EXPECT_EQ(scanBack.filter, scan.filter);
}

TEST(ScanPass, AutoScanIsDueAtItsRateOnceThePassEnded)
{
    CScannerSettings s;
    s.refreshMinutes = 5;
    s.autoScan = true;
    // Five minutes in milliseconds is 300000. Worked cases: one millisecond short is not due,
    // exactly five minutes is due, a running pass blocks it, auto-scan off is never due even after
    // ten minutes, and a request is due at once even while running.
    const std::int64_t start = 1000, five = 5 * 60000;
    const struct {
        bool autoScan, requested, running;
        std::int64_t now;
        bool due;
    } cases[] = {{true, false, false, start + five - 1, false}, {true, false, false, start + five, true},
                 {true, false, true, start + five, false},     {false, false, false, start + 2 * five, false},
                 {false, true, true, start, true}};
    for (const auto& c : cases) {
        s.autoScan = c.autoScan;
        EXPECT_EQ(ScanIsDue(s, c.requested, c.running, start, c.now), c.due) << c.now - start;
    }
}

TEST(SheetsInstall, CriteriaDialogsGetTheServersListsAndTheListEditor)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(200));
    // The simulated feed goes to the data-set manager before the sheets are installed and the hot
    // lists requested.
    TheDataSetManager().SetFeed(&market.feed);
    InstallSheets();
    ASSERT_TRUE(GetCriteriaDialogServices().runMyListsEditor);
    ASSERT_TRUE(RequestHotLists());
    QStringList names;
    // Settles until the server's list names arrive, at most 50 times.
    for (int i = 0; i < 50 && names.isEmpty(); ++i) {
        market.Settle();
        names = GetCriteriaDialogServices().hotListNames();
    }
    EXPECT_TRUE(names.contains("MostActive"));
    // Cleanup releases the hot lists before dropping the feed, then resets the global services and
    // hooks so later tests start without them.
    ReleaseHotLists();
    TheDataSetManager().SetFeed(nullptr);
    GetCriteriaDialogServices() = CriteriaDialogServices();
    GetHotListHooks() = HotListHooks();
}

TEST(SheetsInstall, GridsFollowTheRefreshHoldAndTheMuteFlag)
{
    InstallSheets();
    const GridServices& s = GetGridServices();
    // Both callbacks must be installed before they are called below.
    ASSERT_TRUE(s.muted && s.refreshHeld);
    EXPECT_FALSE(s.refreshHeld());
    {
        const CGridRefreshHold outer;
        {
            const CGridRefreshHold inner;
            EXPECT_TRUE(s.refreshHeld());
        }
        // The outer hold keeps refresh held after the inner one ends.
        EXPECT_TRUE(s.refreshHeld());   // holds nest
    }
    EXPECT_FALSE(s.refreshHeld());
    {
        // A workspace being read or written, or any other holder of the busy marker.
        const CBusyMarker busy;
        // The busy marker holds refresh just as a refresh hold does.
        EXPECT_TRUE(s.refreshHeld());
    }
    EXPECT_FALSE(s.refreshHeld());
    EXPECT_FALSE(s.muted());
    SetSheetSoundsMuted(true);
    EXPECT_TRUE(s.muted());
    // The mute flag is turned back off, then the global services are reset so later tests start
    // from empty ones.
    SetSheetSoundsMuted(false);
    SetGridServices({});
    GetCriteriaDialogServices() = CriteriaDialogServices();
    GetHotListHooks() = HotListHooks();
}
