#include "util/profile_widgets.h"

#include "pictures/font_choice.h"

#include "util/home_folder.h"
#include "util/message_boxes.h"
#include "util/profile.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QRegularExpression>
#include <QMargins>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QStringList>
#include <QWidget>
#include <QWindow>
#include <vector>

namespace {

// The frame the window system draws around a top-level window; none before it has drawn one.
// A frame the window manager is still building (read as 1x1 pixels) gives negative margins: it
// is not known yet either.
QMargins FrameMargins(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    if (margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0)
        return QMargins();
    return margins;
}

// Whether the window system has put a top-level window on screen, so that where Qt says it stands
// is where it stands. Between its show and then, the window manager frames it: Qt may then read
// it where the new frame stands for a moment (the screen's corner) and report that as a move, and
// sends that place along with any resize. The offscreen platform frames a window as it makes it.
bool OnScreenByWindowSystem(const QWidget* window)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return true;
    const QWindow* handle = window->windowHandle();
    return handle && handle->isExposed();
}

QRect MovedInside(const QRect& rect, const QRect& area);

// The frame margins by which a top-level window's normal rectangle is stored and applied: the
// first the window system gave it in its normal state, or the ones it was last placed by. The
// window manager's frame changes with the state (a maximised window often loses its side
// borders) and is told a moment after the state: read at every turn, the margins a window was
// placed by just after it was un-maximised would not be those its rectangle is read back by,
// and the rectangle would creep by the difference at every run. Kept, the rectangle stored is
// the rectangle applied, whatever the state at the exit.
class CNormalFrameMargins final : public QObject {
public:
    explicit CNormalFrameMargins(QWidget* window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("NormalFrameMargins"));
        window->installEventFilter(this);
        Record();
    }
    QMargins Margins() const { return m_margins; }
    bool Known() const { return m_known; }
    // Just out of the maximised or full-screen state, the frame Qt reads is still that state's
    // until the window system reports the window's new size: no normal frame is read from it.
    bool Stale() const { return m_stale; }
    void Use(const QMargins& margins)
    {
        m_margins = margins;
        m_known = true;
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::WindowStateChange) {
            const Qt::WindowStates sized = Qt::WindowMaximized | Qt::WindowFullScreen;
            if ((static_cast<QWindowStateChangeEvent*>(event)->oldState() & sized) && !(m_window->windowState() & sized))
                m_stale = true;
        } else if (watched == m_window && event->type() == QEvent::Resize && event->spontaneous()) {
            m_stale = false;
        }
        if (!m_known && watched == m_window
            && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show
                || event->type() == QEvent::Paint))
            Record();
        return false;
    }

private:
    void Record()
    {
        if (m_known || m_stale || !m_window->isVisible()
            || (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
            || !OnScreenByWindowSystem(m_window))
            return;
        const QMargins margins = FrameMargins(m_window);
        if (margins.isNull() && QGuiApplication::platformName() != QLatin1String("offscreen"))
            return;
        Use(margins);
    }

    QWidget* m_window;
    QMargins m_margins;
    bool m_known = false;
    bool m_stale = false;
};

CNormalFrameMargins* NormalFrameMarginsOf(const QWidget* window)
{
    return window->findChild<CNormalFrameMargins*>(QStringLiteral("NormalFrameMargins"), Qt::FindDirectChildrenOnly);
}

// Every top-level window that keeps a place learns its normal frame from the moment it is placed
// or shown.
void WatchNormalFrame(QWidget* window)
{
    if (window && window->isWindow() && !NormalFrameMarginsOf(window))
        new CNormalFrameMargins(window);
}

// The margins a top-level window's normal rectangle is stored and applied by: those kept, else
// the frame as it stands (none before the window system has drawn one).
QMargins PlacingMargins(const QWidget* window)
{
    const CNormalFrameMargins* kept = NormalFrameMarginsOf(window);
    return kept && kept->Known() ? kept->Margins() : FrameMargins(window);
}

// Puts a top-level window's frame at the rectangle the program gave it once the window system
// has put it on screen and its frame is known: until then its client area was given the whole
// rectangle, and where Qt says it stands is not yet to be trusted.
class CFrameKnownFit final : public QObject {
public:
    CFrameKnownFit(QWidget* window, const QRect& rect)
        : QObject(window), m_window(window), m_rect(rect), m_given(window->size()), m_asked(m_given)
    {
        setObjectName(QStringLiteral("FrameKnownFit"));
        window->installEventFilter(this);
        WatchNativeWindow();
    }
    // Where the frame is to stand, by the margins it is placed by (PlacingMargins).
    QRect Target() const { return Framed(PlacingMargins(m_window)); }
    // The window resized (for its title or its layout) before it is on screen: its frame will
    // stand at the rectangle so resized, keeping its horizontal centre (Framed).
    void Resized(const QSize& size) { m_asked = size; }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange))
            WatchNativeWindow();
        // The program's own resizes; the window system's reports of the size may be stale.
        if (watched == m_window && event->type() == QEvent::Resize && !event->spontaneous())
            m_asked = static_cast<QResizeEvent*>(event)->size();
        // The window system may frame the window where its client area already stands, with no
        // move or resize of it: being exposed, or the first paint after, is then the first
        // moment the frame is known.
        const bool mayBeKnown = watched == m_window
            ? event->type() == QEvent::Show || event->type() == QEvent::Move || event->type() == QEvent::Resize
                || event->type() == QEvent::Paint
            : event->type() == QEvent::Expose;
        if (mayBeKnown)
            Fit();
        return false;
    }

private:
    // The frame's rectangle by these margins: the one given, grown or shrunk in a direction the
    // program resized the window since by as much as it resized it, about its horizontal centre.
    // A window placed before its frame was known was given the whole rectangle, the frame's share
    // too: asked for less than that (a dialog fitted to its layout asks for its client area), it
    // may have left out only the frame, so its frame stands round that size once the margins are
    // known, and until then the rectangle is not shrunk for it.
    QRect Framed(const QMargins& margins) const
    {
        const auto extent = [&](int rect, int given, int asked, int frame) {
            if (asked >= given || given != rect)
                return rect + asked - given;
            return margins.isNull() ? rect : asked + frame;
        };
        const int width = extent(m_rect.width(), m_given.width(), m_asked.width(), margins.left() + margins.right());
        const int height = extent(m_rect.height(), m_given.height(), m_asked.height(), margins.top() + margins.bottom());
        return QRect(m_rect.left() - (width - m_rect.width()) / 2, m_rect.top(), width, height);
    }

    void WatchNativeWindow()
    {
        QWindow* handle = m_window->windowHandle();
        if (handle && handle != m_handle) {
            if (m_handle)
                m_handle->removeEventFilter(this);
            m_handle = handle;
            handle->installEventFilter(this);
        }
    }

    void Done()
    {
        setObjectName(QString());   // no longer pending, though deleted only later
        m_window->removeEventFilter(this);
        if (m_handle)
            m_handle->removeEventFilter(this);
        deleteLater();
    }

    void Fit()
    {
        // Maximised or minimised, the window system sizes it: a resize would undo that. The
        // rectangle stays its normal one, taken up when the window first stands normal on screen
        // (un-maximised by the user, say), so that it is the same rectangle it was given.
        if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
            return;
        if (!OnScreenByWindowSystem(m_window))
            return;
        if (FrameMargins(m_window).isNull())
            return;
        // By the margins its rectangle is read back by, those it had first in its normal state
        // once known.
        WatchNormalFrame(m_window);
        CNormalFrameMargins* kept = NormalFrameMarginsOf(m_window);
        if (!kept->Known()) {
            if (kept->Stale())
                return;
            kept->Use(FrameMargins(m_window));
        }
        const QMargins margins = kept->Margins();
        Done();
        // Only what is still as it was given fills the rectangle: a window the program resized
        // meanwhile keeps that size, its frame grown round it. What Qt read of its size while it
        // was framed is not asked for.
        const QRect target = Framed(margins);
        QSize size = target.size().shrunkBy(margins);
        bool refit = false;
        if (m_asked.width() == m_given.width())
            refit |= UnfixedFromGiven(Qt::Horizontal, size.width());
        if (m_asked.height() == m_given.height())
            refit |= UnfixedFromGiven(Qt::Vertical, size.height());
        size = size.expandedTo(m_window->minimumSize()).boundedTo(m_window->maximumSize());
        // The frame at the rectangle given, whatever Qt last read of the window while it was
        // framed: position and size in one request, so that no stale place goes along.
        QRect frame(target.topLeft(), size.grownBy(margins));
        if (const QScreen* screen = m_window->screen())
            frame = MovedInside(frame, screen->availableGeometry());
        m_window->setGeometry(QRect(frame.topLeft() + QPoint(margins.left(), margins.top()), size));
        // A window that sizes itself to its layout does so again from the size it now has.
        if (refit) {
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(m_window, &request);
        }
    }

    // A window whose size is fixed (a dialog keeping its layout's size fixes it as it shows, as
    // wide as it was made) and fixed at the size it was given took it from that whole rectangle,
    // frame included: fixed instead at its client's, or it would grow by its frame at each start.
    bool UnfixedFromGiven(Qt::Orientation o, int extent)
    {
        const bool across = o == Qt::Horizontal;
        const int given = across ? m_given.width() : m_given.height();
        const int least = across ? m_window->minimumWidth() : m_window->minimumHeight();
        const int most = across ? m_window->maximumWidth() : m_window->maximumHeight();
        if (least != given || most != given)
            return false;
        if (across)
            m_window->setFixedWidth(extent);
        else
            m_window->setFixedHeight(extent);
        return true;
    }

    QWidget* m_window;
    QPointer<QWindow> m_handle;
    QRect m_rect;   // the frame's, as it is to stand
    QSize m_given;  // the client area's, as the placement sized it
    QSize m_asked;  // the client area's, as the program last sized it by any means
};

CFrameKnownFit* PendingFrameFit(const QWidget* window)
{
    return static_cast<CFrameKnownFit*>(
        window->findChild<QObject*>(QStringLiteral("FrameKnownFit"), Qt::FindDirectChildrenOnly));
}

// A top-level window about to be maximised (or minimised) where it stands is owed the frame
// rectangle as its normal one: it is its place until it stands normal on screen, and it stands
// there then.
void OweNormalRect(QWidget* window, const QRect& rect)
{
    delete PendingFrameFit(window);
    new CFrameKnownFit(window, rect);
}

// The rectangle moved back inside the area as far as it reaches past an edge, its size kept (one
// wider or taller than the area keeps its left or top edge on it). The one rule for where a
// placed frame stands clear of the screen's panels, a widened one stays and a child window
// stands in its parent.
QRect MovedInside(const QRect& rect, const QRect& area)
{
    // An area not known yet (a screen the window system has not described) holds nothing: the
    // rectangle stays where it was rather than going to the corner.
    if (area.isEmpty())
        return rect;
    QRect inside = rect;
    inside.moveLeft(std::max(area.left(), std::min(rect.left(), area.right() + 1 - rect.width())));
    inside.moveTop(std::max(area.top(), std::min(rect.top(), area.bottom() + 1 - rect.height())));
    return inside;
}

// Remembers a child window's normal rectangle as it leaves its normal state (maximised or
// minimised inside its area): the window keeps it only privately, and its geometry is then the
// area's or the icon's.
class CChildNormalRect final : public QObject {
public:
    explicit CChildNormalRect(QWidget* window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("ChildNormalRect"));
        window->installEventFilter(this);
    }
    QRect Rect() const { return m_rect; }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Seen before the window itself takes the new state: it still stands at its normal place.
        // (The window tells itself of the states it takes on its own as overrides; those are
        // not leaving the normal state.)
        if (watched == m_window && event->type() == QEvent::WindowStateChange) {
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            if (!change->isOverride() && !(change->oldState() & (Qt::WindowMaximized | Qt::WindowMinimized)))
                m_rect = m_window->geometry();
        }
        return false;
    }

private:
    QWidget* m_window;
    QRect m_rect;
};

CChildNormalRect* ChildNormalRect(const QWidget* window)
{
    return window ? window->findChild<CChildNormalRect*>(QStringLiteral("ChildNormalRect"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

// Records where a top-level window stands each time the window system has it on screen, framed,
// and puts it back there when its native window is made anew.
class CPlaceKeeper final : public QObject {
public:
    explicit CPlaceKeeper(QWidget* window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("PlaceKeeper"));
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
        case QEvent::Paint:
            Record();
            break;
        case QEvent::WinIdChange:
            // Made anew while Qt is inside its own making of it: put back once that is done. A
            // window made anew before it stood on screen (a web page read with the start-up
            // workspace) is put back in the state it was shown in, its normal rectangle Qt's.
            // A maximised window still owed its normal rectangle (shown maximised since it was
            // placed) is owed it by this keeper from here on.
            if (m_window->isMaximized() && (!m_frame.isValid() || PendingFrameFit(m_window))) {
                m_maximized = true;
                m_frame = SavedWindowRect(m_window);
                delete PendingFrameFit(m_window);
            }
            if (m_frame.isValid() || m_maximized) {
                m_renewed = true;
                m_maximizeAsked = false;
                QMetaObject::invokeMethod(this, [this] { PutBack(); }, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Record()
    {
        if (!m_window->isVisible() || m_window->isMinimized() || !OnScreenByWindowSystem(m_window)
            || FrameMargins(m_window).isNull()) {
            return;
        }
        // The window manager tells the new window's normal state only once it has mapped it.
        if (m_renewed) {
            if (m_maximized && !m_window->isMaximized()) {
                Maximize();
                return;
            }
            m_renewed = false;
            m_maximizeAsked = false;
        }
        if (PendingFrameFit(m_window))
            return;
        m_frame = SavedWindowRect(m_window);
        m_maximized = m_window->isMaximized();
    }
    void PutBack()
    {
        if (!m_window->isVisible())
            return;
        if (!m_maximized)
            MoveToSavedWindowRect(m_window, m_frame);
        else if (!m_window->isMaximized())
            Maximize();
    }
    // Maximised again from the normal state the new native window was mapped in, where it
    // stands. Qt and the window manager take the rectangle the window stands at as its normal one
    // when it is maximised: that is where the maximised client area stood, and taken so it would
    // be saved as the user's rectangle (and un-maximised, the window would reach past the screen
    // by its frame). The window is not put at its normal rectangle first: the window manager then
    // maximises it with no size change that Qt hears of, and Qt would lay it out at the normal
    // size inside the maximised frame. It is owed that rectangle instead, as a window restored
    // maximised is: SavedWindowRect gives it, and the window stands there once it is un-maximised.
    // Asked once: asked again before the answer, the requests would cross.
    void Maximize()
    {
        if (m_maximizeAsked)
            return;
        m_maximizeAsked = true;
        if (m_frame.isValid() && SavedWindowRect(m_window) != m_frame)
            OweNormalRect(m_window, m_frame);
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
    }

    QWidget* m_window;
    QRect m_frame;    // as SavedWindowRect gives it: the normal frame, whatever the state
    bool m_maximized = false;
    bool m_renewed = false;   // made anew, not yet back as it stood
    bool m_maximizeAsked = false;   // maximised again since it was made anew, not yet answered
};

} // namespace

void KeepPlaceThroughNewNativeWindow(QWidget* window)
{
    if (window && window->isWindow() && !window->findChild<QObject*>(QStringLiteral("PlaceKeeper"), Qt::FindDirectChildrenOnly)) {
        WatchNormalFrame(window);
        new CPlaceKeeper(window);
    }
}

namespace {

constexpr const char* kHiddenFrame = "tqHiddenFrame";
constexpr const char* kHiddenClient = "tqHiddenClient";

class CShownAgainPlacement final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Hide && type != QEvent::Show) || event->spontaneous() || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        const Qt::WindowType kind = window->windowType();
        if (!window->isWindow() || (kind != Qt::Window && kind != Qt::Dialog && kind != Qt::Tool))
            return false;
        if (type == QEvent::Hide) {
            // Only a place the window system has shown it at, framed, in its normal state.
            const bool placed = !(window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
                && OnScreenByWindowSystem(window) && !FrameMargins(window).isNull() && !PendingFrameFit(window);
            window->setProperty(kHiddenFrame, placed ? QVariant(SavedWindowRect(window)) : QVariant());
            window->setProperty(kHiddenClient, placed ? QVariant(window->geometry()) : QVariant());
            return false;
        }
        const QRect frame = window->property(kHiddenFrame).toRect();
        const QRect client = window->property(kHiddenClient).toRect();
        if (!frame.isValid())
            return false;
        window->setProperty(kHiddenFrame, QVariant());
        window->setProperty(kHiddenClient, QVariant());
        // Placed anew while hidden (a stored placement applied, a fit pending): that place holds.
        if (PendingFrameFit(window) || window->geometry() != client
            || (window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
            return false;
        MoveToSavedWindowRect(window, frame);
        return false;
    }
};

} // namespace

void InstallShownAgainPlacement(QCoreApplication* app)
{
    const QString name = QStringLiteral("ShownAgainPlacement");
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* placement = new CShownAgainPlacement(app);
    placement->setObjectName(name);
    app->installEventFilter(placement);
}

void KeepFrameOnScreen(QWidget* window, const QRect& frame)
{
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen || !window->isWindow())
        return;
    const QRect inside = MovedInside(frame, screen->availableGeometry());
    if (inside.topLeft() != frame.topLeft())
        window->move(inside.topLeft());
}

void ResizeWhereItStands(QWidget* window, const QSize& size)
{
    if (!window)
        return;
    // Not on screen yet: where Qt says it stands may be where the window manager's new frame
    // stood for a moment; the frame is placed once it is on screen, at its rectangle so resized.
    if (CFrameKnownFit* fit = PendingFrameFit(window)) {
        fit->Resized(size);
        window->resize(size);
        return;
    }
    // Reckoned before the resize: the window system reports a top-level window's new size later.
    const QRect frame(window->pos(), window->frameGeometry().size());
    const QSize grow = size - window->size();
    window->resize(size);
    if (!window->isWindow() || !window->testAttribute(Qt::WA_Moved))
        return;
    const QRect resized(frame.topLeft() - QPoint(grow.width() / 2, 0), frame.size() + grow);
    window->move(resized.topLeft());
    KeepFrameOnScreen(window, resized);
}

QRect SavedWindowRect(const QWidget* window)
{
    if (!window)
        return {};
    const bool normalState = !window->isMaximized() && !window->isMinimized();
    // Put at a rectangle and not yet placed there on screen in its normal state (never shown,
    // shown maximised or minimised since, or lost by the window manager as it was mapped): that
    // rectangle is its place, not its client area as it stands.
    if (window->isWindow())
        if (const CFrameKnownFit* fit = PendingFrameFit(window))
            return fit->Target();
    if (!window->isWindow() && !normalState)
        if (const CChildNormalRect* kept = ChildNormalRect(window); kept && kept->Rect().isValid())
            return kept->Rect();
    const QRect normal = !normalState && window->normalGeometry().isValid() ? window->normalGeometry()
                                                                            : window->geometry();
    if (!window->isWindow())
        return normal;
    // Qt keeps a top-level window's rectangle as a client area, maximised or not: it is grown by
    // the margins MoveToSavedWindowRect takes off. A maximised one never seen normal has no
    // normal frame: its rectangle is taken as a frame as it stands.
    if (normalState)
        return normal.marginsAdded(PlacingMargins(window));
    const CNormalFrameMargins* kept = NormalFrameMarginsOf(window);
    return normal.marginsAdded(kept && kept->Known() ? kept->Margins() : QMargins());
}

void MoveToSavedWindowRect(QWidget* window, const QRect& rect)
{
    if (!window)
        return;
    if (!window->isWindow()) {
        // A maximised or minimised child given a geometry would take it as its current one and
        // go back to its old normal place when restored: it is restored first.
        if (window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))
            window->setWindowState(window->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
        window->setGeometry(rect);
        return;
    }
    WatchNormalFrame(window);
    delete PendingFrameFit(window);
    window->resize(rect.size().shrunkBy(PlacingMargins(window)));
    window->move(rect.topLeft());   // a top-level window's position is its frame's
    // Until the window system has it on screen, framed, what it reports of the window is not its
    // place: the frame is put at the rectangle then.
    if (FrameMargins(window).isNull() || !OnScreenByWindowSystem(window))
        new CFrameKnownFit(window, rect);
}

bool GetWindowPlacement(const QWidget* window, WindowPlacement& p)
{
    if (!window)
        return false;
    p = WindowPlacement{};
    if (window->isMinimized())
        p.showCmd = kShowMinimized;
    else if (window->isMaximized())
        p.showCmd = kShowMaximized;
    else if (window->isHidden())
        p.showCmd = kShowHide;
    else
        p.showCmd = kShowNormal;
    p.normal = WinRect::fromQRect(SavedWindowRect(window));
    return true;
}

void SetWindowPlacement(QWidget* window, const WindowPlacement& p)
{
    if (!window)
        return;
    MoveToSavedWindowRect(window, p.normal.toQRect());
    switch (p.showCmd) {
    case kShowHide:
        window->hide();
        break;
    case kShowMinimized:
        window->showMinimized();
        break;
    case kShowMaximized:
        window->showMaximized();
        break;
    default:
        window->showNormal();
        break;
    }
}

void KeepInsideParent(QWidget* window)
{
    if (!window || window->isWindow() || window->isMaximized() || window->isMinimized())
        return;
    const QWidget* parent = window->parentWidget();
    const QRect area = parent ? parent->rect() : QRect();
    if (area.isEmpty())
        return;
    const QRect r = MovedInside(window->geometry(), area);
    if (r.topLeft() != window->geometry().topLeft())
        window->move(r.topLeft());
}

std::string GetPlacementText(const QWidget* window)
{
    WindowPlacement p;
    if (!GetWindowPlacement(window, p))
        return {};
    p.flags = window->isMaximized() ? kPlacementRestoreToMaximized : 0u;
    return FormatPlacementText(p);
}

void KeepChildNormalRect(QWidget* window)
{
    if (window && !ChildNormalRect(window))
        new CChildNormalRect(window);
}

WinRect StoredWindowRect(const QWidget* window) { return WinRect::fromQRect(SavedWindowRect(window)); }

void ApplyStoredPlacement(QWidget* window, const WinRect& rect, std::string_view placement)
{
    WindowPlacement p;
    const bool byText = ParsePlacementText(placement, p);
    if (!window || (!byText && rect.isEmpty()))
        return;
    if (!byText) {
        p = WindowPlacement{};
        p.showCmd = window->isHidden() ? kShowHide : kShowNormal;
        p.normal = rect;
    }
    p.flags |= kPlacementSetMinPosition;
    // Placing a window shows it and changes its state, and a window applies the placement it read
    // as it is shown: from inside that, the window is already being put where its file says, and
    // applying it again would restore it and maximise it anew, without end.
    static std::vector<const QWidget*> placing;
    if (std::find(placing.begin(), placing.end(), window) != placing.end())
        return;
    placing.push_back(window);
    SetWindowPlacement(window, p);
    placing.erase(std::find(placing.begin(), placing.end(), window));
}

void ApplyPlacementText(QWidget* window, std::string_view text)
{
    WindowPlacement p;
    if (!window || !ParsePlacementText(text, p))
        return;
    p.flags += kPlacementSetMinPosition;
    SetWindowPlacement(window, p);
}

namespace {

// Notes a top-level window's first show, which outlives its native window: the window manager's
// close takes that before the window is deleted and saves its place.
class CShownMark final : public QObject {
public:
    explicit CShownMark(QWidget* window) : QObject(window), m_shown(window->isVisible())
    {
        setObjectName(QStringLiteral("ShownMark"));
        if (!m_shown)
            window->installEventFilter(this);
    }
    bool Shown() const { return m_shown; }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            m_shown = true;
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    bool m_shown;
};

const CShownMark* ShownMarkOf(const QWidget* window)
{
    return static_cast<const CShownMark*>(
        window->findChild<QObject*>(QStringLiteral("ShownMark"), Qt::FindDirectChildrenOnly));
}

void WatchFirstShow(QWidget* window)
{
    if (window->isWindow() && !ShownMarkOf(window))
        new CShownMark(window);
}

} // namespace

bool HasPlaceWorthSaving(const QWidget* window)
{
    if (!window)
        return false;
    if (!window->isWindow() || window->isVisible() || window->testAttribute(Qt::WA_Moved))
        return true;
    const CShownMark* mark = ShownMarkOf(window);
    return mark && mark->Shown();
}

static QString SectionOrSettings(const QString& section)
{
    return section.isEmpty() ? QStringLiteral("Settings") : section;
}

void SaveWindowPos(QWidget* window, const QString& section, bool keepNormalRect)
{
    if (!HasPlaceWorthSaving(window))
        return;
    WindowPlacement p;
    if (!GetWindowPlacement(window, p))
        return;
    p.flags = window->isMaximized() ? kPlacementRestoreToMaximized : 0u;
    // The normal rectangle is already where the window stands on screen (SavedWindowRect): both
    // forms of the keep flag store the same rectangle with Qt's windows.
    WriteProfileString(SectionOrSettings(section), QStringLiteral("WindowPos"),
                       QString::fromStdString(FormatPlacementText(p)));
}

QRect RestoredWindowRect(const QRect& saved, const QRect& desktop)
{
    if (desktop.isEmpty() || desktop.contains(saved))
        return saved;
    return QRect(desktop.topLeft(), saved.size());
}

int RestoreWindowPos(QWidget* window, const QString& section, bool usePlacement, bool hide)
{
    if (!window)
        return 0;
    // Whether or not a place is stored, the window that saves its place learns from here on
    // that it has been on screen.
    WatchFirstShow(window);
    WatchNormalFrame(window);
    WindowPlacement p;
    const QString text = GetProfileString(SectionOrSettings(section), QStringLiteral("WindowPos"));
    if (text.isEmpty() || !ParsePlacementText(text.toStdString(), p))
        return 0;
    if (usePlacement) {
        const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        const QRect desktop = screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
        p.normal = WinRect::fromQRect(RestoredWindowRect(p.normal.toQRect(), desktop));
    }
    if (hide)
        p.showCmd = kShowHide;
    SetWindowPlacement(window, p);   // moving and showing is the same step here
    return 1;
}

QFont FontFromLogFont(const LogFont& lf)
{
    QFont font(QString::fromStdString(lf.faceName()));
    if (lf.lfHeight != 0)
        font.setPixelSize(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight);
    if (lf.lfWeight > 0)
        font.setWeight(QFont::Weight(qBound(1, int(lf.lfWeight), 1000)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    if ((lf.lfPitchAndFamily & 0x03) == 1)   // fixed pitch
        font.setFixedPitch(true);
    return font;
}

LogFont LogFontFromFont(const QFont& font)
{
    LogFont lf;
    const int px = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    lf.lfHeight = -px;
    lf.lfWeight = font.weight();
    lf.lfItalic = font.italic() ? 1 : 0;
    lf.lfUnderline = font.underline() ? 1 : 0;
    lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
    lf.lfPitchAndFamily = font.fixedPitch() ? 1 : 2;
    lf.setFaceName(font.family().toStdString());
    return lf;
}

void CreateFontWithFallback(QFont& font, LogFont& description)
{
    font = FontFromLogFont(description);
    if (description.faceName().empty() || QFontInfo(font).family().isEmpty()) {
        const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        description = LogFontFromFont(system);
        font = system;
    }
}

bool ChooseLogFont(QWidget* parent, LogFont& font, const QString& title)
{
    const tqfont::FontChoice choice = tqfont::ChooseShownFont(parent, FontFromLogFont(font), title);
    if (!choice.accepted)
        return false;
    if (!choice.changed)
        return true;
    const LogFont chosen = LogFontFromFont(choice.chosen);
    if (choice.otherFace) {
        font = chosen;
        return true;
    }
    font.lfHeight = chosen.lfHeight;
    font.lfWeight = chosen.lfWeight;
    font.lfItalic = chosen.lfItalic;
    font.lfUnderline = chosen.lfUnderline;
    font.lfStrikeOut = chosen.lfStrikeOut;
    return true;
}

int GetHeaderOrder(const QHeaderView* header, int* order, int count)
{
    for (int i = 0; i < count; ++i)
        order[i] = 0;
    if (!header)
        return 0;
    for (int v = 0; v < count && v < header->count(); ++v)
        order[v] = header->logicalIndex(v);
    return 1;
}

void SetHeaderOrder(QHeaderView* header, const int* order, int count)
{
    if (!header)
        return;
    for (int v = 0; v < count && v < header->count(); ++v) {
        const int logical = order[v];
        if (logical < 0 || logical >= header->count())
            continue;
        const int from = header->visualIndex(logical);
        if (from != v)
            header->moveSection(from, v);
    }
}

static QString JoinInts(const std::vector<int>& values)
{
    QStringList parts;
    for (int v : values)
        parts << QString::number(v);
    return parts.join(QLatin1Char(','));
}

static std::vector<int> SplitInts(const QString& text, int count)
{
    std::vector<int> out(size_t(count), 0);
    std::string rest = text.toStdString();
    for (int i = 0; i < count && !rest.empty(); ++i) {
        out[size_t(i)] = RecordAtoi(rest);
        rest = TextAfterComma(rest);
    }
    return out;
}

void SaveListColumnProfile(const QString& section, const QHeaderView* header, int count)
{
    if (!header || count <= 0)
        return;
    std::vector<int> order(size_t(count), 0);
    GetHeaderOrder(header, order.data(), count);
    std::vector<int> widths(size_t(count), 0);
    for (int v = 0; v < count; ++v) {
        const int logical = order[size_t(v)];
        if (logical >= 0 && logical < count)
            widths[size_t(logical)] = header->sectionSize(logical);
    }
    WriteProfileInt(section, QStringLiteral("LcColCount"), count);
    WriteProfileString(section, QStringLiteral("LcOrderProfile"), JoinInts(order));
    WriteProfileString(section, QStringLiteral("LcWidthProfile"), JoinInts(widths));
}

void LoadListColumnProfile(const QString& section, QHeaderView* header, int count)
{
    if (!header || count <= 0)
        return;
    const int stored = GetProfileInt(section, QStringLiteral("LcColCount"), 0);
    const QString orderText = GetProfileString(section, QStringLiteral("LcOrderProfile"));
    const QString widthText = GetProfileString(section, QStringLiteral("LcWidthProfile"));
    if (stored == 0 || stored != count || orderText.isEmpty() || widthText.isEmpty())
        return;
    const std::vector<int> widths = SplitInts(widthText, count);
    for (int i = 0; i < count && i < header->count(); ++i)
        header->resizeSection(i, widths[size_t(i)]);
    const std::vector<int> order = SplitInts(orderText, count);
    SetHeaderOrder(header, order.data(), count);
}

void CMyFileDialog::LoadLastFolder(const QString& key)
{
    m_profileKey = key;
    const QString folder = GetRememberedFolder(key);
    if (!folder.isEmpty())
        setDirectory(folder);
}

int CMyFileDialog::DoModalRemember()
{
    const int result = exec();
    if (result == QDialog::Accepted && !m_profileKey.isEmpty() && !selectedFiles().isEmpty())
        SetRememberedFolder(m_profileKey, QFileInfo(selectedFiles().first()).absolutePath());
    return result;
}

QString ChooseWaveFile(QWidget* parent, const QString& initialFile)
{
    CMyFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("wav"));
    dialog.setNameFilters({QStringLiteral("Wav Files (*.wav)"), QStringLiteral("All Files (*)")});
    dialog.setDirectory(ShippedSoundsFolder());
    dialog.LoadLastFolder(QStringLiteral("Wave"));
    if (!initialFile.isEmpty())
        dialog.selectFile(initialFile);
    if (dialog.DoModalRemember() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

namespace {

// One offered file type of a filter: its extensions, or none for "All Files" ("*", "*.*"),
// which names no type.
struct OfferedType {
    QStringList extensions;
};

OfferedType OfferedTypeOf(const QString& entry)
{
    // "Name (*.a *.b)", "Name (.a)(*.a)" or "*.a;*.b": the patterns are the words that start
    // with "*".
    static const QRegularExpression word(QStringLiteral("\\*[^\\s();]*"));
    OfferedType type;
    for (auto it = word.globalMatch(entry); it.hasNext();) {
        const QString pattern = it.next().captured(0);
        if (pattern.startsWith(QLatin1String("*.")) && pattern.size() > 2 && pattern != QLatin1String("*.*"))
            type.extensions << pattern.mid(2);
    }
    return type;
}

// A file name that names no file: nothing but dots and blanks ("", ".", "..", " . "), which the
// extension would make a bare extension (".wkf") or a folder.
bool IsEmptyBaseName(const QString& name)
{
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(' '); });
}

} // namespace

SaveFileName NameSaveFile(const QString& typed, const QString& filter, const QString& selected)
{
    SaveFileName result{typed, false};
    if (typed.isEmpty())
        return result;
    // What follows the last '/': a folder path ("/h/") or dots alone name no file.
    const QString fileName = typed.mid(typed.lastIndexOf(QLatin1Char('/')) + 1);
    const SaveFileName unnamed{QString(), false, true};
    if (IsEmptyBaseName(fileName))
        return unnamed;
    std::vector<OfferedType> offered;
    for (const QString& entry : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts))
        offered.push_back(OfferedTypeOf(entry));
    // A typed extension is kept only where a named type lists it: "All Files" names no type, so
    // "my.day" is a name with dots, not a file of type "day".
    const bool namedTypes = std::any_of(offered.begin(), offered.end(),
                                        [](const OfferedType& type) { return !type.extensions.isEmpty(); });
    if (!namedTypes)
        return result;
    const QString suffix = QFileInfo(typed).suffix();
    if (!suffix.isEmpty()) {
        for (const OfferedType& type : offered)
            if (type.extensions.contains(suffix, Qt::CaseInsensitive))
                return IsEmptyBaseName(fileName.chopped(suffix.size() + 1)) ? unnamed : result;
        result.foreign = true;
    }
    // The selected type's extension; with "All Files" selected, the first type's, as a dialog's
    // default extension.
    QString extension;
    const OfferedType chosen = OfferedTypeOf(selected);
    if (!chosen.extensions.isEmpty())
        extension = chosen.extensions.first();
    for (auto it = offered.begin(); extension.isEmpty() && it != offered.end(); ++it)
        if (!it->extensions.isEmpty())
            extension = it->extensions.first();
    if (extension.isEmpty())
        return result;
    QString name = typed;
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    result.path = name + QLatin1Char('.') + extension;
    return result;
}

QString SaveFileNameWithExtension(const QString& chosen, const QString& filter, const QString& selected)
{
    return NameSaveFile(chosen, filter, selected).path;
}

QString GetSaveFileName(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                        const QString& refusal)
{
    QFileDialog dialog(parent, title, start, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog would ask about the name as typed; the extension may come after it, so the
    // question is put below, about the name the file really gets.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        const QString typed = dialog.selectedFiles().first();
        const SaveFileName name = NameSaveFile(typed, filter, dialog.selectedNameFilter());
        if (name.unnamed) {
            // As the dialog says of a name it cannot take; then it asks again.
            ShowMessageBox(&dialog, QStringLiteral("%1\nThe file name is not valid.").arg(typed),
                           QMessageBox::Warning, QMessageBox::Ok);
            continue;
        }
        if (name.foreign && !refusal.isEmpty()) {
            ShowMessageBox(parent, refusal, QMessageBox::Information, QMessageBox::Ok);
            return {};
        }
        // "No" to replacing a file is no to that name, not to saving: the dialog asks again.
        if (MayReplaceFile(parent, name.path))
            return name.path;
    }
}

bool MayReplaceFile(QWidget* parent, const QString& path)
{
    return !QFileInfo::exists(path)
        || AskYesNo(parent, QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()));
}
