#include "framework/base_frame.h"
#include "util/list_helpers.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSplitter>
#include <QWindowStateChangeEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTitleBar>

#include "framework/base_doc.h"
#include "util/app_preferences.h"
#include "util/draw_helpers.h"
#include "util/message_boxes.h"
#include "util/profile_widgets.h"

const int kSymbolGroupCommands[8] = {32914, 32916, 32918, 32920, 32924, 32934, 32938, 32942};
const int kIntervalGroupCommands[8] = {32943, 33038, 33039, 33040, 33041, 33042, 33043, 32944};

namespace {
ClosePromptHandler g_closePrompt;


constexpr int kButtonW = 16, kButtonH = 15, kIslandW = 20;
} // namespace

void CBaseFrame::SetClosePromptHandler(ClosePromptHandler handler) { g_closePrompt = std::move(handler); }

ClosePromptAnswer CBaseFrame::AskClose(QWidget* parent)
{
    const QString text = QString::fromLatin1(kClosePromptText);
    if (g_closePrompt)
        return g_closePrompt(parent, text);
    // The prompt shows only while closing is confirmed: its box starts unticked, and Cancel
    // keeps the window.
    ClosePromptAnswer answer;
    answer.dontAskAgain = false;
    const auto r = AskYesNoCancelDontAsk(parent, text, &answer.dontAskAgain, /*noCancel=*/false);
    answer.result = r == QMessageBox::Yes ? ClosePromptAnswer::Yes
                  : r == QMessageBox::No  ? ClosePromptAnswer::No
                                          : ClosePromptAnswer::Cancel;
    return answer;
}

CBaseFrame::CBaseFrame(CBaseDoc* doc, QWidget* parent) : QMdiSubWindow(parent), m_doc(doc)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Maximised, the window is stored with the rectangle it comes back to when restored.
    KeepChildNormalRect(this);
    // The system menu's items act after the user chose one: the place they change is the user's
    // change. (Connected after the window's own, these run after the item did its work.)
    if (QMenu* menu = systemMenu()) {
        connect(menu, &QMenu::aboutToShow, this, [this] { m_placeBeforeMenu = KeptPlaceNow(); });
        for (QAction* action : menu->actions())
            connect(action, &QAction::triggered, this, [this] {
                if (m_doc && !m_doc->IsClosing() && m_placeBeforeMenu && KeptPlaceNow() != *m_placeBeforeMenu)
                    m_doc->SetModifiedFlag();
                m_placeBeforeMenu.reset();
            });
    }
    if (doc) {
        connect(doc, &CBaseDoc::titleChanged, this, &QWidget::setWindowTitle);
        connect(doc, &CBaseDoc::viewsUpdated, this, [this] { update(); });
    }
}

CBaseFrame::~CBaseFrame()
{
    if (m_doc)
        m_doc->RemoveFrame(this);
}

void CBaseFrame::CloseForDocument()
{
    m_forceClose = true;
    close();
}

void CBaseFrame::ApplyTitleHidden()
{
    // Both ways: a caption hidden by Title Bar comes back when it is chosen again.
    const bool hidden = m_doc && m_doc->IsTitleHidden();
    if (bool(windowFlags() & Qt::FramelessWindowHint) == hidden)
        return;
    const bool visible = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, hidden);
    if (visible)
        show();   // changing the flags hides the window
}

void CBaseFrame::closeEvent(QCloseEvent* event)
{
    if (!m_forceClose) {
        if (HonoursHideOnClose() && m_doc && m_doc->HideOnClose()) {
            hide();
            event->ignore();
            return;
        }
        if (g_AppPreferences.ConfirmWindowClosing) {
            const ClosePromptAnswer answer = AskClose(this);
            if (answer.dontAskAgain) {
                g_AppPreferences.ConfirmWindowClosing = 0;
                g_AppPreferences.Save();
            }
            if (answer.result != ClosePromptAnswer::Yes) {
                event->ignore();
                return;
            }
        }
    }
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted() && m_doc) {
        CBaseDoc* doc = m_doc;
        m_doc = nullptr;
        doc->RemoveFrame(this);
    }
}

void CBaseFrame::LayoutCaptionButtons()
{
    m_intervalRect = m_symbolRect = m_helpRect = m_islandRect = QRect();
    if (!UsesCaptionButtons() || !m_doc || isMinimized() || (windowFlags() & Qt::FramelessWindowHint))
        return;
    QStyleOptionTitleBar opt;
    opt.initFrom(this);
    const int titleHeight = style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, this);
    opt.rect = QRect(0, 0, width(), titleHeight);
    opt.titleBarFlags = windowFlags();
    opt.subControls = QStyle::SC_All;
    opt.titleBarState = windowState();
    int x = width() - 3 * titleHeight;   // left of the three system buttons
    for (auto sc : {QStyle::SC_TitleBarMinButton, QStyle::SC_TitleBarNormalButton,
                    QStyle::SC_TitleBarMaxButton, QStyle::SC_TitleBarCloseButton}) {
        const QRect r = style()->subControlRect(QStyle::CC_TitleBar, &opt, sc, this);
        if (r.isValid() && r.width() > 0)
            x = std::min(x, r.left());
    }
    x -= 2;
    const int y = std::max(0, (titleHeight - kButtonH) / 2);
    const bool help = m_doc->HasPluginHelp() != 0;
    if (m_doc->HasIntervalLinkButton()) {
        m_intervalRect = QRect(x - kButtonW, y, kButtonW, kButtonH);
        x -= 21;
    }
    if (m_doc->HasSymbolLinkButton()) {
        m_symbolRect = QRect(x - kButtonW, y, kButtonW, kButtonH);
        x -= help ? 21 : 32;
    }
    if (help) {
        m_helpRect = QRect(x - kButtonW, y, kButtonW, kButtonH);
        x -= 32;
    }
    if (m_doc->IsIslandAvailable() && !g_AppPreferences.HideIsland)
        m_islandRect = QRect(x - kIslandW, y, kIslandW, kButtonH);
}

int CBaseFrame::WidthShowingWholeTitle()
{
    LayoutCaptionButtons();
    if (windowFlags() & Qt::FramelessWindowHint)
        return 0;
    QStyleOptionTitleBar opt;
    opt.initFrom(this);
    opt.rect = QRect(0, 0, width(), style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, this));
    opt.titleBarFlags = windowFlags();
    opt.subControls = QStyle::SC_All;
    opt.titleBarState = windowState();
    const QRect label = style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarLabel, this);
    // The title ends where the first thing drawn over the caption begins: our buttons or the
    // system ones.
    int end = label.isValid() ? label.right() + 1 : width();
    for (const QRect& r : {m_intervalRect, m_symbolRect, m_helpRect, m_islandRect})
        if (!r.isEmpty())
            end = std::min(end, r.left());
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);   // the active window's title may be drawn bold
    const int needed = QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + 8;
    const int room = end - (label.isValid() ? label.left() : 0);
    return width() + std::max(0, needed - room);
}

void CBaseFrame::ShowWholeTitle()
{
    if (isMaximized() || isMinimized() || isHidden())
        return;
    int wanted = WidthShowingWholeTitle();
    if (const QWidget* area = parentWidget())
        wanted = std::min(wanted, area->width());
    if (width() < wanted)
        resize(wanted, height());
}

bool CBaseFrame::PlacesItself() const { return m_doc && m_doc->IsNewDocument(); }

void CBaseFrame::KeepNewWindowInsideArea()
{
    if (PlacesItself())
        KeepInsideParent(this);
}

void CBaseFrame::paintEvent(QPaintEvent* event)
{
    QMdiSubWindow::paintEvent(event);
    LayoutCaptionButtons();
    if (!m_doc)
        return;
    QPainter painter(this);
    if (!m_intervalRect.isEmpty())
        DrawCaptionLinkButton(painter, m_intervalRect.topLeft(), m_doc->GetIntervalStatus(), true);
    if (!m_symbolRect.isEmpty())
        DrawCaptionLinkButton(painter, m_symbolRect.topLeft(), m_doc->GetSymbolStatus(), false);
    if (!m_helpRect.isEmpty())
        DrawCaptionHelpButton(painter, m_helpRect.topLeft());
    if (!m_islandRect.isEmpty())
        DrawCaptionIslandButton(painter, m_islandRect.topLeft(), m_doc->IsIslandLocked());
}

bool CBaseFrame::HandleCaptionClick(const QPoint& pos, Qt::MouseButton button, const QPoint& globalPos)
{
    LayoutCaptionButtons();
    CBaseDoc* doc = m_doc;
    if (!doc)
        return false;
    const bool onInterval = m_intervalRect.contains(pos);
    const bool onSymbol = m_symbolRect.contains(pos);
    if (onInterval || onSymbol) {
        if (button == Qt::RightButton) {
            PopUpLinkGroupMenu(doc, onSymbol, globalPos);
        } else if (onInterval) {
            doc->SetIntervalGroup(doc->GetIntervalStatus() == kLinkWhite ? kLinkBlack : kLinkWhite);
        } else {
            doc->SetSymbolGroup(doc->GetSymbolStatus() == kLinkWhite ? kLinkBlack : kLinkWhite);
        }
    } else if (m_helpRect.contains(pos)) {
        doc->ShowPluginHelpMenu(this, globalPos.x(), globalPos.y());
    } else if (m_islandRect.contains(pos)) {
        doc->ToggleIslandLock();
    } else {
        return false;
    }
    m_clickConsumed = true;
    update();
    return true;
}

bool CBaseFrame::IsOnCaptionButton(const QPoint& pos) const
{
    for (const QRect& r : {m_intervalRect, m_symbolRect, m_helpRect, m_islandRect})
        if (r.contains(pos))
            return true;
    return false;
}

void CBaseFrame::contextMenuEvent(QContextMenuEvent* event)
{
    // The right press on a caption button has been answered by the button itself; the window
    // system's menu request that follows the press belongs to the rest of the caption only.
    if (event->reason() == QContextMenuEvent::Mouse && IsOnCaptionButton(event->pos())) {
        event->accept();
        return;
    }
    QMdiSubWindow::contextMenuEvent(event);
}

void CBaseFrame::mousePressEvent(QMouseEvent* event)
{
    if (HandleCaptionClick(event->position().toPoint(), event->button(),
                           event->globalPosition().toPoint())) {
        event->accept();
        return;
    }
    m_clickConsumed = false;
    if ((windowFlags() & Qt::FramelessWindowHint) && event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_lastDragPoint = event->globalPosition().toPoint();
        grabMouse();
        event->accept();
        return;
    }
    QMdiSubWindow::mousePressEvent(event);
}

void CBaseFrame::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click on a caption button never maximises the window.
    const bool consumed = m_clickConsumed || HandleCaptionClick(event->position().toPoint(), Qt::NoButton, {});
    m_clickConsumed = false;
    if (consumed) {
        event->accept();
        return;
    }
    QMdiSubWindow::mouseDoubleClickEvent(event);
}

void CBaseFrame::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        const QPoint now = event->globalPosition().toPoint();
        move(pos() + (now - m_lastDragPoint));
        m_lastDragPoint = now;
        return;
    }
    QMdiSubWindow::mouseMoveEvent(event);
}

void CBaseFrame::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging) {
        m_dragging = false;
        releaseMouse();
        return;
    }
    QMdiSubWindow::mouseReleaseEvent(event);
}

bool CBaseFrame::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate: m_active = true; break;
    case QEvent::WindowDeactivate: m_active = false; break;
    case QEvent::WindowStateChange:
        if (!static_cast<QWindowStateChangeEvent*>(event)->isOverride())
            m_givenState = windowState();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress: {
        // The user's hand on the frame itself (its caption, border and buttons; the keys of its
        // move and size modes).
        const CUserPlaceChange hand(this);
        return QMdiSubWindow::event(event);
    }
    default: break;
    }
    const bool handled = QMdiSubWindow::event(event);
    if (event->type() == QEvent::WindowStateChange && isMaximized())
        WatchMaximisedControls();
    return handled;
}

namespace {
// The buttons and the icon of a maximised window that Qt shows in the main window's menu bar in
// the window's own caption's stead: a click on them is the user's hand on the window's place.
class MaximisedControlsWatch final : public QObject {
public:
    MaximisedControlsWatch(QMdiArea* area, QObject* parent) : QObject(parent), m_area(area) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            // Handled here, inside the hand, instead of after this filter.
            const CUserPlaceChange hand(m_area.data());
            watched->event(event);
            return true;
        }
        default: return false;
        }
    }

private:
    QPointer<QMdiArea> m_area;
};
} // namespace

void CBaseFrame::WatchMaximisedControls()
{
    auto* main = qobject_cast<QMainWindow*>(window());
    auto* area = mdiArea();
    if (!main || !area || !qobject_cast<QMenuBar*>(main->menuWidget()))
        return;
    auto* bar = static_cast<QMenuBar*>(main->menuWidget());
    for (QWidget* control : {bar->cornerWidget(Qt::TopRightCorner), bar->cornerWidget(Qt::TopLeftCorner)})
        if (control && !control->findChild<MaximisedControlsWatch*>(QString(), Qt::FindDirectChildrenOnly))
            control->installEventFilter(new MaximisedControlsWatch(area, control));
}

CBaseFrame::KeptPlace CBaseFrame::KeptPlaceNow() const
{
    constexpr Qt::WindowStates kPlacedStates = Qt::WindowMaximized | Qt::WindowMinimized;
    const Qt::WindowStates state = m_givenState & kPlacedStates;
    // Maximised or minimised, the rectangle the window is restored to cannot change while it
    // stands so (a new one restores it first); its size then is its area's.
    return {state, state ? QRect() : geometry()};
}

bool CBaseFrame::TakePlaceChange()
{
    const KeptPlace now = KeptPlaceNow();
    const bool changed = m_placeSeen && (now.state != m_seenState || now.rect != m_seenRect);
    m_seenState = now.state;
    m_seenRect = now.rect;
    m_placeSeen = true;
    return changed;
}

CUserPlaceChange::CUserPlaceChange(CBaseFrame* frame)
{
    if (frame)
        m_seen.append({frame, frame->KeptPlaceNow()});
}

CUserPlaceChange::CUserPlaceChange(QMdiArea* area)
{
    if (area)
        for (QMdiSubWindow* w : area->subWindowList())
            if (auto* frame = qobject_cast<CBaseFrame*>(w))
                m_seen.append({frame, frame->KeptPlaceNow()});
}

CUserPlaceChange::~CUserPlaceChange()
{
    for (const Seen& seen : m_seen)
        if (CBaseFrame* frame = seen.frame)
            if (CBaseDoc* doc = frame->GetDocument(); doc && !doc->IsClosing() && frame->KeptPlaceNow() != seen.place)
                doc->SetModifiedFlag();
}

bool SizeChangeMovesWindowPlace(QWidget* view)
{
    for (QWidget* w = view; w; w = w->parentWidget())
        if (auto* frame = qobject_cast<CBaseFrame*>(w))
            return frame->TakePlaceChange();
    return false;
}

void CountSplitDragsAsChanges(QSplitter* splitter, CBaseDoc* doc)
{
    // Qt tells a moved split only for the user's drag of its handle, never for sizes set.
    QObject::connect(splitter, &QSplitter::splitterMoved, doc, [doc] { doc->SetModifiedFlag(); });
}

void CBaseFrame::PopUpLinkGroupMenu(CBaseDoc* doc, bool symbolGroup, const QPoint& at)
{
    if (!doc)
        return;
    CLinkColorMenu colors(!symbolGroup);
    colors.SetCurrent(symbolGroup ? doc->GetSymbolStatus() : doc->GetIntervalStatus(),
                      symbolGroup ? doc->IsSymbolLinkEnabled() : doc->IsIntervalLinkEnabled());
    QPointer<CBaseDoc> target(doc);
    const int group = colors.Choose(at);
    if (group < 0 || !target)
        return;
    const CUserCommand command(target);   // the group it has already changes nothing
    if (symbolGroup)
        target->SetSymbolGroup(group);
    else
        target->SetIntervalGroup(group);
}

QRect CBaseFrame::LinkButtonRect(bool symbolGroup)
{
    LayoutCaptionButtons();
    return symbolGroup ? m_symbolRect : m_intervalRect;
}
