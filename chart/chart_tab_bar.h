#pragma once
// CSymbolIntervalBar: one of the two tab strips under a chart, of remembered symbols or of
// remembered intervals. Clicking a tab switches the chart to it (the other half of the chart's
// symbol and interval kept) and tells the windows of the strip's link colour group; the button
// at its left shows that colour and adds the chart's current symbol or interval. Tabs are kept
// sorted and unique (ignoring case); the tab area scrolls sideways.

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

class CChartDoc;
class QToolButton;

class CSymbolIntervalBar : public QWidget {
    Q_OBJECT
public:
    enum Kind { SymbolStrip, IntervalStrip };
    static constexpr int kIntervalStripId = 101;
    static constexpr int kSymbolStripId = 102;

    struct Tab {
        QString label;
        QString text;     // the full symbol, or the interval
        QRect rect;
        int width = 0;
    };

    CSymbolIntervalBar(Kind kind, CChartDoc* doc, QWidget* parent);

    Kind GetKind() const { return m_kind; }
    void AddTab(const QString& text, bool notify);
    void RemoveTab(int index);
    void RemoveAllTabs(bool notify);
    void SelectTab(int index, bool notify);
    void SelectTabByText(const QString& text);
    // The user's choice of a tab (a click, a step key). A tab chosen gives the chart, and the
    // windows linked to it, its symbol or interval as the links do (FollowLinkChange): the auto
    // cycle's steps are the program's, held as such around them.
    void ChooseTab(int index);
    // The tab a step of one forward (or back, step < 0) reaches, wrapping at the ends.
    int StepIndex(int step) const;
    void SelectFirstTab() { SelectTab(0, true); }
    void SelectNextTab();
    void SelectPreviousTab();
    bool IsLastTabSelected() const;
    void GetTabTexts(std::vector<std::string>* texts, int* group) const;
    void SetTabTexts(const std::vector<std::string>& texts, int group);

    int TabCount() const { return int(m_tabs.size()); }
    const Tab& TabAt(int index) const { return m_tabs[size_t(index)]; }
    int SelectedTab() const { return m_selected; }
    int ContextTab() const { return m_contextTab; }
    void ClearContextTab() { m_contextTab = -1; }
    int ColorGroup() const { return m_group; }
    void SetColorGroup(int group);
    int ScrollOffset() const { return m_scroll; }
    int MaxScrollOffset() const { return m_maxScroll; }
    QRect ButtonRect() const { return m_buttonRect; }
    QRect TabArea() const { return m_tabArea; }
    // Scroll arrows: -1 left, +1 right (20 pixels each), clamped to the ends.
    void ScrollBy(int direction);
    // The strip's height: the system's scroll-bar height plus 2.
    static int StripHeight();
    int TabAtPoint(QPoint pt) const;
    // The strip's own context menu (built on a right click; tests look at it).
    QMenu* BuildContextMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Whether a tab holding text a sorts before the new text b.
    bool Greater(const Tab& tab, const QString& text) const;
    // Whether the tab stands for the text: a symbol tab for the text's instrument ("IBM" for
    // "NYSE:IBM"), an interval tab for the same interval in any letter case.
    bool IsTabFor(const Tab& tab, const QString& text) const;
    void Layout();
    void MakeVisible(int index);
    void UpdateScrollBar();
    void MakeFonts();

    Kind m_kind;
    QPointer<CChartDoc> m_doc;
    int m_group = 0;
    std::vector<Tab> m_tabs;
    int m_selected = -1;
    int m_contextTab = -1;
    QRect m_buttonRect;
    bool m_buttonPressed = false;
    QRect m_tabArea;
    int m_scroll = 0;
    int m_maxScroll = 0;
    QFont m_font;
    QFont m_boldFont;
    // The scroll arrows, each greyed at the end the tabs cannot pass.
    QToolButton* m_leftArrow = nullptr;
    QToolButton* m_rightArrow = nullptr;
};

// "Symbol/Interval Tab Bar Properties": the auto-cycle mode (0 none, 1 symbol, 2 interval, 3
// symbol then interval, 4 interval then symbol), remembering styles by interval or by symbol
// (or neither), and remembering line tools across style sheets.
struct TabBarProps {
    int autoCycle = 0;
    int rememberInterval = 0;
    int rememberSymbol = 0;
    int rememberLineTools = 0;
};
class QDialog;
// The dialog over the values; the caller runs it and reads them back on OK.
QDialog* CreateTabBarPropsDlg(QWidget* parent, TabBarProps* props);
