/*
 * Implements the two tab strips along a chart's bottom edge, one of symbols and one of intervals,
 * along with the chart view's code that places, shows and cycles them and a dialog for their
 * settings. Each strip keeps its tabs sorted in m_tabs. AddTab inserts a tab; Layout turns the
 * scroll offset into tab rectangles and arrow states; paintEvent and TabAtPoint read those
 * rectangles, so any change to the tabs or to m_scroll must be followed by Layout. Choosing a tab
 * by a click, a step key or a cycle hint goes through SelectTab with notify set: it saves and
 * reloads the chart's styles when remembering is on, switches the document and tells the link hub.
 * The view's OnTabHint answers document hints that read, restore, cycle or resync the tabs, and
 * LayoutTabBar splits the bottom row between the strips by the document's percentage.
 */
#include "chart/chart_tab_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <memory>

#include "framework/symbol_link_hub.h"
#include "framework/tab_strip.h"
#include "marketdata/data_set_manager.h"
#include "util/draw_helpers.h"
#include "util/list_helpers.h"
#include "util/message_boxes.h"
#include "chart/chart_doc.h"
#include "chart/chart_view.h"

namespace {

// Pixels moved by one click, or one auto-repeat, of a scroll arrow.
constexpr int kScrollStep = 20;
// Width of the draggable band between the symbol strip and the interval strip; LayoutTabBar,
// TabSplitterBand and the drag feedback all use it.
constexpr int kTabSplitterWidth = 8;

// The inverted halftone band a drag of the tab splitter shows over the strips.
class HalftoneBand final : public QWidget {
public:
    explicit HalftoneBand(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("TabSplitterFeedback"));
        // Mouse events pass through to the chart view beneath, so the view keeps receiving the
        // drag while the band follows it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // XORs a white Dense4 checker over the band's area, so the band shows against any colour
        // beneath it.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(rect(), QBrush(Qt::white, Qt::Dense4Pattern));
    }
};

// The style's scroll-bar extent is used both as each arrow's width and as the basis of
// StripHeight.
int ArrowWidth() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

// The leading number of an interval text (0 when it has none).
long LeadingNumber(const QString& text)
{
    long n = 0;
    for (QChar c : text.trimmed()) {
        if (!c.isDigit())
            break;
        n = n * 10 + c.digitValue();
        // Stops adding digits once the value passes 100000000, so a long run of digits cannot
        // overflow long. Examples: "15 min" gives 15, "Daily" gives 0.
        if (n > 100000000)
            break;
    }
    return n;
}

QString AfterPrefix(const QString& symbol)
{
    // "NYSE:IBM" gives "IBM"; a symbol with no colon is returned whole. Only the first colon
    // splits.
    const int colon = symbol.indexOf(QLatin1Char(':'));
    return colon < 0 ? symbol : symbol.mid(colon + 1);
}

} // namespace

CSymbolIntervalBar::CSymbolIntervalBar(Kind kind, CChartDoc* doc, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_doc(doc)
{
    // The widget's object name is the strip's numeric id, 102 for symbols and 101 for intervals.
    setObjectName(QString::number(kind == SymbolStrip ? kSymbolStripId : kIntervalStripId));
    // Click focus lets keyPressEvent and event() see step keys once the user has clicked the
    // strip.
    setFocusPolicy(Qt::ClickFocus);
    // The strip's scroll bar is only its two arrows: as buttons each can be greyed on its own at
    // the end the tabs cannot pass, which one scroll-bar widget cannot show.
    const auto makeArrow = [this](Qt::ArrowType type, int direction) {
        auto* arrow = new QToolButton(this);
        arrow->setArrowType(type);
        arrow->setFocusPolicy(Qt::NoFocus);
        // Auto-repeat makes a held arrow keep calling ScrollBy, one step per repeat.
        arrow->setAutoRepeat(true);
        connect(arrow, &QToolButton::clicked, this, [this, direction] { ScrollBy(direction); });
        return arrow;
    };
    m_leftArrow = makeArrow(Qt::LeftArrow, -1);
    m_rightArrow = makeArrow(Qt::RightArrow, +1);
    MakeFonts();
    // Initial size only; LayoutTabBar sets the real geometry.
    resize(200, StripHeight());
}

int CSymbolIntervalBar::StripHeight() { return ArrowWidth() + 2; }

void CSymbolIntervalBar::MakeFonts()
{
    // Arial at the interface size, stepped down until a line fits the strip.
    m_font = QApplication::font();
    m_font.setFamily(QStringLiteral("Arial"));
    // Starts from the application font's pixel size, or from its line height when the size is
    // given in points (pixelSize() is -1). Each step down checks whether the line height plus 2
    // fits StripHeight. Size 1 is the floor even if it still does not fit.
    int size = std::max(1, m_font.pixelSize() > 0 ? m_font.pixelSize() : QFontMetrics(m_font).height());
    for (; size > 1; --size) {
        m_font.setPixelSize(size);
        if (QFontMetrics(m_font).height() + 2 <= StripHeight())
            break;
    }
    m_boldFont = m_font;
    // The bold copy is used only for the selected tab. Tab widths are measured with the regular
    // font, so a bold label can overrun its tab; paintEvent then leaves it unlabelled.
    m_boldFont.setWeight(QFont::Bold);
}

bool CSymbolIntervalBar::Greater(const Tab& tab, const QString& text) const
{
    // Symbol tabs sort by the part after the prefix, so "NYSE:IBM" and "IBM" sort at the same
    // place.
    if (m_kind == SymbolStrip)
        return QString::compare(tab.label, AfterPrefix(text), Qt::CaseInsensitive) > 0;
    const long a = LeadingNumber(tab.text), b = LeadingNumber(text);
    // Intervals that both start with a number compare by that number, so "5 min" comes before "15
    // min". If either has none, they compare as text, ignoring case.
    if (a != 0 && b != 0)
        return a > b;
    return QString::compare(tab.text, text, Qt::CaseInsensitive) > 0;
}

bool CSymbolIntervalBar::IsTabFor(const Tab& tab, const QString& text) const
{
    if (m_kind == SymbolStrip)
        return IsSameInstrument(tab.text.toStdString(), text.toStdString());
    return tab.text.compare(text, Qt::CaseInsensitive) == 0;
}

void CSymbolIntervalBar::AddTab(const QString& given, bool notify)
{
    QString text = given.trimmed();
    if (text.isEmpty())
        return;
    // Normalising before the duplicate check below means two spellings of one interval collapse
    // into a single tab.
    if (m_kind == IntervalStrip)
        text = ShortIntervalText(text);   // the program's one short form of an interval
    // A duplicate is dropped silently: nothing is selected and the document is not marked
    // modified.
    for (const Tab& tab : m_tabs)
        if (IsTabFor(tab, text))
            return;
    Tab tab;
    tab.text = text;
    tab.label = m_kind == SymbolStrip ? AfterPrefix(text) : text;
    // 12 pixels of padding around the label; paintEvent indents the text by 8 of them.
    tab.width = QFontMetrics(m_font).horizontalAdvance(tab.label) + 12;
    // Inserts before the first tab that sorts after the new text, so the vector stays sorted.
    // Example: adding "15 min" to [5 min, 60 min] stops at "60 min" and gives index 1.
    auto at = std::find_if(m_tabs.begin(), m_tabs.end(), [&](const Tab& t) { return Greater(t, text); });
    const int index = int(at - m_tabs.begin());
    m_tabs.insert(at, tab);
    // Shifts the context-menu index so it still names the same tab after the insertion.
    if (m_contextTab >= index)
        ++m_contextTab;
    // Clearing the selection makes the SelectTab below see a different index, so it always scrolls
    // the new tab into view and repaints.
    m_selected = -1;
    Layout();
    // Selects without notify: adding a tab does not switch the chart.
    SelectTab(index, false);
    if (notify && m_doc)
        m_doc->SetModifiedFlag();
}

void CSymbolIntervalBar::RemoveTab(int index)
{
    if (index < 0 || index >= TabCount())
        return;
    if (m_doc)
        m_doc->SetModifiedFlag();
    // Removing the last tab goes through RemoveAllTabs, which also resets the scroll offset to 0.
    if (TabCount() == 1) {
        RemoveAllTabs(true);
        return;
    }
    m_tabs.erase(m_tabs.begin() + index);
    // After removal no tab is selected or targeted by the context menu, since the stored indices
    // may now point at different tabs.
    m_selected = -1;
    m_contextTab = -1;
    Layout();
    update();
}

void CSymbolIntervalBar::RemoveAllTabs(bool notify)
{
    m_tabs.clear();
    m_selected = m_contextTab = -1;
    m_scroll = 0;
    Layout();
    update();
    if (notify && m_doc)
        m_doc->SetModifiedFlag();
}

void CSymbolIntervalBar::SelectTab(int index, bool notify)
{
    // An index of -1 only clears the selection; any other out-of-range index is ignored.
    if (index == -1) {
        m_selected = -1;
        update();
        return;
    }
    if (index < 0 || index >= TabCount())
        return;
    if (index != m_selected) {
        m_selected = index;
        MakeVisible(index);
        UpdateScrollBar();
        update();
    }
    // Without notify, or without a document, only the strip's own state changes.
    if (!notify || !m_doc)
        return;
    CChartDoc* doc = m_doc;
    const bool symbolStrip = m_kind == SymbolStrip;
    // Each strip has its own remember setting. When it is on, the current chart's styles are saved
    // before the switch and the stored ones for the new tab are loaded after it.
    const bool remember = symbolStrip ? doc->Settings().SibRememberSymbol : doc->Settings().SibRememberInterval;
    if (remember)
        doc->SaveTabChart();
    const QString text = m_tabs[size_t(index)].text;
    // The chosen tab supplies one half; the other half is kept from the document. A symbol tab
    // keeps the current interval, and an interval tab keeps the current symbol.
    const QString symbol = symbolStrip ? text : QString::fromStdString(doc->GetSymbol());
    const QString interval = symbolStrip ? QString::fromStdString(doc->GetInterval()) : text;
    FollowLinkChange(doc, symbol, interval, doc->Settings().AllSessions, 0, 0, 1);
    // Passes the choice on to the windows in this strip's colour group through the hub.
    if (CSymbolLinkHub* hub = GetSymbolLinkHub()) {
        if (symbolStrip)
            hub->SetSymbol(text, m_group, 1);
        else
            hub->SetInterval(text, m_group, 1);
    }
    // SetTabSwitch(true) is held only around LoadTabChart and cleared again straight after.
    if (remember && m_doc) {
        doc->SetTabSwitch(true);
        doc->LoadTabChart();
        doc->SetTabSwitch(false);
    }
}

void CSymbolIntervalBar::ChooseTab(int index)
{
    SelectTab(index, true);
}

void CSymbolIntervalBar::SelectTabByText(const QString& given)
{
    const QString text = given.trimmed();
    for (int i = 0; i < TabCount(); ++i)
        if (IsTabFor(m_tabs[size_t(i)], text)) {
            SelectTab(i, false);
            return;
        }
    SelectTab(-1, false);
}

int CSymbolIntervalBar::StepIndex(int step) const
{
    // Wraps at both ends. With 3 tabs: selected 2 stepping +1 gives 0; selected 0 stepping -1
    // gives 2. With no selection, +1 gives 0 and -1 gives the last tab.
    if (step < 0)
        return m_selected <= 0 ? TabCount() - 1 : m_selected - 1;
    return m_selected < 0 || m_selected + 1 >= TabCount() ? 0 : m_selected + 1;
}

void CSymbolIntervalBar::SelectNextTab()
{
    if (m_tabs.empty())
        return;
    SelectTab(StepIndex(1), true);
}

void CSymbolIntervalBar::SelectPreviousTab()
{
    if (m_tabs.empty())
        return;
    SelectTab(StepIndex(-1), true);
}

// An empty strip counts as having its last tab selected, so the cycle hints move on to the other
// strip.
bool CSymbolIntervalBar::IsLastTabSelected() const { return m_tabs.empty() || m_selected == TabCount() - 1; }

void CSymbolIntervalBar::GetTabTexts(std::vector<std::string>* texts, int* group) const
{
    // Appends to the vectors without clearing them first; OnTabHint clears them beforehand.
    for (const Tab& tab : m_tabs)
        texts->push_back(tab.text.toStdString());
    *group = m_group;
}

void CSymbolIntervalBar::SetTabTexts(const std::vector<std::string>& texts, int group)
{
    // Colour groups are limited to 0 through 7 here and in SetColorGroup.
    m_group = std::clamp(group, 0, 7);
    // Adds to any tabs already present. Duplicates are dropped and the document is not marked
    // modified. Each AddTab selects its tab, so the last one added ends up selected unless the
    // caller selects again.
    for (const std::string& text : texts)
        AddTab(QString::fromStdString(text), false);
    update();
}

void CSymbolIntervalBar::SetColorGroup(int group)
{
    m_group = std::clamp(group, 0, 7);
    update();
}

// --- layout and scrolling ----------------------------------------------------------------------

void CSymbolIntervalBar::Layout()
{
    const QRect client = rect();
    const int arrow = ArrowWidth();
    // The tabs start right of the two arrows and the 20-pixel link button. With an arrow width of
    // 17 the button starts at x 36 and the tabs at x 55.
    m_tabArea = QRect(QPoint(client.left() + arrow * 2 + 21, client.top()), client.bottomRight());
    if (m_tabArea.width() <= 0)
        m_tabArea = client.adjusted(1, 0, -1, 0);
    m_buttonRect = QRect(client.left() + arrow * 2 + 2, client.top() + 2, 20, 19);
    const int arrowHeight = std::max(1, client.height() - 1);
    m_leftArrow->setGeometry(client.left() + 1, client.top() + 1, arrow, arrowHeight);
    m_rightArrow->setGeometry(client.left() + 1 + arrow, client.top() + 1, arrow, arrowHeight);
    // Each tab's rectangle is half a strip-height wider than its advance. That extra is the
    // slanted end, which lies under the next tab, since x advances only by width plus 1.
    const int half = height() / 2;
    int x = m_tabArea.left() - m_scroll;
    // The total starts at half so the last tab's slant fits. For example, two tabs of width 50 on
    // a 19-pixel strip give 9 + 51 + 51 = 111 pixels.
    int total = half;
    for (Tab& tab : m_tabs) {
        tab.rect = QRect(x, client.top(), tab.width + half, client.height());
        x += tab.width + 1;
        total += tab.width + 1;
    }
    m_maxScroll = std::max(0, total - m_tabArea.width());
    // When the strip widens or tabs are removed, the scroll offset is pulled back to the new
    // maximum and the tabs are moved to match. Otherwise the right end would leave empty space.
    if (m_scroll > m_maxScroll) {
        m_scroll = m_maxScroll;
        int left = m_tabArea.left() - m_scroll;
        for (Tab& tab : m_tabs) {
            tab.rect.moveLeft(left);
            left += tab.width + 1;
        }
    }
    UpdateScrollBar();
}

void CSymbolIntervalBar::UpdateScrollBar()
{
    // Each arrow is greyed at the end it cannot move past; with no overflow both are greyed.
    m_leftArrow->setEnabled(m_scroll > 0);
    m_rightArrow->setEnabled(m_scroll < m_maxScroll);
}

void CSymbolIntervalBar::ScrollBy(int direction)
{
    // Example: a scroll of 10 with a maximum of 25 moves to 25 on a right click, and to 0 on a
    // left click.
    m_scroll = std::clamp(m_scroll + direction * kScrollStep, 0, m_maxScroll);
    Layout();
    update();
}

void CSymbolIntervalBar::MakeVisible(int index)
{
    // Lays out first so the tab rectangles reflect the current scroll before they are measured.
    Layout();
    const Tab& tab = m_tabs[size_t(index)];
    // If the tab is cut off on the right, it scrolls until the next tab's left edge, or this tab's
    // slant end, reaches the area's right edge.
    if (tab.rect.left() + tab.width > m_tabArea.right()) {
        const int nextLeft = index + 1 < TabCount() ? m_tabs[size_t(index + 1)].rect.left()
                                                    : tab.rect.left() + tab.width + height() / 2;
        m_scroll += nextLeft - m_tabArea.right();
    } else if (tab.rect.left() < m_tabArea.left()) {
        const int previousRight = index > 0 ? m_tabs[size_t(index - 1)].rect.left() + m_tabs[size_t(index - 1)].width
                                            : tab.rect.left();
        m_scroll -= m_tabArea.left() - previousRight;
    }
    // Clamped so the end tabs cannot scroll past the limits, then laid out again with the final
    // offset.
    m_scroll = std::clamp(m_scroll, 0, m_maxScroll);
    Layout();
}

int CSymbolIntervalBar::TabAtPoint(QPoint pt) const
{
    // Points outside the tab area, including the button and arrows, hit no tab. The y coordinate
    // is checked only here.
    if (!m_tabArea.contains(pt))
        return -1;
    // The slanted right end lies under the next tab, so the visible part decides.
    for (int i = 0; i < TabCount(); ++i) {
        const QRect& r = m_tabs[size_t(i)].rect;
        if (pt.x() >= r.left() && pt.x() <= r.left() + m_tabs[size_t(i)].width)
            return i;
    }
    return -1;
}

void CSymbolIntervalBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

// --- painting ------------------------------------------------------------------------------------

void CSymbolIntervalBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    // The whole strip is painted in the button colour first, so the gaps beside the tabs match the
    // surface.
    p.fillRect(rect(), pal.color(QPalette::Button));
    // The link-colour button with its plus sign.
    const QPoint image = m_buttonRect.topLeft();
    DrawLinkGroupImage(p, m_group, m_kind != SymbolStrip, image);
    // Groups 3 and 7 get a white plus sign; every other group gets a black one.
    const QColor plus = m_group == 7 || m_group == 3 ? Qt::white : Qt::black;
    const QPoint c = image + QPoint(13, 11);
    // A grey plus is drawn one pixel up and left of the coloured one, as its shadow.
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(c.x() - 2, c.y(), c.x() + 2, c.y());
    p.drawLine(c.x(), c.y() - 2, c.x(), c.y() + 2);
    p.setPen(plus);
    p.drawLine(c.x() - 1, c.y() + 1, c.x() + 3, c.y() + 1);
    p.drawLine(c.x() + 1, c.y() - 1, c.x() + 1, c.y() + 3);
    const QColor light = pal.color(QPalette::Light), dark = pal.color(QPalette::Dark);
    // The button's bevel flips while it is pressed: dark top and left with light bottom and right,
    // so it looks sunk.
    p.setPen(m_buttonPressed ? dark : light);
    p.drawLine(m_buttonRect.topLeft(), m_buttonRect.topRight());
    p.drawLine(m_buttonRect.topLeft(), m_buttonRect.bottomLeft());
    p.setPen(m_buttonPressed ? light : dark);
    p.drawLine(m_buttonRect.bottomLeft(), m_buttonRect.bottomRight());
    p.drawLine(m_buttonRect.topRight(), m_buttonRect.bottomRight());

    // The clip keeps scrolled tabs from painting over the button and arrows.
    p.setClipRect(m_tabArea);
    auto drawTab = [&](int i, bool selected) {
        const Tab& tab = m_tabs[size_t(i)];
        const QRect r = tab.rect;
        const int half = height() / 2;
        QPolygon shape;
        // A parallelogram: the top runs width pixels from the left edge, and the bottom is shifted
        // right by half the height, so each tab leans onto the next one.
        shape << QPoint(r.left(), r.top()) << QPoint(r.left() + tab.width, r.top())
              << QPoint(r.right(), r.bottom()) << QPoint(r.left() + half, r.bottom());
        p.setBrush(selected ? pal.color(QPalette::Base) : pal.color(QPalette::Button));
        p.setPen(Qt::NoPen);
        p.drawPolygon(shape);
        p.setPen(light);
        p.drawLine(shape[0], shape[3]);
        p.setPen(dark);
        p.drawLine(shape[2], shape[3]);
        p.drawLine(shape[1], shape[2]);
        // A tab stands raised with its top edge in the highlight; the selected one's top edge is
        // its own colour, so that it joins the chart above.
        p.setPen(selected ? pal.color(QPalette::Base) : light);
        p.drawLine(shape[0], shape[1]);
        p.setFont(selected ? m_boldFont : m_font);
        const QRect textRect(r.left() + 8, r.top(), tab.width, r.height());
        // The label is drawn only if it fits the tab's width in the font in use. A selected tab
        // whose bold label is wider gets no text.
        if (QFontMetrics(p.font()).horizontalAdvance(tab.label) <= tab.width) {
            p.setPen(selected ? pal.color(QPalette::Text) : pal.color(QPalette::ButtonText));
            p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, tab.label);
        }
    };
    for (int i = 0; i < TabCount(); ++i)
        if (i != m_selected)
            drawTab(i, false);
    // The selected tab is drawn last, so its body covers the slants of its neighbours.
    if (m_selected >= 0)
        drawTab(m_selected, true);
}

// --- mouse and keys ----------------------------------------------------------------------------

QMenu* CSymbolIntervalBar::BuildContextMenu()
{
    auto* menu = new QMenu(this);
    // Without a chart view as parent, the items are still added, enabled and unchecked, but
    // nothing is connected to them.
    auto* view = qobject_cast<CChartView*>(parentWidget());
    const struct {
        const char* text;
        int id;
    } items[] = {{"Properties", CChartView::ID_TAB_PROPERTIES},
                 {"&Remove", CChartView::ID_TAB_REMOVE},
                 {"Remove &All", CChartView::ID_TAB_REMOVE_ALL},
                 {"Auto Hide", CChartView::ID_TAB_AUTO_HIDE}};
    for (const auto& item : items) {
        QAction* a = menu->addAction(QString::fromLatin1(item.text));
        a->setData(item.id);
        if (!view)
            continue;
        // Before each query, the view is pointed at this strip so the command-state check applies
        // to this strip's tabs.
        view->SetContextStrip(this);
        CCmdUI ui(item.id);
        // The CCmdUI filled in by the view gives the item's enabled, checkable and checked state.
        view->OnViewCommand(item.id, &ui);
        a->setEnabled(ui.IsEnabled());
        a->setCheckable(ui.IsCheckable());
        a->setChecked(ui.IsChecked());
        const int id = item.id;
        // Guarded pointers let the action skip the command if the view is gone. The strip is set
        // as the context strip again at trigger time, since the other strip may have been set
        // since the menu was built.
        QPointer<CChartView> target = view;
        QPointer<CSymbolIntervalBar> self = this;
        // Connected with the view as context, so the connection ends when the view is destroyed.
        connect(a, &QAction::triggered, view, [target, self, id] {
            if (!target)
                return;
            // A CUserCommand on the view's document is held for the duration of the command.
            const CUserCommand command(target->GetDocument());
            target->SetContextStrip(self);
            target->OnViewCommand(id, nullptr);
        });
    }
    return menu;
}

void CSymbolIntervalBar::mousePressEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    const bool onButton = m_buttonRect.contains(pt);
    if (event->button() == Qt::LeftButton) {
        // A left click on the button shows it pressed and adds the document's current symbol or
        // interval as a tab, marking the document modified. mouseReleaseEvent clears the pressed
        // look.
        if (onButton) {
            m_buttonPressed = true;
            update();
            if (m_doc)
                AddTab(QString::fromStdString(m_kind == SymbolStrip ? m_doc->GetSymbol() : m_doc->GetInterval()), true);
        } else {
            const int hit = TabAtPoint(pt);
            // Clicking the tab that is already selected does nothing, so the chart is not
            // reloaded.
            if (hit >= 0 && hit != m_selected)
                ChooseTab(hit);
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (onButton) {
        // The colour menu is told whether this is the interval strip, as the button image is.
        CLinkColorMenu colors(m_kind != SymbolStrip);
        colors.SetCurrent(m_group);
        if (const int g = colors.Choose(event->globalPosition().toPoint()); g >= 0) {
            // The strip's group is kept with the chart: the user's choice of another is a change.
            if (g != m_group && m_doc)
                m_doc->SetModifiedFlag();
            SetColorGroup(g);
        }
        event->accept();
        return;
    }
    // A right click on a tab first chooses it. The context tab is set even to -1 for empty space,
    // which the menu's commands see through ContextTab.
    const int hit = TabAtPoint(pt);
    if (hit >= 0 && hit != m_selected)
        ChooseTab(hit);
    m_contextTab = hit;
    setFocus();
    // SetColorMenuActive is held on only while the menu runs modally.
    SetColorMenuActive(true);
    // The menu is deleted when this handler returns, after exec has finished.
    std::unique_ptr<QMenu> menu(BuildContextMenu());
    menu->exec(event->globalPosition().toPoint());
    SetColorMenuActive(false);
    event->accept();
}

void CSymbolIntervalBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_buttonPressed) {
        m_buttonPressed = false;
        update();
    }
    QWidget::mouseReleaseEvent(event);
}

bool CSymbolIntervalBar::event(QEvent* event)
{
    // With a tab selected the strip steps its own tabs, rather than the workspace bar stepping.
    if (m_selected >= 0 && ClaimTabStepKey(event))
        return true;
    return QWidget::event(event);
}

void CSymbolIntervalBar::keyPressEvent(QKeyEvent* event)
{
    // A step key counts only while a tab is selected; otherwise the key goes to the base class.
    if (const int step = m_selected >= 0 ? TabStepOfKey(*event) : 0) {
        if (!m_tabs.empty())
            ChooseTab(StepIndex(step));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- the chart view's side ------------------------------------------------------------------------

CSymbolIntervalBar* CChartView::SymbolTabs() const { return m_symbolTabs; }
CSymbolIntervalBar* CChartView::IntervalTabs() const { return m_intervalTabs; }

bool CChartView::TabBarShown() const
{
    // The bar shows only with both strips and a document present, with it turned on, and with auto
    // hide off or overridden.
    if (!m_doc || !m_symbolTabs || !m_intervalTabs)
        return false;
    const ChartSettings& s = m_doc->Settings();
    return s.SymTabVisible && (!s.SymTabAutoHide || m_tabOverride);
}

bool CChartView::IsInTabStrip(const QPoint& at) const
{
    if (!m_doc || !m_symbolTabs || !m_intervalTabs || !m_doc->Settings().SymTabVisible)
        return false;
    // Tests the bottom strip-height rows whenever the bar is turned on, even while auto hide keeps
    // it hidden.
    QRect strip = rect();
    strip.setTop(strip.bottom() + 1 - CSymbolIntervalBar::StripHeight());
    return strip.contains(at);
}

int CChartView::TabBarHeight() const { return TabBarShown() ? CSymbolIntervalBar::StripHeight() : 0; }

void CChartView::SetTabBarOverride(bool on)
{
    // An unchanged value returns at once, skipping the update hint and the pane recalculation.
    if (m_tabOverride == on)
        return;
    m_tabOverride = on;
    OnUpdate(nullptr, ChartHint::TabBar, nullptr);
    RecalcPanes();
}

void CChartView::LayoutTabBar()
{
    if (!m_symbolTabs || !m_intervalTabs || !m_doc)
        return;
    if (!TabBarShown()) {
        m_symbolTabs->hide();
        m_intervalTabs->hide();
        return;
    }
    const int h = CSymbolIntervalBar::StripHeight();
    const int top = height() - h;
    // The symbol tabs' share of the bar ends 4 pixels short of the 8-pixel band between the
    // strips, so the band sits astride the share's edge.
    const int band = kTabSplitterWidth;
    // Computed in 64-bit so a large width times the percentage cannot overflow. Example: width
    // 1000 at 40 percent gives a share of 400, a symbol strip of 396, and an interval strip from
    // 404 that is 596 wide.
    const int share = int((long long)width() * std::max(0, m_doc->Settings().SymTabPercent) / 100);
    const int symbolWidth = std::max(0, share - 4);
    m_symbolTabs->setGeometry(0, top, symbolWidth, h);
    m_intervalTabs->setGeometry(symbolWidth + band, top, std::max(0, width() - symbolWidth - band), h);
    m_symbolTabs->show();
    m_intervalTabs->show();
}

QRect CChartView::TabSplitterBand() const
{
    if (!TabBarShown())
        return QRect();
    const QRect symbols = m_symbolTabs->geometry();
    // Starts right after the symbol strip, so with the example above the band covers x 396 to 403,
    // centred on the share edge at 400.
    return QRect(symbols.right() + 1, symbols.top(), kTabSplitterWidth, symbols.height());
}

int CChartView::SymbolTabPercentAt(int x) const
{
    // With no width, the stored percentage is returned unchanged.
    if (width() <= 0)
        return m_doc ? m_doc->Settings().SymTabPercent : 0;
    // Example: x 250 on a width of 1000 gives 25; positions off either edge clamp to 0 or 100.
    return std::clamp(int((long long)x * 100 / width()), 0, 100);
}

void CChartView::MoveTabSplitterFeedback(int x)
{
    const QRect band = TabSplitterBand();
    if (band.isEmpty())
        return;
    // Created once, on the first move, and reused by later drags as a child of the view.
    if (!m_tabSplitterFeedback)
        m_tabSplitterFeedback = new HalftoneBand(this);
    // Centred where the band will stand after the release: its share ends at x.
    const int at = std::clamp(x, 0, width());
    // Raised so it shows above both strips, which are also children of the view.
    m_tabSplitterFeedback->setGeometry(at - band.width() / 2, band.top(), band.width(), band.height());
    m_tabSplitterFeedback->raise();
    m_tabSplitterFeedback->show();
}

void CChartView::DrawTabSplitter()
{
    const QRect band = TabSplitterBand();
    if (band.isEmpty())
        return;
    QPainter p(this);
    // Painted as a raised bevel: light top and left, dark right and bottom.
    p.fillRect(band, palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(band.topLeft(), band.bottomLeft());
    p.drawLine(band.topLeft(), band.topRight());
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(band.topRight(), band.bottomRight());
    p.drawLine(band.bottomLeft(), band.bottomRight());
}

void CChartView::OnTabHint(qint64 hint, QObject* object)
{
    CSymbolIntervalBar* sym = m_symbolTabs;
    CSymbolIntervalBar* intv = m_intervalTabs;
    switch (hint) {
    case ChartHint::TabBar:
        // Sent last after a chart is read: the cursor window takes its place and state too.
        if (m_cursorWindow)
            m_cursorWindow->ApplyDocument();
        // The layout flag is reset before laying out the strips again, and the whole view is
        // repainted.
        m_layoutDone = false;
        LayoutTabBar();
        update();
        break;
    case ChartHint::GetTabs:
        if (auto* h = qobject_cast<ChartTabsHint*>(object); h && sym && intv) {
            // Cleared because GetTabTexts appends.
            h->symbolTabs.clear();
            h->intervalTabs.clear();
            sym->GetTabTexts(&h->symbolTabs, &h->symbolGroup);
            intv->GetTabTexts(&h->intervalTabs, &h->intervalGroup);
            h->answered = true;
        }
        break;
    case ChartHint::SetTabs:
        if (auto* h = qobject_cast<ChartTabsHint*>(object); h && sym && intv) {
            // Cleared without notify, and refilled through SetTabTexts, which adds without notify.
            // Restoring tabs therefore does not mark the document modified.
            sym->RemoveAllTabs(false);
            intv->RemoveAllTabs(false);
            sym->SetTabTexts(h->symbolTabs, h->symbolGroup);
            intv->SetTabTexts(h->intervalTabs, h->intervalGroup);
            // Replaces the selection left by the last added tab with the tabs that match the
            // document's current symbol and interval, or none.
            sym->SelectTabByText(QString::fromStdString(m_doc->GetSymbol()));
            intv->SelectTabByText(QString::fromStdString(m_doc->GetInterval()));
            h->answered = true;
        }
        break;
    case ChartHint::CycleSymbol:
        if (sym)
            sym->SelectNextTab();
        break;
    case ChartHint::CycleInterval:
        if (intv)
            intv->SelectNextTab();
        break;
    case ChartHint::CycleSymbolInterval:
        if (sym && intv) {
            // Steps like an odometer. The interval strip advances on each step; once its last tab
            // was selected, it wraps to the first and the symbol strip advances one tab.
            if (intv->IsLastTabSelected()) {
                intv->SelectFirstTab();
                sym->SelectNextTab();
            } else {
                intv->SelectNextTab();
            }
        }
        break;
    case ChartHint::CycleIntervalSymbol:
        if (sym && intv) {
            // The same odometer with the roles swapped: symbols advance, and intervals advance
            // only when the symbols wrap.
            if (sym->IsLastTabSelected()) {
                sym->SelectFirstTab();
                intv->SelectNextTab();
            } else {
                sym->SelectNextTab();
            }
        }
        break;
    case ChartHint::OffsetChanged:
        // Resyncs both selections to the document without notifying, so the chart is not switched
        // again.
        if (sym)
            sym->SelectTabByText(QString::fromStdString(m_doc->GetSymbol()));
        if (intv)
            intv->SelectTabByText(QString::fromStdString(m_doc->GetInterval()));
        break;
    default:
        break;
    }
}

// --- tab bar properties ----------------------------------------------------------------------------

QDialog* CreateTabBarPropsDlg(QWidget* parent, TabBarProps* props)
{
    auto* dlg = new QDialog(parent);
    // Every control gets a numeric object name as its id.
    dlg->setObjectName(QStringLiteral("407"));
    dlg->setWindowTitle(QStringLiteral("Symbol/Interval Tab Bar Properties"));
    auto* layout = new QVBoxLayout(dlg);
    auto* cycle = new QGroupBox(QStringLiteral("Auto Cycle"), dlg);
    auto* cycleLayout = new QVBoxLayout(cycle);
    // Listed in the order OK reads them; "Off" stands for every other mode.
    const struct {
        const char* text;
        int mode;
        int id;
    } modes[] = {{"By Symbol", 1, 1466}, {"By Interval", 2, 1467}, {"By Symbol By Interval", 3, 1579},
                 {"By Interval By Symbol", 4, 1580}};
    auto* off = new QRadioButton(QStringLiteral("Off"), cycle);
    off->setObjectName(QStringLiteral("1468"));
    // "Off" is checked for any value outside 1 through 4, including 0.
    off->setChecked(props->autoCycle < 1 || props->autoCycle > 4);
    cycleLayout->addWidget(off);
    std::vector<std::pair<QRadioButton*, int>> cycleButtons;
    for (const auto& m : modes) {
        auto* b = new QRadioButton(QString::fromLatin1(m.text), cycle);
        b->setObjectName(QString::number(m.id));
        b->setChecked(props->autoCycle == m.mode);
        cycleLayout->addWidget(b);
        cycleButtons.emplace_back(b, m.mode);
    }
    layout->addWidget(cycle);
    auto* remember = new QGroupBox(QStringLiteral("Styles"), dlg);
    auto* rememberLayout = new QVBoxLayout(remember);
    auto* byInterval = new QRadioButton(QStringLiteral("Remember Styles based on Interval"), remember);
    byInterval->setObjectName(QStringLiteral("1559"));
    auto* bySymbol = new QRadioButton(QStringLiteral("Remember Styles based on Symbol"), remember);
    bySymbol->setObjectName(QStringLiteral("1560"));
    auto* none = new QRadioButton(QStringLiteral("Don't Remember Styles"), remember);
    none->setObjectName(QStringLiteral("1561"));
    (props->rememberInterval ? byInterval : props->rememberSymbol ? bySymbol : none)->setChecked(true);
    for (QRadioButton* b : {byInterval, bySymbol, none})
        rememberLayout->addWidget(b);
    layout->addWidget(remember);
    auto* lineTools = new QCheckBox(QStringLiteral("Remember Line Tools across style sheets"), dlg);
    lineTools->setObjectName(QStringLiteral("1563"));
    lineTools->setChecked(props->rememberLineTools != 0);
    layout->addWidget(lineTools);
    // Line tools are remembered only with the styles; every choice of the group re-evaluates it
    // (not only the interval one), so the box never stays enabled for "Don't Remember Styles".
    auto lineToolsRule = [=] { lineTools->setEnabled(byInterval->isChecked() || bySymbol->isChecked()); };
    for (QRadioButton* b : {byInterval, bySymbol, none})
        QObject::connect(b, &QRadioButton::toggled, dlg, lineToolsRule);
    // Applied once at the start, so the box starts greyed when "Don't Remember Styles" is checked.
    lineToolsRule();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, [=] {
        // Starts at 0 and keeps it unless a mode button is checked, so "Off" maps to 0 whatever
        // value came in.
        props->autoCycle = 0;
        for (const auto& [button, mode] : cycleButtons)
            if (button->isChecked()) {
                props->autoCycle = mode;
                break;
            }
        // The values are written back only on OK; Cancel leaves them untouched. props must outlive
        // the dialog.
        props->rememberInterval = byInterval->isChecked() ? 1 : 0;
        props->rememberSymbol = bySymbol->isChecked() ? 1 : 0;
        props->rememberLineTools = lineTools->isChecked() ? 1 : 0;
        dlg->accept();
    });
    return dlg;
}
