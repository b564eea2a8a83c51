#pragma once

#include <QMdiSubWindow>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <functional>
#include <optional>

#include "framework/command_target.h"

class CBaseDoc;
class QMdiArea;
class QMenu;
class QSplitter;

// Answer of the close prompt: yes, no or cancel, and whether "Don't ask me again." was ticked.
struct ClosePromptAnswer {
    enum Result { Yes, No, Cancel } result = Cancel;
    bool dontAskAgain = false;
};
using ClosePromptHandler = std::function<ClosePromptAnswer(QWidget* parent, const QString& text)>;

// The frame of a document window (an MDI child): caption buttons for the interval and symbol
// link groups, plug-in help and island lock drawn into its title bar; the close confirmation;
// dragging when the title bar is hidden. A frame takes the active window's commands after its
// view and document (CCmdTarget, framework/command_target.h).
class CBaseFrame : public QMdiSubWindow, public CCmdTarget {
    Q_OBJECT
public:
    static constexpr const char* kClosePromptText =
        "The contents of this window will be lost if you close it.\n"
        "Are you sure you want to close this window?";

    explicit CBaseFrame(CBaseDoc* doc, QWidget* parent = nullptr);
    ~CBaseFrame() override;

    CBaseDoc* GetDocument() const { return m_doc; }
    // Closes the frame without any question (the document is closing).
    void CloseForDocument();
    void ApplyTitleHidden();

    // Rectangles of the caption buttons as last painted (empty when not drawn), in frame
    // coordinates.
    QRect IntervalButtonRect() const { return m_intervalRect; }
    QRect SymbolButtonRect() const { return m_symbolRect; }
    QRect HelpButtonRect() const { return m_helpRect; }
    QRect IslandButtonRect() const { return m_islandRect; }
    void LayoutCaptionButtons();
    // The least width at which the caption shows the whole title, clear of the caption buttons.
    int WidthShowingWholeTitle();
    // Widens the frame (never narrows it, never past its area) until the caption shows the whole
    // title; a maximised or minimised frame is left as it is.
    void ShowWholeTitle();
    // Whether the program places this window itself: one it opens new (File > New, a command,
    // with or without a style's place) it may move inside the window area and widen to its whole
    // title. A window read from a workspace or a file comes back at the rectangle, state and
    // split it was saved with, past the area's edges or narrower than its title as it was left,
    // and the next save stores that again.
    bool PlacesItself() const;
    // Moves a window the program places itself inside the window area (KeepInsideParent); a
    // window placed from a workspace or a file stays where it was put.
    void KeepNewWindowInsideArea();

    // Whether the place a workspace keeps for this window (its state, and its rectangle while it
    // is neither maximised nor minimised) differs from when this was last asked; the first answer
    // is no. Asked at every size change of a view that keeps its window's size with its document.
    bool TakePlaceChange();
    // The place a workspace keeps for this window: its given state (maximised or minimised) and,
    // in neither, its rectangle.
    struct KeptPlace {
        Qt::WindowStates state;
        QRect rect;
        bool operator==(const KeptPlace&) const = default;
    };
    KeptPlace KeptPlaceNow() const;

    // Pops up the link colour menu (CLinkColorMenu) of one group kind (symbol or interval) of a
    // window at a screen point, checked at the window's group; the group chosen becomes the
    // window's. Every window's caption button, drawn by its frame or by its view, asks this.
    static void PopUpLinkGroupMenu(CBaseDoc* doc, bool symbolGroup, const QPoint& at);
    // Where the caption's link button of that kind stands (empty when it is not drawn).
    QRect LinkButtonRect(bool symbolGroup);

    // Replaces the prompt (tests record it instead of showing a box).
    static void SetClosePromptHandler(ClosePromptHandler handler);
    static ClosePromptAnswer AskClose(QWidget* parent);

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

    virtual bool UsesCaptionButtons() const { return true; }
    virtual bool HonoursHideOnClose() const { return true; }

private:
    // Watches the buttons the main window's menu bar shows for this window while it stands
    // maximised (see CUserPlaceChange).
    void WatchMaximisedControls();
    bool HandleCaptionClick(const QPoint& pos, Qt::MouseButton button, const QPoint& globalPos);
    bool IsOnCaptionButton(const QPoint& pos) const;

    QPointer<CBaseDoc> m_doc;
    bool m_forceClose = false;
    bool m_active = true;
    QRect m_intervalRect, m_symbolRect, m_helpRect, m_islandRect;
    bool m_dragging = false;
    QPoint m_lastDragPoint;
    bool m_clickConsumed = false;
    // The state the window was given (Qt takes a maximised window out of its state for a moment
    // while it resizes it; those passing states are not this), and the place last asked about.
    Qt::WindowStates m_givenState;
    Qt::WindowStates m_seenState;
    QRect m_seenRect;
    bool m_placeSeen = false;
    std::optional<KeptPlace> m_placeBeforeMenu;
};

// Whether a view's size change changes the place of the window holding it, and so the document
// that keeps that place (the chart, Level II, the notepad, the display plug-ins): a size the user
// gives the window, maximising or restoring it, do; the main window's layout resizing a maximised
// window, a window's first layout and a pane or bar inside it laid out again do not. The view
// asks at every size change, including those it does not count (while its window first opens),
// so that the place compared with is always the last one. The frame asks the same question of
// every input the user gives it (a caption or border drag, a caption button, a double click on
// the caption), for every window kind: a place the user's hand changes is a change of the
// window's document.
bool SizeChangeMovesWindowPlace(QWidget* view);

// A drag of the split between a window's panes, which its document keeps with the window, is a
// change of the document; the split the program lays out (at the open, at a size change) is not.
void CountSplitDragsAsChanges(QSplitter* splitter, CBaseDoc* doc);

// Stands while the user's hand or command acts on windows' places (a drag of a caption or a
// border, a caption button, the system menu, the buttons a maximised window shows in the menu bar,
// Window > Tile): every window whose kept place the act changed is a change of its document.
// What the program does with windows outside such an act (placing them as a workspace is read,
// the area's layout) is never the user's.
class CUserPlaceChange {
public:
    explicit CUserPlaceChange(CBaseFrame* frame);
    // Every window of the area.
    explicit CUserPlaceChange(QMdiArea* area);
    ~CUserPlaceChange();
    CUserPlaceChange(const CUserPlaceChange&) = delete;
    CUserPlaceChange& operator=(const CUserPlaceChange&) = delete;

private:
    struct Seen {
        QPointer<CBaseFrame> frame;
        CBaseFrame::KeptPlace place;
    };
    QList<Seen> m_seen;
};

// The plainer frame of the notepad: the same close confirmation, no caption buttons and no
// hide-on-close.
class CChildFrame : public CBaseFrame {
    Q_OBJECT
public:
    explicit CChildFrame(CBaseDoc* doc, QWidget* parent = nullptr) : CBaseFrame(doc, parent) {}

protected:
    bool UsesCaptionButtons() const override { return false; }
    bool HonoursHideOnClose() const override { return false; }
};

// The command ids of the link-group menus: index = group (0 White ... 7 Black).
extern const int kSymbolGroupCommands[8];
extern const int kIntervalGroupCommands[8];
