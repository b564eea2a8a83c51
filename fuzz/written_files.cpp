// What the program writes, it reads back whole. From the input, a generator builds a workspace of
// every window kind it can make here (notepads, links, link spaces, charts with notes and lines,
// quote sheets with total rows, hot lists, scanners, option sheets), its values drawn from a set
// of hostile texts (lines that frame sections and blocks, line breaks, trailing blanks, non-ASCII,
// a 64 KiB text) and of prices with more than four decimals. Then: write, read, write gives the
// same bytes, nothing is reported damaged, and every window, tool and row is as it was; a sheet's
// style saved and loaded keeps every row of its kind, and a chart or a sheet read alone from its
// own file opens undamaged. The written file is then damaged as crashes, editors and disabled
// plug-ins leave files (stray text, empty lines, zero bytes, a plug-in window no plug-in claims,
// anywhere, inside a window too): what is kept between the windows is no damage, the plug-in
// window's block comes back whole, and what the program writes of the damaged file reads back
// whole and writes the same bytes again. Last, one window's closing line is lost: that window
// still opens with everything it held, the cut is told once, and it is written back whole.
#include "fuzz_support.h"
#include "kept_windows.h"

#include "chart/chart_doc.h"
#include "chart/chart_template.h"
#include "framework/base_doc.h"
#include "framework/doc_template.h"
#include "framework/workspace_file.h"
#include "host/link_doc.h"
#include "host/link_install.h"
#include "host/notepad_doc.h"
#include "host/notepad_install.h"
#include "sheets/grid/grid_model.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheets_install.h"
#include "studies/line_tool.h"
#include "studies/line_tool_note.h"
#include "util/record_section.h"
#include "util/text_record.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QMdiArea>
#include <QTextDocument>

#include <cstring>
#include <map>
#include <set>

namespace {

const std::string& LongText()
{
    static const std::string text = [] {
        std::string t;
        while (t.size() < 64 * 1024)
            t += "a long value [/Chart] ";
        return t;
    }();
    return text;
}

// The texts a user may type that once broke a file, and some plain ones.
std::string HostileText(std::uint8_t choice)
{
    static const char* const texts[] = {
        "[/Chart]", "[Chart]", "<EndText>", "[/Notepad]", "[QuoteSheet]", "[/QuoteSheet]", "[Notepad]",
        "[/Link]", "[Link]", "[/Symbols]", "[AppInfo]", "[Plugin]", "[KeptText]", "[/KeptText]",
        "\\[/Chart]", "\\\\<EndText>", "<EndExpr>", "<StartText>", "Ideas [/Notepad]", "Next [/Link]",
        "a\rb", "a\r\nb", "line\nbreak", "trailing blanks   ", "   leading", "d\xc3\xa9j\xc3\xa0 vu \xe2\x82\xac",
        "RichTextLen=99", "Rows=1", "", "IBM", "MSFT", "x=y", "<blank>", "<SubTotal>", "\t",
    };
    constexpr std::uint8_t count = sizeof texts / sizeof texts[0];
    if (choice == 255)
        return LongText();
    return texts[choice % count];
}

double HostilePrice(std::uint8_t choice)
{
    static const double prices[] = {
        1.07657, 1.0766, 100.125, 100.0625, 100.03125, 0.015625, 99.99999, 150.25, 0.00001, 12345.67891,
        -0.5, 0.0, 1.0 / 3.0, 1e-7, 2.71828182845904,
    };
    return prices[choice % (sizeof prices / sizeof prices[0])];
}

// Several texts joined by line breaks (a note's or a notepad's text).
std::string HostileLines(tq_fuzz::Input& in)
{
    std::string text;
    const int lines = 1 + in.Byte() % 4;
    for (int i = 0; i < lines; ++i) {
        if (i)
            text += "\r\n";
        text += HostileText(in.Byte());
    }
    return text;
}

CChartPoint Point(tq_fuzz::Input& in, FeedTime time)
{
    CChartPoint p;
    p.time = time;
    p.price = HostilePrice(in.Byte());
    p.tag = 0;
    return p;
}

// What a window holds that its file must bring back: a description of everything checked.
std::string Describe(CBaseDoc* doc)
{
    std::string out = doc->GetDocTemplate() ? std::to_string(int(doc->GetDocTemplate()->Kind())) : "?";
    if (auto* notepad = qobject_cast<CWordPadDoc*>(doc)) {
        out += "|notepad|" + notepad->GetTitle().toStdString() + "|" + notepad->TextDocument()->toPlainText().toStdString();
    } else if (auto* link = qobject_cast<CLinkDoc*>(doc)) {
        out += "|link|" + link->m_linkTitle.toStdString() + "|" + link->m_text.toStdString() + "|"
             + link->m_location.toStdString();
    } else if (auto* chart = qobject_cast<CChartDoc*>(doc)) {
        out += "|chart|studies " + std::to_string(chart->StudyCount());
        for (const auto& tool : chart->LineTools()) {
            char prices[80];
            std::snprintf(prices, sizeof prices, "%a,%a", tool->Anchor().price, tool->SecondPoint().price);
            out += "|tool " + std::to_string(tool->Kind()) + " " + prices;
            if (auto* note = dynamic_cast<CLtNote*>(tool.get()))
                out += " " + note->GetText();
        }
    } else if (auto* sheet = qobject_cast<CSgDoc*>(doc)) {
        const CGridModel& g = *sheet->MainGrid();
        out += "|sheet|" + sheet->GetTitle().toStdString();
        for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r)
            out += "|" + g.GetRowSymbol(r) + "/" + std::to_string(g.GetRowRecord(r) ? g.GetRowRecord(r)->m_flags : -1);
    }
    return out;
}

std::multiset<std::string> DescribeAll(CDocManager& manager)
{
    std::multiset<std::string> out;
    for (CBaseDoc* doc : manager.AllDocuments())
        out.insert(Describe(doc));
    return out;
}

void CloseEverything()
{
    CloseAllWindows();
    tq_fuzz::DeleteWhatWasLeft();
    SetCurrentWorkspacePath(QString());
}

// Reads a file the program wrote: every window whole, nothing told.
void ReadBackWhole(const QString& path, const char* what)
{
    WorkspaceReadReport report;
    if (!ReadWorkspace(path, false, QString(), &report) || !report.ReadWhole()) {
        fprintf(stderr, "%s\n", report.problems.join(QLatin1Char('\n')).toLocal8Bit().constData());
        tq_fuzz::Finding(what);
    }
}

// The top-level sections of a file the program wrote, framed as the workspace reader frames them.
struct Framed {
    qsizetype at, end;
    std::string opening;
    bool closed;
};
std::vector<Framed> SectionsIn(const QByteArray& file)
{
    std::vector<Framed> sections;
    QByteArray bytes = file;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    std::string line;
    TryReadRecordLine(buffer, line);   // the header
    TryReadRecordLine(buffer, line);   // the version line
    while (!buffer.atEnd()) {
        const qint64 at = buffer.pos();
        TryReadRecordLine(buffer, line);
        buffer.seek(at);
        const RecordSectionFrame frame = FindRecordSectionEnd(buffer);
        if (frame.end <= at)
            break;
        sections.push_back({at, frame.end, line, frame.closed});
    }
    return sections;
}

// Where a damage may go in a file the program wrote: the start of every line after the header,
// and whether it is a section's start (between two windows) or inside one.
struct Place {
    qsizetype at;
    bool between;
};
std::vector<Place> PlacesIn(const QByteArray& file)
{
    std::vector<Place> places;
    std::set<qsizetype> starts;
    for (const Framed& section : SectionsIn(file))
        starts.insert(section.at);
    starts.insert(file.size());
    for (qsizetype at = file.indexOf('\n', file.indexOf('\n') + 1) + 1; at > 0 && at <= file.size();) {
        places.push_back({at, starts.count(at) > 0});
        const qsizetype lf = file.indexOf('\n', at);
        at = lf < 0 ? file.size() + 1 : lf + 1;
    }
    return places;
}

// A plug-in window whose plug-in is disabled or missing: no plug-in claims it here.
QByteArray UnclaimedPluginBlock(tq_fuzz::Input& in)
{
    QByteArray block = "[Plugin]\n[{7E570D15-0000-4000-8000-00000000DEAD}]\nFileVersion=1.00\nValue="
                       + QByteArray::fromStdString(SanitizeRecordText(HostileText(in.Byte()))) + "\n";
    if (in.Byte() % 2)
        block += "[Plugin]\nInner=1\n[/Plugin]\n";
    return block + "Plugin=Gone Away\nSymbol=IBM\nInterval=D\nAllSessions=No\n[/Plugin]\n";
}

// Lines of text no window owns and none of which opens a section: kept as they are.
QByteArray StrayText(tq_fuzz::Input& in)
{
    QByteArray text;
    const int lines = 1 + in.Byte() % 3;
    for (int i = 0; i < lines; ++i) {
        std::string line = SanitizeRecordText(HostileText(in.Byte()));
        if (line.empty() || line.front() == '[')
            line.insert(0, "stray ");
        text += QByteArray::fromStdString(line) + "\n";
    }
    return text;
}

// The first file damaged once, as the input chooses. between: the damage lies between two
// windows and opens none of its own, so every window stays whole; kept: the plug-in block so
// placed, which a save must write back as it was.
QByteArray Damaged(const QByteArray& file, tq_fuzz::Input& in, bool* between, QByteArray* kept)
{
    const std::vector<Place> places = PlacesIn(file);
    const Place place = places.empty() ? Place{file.size(), true} : places[in.Byte() % places.size()];
    const int kind = in.Byte() % 5;
    QByteArray damage;
    switch (kind) {
    case 0: damage = UnclaimedPluginBlock(in); break;
    case 1: damage = StrayText(in); break;
    case 2: damage = QByteArray(1 + in.Byte() % 3, '\n'); break;
    case 3: damage = QByteArray(64 + in.Byte(), '\0') + "\n"; break;
    default: damage = QByteArray::fromStdString(HostileLines(in)) + "\n"; break;   // framing lines too
    }
    *between = place.between && kind != 4;
    *kept = place.between && kind == 0 ? damage : QByteArray();
    QByteArray out = file;
    out.insert(place.at, damage);
    return out;
}

void Build(CDocManager& manager, tq_fuzz::Input& in)
{
    const int windows = 1 + in.Byte() % 6;
    for (int w = 0; w < windows; ++w) {
        switch (in.Byte() % 6) {
        case 0: {
            auto* notepad = qobject_cast<CWordPadDoc*>(manager.Template(DocKind::Notepad)->OpenDocumentFile(QString()));
            notepad->SetTitle(QString::fromStdString(SanitizeRecordText(HostileText(in.Byte()))));
            notepad->SetText(QString::fromStdString(HostileLines(in)));
            break;
        }
        case 1: {
            auto* link = qobject_cast<CLinkDoc*>(manager.Template(DocKind::Link)->OpenDocumentFile(QString()));
            link->m_linkTitle = QString::fromStdString(SanitizeRecordText(HostileText(in.Byte())));
            link->m_text = QString::fromStdString(SanitizeRecordText(HostileText(in.Byte())));
            link->m_location = QString::fromStdString(SanitizeRecordText(HostileText(in.Byte())));
            break;
        }
        case 2:
            manager.Template(DocKind::LinkSpace)->OpenDocumentFile(QString());
            break;
        case 3: {
            auto* chart = qobject_cast<CChartDoc*>(manager.Template(DocKind::Chart)->OpenDocumentFile(QString()));
            const int tools = in.Byte() % 4;
            for (int t = 0; t < tools; ++t) {
                const FeedTime time = FeedTime(1700000000 + 86400 * t);
                if (in.Byte() % 2) {
                    auto note = std::make_unique<CLtNote>("EURUSD", Point(in, time));
                    note->SetText(HostileLines(in));
                    chart->AddLineTool(std::move(note));
                } else {
                    const CChartPoint a = Point(in, time);
                    chart->AddLineTool(std::make_unique<CLtLine>(LtLine, "EURUSD", a, Point(in, time + 86400)));
                }
            }
            break;
        }
        default: {
            auto* sheet = qobject_cast<CSgDoc*>(manager.Template(DocKind::QuoteSheet)->OpenDocumentFile(QString()));
            CGridModel& g = *sheet->MainGrid();
            const int rows = in.Byte() % 6;
            for (int r = 0; r < rows; ++r) {
                const std::uint8_t kind = in.Byte();
                const int flags = kind % 5 == 0 ? int(kRowSubTotal) : kind % 5 == 1 ? int(kRowGrandTotal) : 0;
                // Typed symbols reach the grid without line breaks, as the cell editor gives them,
                // each making its row that symbol's row; a heading line of an imported list makes
                // a row that only shows its text.
                // A symbol that reads as a row marker ("<SubTotal>") is written as an empty row on
                // purpose, so that it never comes back as a total row: the generator types none.
                std::string symbol = SanitizeRecordText(HostileText(in.Byte()));
                if (symbol.size() >= 2 && symbol.front() == '<' && symbol.back() == '>')
                    symbol.insert(0, 1, 'X');
                g.InsertRow(symbol, -1, kind % 5 != 2, flags);
            }
            break;
        }
        }
    }
}

// The first file damaged, read, written: what was kept between the windows is no damage and
// comes back whole; what the program wrote reads back whole and writes the same bytes again.
// A window kind's first window makes the static objects of what it uses: the application object
// must end before them, so its end is registered again once such an input is over. True when a
// window open now is of a kind no input opened before.
bool NoteNewKinds(CDocManager& manager)
{
    static std::set<const CDocTemplate*> kindsSeen;
    bool newKind = false;
    for (const CBaseDoc* doc : manager.AllDocuments())
        newKind = kindsSeen.insert(doc->GetDocTemplate()).second || newKind;
    return newKind;
}

// True when a window of a new kind opened (NoteNewKinds).
bool CheckDamagedFile(CDocManager& manager, const QByteArray& first, const std::multiset<std::string>& made,
                      tq_fuzz::Input& in)
{
    bool between = false;
    QByteArray keptBlock;
    const QString damagedPath = tq_fuzz::ScratchPath("damaged.wkf");
    const QString healed = tq_fuzz::ScratchPath("healed.wkf");
    const QString again = tq_fuzz::ScratchPath("healed-again.wkf");
    if (!tq_fuzz::WriteScratchFile(damagedPath, Damaged(first, in, &between, &keptBlock), {}))
        return false;
    // Read beside nothing: the windows of the undamaged file are closed first.
    CloseEverything();
    WorkspaceReadReport report;
    if (!ReadWorkspace(damagedPath, false, QString(), &report))
        tq_fuzz::Finding("a damaged workspace could not be read");
    if (between && !report.ReadWhole()) {
        fprintf(stderr, "%s\n", report.losses.join(QLatin1Char('\n')).toLocal8Bit().constData());
        tq_fuzz::Finding("what was kept between the windows counts as damage");
    }
    if (between && DescribeAll(manager) != made)
        tq_fuzz::Finding("a damage between the windows changed a window");
    if (!WriteWorkspace(healed, false))
        tq_fuzz::Finding("a workspace read from a damaged file could not be written");
    if (!keptBlock.isEmpty() && !tq_fuzz::FileBytes(healed).contains(keptBlock))
        tq_fuzz::Finding("a plug-in window no plug-in claims was not written back whole");
    const bool newKind = NoteNewKinds(manager);
    CloseEverything();
    ReadBackWhole(healed, "a workspace written from a damaged file reads back damaged");
    if (!WriteWorkspace(again, false) || tq_fuzz::FileBytes(healed) != tq_fuzz::FileBytes(again))
        tq_fuzz::Finding("writing a workspace read from a damaged file gives other bytes at each save");
    return newKind;
}

// The first file with one window's closing line lost, as the input chooses (none when the input
// has run out): that window reads on past its own blocks to the next window, so every window
// opens as it was made, the cut is told once, and what the program writes of it reads back whole.
// True when a window of a new kind opened (NoteNewKinds).
bool CheckCutWindow(CDocManager& manager, const QByteArray& first, const std::multiset<std::string>& made,
                    tq_fuzz::Input& in)
{
    const std::uint8_t choice = in.Byte();
    if (choice == 0)
        return false;
    struct Window {
        qsizetype at, end;
        QByteArray closing;
    };
    std::vector<Window> windows;
    for (const Framed& section : SectionsIn(first)) {
        const QByteArray closing = "[/" + QByteArray::fromStdString(SectionNameOfOpening(section.opening)) + "]\n";
        if (section.closed && section.opening != "[AppInfo]"
            && first.mid(section.at, section.end - section.at).endsWith(closing))
            windows.push_back({section.at, section.end, closing});
    }
    if (windows.empty())
        return false;
    const Window& cut = windows[choice % windows.size()];
    QByteArray damaged = first;
    damaged.remove(cut.end - cut.closing.size(), cut.closing.size());
    const QString cutPath = tq_fuzz::ScratchPath("cut.wkf");
    const QString healed = tq_fuzz::ScratchPath("cut-healed.wkf");
    if (!tq_fuzz::WriteScratchFile(cutPath, damaged, {}))
        return false;
    CloseEverything();
    WorkspaceReadReport report;
    if (!ReadWorkspace(cutPath, false, QString(), &report))
        tq_fuzz::Finding("a workspace with a window cut short could not be read");
    if (report.problems.size() != 1 || report.losses.size() != 1) {
        fprintf(stderr, "%s\n", report.problems.join(QLatin1Char('\n')).toLocal8Bit().constData());
        tq_fuzz::Finding("a window's lost closing line is not told exactly once");
    }
    if (DescribeAll(manager) != made)
        tq_fuzz::Finding("a window whose closing line is lost did not open with all it held");
    if (!WriteWorkspace(healed, false) || !tq_fuzz::FileBytes(healed).contains(first.mid(cut.at, cut.end - cut.at)))
        tq_fuzz::Finding("a window whose closing line is lost is not written back whole");
    const bool newKind = NoteNewKinds(manager);
    CloseEverything();
    ReadBackWhole(healed, "a workspace written from a cut window reads back damaged");
    if (DescribeAll(manager) != made)
        tq_fuzz::Finding("a window written back from a cut one is not the window made");
    return newKind;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    static const bool installed = [] {
        InstallNotepadWindow();
        InstallLinkWindows();
        InstallChartWindow();
        InstallSheets();
        tq_fuzz::QuietMessageBoxes();
        return true;
    }();
    (void)installed;
    CDocManager& manager = tq_fuzz::KeptDocManager();
    GetWorkspaceHooks() = WorkspaceHooks();
    static QStringList told;
    GetWorkspaceHooks().reportProblems = [](const QString&, const QStringList& lines) { told << lines; };
    told.clear();

    // The sheets that ask what to list when made new come from a workspace, as a user's do.
    tq_fuzz::Input in(data, size);
    if (in.Byte() % 2) {
        const QString asking = tq_fuzz::ScratchPath("asking.wkf");
        const std::string title = SanitizeRecordText(HostileText(in.Byte()));
        const QByteArray t = QByteArray::fromStdString(title);
        tq_fuzz::WriteScratchFile(asking, "[Workspace]\nFileVersion=1.00\n",
                                  "[HotList]\nTitle=" + t + "\n[/HotList]\n[Scanner]\nTitle=" + t
                                      + "\n[/Scanner]\n[OptionSheet]\nTitle=" + t + "\n[/OptionSheet]\n");
        ReadBackWhole(asking, "the sheets made for the workspace do not read whole");
    }
    Build(manager, in);
    const std::multiset<std::string> made = DescribeAll(manager);

    // Write, read, write: the same bytes, nothing damaged, every window as it was.
    const QString first = tq_fuzz::ScratchPath("first.wkf");
    const QString second = tq_fuzz::ScratchPath("second.wkf");
    if (!WriteWorkspace(first, false))
        tq_fuzz::Finding("the workspace could not be written");
    CloseEverything();
    ReadBackWhole(first, "a workspace the program wrote reads back damaged");
    if (DescribeAll(manager) != made) {
        for (const std::string& d : made)
            fprintf(stderr, "made: %s\n", d.substr(0, 300).c_str());
        for (const std::string& d : DescribeAll(manager))
            fprintf(stderr, "read: %s\n", d.substr(0, 300).c_str());
        tq_fuzz::Finding("a window, tool or row changed through a save");
    }
    if (!WriteWorkspace(second, false) || tq_fuzz::FileBytes(first) != tq_fuzz::FileBytes(second))
        tq_fuzz::Finding("writing what was read gives other bytes");

    // Each chart and sheet read alone from its own file, and each sheet's style saved and loaded.
    for (CBaseDoc* doc : manager.AllDocuments()) {
        auto* sheet = qobject_cast<CSgDoc*>(doc);
        auto* chart = qobject_cast<CChartDoc*>(doc);
        if (sheet && sheet->GetDocTemplate()->Kind() == DocKind::QuoteSheet) {
            const std::string before = Describe(sheet);
            const QString style = tq_fuzz::ScratchPath("style.QS");
            if (!sheet->SaveStyle(style) || !sheet->LoadSheetStyle(style) || Describe(sheet) != before)
                tq_fuzz::Finding("a style load changed the sheet's rows");
        }
        if (!sheet && !chart)
            continue;
        const QString alone = tq_fuzz::ScratchPath("alone.txt");
        QFile file(alone);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            continue;
        doc->Serialize(file, true);
        file.close();
        told.clear();
        const QList<CBaseDoc*> before = manager.AllDocuments();
        if (!ReadSingleSection(alone) || !told.isEmpty())
            tq_fuzz::Finding("a window read alone from its own file did not open whole");
        for (CBaseDoc* opened : manager.AllDocuments())
            if (!before.contains(opened) && chart && Describe(opened) != Describe(doc))
                tq_fuzz::Finding("a chart read alone from its own file is not the chart that wrote it");
        if (manager.AllDocuments().size() != before.size() + 1)
            tq_fuzz::Finding("a window read alone from its own file did not open");
        break;   // one window read alone per input keeps the replay quick
    }
    bool newKind = NoteNewKinds(manager);
    newKind = CheckDamagedFile(manager, tq_fuzz::FileBytes(first), made, in) || newKind;
    newKind = CheckCutWindow(manager, tq_fuzz::FileBytes(first), made, in) || newKind;
    CloseEverything();
    if (newKind)
        tq_fuzz::EndApplicationFirstAtExit();
    return 0;
}
