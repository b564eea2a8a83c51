#pragma once

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QScrollBar;
class QKeyEvent;

// Ctrl+Page Up steps a strip of tabs to its previous tab (-1), Ctrl+Page Down to its next (+1);
// 0 for any other key.
int TabStepOfKey(const QKeyEvent& event);
// Called first in a tab strip's event(): a strip with the focus takes its own Ctrl+Page Up /
// Down, so the main frame's shortcut for the same keys (which steps the workspace bar) does not
// take them from it. True when the event was the strip's.
bool ClaimTabStepKey(QEvent* event);

// The owner of a strip used as a plain tab set (a link-space document): told about changes and
// about "Use Index.TOC".
class CTabStripOwner {
public:
    virtual ~CTabStripOwner() = default;
    virtual void SetModifiedFlag() = 0;
    virtual bool UsesIndexToc() const = 0;
    virtual void SetUsesIndexToc(bool on) = 0;
    virtual QStringList IndexList() const = 0;
    virtual QString CurrentIndexEntry() const = 0;
    virtual void ShowProperties() = 0;
};

struct CTabItem {
    QString key;      // a full workspace path or name
    QString text;     // the file-name part of the key without its extension
    QString text2;
    QRect rect;       // for hit tests, in strip coordinates
};

// A horizontal strip of named tabs with a scroll bar beside them and a splitter handle between
// the two. In the main frame's workspace bar each tab is a workspace file: clicking a tab opens
// it, and the list is kept in the profile section "WorkspaceBar".
class CTabStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSplitterWidth = 5;

    // mode 1 or 2: tabs with a scroll bar (2: a second scroll bar); 0: flat buttons.
    CTabStrip(int mode, QWidget* parent, int id = 101);
    ~CTabStrip() override;

    void AddItem(const QString& key);
    int RemoveItem(int index);
    void RemoveAllItems();
    void SelectItem(int index, bool open);
    void SelectItemByName(const QString& text);
    // Selects and opens the previous (-1) or next (+1) tab, wrapping at either end; nothing when
    // no tab is selected. Ctrl+Page Up / Down on the strip, or anywhere in the main frame for
    // the workspace bar's; their Ctrl does not add the tab's windows to the open ones.
    void StepSelection(int delta);
    void SaveTabs() const;
    void LoadTabs();

    int Count() const { return m_items.size(); }
    int Selection() const { return m_selection; }
    const CTabItem& Item(int index) const { return m_items[index]; }
    QStringList Keys() const;
    void SetFrozen(bool frozen) { m_frozen = frozen; }
    void SetOwner(CTabStripOwner* owner) { m_owner = owner; }
    int ScrollBarWidth() const { return m_scrollBarWidth; }
    QRect SplitterRect() const { return m_splitterRect; }
    QRect TabsRect() const { return m_tabsRect; }
    // The width the strip asks of a layout (a bar's); narrower, it gives up its width down to
    // room for its scroll arrows. 0 (the default): the widget's own size hints.
    void SetPreferredWidth(int width);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // How a tab's workspace is opened; by default: published names through the remote store,
    // others through OpenWorkspaceTab (relative keys against the user folder).
    void SetOpenHandler(std::function<void(const QString& key)> handler) { m_openHandler = std::move(handler); }
    // Replaces the "remove all" question (tests).
    void SetConfirmHandler(std::function<bool(const QString& question)> handler) { m_confirm = std::move(handler); }

    // Shortens text from the right with "..." until it fits width; empty when even one
    // character does not fit.
    static QString FitText(const QString& text, const QFontMetrics& metrics, int width);
    // The text the tab at index shows: its name fitted to its tab in the font it is drawn in.
    QString ShownText(int index) const;

    // Runs the context-menu command (33341 remove, 33409 remove all, 33410 Use Index.TOC,
    // 33359 properties) for the tab at index (-1: none).
    void RunContextCommand(int command, int index);

signals:
    void selectionChanged(int index);
    // A tab was added or removed.
    void itemsChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Relayout();
    int HitTest(const QPoint& pos) const;
    void OpenItem(int index);
    int RowHeight() const;
    // The room the tabs are laid out in, the last tab that can be the first shown (from it every
    // tab to the end fits), and the first tab to show so that the tab at index shows whole.
    int TabsRoom() const;
    int LastFirstTab() const;
    int FirstTabShowing(int index) const;

    QList<CTabItem> m_items;
    int m_selection = -1;
    bool m_tabMode = true;
    bool m_secondMode = false;
    bool m_frozen = false;
    QRect m_tabsRect;
    int m_scrollBarWidth = 0;
    QRect m_splitterRect;
    bool m_splitterDragging = false;
    QScrollBar* m_scroll = nullptr;
    QScrollBar* m_scroll2 = nullptr;
    int m_firstTab = 0;
    QList<int> m_tabLefts;   // each tab's left edge, the first tab's at 0
    int m_preferredWidth = 0;
    int m_contextItem = -1;
    CTabStripOwner* m_owner = nullptr;
    QFont m_tabFont;
    QFont m_selectedFont;
    std::function<void(const QString&)> m_openHandler;
    std::function<bool(const QString&)> m_confirm;
};

// The strip of the main frame's workspace bar (null when there is none).
CTabStrip* GetWorkspaceTabStrip();
void SetWorkspaceTabStrip(CTabStrip* strip);
