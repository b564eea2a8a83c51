/*
 * Builds one document template per kind from a fixed table of kind details, and keeps process-wide
 * registries of factories and own-block tests that a kind's subsystem fills before or after the
 * manager exists. CDocManager makes every template, publishes itself as the global manager and
 * sets the section kinds every record reader uses. A template's OpenDocumentFile makes the
 * document, gives it a numbered title, news or reads it, then builds its frame and view and places
 * the frame in the manager's MDI area. Each frame's icon is a tile drawn per kind.
 */
#include "framework/doc_template.h"

#include <QIcon>
#include <QMdiArea>
#include <QPainter>
#include <QPixmap>
#include <cstring>

#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/workspace_file.h"
#include "util/record_section.h"

namespace {
// Set by the CDocManager constructor and cleared by its destructor only while it still points at
// that manager; a second manager replaces the first.
CDocManager* g_docManager = nullptr;

const std::array<DocTemplateInfo, kDocKindCount>& Infos()
{
    // Indexed by size_t(kind), so the rows must stay in DocKind order; a function-local static is
    // built on first use, whether or not a manager exists yet.
    static const std::array<DocTemplateInfo, kDocKindCount> infos = {{
        {DocKind::Chart, 105, "Chart", "Chart Files (*.chart)", ".chart", "Chart",
         {"[Chart]", "[VqChart]"}, true, true, true},
        {DocKind::QuoteSheet, 281, "Quote Sheet", "Quote Sheet Files (*.QS)", ".QS", "QuoteSheet",
         {"[QuoteSheet]", "[VqQuoteSheet]"}, false, false, false},
        {DocKind::Link, 363, "Link", "Link Files (*.link)", ".Link", "Link", {"[Link]"}, false,
         false, false},
        {DocKind::LinkSpace, 368, "Link Space", "Link SpaceFiles (*.lks)", ".lks", "LinkSpace",
         {"[LinkSpace]"}, false, false, false},
        {DocKind::OptionSheet, 283, "Option Sheet", "Option Sheet Files (*.OS)", ".OS",
         "OptionSheet", {"[OptionSheet]", "[VqOptionSheet]"}, true, true, false},
        {DocKind::HotList, 118, "HotList", "HotList Files (*.hl)", ".hl", "HotList",
         {"[HotList]"}, false, false, false},
        {DocKind::Scanner, 409, "Scanner", "Scanner Files (*.Scanner)", ".Scaner", "Scanner",
         {"[Scanner]"}, false, false, false},
        {DocKind::Notepad, 340, "Notepad", "Notepad Files (*np)", ".np", "Notepad",
         {"[Notepad]"}, false, false, false},
        {DocKind::Web, 349, "Web Browser", "", "", "WebBrowser", {"[WebBrowser]"}, true, true,
         false},
        {DocKind::Explorer, 341, "Kestrun", "Kestrun Files (*.KN)", ".KN", "DasKestrun",
         {"[DasKestrun]"}, false, false, false},
        {DocKind::SimpleAlert, 411, "SimpleAlert", "SimpleAlert Files (*.sa)", ".sa",
         "SimpleAlert", {"[SimpleAlert]"}, false, false, false},
        {DocKind::LevelII, 284, "Leve2I", "Level2 Files (*.L2)", ".L2", "LevelII",
         {"[LevelII]", "[VqLevelII]"}, true, true, false},
        {DocKind::Display, 256, "Display", "", "", "Plugin", {"[Plugin]", "[VqPlugin]"}, true,
         true, true},
    }};
    return infos;
}
} // namespace

// No range check: kind must be one of the thirteen enumerators.
const DocTemplateInfo& DocTemplateInfoOf(DocKind kind) { return Infos()[size_t(kind)]; }

namespace {
// A rounded tile of the kind's colour carrying its short mark.
struct KindMark {
    const char* mark;
    QRgb colour;
};
// Indexed by kind like the info table, so the thirteen entries follow DocKind order.
constexpr KindMark kKindMarks[kDocKindCount] = {
    {"C", 0x1f6fd0},  {"Q", 0x2e8b57},  {"Lk", 0x8a5a00}, {"LS", 0xb8860b}, {"O", 0x6a3fb0},
    {"H", 0xd2691e},  {"S", 0x008b8b},  {"N", 0x707070},  {"W", 0x1e90ff}, {"K", 0x8b2252},
    {"!", 0xc62828},  {"L2", 0x00695c}, {"P", 0x4b5320},
};

// The tile is inset half a pixel, with corners a fifth of the size; at 32 px a one-letter mark
// gets a 24 px font and a two-letter mark 14 px (32*9/20), so both fit the tile.
QPixmap KindPixmap(const KindMark& kind, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(kind.colour));
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 5.0, size / 5.0);
    QFont font;
    font.setBold(true);
    font.setPixelSize(strlen(kind.mark) > 1 ? size * 9 / 20 : size * 3 / 4);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::fromLatin1(kind.mark));
    return pixmap;
}
} // namespace

QIcon DocKindIcon(DocKind kind)
{
    QIcon icon;
    // Several sizes let the caption, menu and task switcher each take the nearest pixmap.
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(KindPixmap(kKindMarks[size_t(kind)], size));
    return icon;
}

namespace {
struct InstalledFactories {
    CDocTemplate::DocFactory doc;
    CDocTemplate::ViewFactory view;
    CDocTemplate::FrameFactory frame;
};
// Function-local so RegisterDocTypeFactories may run before any template exists; each template's
// constructor reads its kind's entry.
std::array<InstalledFactories, kDocKindCount>& Installed()
{
    static std::array<InstalledFactories, kDocKindCount> installed;
    return installed;
}
} // namespace

void RegisterDocTypeFactories(DocKind kind, CDocTemplate::DocFactory doc, CDocTemplate::ViewFactory view,
                              CDocTemplate::FrameFactory frame)
{
    // Stored first so templates made later pick the factories up too.
    Installed()[size_t(kind)] = {doc, view, frame};
    if (CDocManager* manager = GetDocManager()) {
        manager->Template(kind)->SetDocFactory(doc);
        manager->Template(kind)->SetViewFactory(view);
        // An empty frame maker is not pushed, so the live template keeps its current frame maker,
        // while the doc and view makers are always replaced.
        if (frame)
            manager->Template(kind)->SetFrameFactory(frame);
    }
}

namespace {
std::array<OwnBlockTest, kDocKindCount>& OwnBlockTests()
{
    static std::array<OwnBlockTest, kDocKindCount> tests;
    return tests;
}
} // namespace

// A later registration for the same kind replaces the earlier test.
void RegisterDocTypeBlocks(DocKind kind, OwnBlockTest test) { OwnBlockTests()[size_t(kind)] = std::move(test); }

bool IsOwnBlockOfKind(DocKind kind, const std::string& opening, const std::string& lineBefore)
{
    const OwnBlockTest& test = OwnBlockTests()[size_t(kind)];
    // A kind with no registered test owns no blocks: always false.
    return test && test(opening, lineBefore);
}

const DocTemplateInfo* DocTemplateInfoForOpeningLine(const std::string& line)
{
    // Exact, case-sensitive match against every kind's opening lines; the first kind in table
    // order wins.
    for (const DocTemplateInfo& info : Infos())
        for (const std::string& opening : info.openingLines)
            if (line == opening)
                return &info;
    return nullptr;
}

CDocTemplate::CDocTemplate(const DocTemplateInfo& info, QObject* parent)
    : QObject(parent), m_info(info)
{
    // The default frame, used unless a frame maker is installed for the kind.
    if (info.kind == DocKind::Notepad)
        m_frameFactory = [](CBaseDoc* doc) -> CBaseFrame* { return new CChildFrame(doc); };
    else
        m_frameFactory = [](CBaseDoc* doc) -> CBaseFrame* { return new CBaseFrame(doc); };
    const InstalledFactories& installed = Installed()[size_t(info.kind)];
    // Installed document and view makers are taken only as a pair; with either missing the
    // template opens nothing.
    if (installed.doc && installed.view) {
        m_docFactory = installed.doc;
        m_viewFactory = installed.view;
    }
    if (installed.frame)
        m_frameFactory = installed.frame;
}

CDocTemplate::~CDocTemplate()
{
    // Documents outliving their template must not call back into it.
    for (const auto& doc : m_documents)
        if (doc)
            doc->SetDocTemplate(nullptr);
}

QList<CBaseDoc*> CDocTemplate::Documents() const
{
    QList<CBaseDoc*> docs;
    for (const auto& d : m_documents)
        if (d && !d->IsClosing())
            docs.append(d);
    return docs;
}

void CDocTemplate::RemoveDocument(CBaseDoc* doc) { m_documents.removeAll(doc); }

CBaseDoc* CDocTemplate::OpenDocumentFile(const QString& path, bool makeVisible)
{
    if (!m_docFactory || !m_viewFactory)
        return nullptr;
    // A window read from a workspace is what the workspace stored; any other the template makes
    // (File > New of every kind, a command that opens one, a file opened into the workspace) is
    // a window more than the stored file holds, and so is a window sent to the user.
    const bool readFromWorkspace = GetWorkspaceOpenFile() != nullptr && IsWorkspaceOpenFileStored();
    // Decided before the document is made, so the workspace state at the start of the call decides
    // whether the workspace is marked changed.
    CBaseDoc* doc = m_docFactory(this);
    if (!doc)
        return nullptr;
    doc->SetDocTemplate(this);
    m_documents.append(doc);
    // Titled before reading; the document being titled is excluded from the count. With Chart2 and
    // Chart10 open and m_lastTitleNumber 1, it becomes Chart11.
    doc->SetTitle(NextNumberedTitle(QString::fromLatin1(m_info.docName), m_lastTitleNumber, doc));
    if (path.isEmpty())
        doc->MarkNewDocument();
    const bool ok = path.isEmpty() ? doc->OnNewDocument() : doc->OnOpenDocument(path);
    // The document is unlinked from the template before deletion so nothing it does while
    // destroyed reaches the template.
    if (!ok) {
        m_documents.removeAll(doc);
        doc->SetDocTemplate(nullptr);
        delete doc;
        return nullptr;
    }
    // The frame exists only once the document has read successfully, so a failed open leaves no
    // window.
    CBaseFrame* frame = m_frameFactory(doc);
    frame->setWindowIcon(DocKindIcon(m_info.kind));   // a view may give its own (a plug-in's)
    frame->setWidget(m_viewFactory(doc));
    doc->AddFrame(frame);
    frame->setWindowTitle(doc->GetTitle());
    // Without a manager or area the frame stays outside any MDI area.
    if (CDocManager* manager = GetDocManager(); manager && manager->MdiArea())
        manager->MdiArea()->addSubWindow(frame);
    frame->ApplyTitleHidden();
    if (makeVisible) {
        frame->show();
        // A new window stands where the area's own placement puts it, which, when the windows
        // fill the area, is past its shown part (beside or below them), out of sight.
        frame->KeepNewWindowInsideArea();
    }
    // Settled only after frame, view and placement are done.
    doc->MarkSettled();
    if (!readFromWorkspace)
        SetWorkspaceChangedFlag(true);
    emit documentOpened(doc);
    return doc;
}

void CDocTemplate::CloseAllDocuments(const std::function<bool(CBaseDoc*)>& keep)
{
    // Documents() returns a copy that already leaves out closing documents, so OnCloseDocument
    // removing entries does not disturb this loop.
    for (CBaseDoc* doc : Documents())
        if (!keep || !keep(doc))
            doc->OnCloseDocument();
}

CDocManager::CDocManager(QMdiArea* mdiArea, QObject* parent) : QObject(parent), m_mdiArea(mdiArea)
{
    // Every template is made before the manager is published, so templates take their factories
    // from the registry rather than through the manager.
    for (int i = 0; i < kDocKindCount; ++i)
        m_templates[size_t(i)] = std::make_unique<CDocTemplate>(Infos()[size_t(i)]);
    g_docManager = this;
    // Every reader of sections frames them by the kinds registered here.
    ProgramRecordSectionKinds() = WorkspaceSectionKinds();
}

CDocManager::~CDocManager()
{
    if (g_docManager == this)
        g_docManager = nullptr;
}

CDocTemplate* CDocManager::TemplateForOpeningLine(const std::string& line) const
{
    // Same match as DocTemplateInfoForOpeningLine, but yields this manager's template.
    for (const auto& t : m_templates)
        for (const std::string& opening : t->Info().openingLines)
            if (line == opening)
                return t.get();
    return nullptr;
}

QList<CBaseDoc*> CDocManager::AllDocuments() const
{
    QList<CBaseDoc*> docs;
    // Documents come in DocKind order, each template's in the order opened.
    for (const auto& t : m_templates)
        docs += t->Documents();
    return docs;
}

CDocManager* GetDocManager() { return g_docManager; }

QString NextNumberedTitle(const QString& stem, int& lastNumber, const CBaseDoc* except)
{
    int number = lastNumber;
    // Without a manager, only lastNumber counts: lastNumber 4 gives stem5.
    if (CDocManager* manager = GetDocManager())
        for (const CBaseDoc* doc : manager->AllDocuments()) {
            const QString title = doc->GetTitle();
            if (doc == except || !title.startsWith(stem))
                continue;
            bool isNumber = false;
            // A title equal to the stem gives an empty suffix, which fails toInt, so front() is
            // never reached on it.
            const int taken = title.mid(stem.size()).toInt(&isNumber);
            // The digit check skips suffixes such as "+5" that toInt would accept; "Chart1a" fails
            // toInt and is ignored.
            if (isNumber && taken > number && title.mid(stem.size()).front().isDigit())
                number = taken;
        }
    // lastNumber keeps the number given, so the next call starts past it even if this window
    // closes.
    lastNumber = number + 1;
    return stem + QString::number(lastNumber);
}
