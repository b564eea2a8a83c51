// Workspace files: writing and reading back the open windows, and files that are damaged.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/busy_marker.h"
#include "framework/doc_template.h"
#include "stand_in_doc.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "util/app_preferences.h"
#include "util/log_font.h"
#include "util/text_record.h"

// The shell runs here without the subsystems: every document type opens a stand-in.
static ::testing::Environment* const g_standIns = ::testing::AddGlobalTestEnvironment(new StandInDocuments);

namespace {

// A file that cannot be opened, whether missing or unreadable, reads as an empty array, so content
// checks on it fail instead of the helper. Where it matters, tests tell missing from empty with
// QFile::exists.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE inside a void helper returns only from this helper, so the calling test goes on
// after a failed open and fails at its own later checks.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each test gets a fresh temporary folder, MDI area, document manager and link hub. The workspace
// hooks route problems, the main title, recent-list entries and request holds into the fields
// below, where the tests read them.
class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Preferences go back to their defaults, so a flag one test sets, such as
        // ConfirmWorkspaceClosing, does not carry into the next test.
        g_AppPreferences = CAppPreferences();
        SetSymbolLinkHub(&hub);
        // All hooks are reset before the four observers are set, so no hook left by an earlier
        // test stays in force.
        GetWorkspaceHooks() = WorkspaceHooks();
        GetWorkspaceHooks().reportProblems = [this](const QString&, const QStringList& lines) {
            reported += lines;
        };
        GetWorkspaceHooks().setMainTitle = [this](const QString& t) { title = t; };
        GetWorkspaceHooks().addToRecent = [this](const QString& p) { recent << p; };
        // holds is the net count of holds minus releases, and holdCalls counts every call. A read
        // that pairs each hold with a release ends with holds at 0 and holdCalls above 0.
        GetWorkspaceHooks().holdRequests = [this](bool hold) { holds += hold ? 1 : -1; ++holdCalls; };
        // Each test starts with no current workspace path, so auto-save and the title start from
        // an unsaved workspace.
        SetCurrentWorkspacePath(QString());
    }
    void TearDown() override
    {
        EndAllWindows();   // before their templates end with the manager
        // The hooks hold lambdas that capture this fixture, so they are cleared before the fixture
        // is destroyed.
        GetWorkspaceHooks() = WorkspaceHooks();
        SetSymbolLinkHub(nullptr);
    }
    // Every file a test writes goes into the temporary folder, which QTemporaryDir removes when
    // the fixture is destroyed.
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Counts documents across all templates, so windows of every kind are included.
    int OpenCount() const { return int(manager.AllDocuments().size()); }

    QTemporaryDir dir;
    QMdiArea area;
    // The manager is built on the area, so the area must be declared above it. It is then
    // constructed first and destroyed last.
    CDocManager manager{&area};
    CSymbolLinkHub hub;
    QStringList reported;
    QStringList recent;
    QString title;
    int holds = 0;
    int holdCalls = 0;
};

// Round trip: four kinds of window with non-default base keys are written, all windows are closed,
// the file is read back, and each key and GUID must return.
TEST_F(WorkspaceTest, SavedWindowsReopenWithTheirBaseKeys)
{
    CBaseDoc* chart = manager.Template(DocKind::Chart)->OpenDocumentFile(QString());
    CBaseDoc* sheet = manager.Template(DocKind::QuoteSheet)->OpenDocumentFile(QString());
    CBaseDoc* level2 = manager.Template(DocKind::LevelII)->OpenDocumentFile(QString());
    CBaseDoc* notepad = manager.Template(DocKind::Notepad)->OpenDocumentFile(QString());
    // Symbol group 3 is written as the colour name Blue, as the check on SymStatus below shows.
    chart->SetSymbolGroup(3);
    chart->SetIntervalGroup(7);
    sheet->SetTitleHidden(true);
    LogFont font;
    font.lfHeight = -13;
    font.lfWeight = 700;
    font.setFaceName("DejaVu Sans");
    level2->SetBaseFont(font);
    const QUuid ids[] = {chart->GetGuid(), sheet->GetGuid(), level2->GetGuid(), notepad->GetGuid()};

    // With true, the write also sets the main title to the file name and adds the full path to the
    // recent list, as the next two checks confirm.
    ASSERT_TRUE(WriteWorkspace(Path("day.wkf"), true));
    EXPECT_EQ(title, "day.wkf");
    EXPECT_EQ(recent, QStringList{Path("day.wkf")});
    const QByteArray bytes = ReadAll(Path("day.wkf"));
    // The file opens with the Workspace header and version line, followed at once by the first
    // window's section.
    EXPECT_TRUE(bytes.startsWith("[Workspace]\nFileVersion=1.00\n[Chart]\n"));
    EXPECT_TRUE(bytes.contains("SymStatus=Blue\n"));
    EXPECT_TRUE(bytes.contains("[AppInfo]\n"));
    EXPECT_FALSE(QDir(dir.path()).entryList(QDir::Files).join(' ').contains(".wkf."))
        << "no temporary file is left behind";

    CloseAllWindows();
    // Closed windows are let finish closing before the count, so zero means every document is
    // gone.
    QCoreApplication::processEvents();
    ASSERT_EQ(OpenCount(), 0);

    WorkspaceReadReport report;
    ASSERT_TRUE(ReadWorkspace(Path("day.wkf"), true, QString(), &report));
    // All four windows reopen with no problems reported. holds returning to 0 shows that requests
    // held during the read were released.
    EXPECT_EQ(report.windowsOpened, 4);
    EXPECT_TRUE(report.problems.isEmpty()) << report.problems.join('\n').toStdString();
    EXPECT_EQ(holds, 0);
    EXPECT_GT(holdCalls, 0);
    ASSERT_EQ(OpenCount(), 4);
    // value(0) yields null when a template has no document, so the combined ASSERT below guards
    // every dereference that follows.
    CBaseDoc* chart2 = manager.Template(DocKind::Chart)->Documents().value(0);
    CBaseDoc* sheet2 = manager.Template(DocKind::QuoteSheet)->Documents().value(0);
    CBaseDoc* level22 = manager.Template(DocKind::LevelII)->Documents().value(0);
    CBaseDoc* notepad2 = manager.Template(DocKind::Notepad)->Documents().value(0);
    ASSERT_TRUE(chart2 && sheet2 && level22 && notepad2);
    EXPECT_EQ(chart2->GetGuid(), ids[0]);
    EXPECT_EQ(sheet2->GetGuid(), ids[1]);
    EXPECT_EQ(level22->GetGuid(), ids[2]);
    EXPECT_EQ(notepad2->GetGuid(), ids[3]);
    EXPECT_EQ(chart2->GetSymbolStatus(), 3);
    EXPECT_EQ(chart2->GetIntervalStatus(), 7);
    EXPECT_TRUE(sheet2->IsTitleHidden());
    EXPECT_EQ(level22->GetBaseFont().lfHeight, -13);
    EXPECT_EQ(level22->GetBaseFont().faceName(), "DejaVu Sans");

    // Writing again gives the same sections (the AppInfo block carries the date).
    ASSERT_TRUE(WriteWorkspace(Path("again.wkf"), false));
    const QByteArray again = ReadAll(Path("again.wkf"));
    // Everything before the AppInfo block must match byte for byte, so the writer is deterministic
    // for the window sections.
    EXPECT_EQ(again.left(again.indexOf("[AppInfo]")), bytes.left(bytes.indexOf("[AppInfo]")));
}

// The unknown section contains its own [Nested] header. Reading skips both up to [/FutureWindow]
// and resumes at QuoteSheet, reporting one problem that names the section.
TEST_F(WorkspaceTest, UnknownSectionIsSkippedToTheNextKnownOne)
{
    WriteFile(Path("odd.wkf"),
              "[Workspace]\nFileVersion=1.00\n"
              "[Chart]\nSymStatus=Cyan\n[/Chart]\n"
              "[FutureWindow]\nKey=1\n[Nested]\nMore=2\n[/FutureWindow]\n"
              "[QuoteSheet]\nHideTitle=Yes\n[/QuoteSheet]\n");
    WorkspaceReadReport report;
    ASSERT_TRUE(ReadWorkspace(Path("odd.wkf"), false, QString(), &report));
    EXPECT_EQ(report.windowsOpened, 2);
    ASSERT_EQ(report.problems.size(), 1);
    EXPECT_TRUE(report.problems[0].contains("[FutureWindow]"));
    // The hook receives the same problem list that ends up in the report.
    EXPECT_EQ(reported, report.problems);
    // SymStatus=Cyan reads back as symbol group 2.
    EXPECT_EQ(manager.Template(DocKind::Chart)->Documents().value(0)->GetSymbolStatus(), 2);
    EXPECT_TRUE(manager.Template(DocKind::QuoteSheet)->Documents().value(0)->IsTitleHidden());
}

// The HotList section has no closing line, and its last key is cut off mid-name at the end of the
// file.
TEST_F(WorkspaceTest, TruncatedWorkspaceLoadsWhatItCanAndSaysSo)
{
    WriteFile(Path("cut.wkf"),
              "[Workspace]\nFileVersion=1.00\n"
              "[Chart]\nSymStatus=Green\n[/Chart]\n"
              "[HotList]\nFileVersion=2\nSymStatus=Cyan\nSymStat");
    WorkspaceReadReport report;
    ASSERT_TRUE(ReadWorkspace(Path("cut.wkf"), false, QString(), &report));
    // The cut window stays open with what was read of it: closing it would lose that part too.
    EXPECT_EQ(report.windowsOpened, 2);
    EXPECT_EQ(OpenCount(), 2);
    ASSERT_EQ(manager.Template(DocKind::HotList)->Documents().size(), 1);
    // The HotList keeps the Cyan (2) it read before the cut.
    EXPECT_EQ(manager.Template(DocKind::HotList)->Documents().value(0)->GetSymbolStatus(), 2);
    ASSERT_EQ(report.problems.size(), 1);
    EXPECT_TRUE(report.problems[0].contains("[HotList]"));
    EXPECT_TRUE(report.problems[0].contains("cut short"));
    EXPECT_FALSE(report.ReadWhole());
    EXPECT_EQ(reported, report.problems);
    // SymStatus=Green reads as symbol group 5.
    EXPECT_EQ(manager.Template(DocKind::Chart)->Documents().value(0)->GetSymbolStatus(), 5);
}

// The header must be spelled exactly: a lower-case [workspace] is refused, as are an empty file
// and plain text. None of these opens a window.
TEST_F(WorkspaceTest, FilesThatAreNoWorkspace)
{
    const struct { const char* name; QByteArray bytes; } cases[] = {
        {"lower.wkf", "[workspace]\nFileVersion=1.00\n[Chart]\n[/Chart]\n"},
        {"empty.wkf", ""},
        {"text.wkf", "hello\n"},
    };
    for (const auto& c : cases) {
        WriteFile(Path(c.name), c.bytes);
        EXPECT_FALSE(IsWorkspaceFile(Path(c.name))) << c.name;
        EXPECT_FALSE(ReadWorkspace(Path(c.name), false)) << c.name;
    }
    EXPECT_FALSE(ReadWorkspace(Path("missing.wkf"), false));
    EXPECT_EQ(OpenCount(), 0);
    // A published path counts as a workspace by its name alone, even though no local file exists
    // for it.
    EXPECT_TRUE(IsWorkspaceFile("KESTRUN:/pub/x.wkf"));
}

// The unclaimed Plugin block is skipped together with the [Chart] line inside it, so no chart
// opens, only the Notepad after the block. One problem is reported.
TEST_F(WorkspaceTest, UnclaimedPluginBlockIsSkippedAndTheReadGoesOn)
{
    WriteFile(Path("plug.wkf"),
              "[Workspace]\nFileVersion=1.00\n"
              "[Plugin]\nName=tribreak\n[Chart]\n[/Plugin]\n"
              "[Notepad]\n[/Notepad]\n");
    WorkspaceReadReport report;
    ASSERT_TRUE(ReadWorkspace(Path("plug.wkf"), false, QString(), &report));
    EXPECT_EQ(report.windowsOpened, 1);
    EXPECT_EQ(manager.Template(DocKind::Notepad)->Documents().size(), 1);
    EXPECT_EQ(manager.Template(DocKind::Chart)->Documents().size(), 0);
    EXPECT_EQ(report.problems.size(), 1);
}

// Every way a workspace is opened, and every kind of damage a file can have: the file is never
// written over without the user's word, and what the program could not open goes back verbatim.
// What the program keeps as it was (a plug-in window no plug-in claims, a section no window
// takes) loses nothing: it is told, and auto-save and Save write it back without a question.
TEST_F(WorkspaceTest, AFileNotReadWholeIsNeverWrittenOverSilentlyFromAnyEntryPoint)
{
    const QByteArray head = "[Workspace]\nFileVersion=1.00\n";
    const QByteArray chart = "[Chart]\nSymStatus=Green\nNote=kept\n[/Chart]\n";
    const QByteArray appInfo = "[AppInfo]\nVersion=1\n[/AppInfo]\n";
    struct Damage {
        const char* name;
        QByteArray body;
        QByteArray keptVerbatim;   // what a save must write back unchanged
        bool cancel = false;
        bool losesNothing = false;   // all of it kept: no damage
    };
    std::vector<Damage> damages;
    // A section cut short, for every kind of window a workspace holds.
    for (const char* opening : {"[Chart]", "[QuoteSheet]", "[HotList]", "[Scanner]", "[OptionSheet]",
                                "[LevelII]", "[Notepad]", "[WebBrowser]", "[Link]", "[LinkSpace]",
                                "[DasKestrun]", "[SimpleAlert]"})
        damages.push_back({opening, chart + QByteArray(opening) + "\nNote=cut here\nSymSta", {}});
    // The plugin block nests a second [Plugin]...[/Plugin] and has a Symbol line after the inner
    // close. keptVerbatim is the whole outer block, so a save must keep the nesting intact.
    const QByteArray plugin = "[Plugin]\nName=tribreak\n[Plugin]\nInner=1\n[/Plugin]\nSymbol=MSFT\n[/Plugin]\n";
    damages.push_back({"disabled plug-in", chart + plugin + appInfo, plugin, false, true});
    const QByteArray unknown = "[FutureWindow]\nKey=1\n";
    damages.push_back({"unknown section", chart + unknown + appInfo, unknown, false, true});
    // The cancel case has no bad bytes, but the pump hook cancels the read after its first
    // section, so the file is not read whole.
    damages.push_back({"cancel", chart + chart + chart + appInfo, {}, true});

    const QString published = QStringLiteral("KESTRUN:/PubSub/Charts/alice~damaged.wkf");
    struct Entry {
        const char* name;
        std::function<bool(const QString& path)> open;
        bool published = false;
    };
    // Six ways of opening a workspace. Crossed with the fifteen kinds of damage above, that gives
    // 90 runs.
    const Entry entries[] = {
        {"Open", [](const QString& p) { return OpenWorkspaceAnswered(p, false); }},
        {"recent list", [](const QString& p) { return OpenWorkspaceFile(p); }},
        {"tab strip", [](const QString& p) { return OpenWorkspaceTab(p); }},
        {"command line", [](const QString& p) { return OpenFileAsWorkspace(p, true); }},
        {"start-up", [](const QString& p) { return OpenWorkspaceFrom(WorkspaceEntry::Startup, p); }},
        // A published file is fetched to a local copy, which is read under its published name.
        {"published file", [&](const QString&) { return OpenWorkspaceFile(published); }, true},
    };
    for (const Damage& damage : damages) {
        for (const Entry& entry : entries) {
            const std::string label = std::string(damage.name) + " from the " + entry.name;
            // Each run starts with no windows and no current path, so nothing from the previous
            // run affects this one.
            CloseAllWindows();
            SetCurrentWorkspacePath(QString());
            const QString path = Path("damaged.wkf");
            const QByteArray bytes = head + damage.body;
            WriteFile(path, bytes);
            int pumps = 0;
            // In the cancel case the hook reports cancelled at the very first pump. In every other
            // case it never cancels.
            GetWorkspaceHooks().loadingPumpAndCancelled = [&] { return damage.cancel && ++pumps >= 1; };
            int questions = 0;
            DamagedSaveAnswer answer = DamagedSaveAnswer::Cancel;
            // answer starts each run as Cancel and is switched to SaveElsewhere further down.
            // Every question must concern the current workspace path.
            GetWorkspaceHooks().askDamagedSave = [&](const QString& asked) {
                ++questions;
                EXPECT_EQ(asked, CurrentWorkspacePath()) << label;
                return answer;
            };
            const QString elsewhere = Path("elsewhere.wkf");
            QFile::remove(elsewhere);
            // elsewhere is removed first, so the checks on its contents see only what this run
            // saved.
            GetWorkspaceHooks().saveWorkspaceAs = [&] { return SaveWorkspaceTo(elsewhere); };

            GetWorkspaceHooks().fetchPublished = [&](const QString& folder, const QString& name,
                                                     const QString& local) {
                // mid(8) drops the eight characters of "KESTRUN:". Folder "/PubSub/Charts" plus
                // "/" plus name "alice~damaged.wkf" must give back the rest of the published path.
                EXPECT_EQ(folder + "/" + name, published.mid(8)) << label;
                // The fetched copy is the damaged local file, so the published entry reads exactly
                // the same bytes.
                return QFile::copy(path, local);
            };
            reported.clear();
            ASSERT_TRUE(entry.open(path)) << label;
            // Opened from the published entry, the published name becomes current, not the path of
            // the local copy.
            const QString current = entry.published ? published : path;
            EXPECT_EQ(CurrentWorkspacePath(), current) << label;
            EXPECT_GE(OpenCount(), 1) << label;   // what could be read is open
            // The kept-block cases report one note and carry no damaged mark. For local entries,
            // both auto-save and Save then write the kept block back unchanged without asking.
            if (damage.losesNothing) {
                EXPECT_EQ(reported.size(), 1) << label << reported.join('\n').toStdString();
                EXPECT_FALSE(IsCurrentWorkspaceDamaged()) << label;
                // Changing a base key makes the workspace modified, so the saves that follow have
                // something to write.
                manager.Template(DocKind::Chart)->Documents().value(0)->SetSymbolGroup(3);
                if (!entry.published) {
                    EXPECT_TRUE(AutoSaveWorkspace()) << label;
                    EXPECT_TRUE(ReadAll(path).contains(damage.keptVerbatim)) << label << ReadAll(path).toStdString();
                    EXPECT_TRUE(SaveWorkspace()) << label;
                    EXPECT_TRUE(ReadAll(path).contains(damage.keptVerbatim)) << label;
                    EXPECT_EQ(questions, 0) << label;
                }
                continue;
            }
            EXPECT_TRUE(IsCurrentWorkspaceDamaged()) << label;

            // The user works on, and auto-save comes round: the file stays as it was.
            manager.Template(DocKind::Chart)->Documents().value(0)->SetSymbolGroup(3);
            EXPECT_TRUE(IsWorkspaceModified()) << label;
            // Auto-save refuses a damaged file outright, and the bytes on disk stay exactly as
            // they were written.
            EXPECT_FALSE(AutoSaveWorkspace()) << label;
            EXPECT_EQ(ReadAll(path), bytes) << label;
            // Save asks first; Cancel writes nothing and leaves the work modified.
            EXPECT_FALSE(SaveWorkspace()) << label;
            EXPECT_EQ(questions, 1) << label;
            EXPECT_EQ(ReadAll(path), bytes) << label;
            EXPECT_TRUE(IsWorkspaceModified()) << label;
            // Saved elsewhere: the damaged file is left alone, the new one becomes current and
            // holds the skipped sections as they were.
            answer = DamagedSaveAnswer::SaveElsewhere;
            // With SaveElsewhere, the save-as hook writes to elsewhere. The damaged file is
            // untouched, elsewhere becomes current, and the mark is cleared.
            EXPECT_TRUE(SaveWorkspace()) << label;
            EXPECT_EQ(ReadAll(path), bytes) << label;
            EXPECT_EQ(CurrentWorkspacePath(), elsewhere) << label;
            EXPECT_FALSE(IsCurrentWorkspaceDamaged()) << label;
            const QByteArray saved = ReadAll(elsewhere);
            // The chart's unknown Note key survives both the read and the write.
            EXPECT_TRUE(saved.contains("Note=kept\n")) << label;
            if (!damage.keptVerbatim.isEmpty()) {
                EXPECT_TRUE(saved.contains(damage.keptVerbatim)) << label << "\n" << saved.toStdString();
            }
            if (damage.body.contains("cut here")) {
                EXPECT_TRUE(saved.contains("Note=cut here\n")) << label;   // the cut window kept its part
            }
        }
    }
    // These hooks capture locals of this test by reference, so they are cleared before those
    // locals go out of scope.
    GetWorkspaceHooks().loadingPumpAndCancelled = nullptr;
    GetWorkspaceHooks().fetchPublished = nullptr;
}

// A file read whole carries no damaged mark. Auto-save and Save both go ahead without a question.
TEST_F(WorkspaceTest, AWholeFileStaysCurrentAndIsAutoSaved)
{
    const QString path = Path("whole.wkf");
    WriteFile(path, "[Workspace]\nFileVersion=1.00\n[Chart]\nSymStatus=Green\n[/Chart]\n");
    int questions = 0;
    GetWorkspaceHooks().askDamagedSave = [&](const QString&) { ++questions; return DamagedSaveAnswer::Cancel; };
    ASSERT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::RecentList, path));
    EXPECT_EQ(CurrentWorkspacePath(), path);
    EXPECT_FALSE(IsCurrentWorkspaceDamaged());
    EXPECT_TRUE(AutoSaveWorkspace());
    EXPECT_TRUE(SaveWorkspace());
    EXPECT_EQ(questions, 0);
    // The tab of the workspace already open opens nothing.
    EXPECT_FALSE(OpenWorkspaceTab(path.toUpper()));
}

// The Notepad section has no closing line. With the answer Overwrite, Save writes over the file
// and clears the damaged mark.
TEST_F(WorkspaceTest, SavingOverADamagedFileOnTheUsersWordWritesItAndClearsTheMark)
{
    const QString path = Path("cut.wkf");
    WriteFile(path, "[Workspace]\nFileVersion=1.00\n[Chart]\nSymStatus=Green\n[/Chart]\n[Notepad]\nTitle=n\n");
    GetWorkspaceHooks().askDamagedSave = [](const QString&) { return DamagedSaveAnswer::Overwrite; };
    ASSERT_TRUE(OpenWorkspaceFile(path));
    ASSERT_TRUE(IsCurrentWorkspaceDamaged());
    EXPECT_TRUE(SaveWorkspace());
    EXPECT_FALSE(IsCurrentWorkspaceDamaged());
    // The Notepad's Title is kept, and the rewritten file is now complete up to the end of its
    // AppInfo block.
    EXPECT_TRUE(ReadAll(path).contains("Title=n\n"));
    EXPECT_TRUE(ReadAll(path).endsWith("[/AppInfo]\n"));
    // With the mark cleared, auto-save may write the file again.
    EXPECT_TRUE(AutoSaveWorkspace());
}

TEST_F(WorkspaceTest, ClosingAfterOpeningACutFileAndChangingItAsksAndDoesNotWriteSilently)
{
    g_AppPreferences.ConfirmWorkspaceClosing = 1;
    const QString path = Path("cut.wkf");
    const QByteArray bytes = "[Workspace]\nFileVersion=1.00\n[Chart]\nSymStatus=Green\n[/Chart]\n[Notepad]\nTitle=n\n";
    WriteFile(path, bytes);
    ASSERT_TRUE(OpenWorkspaceFile(path));
    // Changing the Notepad's base key makes the workspace modified, so closing would save.
    manager.Template(DocKind::Notepad)->Documents().value(0)->SetSymbolGroup(2);
    ASSERT_TRUE(IsWorkspaceModified());
    int closeQuestions = 0, damagedQuestions = 0;
    // Yes to the close question leads on to the damaged-file question. Cancel there turns the
    // whole answer into kIdCancel.
    GetWorkspaceHooks().askSaveQuestion = [&](bool*) { ++closeQuestions; return kIdYes; };
    GetWorkspaceHooks().askDamagedSave = [&](const QString&) { ++damagedQuestions; return DamagedSaveAnswer::Cancel; };
    // Yes, then Cancel at the question about the damaged file: nothing is written, nothing closes.
    EXPECT_EQ(AskSaveWorkspace(), kIdCancel);
    EXPECT_EQ(closeQuestions, 1);
    EXPECT_EQ(damagedQuestions, 1);
    EXPECT_EQ(ReadAll(path), bytes);
}

TEST_F(WorkspaceTest, AnOverlongLineIsReadCutAndNamesItsFileAndLineAndLosesNoWindow)
{
    QByteArray bytes = "[Workspace]\nFileVersion=1.00\n[Chart]\nSymStatus=Green\n[/Chart]\n[Chart]\nNote=";
    bytes += QByteArray(int(kMaxRecordLineBytes) + 10, 'x');
    bytes += "\n[/Chart]\n";
    QByteArray between = QByteArray(int(kMaxRecordLineBytes) + 10, 'y') + "\n";
    bytes += between + "[Chart]\nSymStatus=Red\n[/Chart]\n";
    WriteFile(Path("long.wkf"), bytes);
    WorkspaceReadReport report;
    EXPECT_TRUE(ReadWorkspace(Path("long.wkf"), false, QString(), &report));
    const std::string problems = report.problems.join('|').toStdString();
    EXPECT_TRUE(report.problems.join('|').contains(Path("long.wkf") + "\", line 7 is longer than 1 MiB")) << problems;
    EXPECT_TRUE(report.problems.join('|').contains(Path("long.wkf") + "\", line 9 is longer than 1 MiB")) << problems;
    // All three charts open, even though two lines were cut.
    EXPECT_EQ(OpenCount(), 3);
    // Any save question while reopening is answered No, so the open windows are not written before
    // the file is read again.
    GetWorkspaceHooks().askSaveQuestion = [](bool*) { return kIdNo; };
    EXPECT_TRUE(OpenWorkspaceFile(Path("long.wkf")));
    EXPECT_TRUE(IsCurrentWorkspaceDamaged());   // nothing writes over it unasked
    EXPECT_FALSE(AutoSaveWorkspace());
    EXPECT_EQ(ReadAll(Path("long.wkf")), bytes);
}

// A window that stopped reading its section early shows the lines before the one it stopped at;
// that line and the rest of the section are what it left out.
TEST_F(WorkspaceTest, AWindowThatStoppedEarlyIsToldTheLinesItShows)
{
    const struct {
        const char* what;
        QByteArray section;
        QString words;
    } cases[] = {
        {"closed", "[Chart]\nSymStatus=Green\n\nAfterEmpty=1\n[/Chart]\n",
         "its window stopped reading it at line 5, before its closing line at line 7. The window shows lines 3 to 4 "
         "of it; lines 5 to 7 are left out."},
        {"cut", "[Chart]\nSymStatus=Green\n\nAfterEmpty=1\n[Notepad]\nTitle=n\n[/Notepad]\n",
         "its closing line is missing, and its window stopped reading it at line 5. The window shows lines 3 to 4 "
         "of it; lines 5 to 6 are left out."},
    };
    for (const auto& c : cases) {
        WriteFile(Path("stopped.wkf"), "[Workspace]\nFileVersion=1.00\n" + c.section);
        WorkspaceReadReport report;
        ASSERT_TRUE(ReadWorkspace(Path("stopped.wkf"), false, QString(), &report)) << c.what;
        const QString all = report.problems.join('|');
        EXPECT_TRUE(all.contains(c.words)) << c.what << ": " << all.toStdString();
        // Windows are closed between cases, so the second case starts with none open.
        CloseAllWindows();
    }
}

TEST_F(WorkspaceTest, EachSectionReaderSeesOnlyItsOwnSection)
{
    // A reader that stops at an empty line inside its section, or one whose closing line is
    // missing, never takes the next section's lines; what lies between sections is kept.
    const QByteArray bytes = "[Workspace]\nFileVersion=1.00\n"
                             "[Chart]\nSymStatus=Green\n\nAfterEmpty=1\n[/Chart]\n"
                             "\n\n"
                             "[Notepad]\nTitle=n\n"
                             "[Chart]\nMark=Red\n[/Chart]\n"
                             "stray\n"
                             "[Chart]\nMark=Blue\n[/Chart]\n\n\n";
    WriteFile(Path("framed.wkf"), bytes);
    WorkspaceReadReport report;
    ASSERT_TRUE(ReadWorkspace(Path("framed.wkf"), false, QString(), &report));
    // Three charts and the cut Notepad give four windows.
    EXPECT_EQ(report.windowsOpened, 4);
    EXPECT_EQ(manager.Template(DocKind::Chart)->Documents().size(), 3);
    EXPECT_EQ(manager.Template(DocKind::Notepad)->Documents().size(), 1);
    // Four problems: the chart that stopped early, the empty line between sections, the cut
    // Notepad and the stray text.
    const QString all = report.problems.join('|');
    EXPECT_TRUE(all.contains("line 3: [Chart]")) << all.toStdString();           // stopped early
    EXPECT_TRUE(all.contains("line 8: an empty line")) << all.toStdString();
    EXPECT_TRUE(all.contains("line 10: [Notepad]")) << all.toStdString();        // cut
    EXPECT_TRUE(all.contains("line 15: text that belongs")) << all.toStdString();
    EXPECT_EQ(report.problems.size(), 4) << all.toStdString();   // the trailing empty lines are none
    // The text between sections is written back in a section of its own, where it stood; the
    // empty lines, which hold nothing, are not.
    ASSERT_TRUE(WriteWorkspace(Path("back.wkf"), false));
    // The stray line comes back as a KeptText section in its original place, between the second
    // and third charts.
    const QByteArray back = ReadAll(Path("back.wkf"));
    EXPECT_TRUE(back.contains("[/Chart]\n[KeptText]\nstray\n[/KeptText]\n[Chart]\nMark=Blue\n")) << back.toStdString();
    // No blank lines are written anywhere, including the ones that sat between sections.
    EXPECT_FALSE(back.contains("\n\n")) << back.toStdString();
    EXPECT_TRUE(back.contains("\nMark=Red\n")) << back.toStdString();
    EXPECT_TRUE(back.contains("\nMark=Blue\n")) << back.toStdString();
}

TEST_F(WorkspaceTest, APublishedWorkspaceOpensAsEveryWorkspaceOpens)
{
    // From a content-menu item or a link tile: asked, the open windows closed, and the published
    // name current, so that Save writes back to it and not into the workspace open before.
    g_AppPreferences.ConfirmWorkspaceClosing = 1;
    // This stands in for the file the fetch hook hands over as the published workspace.
    WriteFile(Path("fetched.wkf"), "[Workspace]\nFileVersion=1.00\n[Notepad]\nTitle=lesson\n[/Notepad]\n");
    manager.Template(DocKind::Chart)->OpenDocumentFile(QString());
    SetCurrentWorkspacePath(Path("mine.wkf"));
    // The workspace is marked as changed, so opening another one asks once whether to save.
    SetWorkspaceChangedFlag(true);
    int questions = 0;
    QStringList fetched;
    GetWorkspaceHooks().askSaveQuestion = [&](bool*) { ++questions; return kIdNo; };
    GetWorkspaceHooks().fetchPublished = [&](const QString& folder, const QString& name, const QString& local) {
        fetched << folder + "|" + name;
        return QFile::copy(Path("fetched.wkf"), local);
    };
    ASSERT_TRUE(OpenPublishedWorkspace("/Lessons", "bob~two.wkf"));
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(fetched, QStringList{"/Lessons|bob~two.wkf"});
    EXPECT_EQ(manager.Template(DocKind::Chart)->Documents().size(), 0);
    EXPECT_EQ(manager.Template(DocKind::Notepad)->Documents().size(), 1);
    // The current path is built as "KESTRUN:" plus folder plus "/" plus name.
    EXPECT_EQ(CurrentWorkspacePath(), "KESTRUN:/Lessons/bob~two.wkf");
    EXPECT_EQ(title, "bob~two.wkf");
    // The answer No means the workspace open before is never written to mine.wkf.
    EXPECT_FALSE(QFile::exists(Path("mine.wkf")));
}

// A published table of contents (from the content menu, the explorer, a link or a tab) is shown
// in the table-of-contents window as a local one chosen in Open is: nothing is asked, the open
// windows and the current workspace stay, and the fetched copy is gone once the open is over. At
// start-up it is passed over without a word; a local one reached from the recent list is still
// no workspace.
TEST_F(WorkspaceTest, APublishedTableOfContentsOpensInTheTableWindow)
{
    const QByteArray table = "[IndexTOC]\nVersion=1.0\nItem=One.wkf,first\nItem=Two.wkf,second\n";
    WriteFile(Path("Index.TOC"), table);
    const QString published = QStringLiteral("KESTRUN:/Lessons/bob~Index.TOC");
    // shown tells whether the entry should hand the table to the window and return true. told
    // tells whether the entry should refuse the file with one report.
    const struct {
        const char* name;
        std::function<bool()> open;
        bool shown;
        bool told;   // refused as no workspace, with a word
    } entries[] = {
        {"content menu", [] { return OpenPublishedWorkspace("/Lessons", "bob~Index.TOC"); }, true, false},
        {"explorer", [&] { return OpenWorkspaceFile(published); }, true, false},
        {"tab strip", [&] { return OpenWorkspaceTab(published); }, true, false},
        {"command line", [&] { return OpenFileAsWorkspace(published, false); }, true, false},
        {"start-up", [&] { return OpenWorkspaceFrom(WorkspaceEntry::Startup, published); }, false, false},
        {"recent list, a local file", [&] { return OpenWorkspaceFile(Path("Index.TOC")); }, false, true},
    };
    g_AppPreferences.ConfirmWorkspaceClosing = 1;
    int questions = 0;
    GetWorkspaceHooks().askSaveQuestion = [&](bool*) { ++questions; return kIdNo; };
    QStringList fetched;
    GetWorkspaceHooks().fetchPublished = [&](const QString& folder, const QString& name, const QString& local) {
        EXPECT_EQ(folder + "|" + name, "/Lessons|bob~Index.TOC");
        fetched << local;
        return QFile::copy(Path("Index.TOC"), local);
    };
    // Each path's bytes are stored at the moment of the call, because the fetched copy is deleted
    // once the open is over.
    QList<QByteArray> shown;   // what the window was given to read, as it stood then
    GetWorkspaceHooks().showTocFile = [&](const QString& path) {
        shown << ReadAll(path);
        return true;
    };
    // Every entry starts from one modified chart, with mine.wkf current, so the checks below can
    // show that nothing was asked, closed or replaced.
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        CloseAllWindows();
        // Pending deferred deletions are delivered before the next chart opens, so the chart count
        // below sees only this round's window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        manager.Template(DocKind::Chart)->OpenDocumentFile(QString());
        SetCurrentWorkspacePath(Path("mine.wkf"));
        SetWorkspaceChangedFlag(true);
        questions = 0;
        fetched.clear();
        shown.clear();
        reported.clear();
        recent.clear();

        // Start-up and the local file from the recent list return false. Every other entry shows
        // the table and returns true.
        EXPECT_EQ(e.open(), e.shown);
        EXPECT_EQ(shown, e.shown ? QList<QByteArray>{table} : QList<QByteArray>{});
        EXPECT_EQ(questions, 0);
        EXPECT_EQ(manager.Template(DocKind::Chart)->Documents().size(), 1);
        EXPECT_EQ(CurrentWorkspacePath(), Path("mine.wkf"));
        EXPECT_TRUE(IsWorkspaceModified());
        EXPECT_TRUE(recent.isEmpty());
        // Only the local table of contents reached from the recent list is reported. Start-up
        // passes over it in silence.
        EXPECT_EQ(reported.size(), e.told ? 1 : 0) << reported.join('\n').toStdString();
        // Every fetched copy is deleted once its open has finished.
        for (const QString& copy : fetched)
            EXPECT_FALSE(QFile::exists(copy)) << copy.toStdString();
    }
    SetWorkspaceChangedFlag(false);
}

TEST_F(WorkspaceTest, CancelStopsAfterTheCurrentSectionAndFinishesLikeACompleteRead)
{
    WriteFile(Path("three.wkf"),
              "[Workspace]\nFileVersion=1.00\n[Chart]\n[/Chart]\n[Chart]\n[/Chart]\n[Chart]\n[/Chart]\n");
    // The read is cancelled at the first pump, so it stops after the first section.
    GetWorkspaceHooks().loadingPumpAndCancelled = [] { return true; };
    WorkspaceReadReport report;
    EXPECT_TRUE(ReadWorkspace(Path("three.wkf"), true, QString(), &report));
    EXPECT_TRUE(report.cancelled);
    // Only one of the three charts opens, yet the title and the recent list are set just as for a
    // complete read.
    EXPECT_EQ(report.windowsOpened, 1);
    EXPECT_EQ(title, "three.wkf");
    EXPECT_EQ(recent.size(), 1);
}

TEST_F(WorkspaceTest, PublishedWorkspaceOfAnotherOwnerIsNotWrittenAndStaysModified)
{
    manager.Template(DocKind::Chart)->OpenDocumentFile(QString());
    SetWorkspaceChangedFlag(true);
    GetWorkspaceHooks().accountName = [] { return QStringLiteral("alice"); };
    GetWorkspaceHooks().remoteOwner = [](const QString&) { return QStringLiteral("bob"); };
    int uploads = 0;
    // The upload hook counts its calls. The save must never reach it.
    GetWorkspaceHooks().remotePut = [&](const QString&, const QString&, const QString&) { return ++uploads > 0; };
    // The account is alice and the owner is bob, so Save refuses, uploads nothing and reports
    // once.
    SetCurrentWorkspacePath("KESTRUN:/Public/bob~day.wkf");
    EXPECT_FALSE(SaveWorkspace());
    EXPECT_EQ(uploads, 0);
    EXPECT_TRUE(IsWorkspaceModified());
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].contains("another user"));
}

TEST_F(WorkspaceTest, WriteFailureIsReportedAndKeepsTheWorkspaceModified)
{
    manager.Template(DocKind::Chart)->OpenDocumentFile(QString());
    SetWorkspaceChangedFlag(true);
    // The folder does not exist, so the write fails. The failure is reported once, and the
    // workspace stays modified.
    SetCurrentWorkspacePath(dir.filePath("no/such/folder/x.wkf"));
    EXPECT_FALSE(SaveWorkspace());
    EXPECT_TRUE(IsWorkspaceModified());
    EXPECT_EQ(reported.size(), 1);
}

TEST_F(WorkspaceTest, ModifiedFlags)
{
    EXPECT_FALSE(IsWorkspaceModified());   // empty
    CBaseDoc* doc = manager.Template(DocKind::Chart)->OpenDocumentFile(QString());
    ClearModifiedFlags();
    EXPECT_FALSE(IsWorkspaceModified());
    doc->SetSymbolGroup(2);
    EXPECT_TRUE(IsWorkspaceModified());
    ClearModifiedFlags();
    EXPECT_FALSE(IsWorkspaceModified());
    // A simple-alert window alone is an empty workspace.
    doc->OnCloseDocument();
    manager.Template(DocKind::SimpleAlert)->OpenDocumentFile(QString());
    EXPECT_TRUE(IsWorkspaceEmpty());
    EXPECT_FALSE(IsWorkspaceModified());
}

TEST_F(WorkspaceTest, AutoSaveOnlyWithPathPermissionAndWhenNotBusy)
{
    manager.Template(DocKind::Chart)->OpenDocumentFile(QString());
    EXPECT_FALSE(AutoSaveWorkspace());   // no path
    SetCurrentWorkspacePath(Path("auto.wkf"));
    {
        // While the busy marker is alive, auto-save declines. Once it leaves scope, that block is
        // lifted.
        CBusyMarker busy;
        EXPECT_FALSE(AutoSaveWorkspace());
    }
    SetAutoSavePermission(false);
    EXPECT_FALSE(AutoSaveWorkspace());
    SetAutoSavePermission(true);
    EXPECT_TRUE(AutoSaveWorkspace());
    // The file auto-save wrote is recognised as a workspace.
    EXPECT_TRUE(IsWorkspaceFile(Path("auto.wkf")));
}

TEST_F(WorkspaceTest, SingleSectionOpensOneKnownWindowOnly)
{
    WriteFile(Path("one.txt"), "[Chart]\nSymStatus=Yellow\n[/Chart]\n");
    EXPECT_TRUE(ReadSingleSection(Path("one.txt")));
    EXPECT_EQ(manager.Template(DocKind::Chart)->Documents().size(), 1);
    WriteFile(Path("alert.txt"), "[SimpleAlert]\n[/SimpleAlert]\n");
    // A SimpleAlert section is refused as a single section. Its report is the first of the three.
    EXPECT_FALSE(ReadSingleSection(Path("alert.txt")));
    WriteFile(Path("junk.txt"), "[Whatever]\n");
    EXPECT_FALSE(ReadSingleSection(Path("junk.txt")));
    // Neither refused file opened a window, so only the first chart is open.
    EXPECT_EQ(OpenCount(), 1);
    WriteFile(Path("plugin.txt"), "[Plugin]\nName=tribreak\n[/Plugin]\n");
    EXPECT_FALSE(ReadSingleSection(Path("plugin.txt")));
    EXPECT_EQ(OpenCount(), 1);
    // What is refused is told, not dropped without a word.
    ASSERT_EQ(reported.size(), 3);
    EXPECT_TRUE(reported[1].contains("[Whatever]"));
    EXPECT_TRUE(reported[2].contains("plug-in window"));
}

TEST_F(WorkspaceTest, StyleFileKeepsIdentityWhenAsked)
{
    CBaseDoc* doc = manager.Template(DocKind::Chart)->OpenDocumentFile(QString());
    WriteFile(Path("style.chart"),
              "[Chart]\nGUID={11111111-2222-3333-4444-555555555555}\nSymStatus=Magenta\n[/Chart]\n");
    const QUuid before = doc->GetGuid();
    // With true, the document keeps its own GUID and takes only the other keys: Magenta reads as
    // symbol group 4.
    ASSERT_TRUE(doc->LoadStyle(Path("style.chart"), true));
    EXPECT_EQ(doc->GetGuid(), before);
    EXPECT_EQ(doc->GetSymbolStatus(), 4);
    // With false, the GUID in the file replaces the document's own.
    ASSERT_TRUE(doc->LoadStyle(Path("style.chart"), false));
    EXPECT_EQ(doc->GetGuid(), QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}")));
    EXPECT_FALSE(doc->LoadStyle(Path("absent.chart"), false));
    // Loading the same path twice leaves one entry, and the failed load adds none.
    EXPECT_EQ(doc->RecentStyles().size(), 1);
}

// A document's recent styles follow the recent-list rule: a style named again, in any letter
// case, moves up as last given, and the fifth new one pushes the oldest out.
TEST_F(WorkspaceTest, RecentStylesMoveUpWhateverTheLetterCase)
{
    CBaseDoc* doc = manager.Template(DocKind::Chart)->OpenDocumentFile(QString());
    for (const char* name : {"d", "c", "b", "a", "C", "e"})
        WriteFile(Path((std::string(name) + ".chart").c_str()), "[Chart]\nSymStatus=Magenta\n[/Chart]\n");
    auto names = [&] {
        QStringList out;
        for (const QString& path : doc->RecentStyles())
            out << QFileInfo(path).completeBaseName();
        return out;
    };
    // Loaded in the order d, c, b, a, the newest comes first, giving a, b, c, d.
    for (const char* name : {"d", "c", "b", "a"})
        ASSERT_TRUE(doc->LoadStyle(Path((std::string(name) + ".chart").c_str()), true));
    EXPECT_EQ(names(), (QStringList{"a", "b", "c", "d"}));
    ASSERT_TRUE(doc->LoadStyle(Path("C.chart"), true));   // entry 2 ignoring case
    EXPECT_EQ(names(), (QStringList{"C", "a", "b", "d"}));
    // e is the fifth distinct name, so the oldest, d, drops out.
    ASSERT_TRUE(doc->LoadStyle(Path("e.chart"), true));
    EXPECT_EQ(names(), (QStringList{"e", "C", "a", "b"}));
}

TEST_F(WorkspaceTest, BaseKeyValues)
{
    // An unknown colour and an unreadable GUID both fall back: the colour to group 0, and the GUID
    // to the one the document already had.
    const struct { const char* line; int symbolGroup; QUuid guidAfter; } cases[] = {
        {"SymStatus=Purple", 0, {}},   // unknown colour name reads as White
        {"SymStatus=BrightRed", 6, {}},
        {"GUID=not-a-guid", 0, {}},    // keeps the GUID it had
    };
    for (const auto& c : cases) {
        // Each case opens its own chart, so GUIDs from earlier cases do not carry over.
        CBaseDoc* doc = manager.Template(DocKind::Chart)->OpenDocumentFile(QString());
        const QUuid before = doc->GetGuid();
        QByteArray bytes = QByteArray("[Chart]\n") + c.line + "\n[/Chart]\n";
        WriteFile(Path("k.chart"), bytes);
        ASSERT_TRUE(doc->LoadStyle(Path("k.chart"), false));
        EXPECT_EQ(doc->GetSymbolStatus(), c.symbolGroup) << c.line;
        EXPECT_EQ(doc->GetGuid(), before) << c.line;
    }
}

} // namespace

namespace {

TEST_F(WorkspaceTest, AutoSaveSkipsAnotherUsersPublishedWorkspaceAndTellsAWriteFailureOnce)
{
    manager.Template(DocKind::Chart)->OpenDocumentFile(QString());
    GetWorkspaceHooks().remoteOwner = [](const QString&) { return QStringLiteral("bob"); };
    GetWorkspaceHooks().accountName = [] { return QStringLiteral("alice"); };
    // bob owns the published file and alice is the account, so auto-save skips it on every call
    // and reports nothing.
    SetCurrentWorkspacePath(QStringLiteral("KESTRUN:/PubSub/Charts/bob~Night.wkf"));
    EXPECT_FALSE(AutoSaveWorkspace());
    EXPECT_FALSE(AutoSaveWorkspace());
    EXPECT_TRUE(reported.isEmpty()) << reported.join('|').toStdString();

    // A folder in the way of the file: nothing can be written there.
    ASSERT_TRUE(QDir().mkpath(Path("blocked.wkf")));
    // A folder named like the file blocks the write. Three auto-saves must produce a single report
    // between them.
    SetCurrentWorkspacePath(Path("blocked.wkf"));
    EXPECT_FALSE(AutoSaveWorkspace());
    EXPECT_FALSE(AutoSaveWorkspace());
    EXPECT_FALSE(AutoSaveWorkspace());
    EXPECT_EQ(reported.size(), 1) << reported.join('|').toStdString();
    // A save by hand still says why it failed.
    EXPECT_FALSE(SaveWorkspace());
    // A save by hand reports the same failure again, even though auto-save has already reported it
    // once.
    EXPECT_EQ(reported.size(), 2);
}

TEST_F(WorkspaceTest, AFileThatIsNoWorkspaceIsRefusedAndNeverBecomesCurrent)
{
    WriteFile(Path("notes.txt"), "my notes\n");
    WriteFile(Path("empty.wkf"), "");
    manager.Template(DocKind::Chart)->OpenDocumentFile(QString());
    SetCurrentWorkspacePath(Path("day.wkf"));
    // A text file, an empty file and a missing file: each is refused with one report, and the
    // current path and the open chart stay as they were.
    for (const char* name : {"notes.txt", "empty.wkf", "missing.wkf"}) {
        reported.clear();
        EXPECT_FALSE(OpenWorkspaceFile(Path(name))) << name;
        EXPECT_EQ(reported.size(), 1) << name;
        EXPECT_EQ(CurrentWorkspacePath(), Path("day.wkf")) << name;
        EXPECT_EQ(OpenCount(), 1) << name;   // the open windows stay
        // The tab strip and the command line refuse the same files without opening anything.
        EXPECT_FALSE(OpenWorkspaceTab(Path(name))) << name;
        EXPECT_FALSE(OpenFileAsWorkspace(Path(name), true)) << name;
        EXPECT_EQ(CurrentWorkspacePath(), Path("day.wkf")) << name;
        EXPECT_EQ(OpenCount(), 1) << name;
    }
    // The report for the missing file names it.
    EXPECT_TRUE(reported.last().contains(QStringLiteral("missing.wkf")));
    EXPECT_EQ(ReadAll(Path("notes.txt")), "my notes\n");
    // Whatever the auto-save does next, the text file is never written over.
    EXPECT_TRUE(AutoSaveWorkspace());
    // Auto-save writes to the current day.wkf and leaves the refused text file untouched.
    EXPECT_EQ(ReadAll(Path("notes.txt")), "my notes\n");
}

} // namespace

#include "framework/window_stacking.h"

// The order the windows stood in names only the file's window sections, each once and in its
// order: a number past them, a repeat, a negative or a word names nothing, so a line of any length
// keeps no more numbers than the file has windows.
TEST(WindowOrder, NamesOnlyTheFilesWindowSectionsEachOnce)
{
    // 100000 numbers cycling through 0 to 6. With four sections, only the first 0, 1, 2 and 3
    // count, and everything else is dropped.
    QString many;
    for (int i = 0; i < 100000; ++i)
        many += QString::number(i % 7) + QLatin1Char(',');
    const struct {
        QString text;
        int sections;
        std::vector<int> order;
    } cases[] = {
        {QStringLiteral("2,0,1"), 3, {2, 0, 1}},
        {QStringLiteral("2,0,7,1,1,0"), 3, {2, 0, 1}},
        {QStringLiteral(" 1 ,x,-1,,+0, 2x"), 3, {1, 0}},
        {QString(), 3, {}},
        {QStringLiteral("0,1"), 0, {}},
        {many, 4, {0, 1, 2, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowOrderOfText(c.text, c.sections), c.order) << c.text.left(40).toStdString();
}
