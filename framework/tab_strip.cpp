#include "framework/tab_strip.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <qdrawutil.h>

#include "util/app_preferences.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/workspace_file.h"

namespace {
CTabStrip* g_workspaceStrip = nullptr;
constexpr int kTabPadding = 12;
constexpr int kTabSlant = 6;

int ScrollArrowExtent(const QWidget* w)
{
    return w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
}

QString TabTextOf(const QString& key)
{
    return WorkspaceDisplayName(key);
}
} // namespace

CTabStrip* GetWorkspaceTabStrip() { return g_workspaceStrip; }
void SetWorkspaceTabStrip(CTabStrip* strip) { g_workspaceStrip = strip; }

CTabStrip::CTabStrip(int mode, QWidget* parent, int id) : QWidget(parent)
{
    setObjectName(QString::number(id));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    m_tabMode = mode == 1 || mode == 2;
    m_secondMode = mode == 2;
    m_tabFont = font();
    m_tabFont.setFamily(QStringLiteral("Arial"));
    m_selectedFont = m_tabFont;
    m_selectedFont.setBold(true);
    if (m_tabMode) {
        m_scroll = new QScrollBar(Qt::Horizontal, this);
        connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) {
            m_firstTab = v;
            Relayout();
            update();
        });
        if (m_secondMode)
            m_scroll2 = new QScrollBar(Qt::Horizontal, this);
    }
    setMinimumHeight(RowHeight() + 4);
}

CTabStrip::~CTabStrip()
{
    if (g_workspaceStrip == this)
        g_workspaceStrip = nullptr;
}

int CTabStrip::RowHeight() const { return QFontMetrics(m_tabFont).height() + 2; }

QStringList CTabStrip::Keys() const
{
    QStringList keys;
    for (const CTabItem& item : m_items)
        keys << item.key;
    return keys;
}

void CTabStrip::AddItem(const QString& key)
{
    for (const CTabItem& item : m_items)
        if (item.key.compare(key, Qt::CaseInsensitive) == 0)
            return;
    const QString text = TabTextOf(key);
    m_items.append({key, text, text, {}});
    if (m_items.size() == 1)
        m_selection = 0;
    Relayout();
    update();
    if (!m_frozen)
        SaveTabs();
    emit itemsChanged();
}

int CTabStrip::RemoveItem(int index)
{
    if (index < 0 || index >= m_items.size())
        return 0;
    if (m_owner)
        m_owner->SetModifiedFlag();
    if (m_items.size() == 1) {
        RemoveAllItems();
    } else {
        m_items.removeAt(index);
        // The selection stays on its tab, which moves up a place when one before it goes; when
        // the selected tab itself goes, the one before it (the new first, for the first) takes it.
        if (index < m_selection || (index == m_selection && m_selection > 0))
            --m_selection;
        Relayout();
        update();
    }
    if (!m_frozen)
        SaveTabs();
    emit selectionChanged(m_selection);
    emit itemsChanged();
    return 1;
}

void CTabStrip::RemoveAllItems()
{
    m_items.clear();
    m_selection = -1;
    m_firstTab = 0;
    Relayout();
    update();
    emit itemsChanged();
}

void CTabStrip::SelectItem(int index, bool open)
{
    if (index < 0 || index >= m_items.size()) {
        m_selection = -1;
        update();
        return;
    }
    m_selection = index;
    if (m_scroll)
        m_scroll->setValue(FirstTabShowing(index));
    update();
    emit selectionChanged(index);
    if (open)
        OpenItem(index);
}

void CTabStrip::SelectItemByName(const QString& text)
{
    // A tab is named by its key (the workspace path) only: a shown name drops the folder and
    // the extension, so "Night" would take the tab of another folder's "Night.wkf".
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].key.compare(text, Qt::CaseInsensitive) == 0) {
            SelectItem(i, false);
            return;
        }
    m_selection = -1;
    update();
}

void CTabStrip::OpenItem(int index)
{
    const QString key = m_items[index].key;
    if (m_openHandler) {
        m_openHandler(key);
        return;
    }
    QString path = key;
    if (!IsKestrunName(key) && QFileInfo(path).isRelative() && !g_AppPreferences.UserDir.isEmpty())
        path = QDir(g_AppPreferences.UserDir).filePath(path);
    // A strip inside a window (a link space) is ended by the workspace it opens: the open waits
    // until the click is handled.
    QueueWorkspaceOpen(this, [path] { OpenWorkspaceTab(path); });
}

void CTabStrip::SaveTabs() const
{
    const QString section = QStringLiteral("WorkspaceBar");
    WriteProfileInt(section, "TabCount", int(m_items.size()));
    for (int i = 0; i < m_items.size(); ++i)
        WriteProfileString(section, QStringLiteral("TabEntry%1").arg(i), m_items[i].key);
}

void CTabStrip::LoadTabs()
{
    const QString section = QStringLiteral("WorkspaceBar");
    const int count = ProfileListLength(section, "TabCount", "TabEntry");
    const bool frozen = m_frozen;
    m_frozen = true;   // loading does not write the list back entry by entry
    for (int i = 0; i < count; ++i) {
        const QString key = GetProfileString(section, QStringLiteral("TabEntry%1").arg(i));
        if (!key.isEmpty())
            AddItem(key);
    }
    m_frozen = frozen;
    m_selection = -1;
    update();
}

QString CTabStrip::FitText(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString dots = QStringLiteral("...");
    for (int n = int(text.size()) - 1; n >= 1; --n) {
        const QString candidate = text.left(n) + dots;
        if (metrics.horizontalAdvance(candidate) <= width)
            return candidate;
    }
    return QString();
}

QString CTabStrip::ShownText(int index) const
{
    if (index < 0 || index >= m_items.size())
        return QString();
    const QFontMetrics metrics(index == m_selection ? m_selectedFont : m_tabFont);
    return FitText(m_items[index].text, metrics, m_items[index].rect.width() - kTabPadding);
}

void CTabStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int arrow = ScrollArrowExtent(this);
    const int w = width() - 4 * arrow;
    if (w > 2 * arrow)
        m_scrollBarWidth = (w / 2 <= 2 * arrow) ? w : w / 2;
    else
        m_scrollBarWidth = 0;
    Relayout();
    update();
}

QSize CTabStrip::sizeHint() const
{
    return m_preferredWidth > 0 ? QSize(m_preferredWidth, minimumHeight()) : QWidget::sizeHint();
}

QSize CTabStrip::minimumSizeHint() const
{
    if (m_preferredWidth <= 0)
        return QWidget::minimumSizeHint();
    // Narrower than this, the layout on size gives the scroll bar no room and its arrows go.
    return QSize(std::min(m_preferredWidth, 6 * ScrollArrowExtent(this) + 1), minimumHeight());
}

void CTabStrip::SetPreferredWidth(int width)
{
    m_preferredWidth = width;
    // No wider: a bar's layout hands out the room of a row nobody else wants.
    setMaximumWidth(width > 0 ? width : QWIDGETSIZE_MAX);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateGeometry();
}

int CTabStrip::FirstTabShowing(int index) const
{
    const int first = std::clamp(m_firstTab, 0, LastFirstTab());
    if (index < 0 || index >= m_items.size() || index <= first)
        return std::max(0, std::min(index, first));
    // The fewest steps that bring the tab's right edge into the room.
    int f = first;
    while (f < index && m_tabLefts[index] + m_items[index].rect.width() - m_tabLefts[f] > TabsRoom())
        ++f;
    return std::min(f, LastFirstTab());
}

int CTabStrip::TabsRoom() const { return m_tabsRect.width() - 4; }

int CTabStrip::LastFirstTab() const
{
    // The first tab from which every tab to the end fits: scrolled there, the last one shows whole.
    const int n = int(m_items.size());
    if (n == 0)
        return 0;
    const int end = m_tabLefts[n - 1] + m_items[n - 1].rect.width();
    for (int i = 0; i < n; ++i)
        if (end - m_tabLefts[i] <= TabsRoom())
            return i;
    return n - 1;
}

void CTabStrip::Relayout()
{
    const int arrow = ScrollArrowExtent(this);
    const int h = height();
    if (m_tabMode && m_scrollBarWidth >= 2 * arrow) {
        const int barWidth = std::min(m_scrollBarWidth, std::max(0, width() - kSplitterWidth));
        const QRect bar(width() - barWidth, 0, barWidth, h);
        m_splitterRect = QRect(bar.left() - kSplitterWidth, 0, kSplitterWidth, h);
        if (m_scroll) {
            m_scroll->setGeometry(m_secondMode ? bar.adjusted(0, 0, -bar.width() / 2, 0) : bar);
            m_scroll->show();
        }
        if (m_scroll2) {
            m_scroll2->setGeometry(bar.adjusted(bar.width() / 2, 0, 0, 0));
            m_scroll2->show();
        }
        m_tabsRect = QRect(0, 0, m_splitterRect.left(), h);
    } else {
        m_splitterRect = QRect();
        if (m_scroll)
            m_scroll->hide();
        if (m_scroll2)
            m_scroll2->hide();
        m_tabsRect = rect();
    }

    // Each tab's left edge as if the strip began at the first tab.
    const QFontMetrics metrics(m_selectedFont);
    m_tabLefts.clear();
    int x = 0;
    // A name wider than the room gets a tab as wide as the room, its text shortened with "..."
    // when drawn (ShownText); a wider tab would only be cut off at the room's edge.
    const int widest = std::max(TabsRoom(), 2 * kTabPadding);
    for (CTabItem& item : m_items) {
        const int w = std::min(metrics.horizontalAdvance(item.text) + 2 * kTabPadding, widest);
        m_tabLefts.push_back(x);
        item.rect = QRect(0, m_tabsRect.top(), w, m_tabsRect.height() - 1);
        x += w - (m_tabMode ? kTabSlant : -2);
    }
    // The scroll bar counts tabs, not pixels: an arrow brings the next tab to the left edge, as
    // far as the last one then shows whole, so that a click always shows more of the strip and
    // every tab can be reached by mouse.
    const int lastFirst = LastFirstTab();
    if (m_scroll) {
        m_scroll->blockSignals(true);
        m_scroll->setRange(0, lastFirst);
        m_scroll->setSingleStep(1);
        m_scroll->setPageStep(1);
        m_scroll->setValue(std::clamp(m_firstTab, 0, lastFirst));
        m_scroll->blockSignals(false);
        m_firstTab = m_scroll->value();
    }
    const int first = m_tabMode && !m_items.isEmpty() ? std::clamp(m_firstTab, 0, lastFirst) : 0;
    const int shift = m_items.isEmpty() ? 0 : m_tabLefts[first];
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i].rect.moveLeft(m_tabsRect.left() + 2 + m_tabLefts[i] - shift);
}

int CTabStrip::HitTest(const QPoint& pos) const
{
    if (!m_tabsRect.contains(pos))
        return -1;
    // The selected tab is drawn on top, so it wins where tabs overlap.
    if (m_selection >= 0 && m_selection < m_items.size() && m_items[m_selection].rect.contains(pos))
        return m_selection;
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].rect.contains(pos))
            return i;
    return -1;
}

void CTabStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().button());
    auto drawTab = [&](int i, bool selected) {
        const CTabItem& item = m_items[i];
        const QRect r = item.rect;
        painter.setFont(selected ? m_selectedFont : m_tabFont);
        if (m_tabMode) {
            QPolygon shape;
            shape << QPoint(r.left(), r.top()) << QPoint(r.right(), r.top())
                  << QPoint(r.right() - kTabSlant, r.bottom()) << QPoint(r.left() + kTabSlant, r.bottom());
            painter.setBrush(selected ? palette().base() : palette().button());
            painter.setPen(palette().shadow().color());
            painter.drawPolygon(shape);
            if (selected) {
                painter.setPen(palette().base().color());
                painter.drawLine(r.left() + 1, r.top(), r.right() - 1, r.top());
            }
        } else {
            qDrawShadePanel(&painter, r, palette(), selected, 1);
        }
        painter.setPen(selected ? palette().text().color() : palette().buttonText().color());
        painter.drawText(r.adjusted(kTabPadding / 2, 0, -kTabPadding / 2, 0), Qt::AlignCenter, ShownText(i));
    };
    painter.save();
    painter.setClipRect(m_tabsRect);
    if (m_tabMode) {
        painter.setPen(palette().shadow().color());
        painter.drawLine(m_tabsRect.topLeft(), m_tabsRect.topRight());
        for (int i = 0; i < m_items.size(); ++i)
            if (i != m_selection)
                drawTab(i, false);
        if (m_selection >= 0 && m_selection < m_items.size())
            drawTab(m_selection, true);
    } else {
        for (int i = 0; i < m_items.size(); ++i)
            drawTab(i, i == m_selection);
    }
    painter.restore();
    if (!m_splitterRect.isEmpty()) {
        qDrawShadePanel(&painter, m_splitterRect, palette(), false, 1);
        qDrawShadePanel(&painter, m_splitterRect.adjusted(1, 1, -1, -1), palette(), false, 1);
    }
}

void CTabStrip::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (m_splitterRect.contains(pos)) {
            m_splitterDragging = true;
            grabMouse();
            return;
        }
        const int hit = HitTest(pos);
        if (hit >= 0 && hit != m_selection)
            SelectItem(hit, true);
    }
}

void CTabStrip::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_splitterDragging) {
        const int arrow = ScrollArrowExtent(this);
        m_scrollBarWidth = std::clamp(width() - pos.x(), 2 * arrow, std::max(2 * arrow, width() - kSplitterWidth));
        Relayout();
        update();
        return;
    }
    setCursor(m_splitterRect.contains(pos) ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void CTabStrip::mouseReleaseEvent(QMouseEvent*)
{
    if (m_splitterDragging) {
        m_splitterDragging = false;
        releaseMouse();
    }
}

void CTabStrip::RunContextCommand(int command, int index)
{
    switch (command) {
    case 33341:
        RemoveItem(index);
        break;
    case 33409: {
        const QString question = QStringLiteral("Are you sure you want to remove all items?");
        const bool yes = m_confirm ? m_confirm(question) : AskYesNo(this, question);
        if (yes) {
            RemoveAllItems();
            if (!m_frozen)
                SaveTabs();
        }
        break;
    }
    case 33410:
        if (m_owner) {
            m_owner->SetUsesIndexToc(!m_owner->UsesIndexToc());
            m_owner->SetModifiedFlag();
            if (m_owner->UsesIndexToc()) {
                RemoveAllItems();
                for (const QString& entry : m_owner->IndexList())
                    AddItem(entry);
                SelectItemByName(m_owner->CurrentIndexEntry());
            }
        }
        break;
    case 33359:
        if (m_owner)
            m_owner->ShowProperties();
        break;
    default:
        break;
    }
}

void CTabStrip::contextMenuEvent(QContextMenuEvent* event)
{
    m_contextItem = HitTest(event->pos());
    QMenu menu(this);
    QAction* remove = menu.addAction(QStringLiteral("&Remove"));
    remove->setEnabled(m_contextItem >= 0);
    QAction* removeAll = menu.addAction(QStringLiteral("Remove &All"));
    menu.addSeparator();
    QAction* index = menu.addAction(QStringLiteral("Use Index.TOC"));
    index->setCheckable(true);
    index->setEnabled(m_owner != nullptr);
    index->setChecked(m_owner && m_owner->UsesIndexToc());
    QAction* props = menu.addAction(QStringLiteral("&Properties..."));
    props->setEnabled(m_owner != nullptr);
    // In a window (a link space's strip) the item chosen is the user's command on its document.
    CBaseFrame* window = nullptr;
    for (QWidget* w = parentWidget(); w && !window; w = w->parentWidget())
        window = qobject_cast<CBaseFrame*>(w);
    const CUserCommand command(window ? window->GetDocument() : nullptr);
    QAction* chosen = menu.exec(event->globalPos());
    const int item = m_contextItem;
    if (chosen == remove)
        RunContextCommand(33341, item);
    else if (chosen == removeAll)
        RunContextCommand(33409, item);
    else if (chosen == index)
        RunContextCommand(33410, item);
    else if (chosen == props)
        RunContextCommand(33359, item);
}

void CTabStrip::StepSelection(int delta)
{
    if (m_selection < 0 || m_items.isEmpty())
        return;
    const int n = int(m_items.size());
    // The Ctrl of Ctrl+Page Up / Down belongs to the key: the tab's workspace replaces the open
    // windows as a click on the tab does, never joins them.
    const ShortcutCommandScope key;
    SelectItem(((m_selection + delta) % n + n) % n, true);
}

int TabStepOfKey(const QKeyEvent& event)
{
    if (!(event.modifiers() & Qt::ControlModifier))
        return 0;
    return event.key() == Qt::Key_PageUp ? -1 : event.key() == Qt::Key_PageDown ? 1 : 0;
}

bool ClaimTabStepKey(QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride || TabStepOfKey(*static_cast<QKeyEvent*>(event)) == 0)
        return false;
    event->accept();
    return true;
}

bool CTabStrip::event(QEvent* event)
{
    // A strip with the focus (a link space's) steps its own tabs.
    if (ClaimTabStepKey(event))
        return true;
    return QWidget::event(event);
}

void CTabStrip::keyPressEvent(QKeyEvent* event)
{
    if (const int step = TabStepOfKey(*event)) {
        StepSelection(step);
        return;
    }
    QWidget::keyPressEvent(event);
}

void CTabStrip::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::StyleChange) {
        m_tabFont = font();
        m_tabFont.setFamily(QStringLiteral("Arial"));
        m_selectedFont = m_tabFont;
        m_selectedFont.setBold(true);
        Relayout();
        update();
    }
    QWidget::changeEvent(event);
}
