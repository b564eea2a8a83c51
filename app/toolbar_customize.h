#pragma once
// The frame's toolbars as the user arranges them: the command buttons each bar holds, the user's
// own toolbars (at most ten, shown and hidden by commands 32865-32874), the Customize sheet that
// edits both, and their record in the profile beside the bars' places.
//
// A button is the command's own QAction, the one its menu item carries: it runs the command's one
// route and is greyed and ticked with the item. A bar holds a command once.
//
// Profile, section "MainFrame" (the bars' places stay in "BarState"):
//   Toolbar<control id>Buttons  the bar's command ids, comma-separated, in order; every bar
//                               whose buttons can be edited, built-in or the user's
//   UserToolbar<slot>           a user toolbar's name (slot 0-9: command 32865 + slot, control
//                               id 0xE828 + slot); absent or blank for a free slot
//   UserToolbar<slot>Shown      Yes/No
// A list naming a command the program no longer has skips it; a damaged list is read up to its
// first item that is not a command id.

#include <QDialog>
#include <QList>
#include <QListWidget>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class CMainFrame;
class QAction;
class QMenu;
class QMimeData;
class QPushButton;
class QToolBar;
class QToolButton;

class CToolbarCustomizer : public QObject {
    Q_OBJECT
public:
    static constexpr int kUserToolbarCount = 10;
    static constexpr int kFirstUserToolbarCommand = 32865;
    static constexpr int kFirstUserToolbarControl = 0xE828;
    // What a command dragged from the sheet and a button dragged off a bar carry.
    static constexpr const char* kCommandMimeType = "application/x-tolvanequote-command";
    static constexpr const char* kButtonMimeType = "application/x-tolvanequote-toolbar-button";

    explicit CToolbarCustomizer(CMainFrame* frame);

    // A bar of the frame the sheet lists, with the View command that shows and hides it. A bar
    // given its default buttons has buttons the user edits; one without (a bar that embeds a
    // window) is only shown and hidden.
    void AddBuiltInBar(QToolBar* bar, int toggleCommand, const QList<int>& defaultButtons, bool editable);

    // The bars the sheet lists: the built-in ones in the order given, then the user's by slot.
    QList<QToolBar*> Bars() const;
    bool IsEditable(const QToolBar* bar) const;
    bool IsUserToolbar(const QToolBar* bar) const { return SlotOf(bar) >= 0; }
    // The command that shows and hides the bar (a View command, or 32865 + slot).
    int ToggleCommand(const QToolBar* bar) const;
    QToolBar* UserToolbar(int slot) const;
    int UserToolbarCount() const;

    // A new user toolbar in the lowest free slot, shown; null for a blank name or when all ten
    // slots are taken.
    QToolBar* CreateUserToolbar(const QString& name);
    bool RenameUserToolbar(QToolBar* bar, const QString& name);
    // Frees the toolbar's slot and its command.
    void DeleteUserToolbar(QToolBar* bar);
    // A built-in bar's buttons as the program ships them.
    void ResetBar(QToolBar* bar);
    // Every bar as shipped, no user toolbars: the stored customisation is discarded.
    void ResetAll();

    // Whether a command may have a button: a command of the frame's menus, not one of the items
    // a list fills at run time (recent workspaces, plug-ins, content, windows).
    bool IsCustomizableCommand(int id) const;
    QAction* CommandAction(int id) const;
    // The commands of each menu of the menu bar, by menu title ("File", "Edit", ...).
    QList<QPair<QString, QList<int>>> CommandCategories() const;

    static QList<int> ButtonCommands(const QToolBar* bar);
    // Adds the command's button before the given one (at the end for null); a command the bar
    // holds moves there. False when the bar's buttons cannot be edited or the command has none.
    bool InsertCommand(QToolBar* bar, int command, QAction* before);
    bool RemoveButton(QToolBar* bar, int command);
    // The button before which a drop at the bar's point lands (null: at the end).
    static QAction* DropPlace(const QToolBar* bar, const QPoint& at);

    static QMimeData* CommandMimeData(int command);
    static QMimeData* ButtonMimeData(const QToolBar* bar, int command);

    // While the sheet is open the editable bars take drops, and their buttons are dragged
    // instead of run.
    void SetCustomizing(bool on);
    bool IsCustomizing() const { return m_customizing; }

    void Save() const;
    // Makes the stored user toolbars and gives every editable bar its stored buttons; before the
    // bars' places are restored, so that those reach the user toolbars too.
    void Load();

    // The user toolbars as items of the bars' context menu: commands 32865-32874 with the
    // toolbar's name, ticked while shown.
    void AddUserToolbarItems(QMenu* menu);

    // The command ids of a stored list, up to its first damaged item.
    static QList<int> ParseButtonList(const QString& text);

signals:
    // Bars made, removed, renamed, shown or hidden: the sheet lists them anew.
    void barsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct BuiltInBar {
        QPointer<QToolBar> bar;
        int toggleCommand;
        QList<int> defaults;
        bool editable;
    };
    int SlotOf(const QToolBar* bar) const;
    void SetButtons(QToolBar* bar, const QList<int>& commands);
    QToolBar* MakeUserToolbar(int slot, const QString& name);
    void WatchBar(QToolBar* bar);
    bool BarEvent(QToolBar* bar, QEvent* event);
    bool ButtonEvent(QToolButton* button, QToolBar* bar, QEvent* event);
    void MoveButton(const QString& fromBar, int command, QToolBar* to, int beforeCommand);
    QToolBar* BarNamed(const QString& objectName) const;

    CMainFrame* m_frame;
    QList<BuiltInBar> m_builtIn;
    QPointer<QToolBar> m_user[kUserToolbarCount];
    bool m_customizing = false;
    QPointer<QToolButton> m_pressed;
    QPoint m_pressAt;
};

// The commands of one menu; a dragged item carries its command (CToolbarCustomizer::CommandMimeData).
class CCommandList : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
    // What dragging the item carries, as the drag itself makes it.
    QMimeData* DragData(QListWidgetItem* item) const { return mimeData({item}); }

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
};

// View > Customize...: a "Toolbars" page that shows and hides the bars and makes, renames,
// deletes and resets them, and a "Commands" page whose commands are dragged onto the bars.
class CCustomizeSheet : public QDialog {
    Q_OBJECT
public:
    CCustomizeSheet(CToolbarCustomizer* toolbars, QWidget* parent);
    ~CCustomizeSheet() override;

    // Shows the sheet and returns when it is closed. The frame stays open to the drags (a
    // dialog's own modality would refuse them), with its menus and windows out of reach.
    void Run();

    QListWidget* BarList() const { return m_bars; }
    QListWidget* CategoryList() const { return m_categories; }
    CCommandList* CommandList() const { return m_commands; }
    QPushButton* NewButton() const { return m_new; }
    QPushButton* RenameButton() const { return m_rename; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* ResetButton() const { return m_reset; }

private:
    void ListBars();
    void ShowCategory(int row);
    void UpdateButtons();
    QToolBar* SelectedBar() const;
    void OnBarChecked(QListWidgetItem* item);
    void NewToolbar();
    void RenameToolbar();

    CToolbarCustomizer* m_toolbars;
    QListWidget* m_bars;
    QListWidget* m_categories;
    CCommandList* m_commands;
    QPushButton* m_new;
    QPushButton* m_rename;
    QPushButton* m_delete;
    QPushButton* m_reset;
    bool m_listing = false;
};
