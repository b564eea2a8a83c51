#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CBaseDoc;
class CBaseFrame;
#include <QMdiArea>
class QIcon;
class QWidget;

// The thirteen document types, in registration order (the workspace writes sections in this
// order).
enum class DocKind {
    Chart, QuoteSheet, Link, LinkSpace, OptionSheet, HotList, Scanner, Notepad, Web, Explorer,
    SimpleAlert, LevelII, Display
};
inline constexpr int kDocKindCount = 13;

struct DocTemplateInfo {
    DocKind kind;
    int resourceId;
    const char* docName;        // window title stem ("Chart" gives "Chart1", ...)
    const char* filterName;     // file dialog filter ("" when the type has no files)
    const char* extension;
    const char* sectionName;    // workspace section written by the type ("Chart" for "[Chart]")
    std::vector<std::string> openingLines;   // workspace lines that open a document of the type
    bool followsLinks;          // registers with the symbol-link hub
    bool symbolLink;            // takes part in symbol / interval linking
    bool intervalLink;
};

const DocTemplateInfo& DocTemplateInfoOf(DocKind kind);

// The icon of a window of a kind (in its caption, the Window menu and the task switcher): one of
// its own for every kind, so windows can be told apart at a glance.
QIcon DocKindIcon(DocKind kind);

// A document template: makes documents of one type with their frame and view, and keeps the
// list of its open documents.
class CDocTemplate : public QObject {
    Q_OBJECT
public:
    using DocFactory = std::function<CBaseDoc*(CDocTemplate*)>;
    using ViewFactory = std::function<QWidget*(CBaseDoc*)>;
    using FrameFactory = std::function<CBaseFrame*(CBaseDoc*)>;

    explicit CDocTemplate(const DocTemplateInfo& info, QObject* parent = nullptr);
    ~CDocTemplate() override;

    const DocTemplateInfo& Info() const { return m_info; }
    DocKind Kind() const { return m_info.kind; }

    // Each document type's subsystem installs its classes here (RegisterDocTypeFactories); a
    // type with none installed opens nothing.
    void SetDocFactory(DocFactory f) { m_docFactory = std::move(f); }
    void SetViewFactory(ViewFactory f) { m_viewFactory = std::move(f); }
    void SetFrameFactory(FrameFactory f) { m_frameFactory = std::move(f); }

    // An empty path makes a new document; any other path opens one (during a workspace read the
    // document reads its section from the workspace instead). Null when the document fails.
    CBaseDoc* OpenDocumentFile(const QString& path, bool makeVisible = true);

    QList<CBaseDoc*> Documents() const;
    void RemoveDocument(CBaseDoc* doc);
    // Closes every document, except those for which keep() answers true.
    void CloseAllDocuments(const std::function<bool(CBaseDoc*)>& keep = {});

signals:
    void documentOpened(CBaseDoc* doc);

private:
    DocTemplateInfo m_info;
    DocFactory m_docFactory;
    ViewFactory m_viewFactory;
    FrameFactory m_frameFactory;
    QList<QPointer<CBaseDoc>> m_documents;
    int m_lastTitleNumber = 0;
};

// A document type built outside the shell (the chart window, Level II, display plug-ins, ...)
// installs its document and view makers here, and its own frame maker where it has one (without
// one the type keeps the shell's frame), before or after the templates exist: the template of that
// kind uses them from then on, and so does every template made later.
void RegisterDocTypeFactories(DocKind kind, CDocTemplate::DocFactory doc, CDocTemplate::ViewFactory view,
                              CDocTemplate::FrameFactory frame = {});

// Whether an opening line (`lineBefore` the first bytes of the line before it) opens one of the
// blocks a window of the kind writes inside its own section: a section of the kind whose closing line is lost is read
// on past them, to the next window. Each kind's subsystem registers the blocks its writer writes
// (RegisterDocTypeBlocks); a kind with none registered owns none.
using OwnBlockTest = std::function<bool(const std::string& opening, const std::string& lineBefore)>;
void RegisterDocTypeBlocks(DocKind kind, OwnBlockTest test);
bool IsOwnBlockOfKind(DocKind kind, const std::string& opening, const std::string& lineBefore);
// The document type whose section opens with this exact line, whether or not templates exist.
const DocTemplateInfo* DocTemplateInfoForOpeningLine(const std::string& line);

// The thirteen templates and the MDI area their frames live in.
class CDocManager : public QObject {
    Q_OBJECT
public:
    explicit CDocManager(QMdiArea* mdiArea, QObject* parent = nullptr);
    ~CDocManager() override;

    QMdiArea* MdiArea() const { return m_mdiArea; }
    // The templates are registered before the main frame exists; the frame hands its area over.
    void SetMdiArea(QMdiArea* area) { m_mdiArea = area; }
    CDocTemplate* Template(DocKind kind) const { return m_templates[size_t(kind)].get(); }
    const std::array<std::unique_ptr<CDocTemplate>, kDocKindCount>& Templates() const { return m_templates; }
    // The template whose section opens with this exact line, or null.
    CDocTemplate* TemplateForOpeningLine(const std::string& line) const;
    QList<CBaseDoc*> AllDocuments() const;

private:
    QPointer<QMdiArea> m_mdiArea;
    std::array<std::unique_ptr<CDocTemplate>, kDocKindCount> m_templates;
};

CDocManager* GetDocManager();

// The title of a new window: the stem and a number past lastNumber and past the number of every
// open window titled with that stem and a number, so no two windows share a title (the windows
// of an opened workspace keep the titles they were saved with). lastNumber takes the number
// given. The window being titled (except) does not count.
QString NextNumberedTitle(const QString& stem, int& lastNumber, const CBaseDoc* except = nullptr);
