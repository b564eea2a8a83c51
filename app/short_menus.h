#pragma once
// The menu bar's short (recently used) menus. While they are on, a menu of the menu bar opens
// with only the basic commands, the commands the user has used and the pop-ups that hold any of
// those; its last item, the expand arrow, shows the whole menu at once, and so does resting the
// pointer on it a moment. Once a menu is shown whole, the pop-ups opened from it are whole too until
// it closes.
//
// The hidden items are taken out of the menu only while it is open and put back, in their places,
// when it closes: the items are the frame's shared actions (a toolbar button is the same action),
// so hiding an action itself would hide its button and silence its key. Everything that looks a
// command up in a closed menu still finds it.
//
// Every command chosen from the menu bar (or from a toolbar button sharing its action) is "used"
// from then on, whether short menus are on or off; the used commands and the on/off state are
// kept in the profile (section "MainFrame"), so both survive a restart.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QTimer;

class CShortMenus : public QObject {
    Q_OBJECT
public:
    // Profile entries of section "MainFrame": whether short menus are on ("Yes"/"No"; none
    // stored means off, as the menus always were), and the used commands (see UsedKey).
    static constexpr const char* kStateEntry = "RecentlyUsedMenus";
    static constexpr const char* kUsedEntry = "UsedMenuCommands";
    // How long the pointer rests on the expand arrow before the menu shows itself whole.
    static constexpr int kDefaultExpandDelayMs = 4000;
    // Object name of the expand arrow, the last item of a short menu.
    static constexpr const char* kExpandItemName = "ShortMenuExpand";

    // Takes the menu bar's menus as they stand, with every pop-up under them. Built after the
    // frame's own menu-opening handler is connected, so that a menu is filled before it is cut.
    explicit CShortMenus(QMenuBar* bar);
    ~CShortMenus() override;

    bool IsOn() const { return m_on; }
    // Stores the state; an open menu keeps its look until it next opens.
    void SetOn(bool on);

    // A basic command: shown in every short menu.
    static bool IsBasicCommand(int id);
    // Whether the item shows in a short menu: a basic or used command, or a pop-up holding one.
    // Separators always stay (the menu folds those left at an edge or doubled).
    bool ShowsInShortMenu(const QAction* item) const;
    bool IsUsed(const QAction* item) const;

    void SetExpandDelay(int ms) { m_expandDelayMs = ms; }
    // The expand arrow of an open short menu; null when the menu shows whole.
    QAction* ExpandItem(const QMenu* menu) const;
    // Shows the open short menu whole (the expand arrow's action).
    void Expand(QMenu* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct OpenMenu {
        QList<QPointer<QAction>> whole;    // every item in order, as the menu opened
        QList<QPointer<QAction>> hidden;   // taken out while it is open
        QPointer<QAction> expand;
        QPointer<QTimer> timer;
    };
    // A command's key in the stored list: its id, or for an item without one its place by texts
    // ("Chart/Export Chart...").
    static QString UsedKey(const QAction* item);
    void Attach(QMenu* menu);
    void OnAboutToShow(QMenu* menu);
    void OnAboutToHide(QMenu* menu);
    // Puts the taken items back in their places and drops the expand arrow.
    void PutBack(QMenu* menu, OpenMenu& open);
    void MarkUsed(QAction* item);

    QPointer<QMenuBar> m_bar;
    bool m_on = false;
    // Set while a menu of the bar was expanded: pop-ups opened from it show whole.
    bool m_showWhole = false;
    int m_expandDelayMs = kDefaultExpandDelayMs;
    QSet<QString> m_used;
    QHash<QMenu*, OpenMenu> m_open;
};
