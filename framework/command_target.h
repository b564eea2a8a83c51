#pragma once
// Command routing. A command chosen from a menu item or toolbar button, the update of that
// item's enabled and checked state, and the opening of a pop-up menu travel from the active
// window outward:
//
//   the active view -> its document -> its frame -> the main frame -> the application
//
// The first target that answers true handles it; the targets after it never see it.
//
// How a document kind takes part:
// - its document (a CBaseDoc) or its frame (a CBaseFrame) overrides OnCmdMsg / OnInitMenuPopup;
// - its view derives from CCmdTarget beside its widget class (class CMyView : public QWidget,
//   public CCmdTarget); the route finds it as the frame's widget.
//
// An item nobody answers for stays enabled and unchecked, except the items of the menus that
// belong to one kind of window (the frame's Chart and Quote Sheet menus, marked with
// MarkWindowCommand): those are greyed while no target handles them, so the Chart menu is
// usable only while a window that understands it is active.

#include <QList>

class QAction;
class QMdiArea;
class QMenu;

// The state of one command's items (its menu item and toolbar button share one action), filled
// in by the target that handles the command.
class CCmdUI {
public:
    explicit CCmdUI(int id) : m_id(id) {}
    int Id() const { return m_id; }
    void Enable(bool on = true) { m_enabled = on; }
    // Makes the item checkable and sets its mark.
    void SetCheck(bool on = true)
    {
        m_checkable = true;
        m_checked = on;
    }
    bool IsEnabled() const { return m_enabled; }
    bool IsCheckable() const { return m_checkable; }
    bool IsChecked() const { return m_checked; }

private:
    int m_id;
    bool m_enabled = true;
    bool m_checkable = false;
    bool m_checked = false;
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    // With ui null: runs command id. With ui set: fills in the command's state only, without
    // running it (an update may come at any time, often every second). True when this target
    // handles the command: the routing stops here, for the command and its update alike, so a
    // target should answer the same for both.
    virtual bool OnCmdMsg(int id, CCmdUI* ui) { return false; }

    // A pop-up menu of the main frame is opening: the active window's targets see it first and
    // may add or change items; true keeps it from the window's targets after this one. The main
    // frame then adds its own items and updates every item's state through OnCmdMsg.
    virtual bool OnInitMenuPopup(QMenu* menu) { return false; }
};

// The active window's part of the route: its view (when the view is a target), its document and
// its frame; empty when there is no document window.
QList<CCmdTarget*> ActiveWindowRoute(QMdiArea* area);

// Marks an item as one that only some window can handle: greyed while none does.
void MarkWindowCommand(QAction* action);
bool IsWindowCommand(const QAction* action);

// Routes the command (ui null) or its update (ui set) through the targets in order; true when
// one handled it. Run, it is the user's command on the document on the route (CUserCommand,
// framework/base_doc.h).
bool RouteCmdMsg(const QList<CCmdTarget*>& route, int id, CCmdUI* ui);

// Applies a filled-in state to an item. handled false: the default state (see above).
void ApplyCmdUI(QAction* action, const CCmdUI& ui, bool handled);
