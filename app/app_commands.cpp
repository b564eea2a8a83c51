/*
 * Carries out the application's own commands: new windows of each document kind, link and web
 * windows, the workspace commands (new, open, save as, publish, the recent list), the auto-load
 * toggle and several plug-in windows. The main frame routes a command id here through OnCmdMsg.
 * With no CCmdUI it runs the command through OnCommand; with one it fills in the command's enabled
 * and checked state. UpdateMenu does the same for a menu about to open and rebuilds that menu's
 * plug-in and web-link items, while a one-second timer asks the frame to refresh all command UI. A
 * new document is made by the document manager's template for its kind. The values that document
 * reads while being created (link mode, alert flag, web address and mode, display plug-in) are
 * written beforehand into the framework's hand-over struct.
 */
#include "app/app_commands.h"
#include "framework/shell_hooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>

#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/busy_marker.h"
#include "framework/doc_template.h"
#include "app/main_frame.h"
#include "app/qapp_app.h"
#include "framework/registered_messages.h"
#include "framework/workspace_file.h"
#include "util/wait_cursor.h"
#include "util/app_preferences.h"
#include "util/command_ids.h"
#include "util/home_folder.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "util/recent_list.h"
#include "marketdata/data_feed.h"

#include <algorithm>
#include <iterator>

namespace {
// The instance the shell and workspace hooks reach; the constructor sets it and the destructor
// clears it only if it still points at that object.
CAppCommands* g_commands = nullptr;

// Runs an action's keyboard shortcut inside a ShortcutCommandScope: the Ctrl of Ctrl+O is part of
// the shortcut, not the user's "add to the open windows" gesture.
class ShortcutCommandMarker final : public QObject {
public:
    using QObject::QObject;
    // The filter consumes the original shortcut event and sends the same event again inside the
    // scope, so the action handles it while the scope is alive.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // m_inside lets the re-sent event pass straight through; without it the filter would catch
        // its own event again and recurse without end.
        if (event->type() != QEvent::Shortcut || m_inside)
            return false;
        m_inside = true;
        ShortcutCommandScope scope;
        QCoreApplication::sendEvent(watched, event);
        // Reset only after sendEvent returns, so the whole handling of the shortcut, including any
        // dialog it opens, happens inside the scope.
        m_inside = false;
        return true;
    }

private:
    bool m_inside = false;
};
// Where a menu opens from: its item's place among the items (separators counted) of the menu
// bar or the menu holding it; -1 for a menu that no menu holds (a context menu).
int PlaceInParentMenu(QMenu* menu)
{
    // A menu's own menuAction is the item that stands for it in whatever bar or menu holds it.
    QAction* item = menu->menuAction();
    for (QObject* owner : item->associatedObjects()) {
        if (auto* bar = qobject_cast<QMenuBar*>(owner))
            return int(bar->actions().indexOf(item));
        // The menu can itself appear among its item's associated objects; only a different menu
        // counts as the holder.
        if (auto* parent = qobject_cast<QMenu*>(owner); parent && parent != menu)
            return int(parent->actions().indexOf(item));
    }
    return -1;
}

// The documents read these through the framework's hand-over while their template creates them.
int& g_newLinkMode = GetNewDocumentHandOver().linkMode;
// Each of these is a reference bound once to a field of the hand-over struct, so assigning through
// it writes the struct directly.
bool& g_newAlertSheet = GetNewDocumentHandOver().alertSheet;
QString& g_pendingWebAddress = GetNewDocumentHandOver().webAddress;
int& g_pendingWebMode = GetNewDocumentHandOver().webMode;
QString& g_pendingDisplayPlugin = GetNewDocumentHandOver().displayPlugin;

// The feed parameter whose value holds the capability bits that FeedBitFor's results are tested
// against.
constexpr int kFeedCapabilities = 20006;
// The first type listed is the one WorkspaceSaveName adds to a chosen name.
constexpr const char* kWorkspaceFilter = "Workspace Files (*.wkf *.lo);;All Files (*)";

// The feed capability bit a data window needs (0: none).
unsigned FeedBitFor(int id)
{
    // Quote and alert sheets share one bit. For example, with a capability value of 5 (bits 1 and
    // 4), quote, alert and option sheets are enabled, while hot lists (2) and charts (64) are not.
    switch (id) {
    case CAppCommands::ID_NEW_QUOTESHEET: return 1;
    case CAppCommands::ID_NEW_ALERTSHEET: return 1;
    case CAppCommands::ID_NEW_HOTLIST: return 2;
    case CAppCommands::ID_NEW_OPTIONSHEET: return 4;
    case CAppCommands::ID_NEW_SCANNER: return 16;
    case CAppCommands::ID_NEW_LEVEL2: return 32;
    case CAppCommands::ID_NEW_CHART: return 64;
    default: return 0;
    }
}

// The items whose enabled state follows IsCommandEnabled, in the menus and on the timer alike.
constexpr int kRuledCommands[] = {
    CAppCommands::ID_NEW_CHART, CAppCommands::ID_NEW_QUOTESHEET, CAppCommands::ID_NEW_HOTLIST,
    CAppCommands::ID_NEW_LEVEL2, CAppCommands::ID_NEW_OPTIONSHEET, CAppCommands::ID_NEW_SCANNER,
    CAppCommands::ID_NEW_ALERTSHEET, CAppCommands::ID_BACK_TESTER, CAppCommands::ID_NEW_WORKSPACE_PLUGIN, CAppCommands::ID_PUBLISH_TO_SUPPORT,
    CAppCommands::ID_SKELLANCAST_IT};

// A plain linear search; the table is short and is searched once per item at each menu opening and
// UI update.
bool IsRuledCommand(int id)
{
    return std::find(std::begin(kRuledCommands), std::end(kRuledCommands), id) != std::end(kRuledCommands);
}

// Each of these commands opens one empty document of its kind. The alert sheet is not listed
// because it needs the alert flag set around its creation.
struct NewCommand { int id; DocKind kind; };
const NewCommand kNewCommands[] = {
    {CAppCommands::ID_NEW_CHART, DocKind::Chart},
    {CAppCommands::ID_NEW_QUOTESHEET, DocKind::QuoteSheet},
    {CAppCommands::ID_NEW_HOTLIST, DocKind::HotList},
    {CAppCommands::ID_NEW_LEVEL2, DocKind::LevelII},
    {CAppCommands::ID_NEW_OPTIONSHEET, DocKind::OptionSheet},
    {CAppCommands::ID_NEW_SCANNER, DocKind::Scanner},
    {CAppCommands::ID_NEW_NOTEPAD, DocKind::Notepad},
    {CAppCommands::ID_NEW_KESTRUN, DocKind::Explorer},
    {CAppCommands::ID_NEW_LINKSPACE, DocKind::LinkSpace},
};

// The mode values are those NewLinkMode reports to the link document.
struct LinkCommand { int id; int mode; };
const LinkCommand kLinkCommands[] = {
    {CAppCommands::ID_NEW_LINK, 0}, {CAppCommands::ID_LINK_FIRST, 1},
    {CAppCommands::ID_LINK_PREVIOUS, 2}, {CAppCommands::ID_LINK_NEXT, 3},
    {CAppCommands::ID_LINK_LAST, 4},
};

} // namespace

CAppCommands* GetAppCommands() { return g_commands; }
int CAppCommands::NewLinkMode() { return g_newLinkMode; }
bool CAppCommands::NewSheetIsAlert() { return g_newAlertSheet; }
QString CAppCommands::PendingWebAddress() { return g_pendingWebAddress; }
int CAppCommands::PendingWebMode() { return g_pendingWebMode; }
void CAppCommands::ClearPendingWebAddress() { g_pendingWebAddress.clear(); }
QString CAppCommands::PendingDisplayPlugin() { return g_pendingDisplayPlugin; }
void CAppCommands::SetPendingDisplayPlugin(const QString& plugin) { g_pendingDisplayPlugin = plugin; }

// The services are std::function hooks that may be left empty, so every use checks a hook before
// calling it.
AppCommandServices& CAppCommands::Services() { return GetAppCommandServices(); }

CAppCommands::CAppCommands(QObject* parent) : QObject(parent)
{
    // The lambdas below capture nothing and go through g_commands, so once the instance is
    // destroyed they do nothing, or answer false.
    g_commands = this;
    GetShellRequests().openWebLink = [](const QString& link) {
        if (g_commands)
            g_commands->OpenWebLink(link);
    };
    GetShellRequests().openLibraryWebLink = [](const QString& address) {
        return g_commands && g_commands->OpenLibraryWebLink(address) != nullptr;
    };
    // A workspace's plug-in window names its display plug-in the same way a command does.
    GetWorkspaceHooks().setPendingDisplayPlugin = [](const QString& plugin) { g_pendingDisplayPlugin = plugin; };
    // Save with no current path, and the close question's Yes, ask for a name here.
    GetWorkspaceHooks().saveWorkspaceAs = [] { return g_commands && g_commands->SaveWorkspaceAs(); };
}

CAppCommands::~CAppCommands()
{
    // An older instance being destroyed does not unhook a newer one.
    if (g_commands == this)
        g_commands = nullptr;
}

QWidget* CAppCommands::Window() const { return m_window; }

void CAppCommands::Attach(CMainFrame* frame)
{
    m_window = frame;
    // The timer is created only once, even if Attach is called again.
    if (!m_updateTimer) {
        m_updateTimer = new QTimer(this);
        connect(m_updateTimer, &QTimer::timeout, this, &CAppCommands::UpdateCommandStates);
        m_updateTimer->start(1000);
    }
    // Makes this object the frame's last routing target, so the active window and the frame see a
    // command before OnCmdMsg does.
    frame->SetApplicationTarget(this);
    connect(frame, &CMainFrame::menuAboutToShow, this, [this](QMenu* menu) {
        UpdateMenu(menu);
        // The outside broker program hears of every menu once its items are in place.
        if (CRegisteredMessages* messages = GetRegisteredMessages())
            messages->NotifyInitMenuPopup(menu->title(), PlaceInParentMenu(menu), false);
    });

    // Items the frame's menus do not carry yet, placed beside their neighbours.
    auto addAfter = [this](int neighbour, const QString& text, int id, bool checkable = false) {
        // The lambda holds only a guarded pointer, so it gives up if the frame is gone.
        if (!m_window)
            return;
        auto* frame = static_cast<CMainFrame*>(m_window.data());
        // The neighbour may be one of the frame's items or one added just before.
        QAction* near = frame->Command(neighbour) ? frame->Command(neighbour) : m_added.value(neighbour).data();
        // An item already present, whether from the frame or from an earlier call, is never added
        // twice. A missing neighbour skips the item, and with it every item chained after it
        // below.
        if (!near || frame->Command(id) || m_added.value(id))
            return;
        for (QObject* owner : near->associatedObjects()) {
            auto* menu = qobject_cast<QMenu*>(owner);
            if (!menu)
                continue;
            const QList<QAction*> actions = menu->actions();
            // The new item goes just after its neighbour. For example, with the neighbour at index
            // 3 of 5 actions it is inserted before index 4; if the neighbour is last, a null
            // anchor appends it.
            const int at = int(actions.indexOf(near));
            QAction* a = new QAction(text, menu);
            SetCommandId(a, id);
            m_added.insert(id, a);
            a->setCheckable(checkable);
            menu->insertAction(at + 1 < actions.size() ? actions[at + 1] : nullptr, a);
            // Triggered items go through the frame's routing rather than straight to OnCommand, so
            // the active window gets the first chance at them.
            connect(a, &QAction::triggered, frame, [frame, id] { frame->RouteCommand(id); });
            return;
        }
    };
    // The order matters: each call's neighbour is often the item the previous call added, found
    // through m_added.
    addAfter(ID_SAVE_WORKSPACE, QStringLiteral("Save Workspace &As..."), ID_SAVE_WORKSPACE_AS);
    addAfter(ID_SAVE_WORKSPACE_AS, QStringLiteral("AutoLoad Last Workspace"), ID_AUTOLOAD_LAST_WORKSPACE, true);
    addAfter(ID_NEW_OPTIONSHEET, QStringLiteral("Scanner"), ID_NEW_SCANNER);
    addAfter(ID_NEW_SCANNER, QStringLiteral("Alert Sheet"), ID_NEW_ALERTSHEET);
    addAfter(ID_NEW_WEB, QStringLiteral("LinkObject"), ID_NEW_LINK);
    addAfter(ID_NEW_LINK, QStringLiteral("LinkSpace"), ID_NEW_LINKSPACE);
    addAfter(ID_NEW_LINKSPACE, QStringLiteral("Goto First Link"), ID_LINK_FIRST);
    addAfter(ID_LINK_FIRST, QStringLiteral("Goto Previous Link"), ID_LINK_PREVIOUS);
    addAfter(ID_LINK_PREVIOUS, QStringLiteral("Goto Next Link"), ID_LINK_NEXT);
    addAfter(ID_LINK_NEXT, QStringLiteral("Goto Last Link"), ID_LINK_LAST);
    addAfter(ID_LINK_LAST, QStringLiteral("New Workspace Plugin..."), ID_NEW_WORKSPACE_PLUGIN);
    addAfter(ID_NEW_WORKSPACE_PLUGIN, QStringLiteral("SkellanCast"), ID_SKELLANCAST);
    addAfter(ID_SKELLANCAST, QStringLiteral("View Alerts"), ID_VIEW_ALERTS);
    addAfter(ID_AUTOLOAD_LAST_WORKSPACE, QStringLiteral("Publish Workspace to Support..."), ID_PUBLISH_TO_SUPPORT);
    addAfter(ID_AUTO_CYCLER, QStringLiteral("SkellanCast It!"), ID_SKELLANCAST_IT);
    addAfter(ID_SKELLANCAST_IT, QStringLiteral("Lesson TOC..."), ID_LESSON_TOC, true);
    addAfter(ID_LESSON_TOC, QStringLiteral("Back Tester"), ID_BACK_TESTER);
    // Without a plug-in manager hook, no item for it is added.
    if (Services().showPluginsManager)
        addAfter(ID_BACK_TESTER, QStringLiteral("Plugins..."), ID_PLUGINS_MANAGER);
    if (QAction* open = frame->Command(ID_OPEN_WORKSPACE)) {
        open->setShortcut(QKeySequence::Open);
        // The marker is a child of the action and is deleted with it.
        open->installEventFilter(new ShortcutCommandMarker(open));
    }
    if (QAction* save = frame->Command(ID_SAVE_WORKSPACE))
        save->setShortcut(QKeySequence::Save);
}

bool CAppCommands::IsCommandEnabled(int id) const
{
    // Checked first: the back tester is always disabled, whatever the feed offers.
    if (id == ID_BACK_TESTER)
        return false;
    // A data window needs a feed whose capability value has its bit; with no feed it is disabled.
    if (const unsigned bit = FeedBitFor(id))
        return g_pDataFeed && (g_pDataFeed->GetParam(kFeedCapabilities) & bit);
    // Enabled only when a plug-in list hook exists and returns at least one plug-in.
    if (id == ID_NEW_WORKSPACE_PLUGIN) {
        auto& plugins = Services().displayPlugins;
        return plugins && !plugins().isEmpty();
    }
    if (id == ID_PUBLISH_TO_SUPPORT)
        return !CurrentWorkspacePath().isEmpty();
    // Needs an active window whose document can broadcast.
    if (id == ID_SKELLANCAST_IT) {
        CBaseDoc* doc = ActiveDocument();
        return doc && doc->CanBroadcast();
    }
    // Any other id, including ids these commands do not handle, counts as enabled.
    return true;
}

void CAppCommands::UpdateMenu(QMenu* menu)
{
    // The File-New pop-up lists the enabled display plug-ins after a separator, in the registry's
    // order. They are listed afresh at every opening: one disabled meanwhile is gone.
    if (FindCommand(menu, ID_NEW_CHART)) {
        // An empty list stands in when no hook is set, so the separator is hidden and no plug-in
        // items are made.
        const QList<AppCommandServices::DisplayPlugin> plugins =
            Services().displayPlugins ? Services().displayPlugins() : QList<AppCommandServices::DisplayPlugin>();
        QAction* separator = nullptr;
        // Old plug-in items are recognised by their id range and deleted; the separator is kept
        // and found again by its object name. The loop walks a copy of the action list, so
        // deleting items does not disturb it.
        for (QAction* a : menu->actions()) {
            const int id = CommandIdOf(a);
            if (a->objectName() == QLatin1String("DisplayPlugins"))
                separator = a;
            else if (id >= ID_DISPLAY_PLUGIN_FIRST && id <= ID_DISPLAY_PLUGIN_LAST)
                delete a;
        }
        // The separator is created only once there is something to separate.
        if (!separator && !plugins.isEmpty()) {
            separator = menu->addSeparator();
            separator->setObjectName(QStringLiteral("DisplayPlugins"));
        }
        if (separator) {
            // A separator left from an earlier opening is hidden once every plug-in is gone.
            separator->setVisible(!plugins.isEmpty());
            const QList<QAction*> actions = menu->actions();
            // Every plug-in is inserted ahead of the same anchor, so they keep the registry's
            // order. For example, with the separator at index 5 of 8 actions the anchor is action
            // 6; a separator in last place gives a null anchor, and the items are appended.
            QAction* before = actions.value(int(actions.indexOf(separator)) + 1);
            for (const auto& plugin : plugins) {
                auto* a = new QAction(plugin.description.isEmpty() ? plugin.name : plugin.description, menu);
                SetCommandId(a, plugin.commandId);
                menu->insertAction(before, a);
                const int id = plugin.commandId;
                // These items call OnCommand directly; they are display-plug-in ids that OnCommand
                // resolves to a plug-in name.
                connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
            }
        }
    }
    // A menu with 32786 gets its "Plugins" pop-up of chart-study plug-ins rebuilt, after "Studies".
    if (FindCommand(menu, ID_CHART_PREFERENCES)) {
        // The previous pop-up is deleted before a new one is built, so repeated openings do not
        // stack copies.
        for (QAction* a : menu->actions())
            if (a->menu() && a->text() == QLatin1String("Plugins"))
                delete a->menu();
        const QList<AppCommandServices::DisplayPlugin> studies =
            Services().chartStudyPlugins ? Services().chartStudyPlugins() : QList<AppCommandServices::DisplayPlugin>();
        if (!studies.isEmpty()) {
            auto* plugins = new QMenu(QStringLiteral("Plugins"), menu);
            auto* frame = qobject_cast<CMainFrame*>(m_window.data());
            for (const auto& study : studies) {
                // An item shows the study's description, or its name when the description is
                // empty.
                QAction* a = AddCommand(plugins, study.description.isEmpty() ? study.name : study.description,
                                        study.commandId);
                // The active chart adds the study.
                const int id = study.commandId;
                if (frame)
                    connect(a, &QAction::triggered, frame, [frame, id] { frame->RouteCommand(id); });
            }
            const QList<QAction*> actions = menu->actions();
            QAction* before = actions.value(0);   // at the top when there is no "Studies"
            // Ampersands are stripped so "&Studies" matches. The last match wins, and its
            // following action is the anchor; a null anchor appends.
            for (int i = 0; i < actions.size(); ++i)
                if (actions[i]->text().remove(QLatin1Char('&')) == QLatin1String("Studies"))
                    before = actions.value(i + 1);
            menu->insertMenu(before, plugins);
        }
    }
    // The New menu also gets the user's web links in their own pop-up, shown only when there are any.
    if (FindCommand(menu, ID_NEW_CHART) && Services().fillWebLinkMenu) {
        // The pop-up is found as a direct child by object name, so it and its triggered connection
        // are made only once per menu.
        QMenu* links = menu->findChild<QMenu*>(QStringLiteral("WebLinks"), Qt::FindDirectChildrenOnly);
        if (!links) {
            links = new QMenu(QStringLiteral("Web Links"), menu);
            links->setObjectName(QStringLiteral("WebLinks"));
            menu->addMenu(links);
            // Only ids in the web-link range are passed on; other items the fill hook may put in
            // the pop-up, such as separators, are ignored.
            connect(links, &QMenu::triggered, this, [this](QAction* a) {
                if (const int id = CommandIdOf(a); id >= ID_WEB_LINK_FIRST && id <= ID_WEB_LINK_LAST)
                    OnCommand(id);
            });
        }
        // Filled afresh at every opening: links added or edited in the explorer show at once.
        links->clear();
        Services().fillWebLinkMenu(links);
        const QList<QAction*> items = links->actions();
        // A pop-up holding only separators, or nothing, is hidden.
        links->menuAction()->setVisible(
            std::any_of(items.begin(), items.end(), [](const QAction* a) { return !a->isSeparator(); }));
    }
    // The menu of Preferences ends with "Workspace Info..." where the user's permissions offer it.
    if (FindCommand(menu, ID_APP_PREFERENCES) && !FindCommand(menu, ID_WORKSPACE_INFO)
        && Services().workspaceInfoPermitted && Services().workspaceInfoPermitted()) {
        // The FindCommand test above keeps this from being added again at each opening. Once
        // added, the item stays even if permission later lapses.
        menu->addSeparator();
        QAction* a = AddCommand(menu, QStringLiteral("Workspace Info..."), ID_WORKSPACE_INFO);
        connect(a, &QAction::triggered, this, [this] { OnCommand(ID_WORKSPACE_INFO); });
    }
    // Runs after the rebuilds above, so the freshly made items get their state too.
    for (QAction* a : menu->actions()) {
        const int id = CommandIdOf(a);
        // Only the ruled commands are touched; other items keep whatever state the frame gives
        // them.
        if (IsRuledCommand(id))
            a->setEnabled(IsCommandEnabled(id));
        if (id == ID_AUTOLOAD_LAST_WORKSPACE) {
            a->setCheckable(true);
            // Any nonzero preference value shows as checked.
            a->setChecked(g_AppPreferences.AutoLoadLayout != 0);
        }
        if (id == ID_LESSON_TOC) {
            auto& visible = Services().isLessonTocVisible;
            a->setCheckable(true);
            a->setChecked(visible && visible());
        }
    }
}

void CAppCommands::UpdateCommandStates()
{
    // The frame's refresh routes each of its commands back through OnCmdMsg with a CCmdUI.
    if (auto* frame = qobject_cast<CMainFrame*>(m_window.data()))
        frame->UpdateAllCommandUI();
}

bool CAppCommands::HandlesCommand(int id)
{
    // Must agree with OnCommand: an id answered true here has its state filled in by OnCmdMsg.
    for (const NewCommand& c : kNewCommands)
        if (c.id == id)
            return true;
    for (const LinkCommand& c : kLinkCommands)
        if (c.id == id)
            return true;
    switch (id) {
    case ID_NEW_WEB: case ID_NEW_WORKSPACE: case ID_OPEN_WORKSPACE: case ID_SAVE_WORKSPACE:
    case ID_SAVE_WORKSPACE_AS: case ID_AUTOLOAD_LAST_WORKSPACE: case ID_NEW_WORKSPACE_PLUGIN:
    case ID_SKELLANCAST: case ID_PUBLISH_TO_SUPPORT: case ID_SKELLANCAST_IT: case ID_LESSON_TOC:
    case ID_VIEW_ALERTS: case ID_BACK_TESTER: case ID_WORKSPACE_INFO: case ID_HELP_ON_WEB:
    case ID_NEW_CHAT_WINDOW: case ID_ADD_ROOM: case ID_NEW_ALERTSHEET:
        return true;
    default:
        break;
    }
    // The three ranges are checked last, after the fixed ids.
    return (id >= ID_DISPLAY_PLUGIN_FIRST && id <= ID_DISPLAY_PLUGIN_LAST)
        || (id >= ID_WEB_LINK_FIRST && id <= ID_WEB_LINK_LAST)
        || (id >= ID_WORKSPACE_MRU_FIRST && id <= ID_WORKSPACE_MRU_LAST);
}

bool CAppCommands::OnCmdMsg(int id, CCmdUI* ui)
{
    // A null CCmdUI means the command is to be run rather than described.
    if (!ui)
        return OnCommand(id);
    // Ids not handled here return false, so the routing can look elsewhere.
    if (!HandlesCommand(id))
        return false;
    ui->Enable(IsCommandEnabled(id));
    if (id == ID_AUTOLOAD_LAST_WORKSPACE)
        ui->SetCheck(g_AppPreferences.AutoLoadLayout != 0);
    if (id == ID_LESSON_TOC) {
        auto& visible = Services().isLessonTocVisible;
        ui->SetCheck(visible && visible());
    }
    // For a recent-list item this later Enable overrides the general one. For example, with 3
    // entries the first three ids are enabled and the rest disabled; with no app or no list, all
    // are disabled.
    if (id >= ID_WORKSPACE_MRU_FIRST && id <= ID_WORKSPACE_MRU_LAST) {
        CQAppApp* app = GetApp();
        const int entries = app && app->RecentWorkspaces() ? int(app->RecentWorkspaces()->Entries().size()) : 0;
        ui->Enable(id - ID_WORKSPACE_MRU_FIRST < entries);
    }
    return true;
}

CBaseDoc* CAppCommands::NewDocument(DocKind kind)
{
    // With no document manager nothing can be created, and the caller gets null.
    CDocManager* manager = GetDocManager();
    if (!manager)
        return nullptr;
    // The template counts the new window as a change of the workspace.
    return manager->Template(kind)->OpenDocumentFile(QString());
}

CBaseDoc* CAppCommands::OpenWebLink(const QString& address)
{
    // Web addresses only: never a local file or another scheme handed over by an outside program.
    // The secure form is one of them: most pages a link names today are served only over it.
    if (!address.startsWith(QLatin1String("HTTP:"), Qt::CaseInsensitive)
        && !address.startsWith(QLatin1String("HTTPS:"), Qt::CaseInsensitive))
        return nullptr;
    // The address has already passed the scheme test, so it opens with mode 3, not the library
    // mode.
    return OpenWebPage(address);
}

CBaseDoc* CAppCommands::OpenLibraryWebLink(const QString& address)
{
    // An empty address opens nothing. A web-link id with no link hook ends here too.
    if (address.isEmpty())
        return nullptr;
    // Both values must be set before NewDocument, because the web document reads them while its
    // template creates it.
    g_pendingWebAddress = address;
    g_pendingWebMode = 2;
    return NewDocument(DocKind::Web);
}

CBaseDoc* CAppCommands::OpenWebPage(const QString& address)
{
    // A blank or whitespace-only address is refused, but a non-blank one is passed on untrimmed.
    if (address.trimmed().isEmpty())
        return nullptr;
    g_pendingWebAddress = address;
    g_pendingWebMode = 3;
    return NewDocument(DocKind::Web);
}

CBaseDoc* CAppCommands::ActiveDocument()
{
    CDocManager* manager = GetDocManager();
    QMdiArea* area = manager ? manager->MdiArea() : nullptr;
    // Null when the active sub-window is not one of the framework's frames, or when no window is
    // active.
    auto* frame = area ? qobject_cast<CBaseFrame*>(area->activeSubWindow()) : nullptr;
    return frame ? frame->GetDocument() : nullptr;
}

CBaseDoc* CAppCommands::NewDisplayDocument(const QString& plugin)
{
    // Set before creation for the document to read; it is not cleared here, so the next display
    // document reads it again unless it is changed.
    g_pendingDisplayPlugin = plugin;
    return NewDocument(DocKind::Display);
}

bool CAppCommands::OnCommand(int id)
{
    // A disabled command is not run. Only the back tester still answers true, so its disabled item
    // is taken as handled instead of routed further.
    if (!IsCommandEnabled(id))
        return id == ID_BACK_TESTER;
    for (const NewCommand& c : kNewCommands)
        if (c.id == id) {
            NewDocument(c.kind);
            return true;
        }
    for (const LinkCommand& c : kLinkCommands)
        if (c.id == id) {
            g_newLinkMode = c.mode;
            NewDocument(DocKind::Link);
            return true;
        }
    switch (id) {
    case ID_NEW_ALERTSHEET: {
        // The flag is true only while the quote-sheet template creates this one document; it is
        // reset at once, so later quote sheets are plain.
        g_newAlertSheet = true;
        NewDocument(DocKind::QuoteSheet);
        g_newAlertSheet = false;
        return true;
    }
    case ID_NEW_WEB:
    case ID_HELP_ON_WEB:
        // Mode 1 opens help, 0 the home page. A leftover address is cleared so it does not load in
        // this window.
        g_pendingWebMode = id == ID_HELP_ON_WEB ? 1 : 0;
        g_pendingWebAddress.clear();
        NewDocument(DocKind::Web);
        return true;
    case ID_NEW_WORKSPACE:
        NewWorkspace();
        return true;
    case ID_OPEN_WORKSPACE:
        OpenWorkspace();
        return true;
    case ID_SAVE_WORKSPACE:
        SaveWorkspace();
        return true;
    case ID_SAVE_WORKSPACE_AS:
        SaveWorkspaceAs();
        return true;
    case ID_AUTOLOAD_LAST_WORKSPACE:
        // Flips between 0 and 1, turning any nonzero value into 0, and saves the preferences at
        // once.
        g_AppPreferences.AutoLoadLayout = g_AppPreferences.AutoLoadLayout ? 0 : 1;
        g_AppPreferences.Save();
        return true;
    case ID_NEW_WORKSPACE_PLUGIN: {
        auto& choose = Services().chooseDisplayPlugin;
        const QString plugin = choose ? choose(m_window) : QString();
        // An empty choice, whether cancelled or with no chooser hook, opens nothing.
        if (!plugin.isEmpty())
            NewDisplayDocument(plugin);
        return true;
    }
    // A chat window and a room to join both start as a new broadcast room window; the room is
    // chosen from its own buttons.
    case ID_NEW_CHAT_WINDOW: case ID_ADD_ROOM:
    case ID_SKELLANCAST: {
        auto& byGuid = Services().pluginNameByGuid;
        // The plug-in name is looked up by its identifier; with no lookup hook an empty name is
        // handed to the new display document.
        NewDisplayDocument(byGuid ? byGuid(QString::fromLatin1(kSkellanCastPluginGuid), 3) : QString());
        return true;
    }
    case ID_PUBLISH_TO_SUPPORT:
        PublishWorkspaceToSupport();
        return true;
    case ID_SKELLANCAST_IT:
        // With no active document the command does nothing but still counts as handled.
        if (CBaseDoc* doc = ActiveDocument())
            doc->BroadcastIt(m_window);
        return true;
    case ID_PLUGINS_MANAGER:
        if (auto& show = Services().showPluginsManager)
            show(m_window);
        return true;
    case ID_LESSON_TOC:
        if (auto& show = Services().showLessonToc)
            show();
        return true;
    case ID_WORKSPACE_INFO:
        if (auto& show = Services().showWorkspaceInfo)
            show(m_window);
        return true;
    case ID_VIEW_ALERTS: {
        CDocManager* manager = GetDocManager();
        if (!manager)
            return true;
        // The first existing simple-alert document is reused; a new one is made only when there is
        // none.
        CBaseDoc* doc = manager->Template(DocKind::SimpleAlert)->Documents().value(0);
        if (!doc)
            doc = NewDocument(DocKind::SimpleAlert);
        if (!doc)
            return true;
        // A window hidden since the workspace read stores the place it was read with; shown, it
        // stores where it stands: the user's showing it changed the window when that differs.
        const QByteArray before = doc->StoredSection();
        // Every frame of the document is shown, raised and made the active sub-window of its area.
        for (CBaseFrame* frame : doc->Frames()) {
            frame->show();
            frame->raise();
            frame->setFocus();
            if (frame->mdiArea())
                frame->mdiArea()->setActiveSubWindow(frame);
        }
        // Marks the workspace modified only when showing the window changed the stored section.
        if (doc->StoredSection() != before)
            doc->SetModifiedFlag();
        return true;
    }
    default:
        break;
    }
    // The id is resolved against the current plug-in list. If no plug-in has it any longer,
    // nothing opens, but the command still counts as handled.
    if (id >= ID_DISPLAY_PLUGIN_FIRST && id <= ID_DISPLAY_PLUGIN_LAST) {
        if (auto& source = Services().displayPlugins)
            for (const auto& plugin : source())
                if (plugin.commandId == id) {
                    // The plug-in's name is handed over, not the description shown on the item.
                    NewDisplayDocument(plugin.name);
                    break;
                }
        return true;
    }
    if (id >= ID_WEB_LINK_FIRST && id <= ID_WEB_LINK_LAST) {
        auto& link = Services().webLinkForCommand;
        OpenLibraryWebLink(link ? link(id) : QString());
        return true;
    }
    if (id >= ID_WORKSPACE_MRU_FIRST && id <= ID_WORKSPACE_MRU_LAST) {
        CQAppApp* app = GetApp();
        if (app && app->RecentWorkspaces()) {
            const QStringList entries = app->RecentWorkspaces()->Entries();
            // For example, the third recent item gives index 2 and opens entries[2]; an index past
            // the list's end is ignored.
            const int index = id - ID_WORKSPACE_MRU_FIRST;
            if (index < entries.size())
                OpenWorkspaceFrom(WorkspaceEntry::RecentList, entries[index]);
        }
        return true;
    }
    // Ids not handled here return false, so the caller can keep routing.
    return false;
}

QString CAppCommands::PromptFile(bool save)
{
    QString start = CurrentWorkspacePath();
    // The current workspace's path serves as the starting point unless it is empty or
    // IsKestrunName accepts it. Otherwise the remembered "App" folder is used, and failing that
    // the user directory.
    if (start.isEmpty() || IsKestrunName(start)) {
        start = GetRememberedFolder(QStringLiteral("App"));
        if (start.isEmpty())
            start = g_AppPreferences.UserDir;
    }
    QString path;
    // A prompt set through SetFilePrompt replaces the dialogs. For a save, its answer is then
    // given the workspace extension and checked with MayReplaceFile, and a refusal returns empty.
    if (m_prompt) {
        path = m_prompt(save, start);
        if (save && !path.isEmpty()) {
            path = WorkspaceSaveName(path);
            if (!MayReplaceFile(m_window, path))
                return {};
        }
    } else if (save) {
        path = GetSaveFileName(m_window, QStringLiteral("Save Workspace As"), start,
                               QString::fromLatin1(kWorkspaceFilter));
    } else {
        path = QFileDialog::getOpenFileName(m_window, QStringLiteral("Open Workspace"), start,
                                            QString::fromLatin1(kWorkspaceFilter));
    }
    // The folder of any chosen file, opened or saved, becomes the next starting point.
    if (!path.isEmpty())
        SetRememberedFolder(QStringLiteral("App"), QFileInfo(path).absolutePath());
    return path;
}

QString WorkspaceSaveName(const QString& chosen)
{
    // As the save dialog names it with its first type selected: a name that does not end in a
    // workspace extension becomes a workspace file that Open Workspace lists ("my.day" gives
    // "my.day.wkf"); "All Files" names no type, so it keeps no other extension.
    return SaveFileNameWithExtension(chosen, QString::fromLatin1(kWorkspaceFilter));
}

bool CAppCommands::NewWorkspace()
{
    // The busy marker is held for the whole command, including the save question.
    CBusyMarker busy;
    // Cancel at the save question leaves the old workspace untouched.
    if (IsWorkspaceModified() && AskSaveWorkspace() == kIdCancel)
        return false;
    EndAllWindows();   // a window made next finds nothing of the old ones (a room's name free)
    // The modified flags are cleared after the windows end, so the new workspace starts
    // unmodified.
    ClearModifiedFlags();
    SetCurrentWorkspacePath(QString());   // nothing read, nothing damaged; the title names none
    // A new workspace lives in no folder yet, so no folder's table of contents is current.
    if (auto& resetToc = GetWorkspaceHooks().resetToc)
        resetToc();
    // The remaining steps put the shell in the empty-workspace state: auto-save allowed and no tab
    // selected.
    SetAutoSavePermission(true);
    SelectWorkspaceTab(QString());
    return true;
}

bool CAppCommands::OpenWorkspace()
{
    CBusyMarker busy;
    // Read before any dialog. When adding to the open windows the old workspace stays, so its save
    // question is skipped.
    const bool add = AddToOpenWindowsGesture();
    if (!add && IsWorkspaceModified() && AskSaveWorkspace() == kIdCancel)
        return false;
    // The save question comes before the file dialog, so a workspace may be saved even if the
    // dialog is then cancelled.
    const QString path = PromptFile(false);
    if (path.isEmpty())
        return false;
    return OpenWorkspaceAnswered(path, add);
}

bool CAppCommands::SaveWorkspaceAs()
{
    CBusyMarker busy;
    const QString path = PromptFile(true);
    // A cancelled dialog returns false before anything is written.
    return !path.isEmpty() && SaveWorkspaceTo(path);
}

bool CAppCommands::PublishWorkspaceToSupport()
{
    CBusyMarker busy;
    const QString current = CurrentWorkspacePath();
    // Publishing needs a workspace that has a path; its file name becomes part of the remote name.
    if (current.isEmpty())
        return false;
    QString message;
    // The message prompt hook is used when set, otherwise a multi-line input dialog; cancelling
    // either ends the command with nothing written.
    if (auto& prompt = Services().publishPrompt) {
        if (!prompt(m_window, &message))
            return false;
    } else {
        bool ok = false;
        message = QInputDialog::getMultiLineText(m_window, QStringLiteral("Publish Workspace to Support"),
                                                 QStringLiteral("Message:"), QString(), &ok);
        if (!ok)
            return false;
    }
    // Read before the note window is made, because making and closing that window changes the
    // flag.
    const bool wasModified = IsWorkspaceModified();
    CBaseDoc* note = nullptr;
    // A non-empty message is put in a temporary notepad window so it is written out with the
    // workspace; an empty one adds no window.
    if (!message.isEmpty()) {
        note = NewDocument(DocKind::Notepad);
        if (note && Services().setNotepadText)
            Services().setNotepadText(note, message);
    }
    // The workspace is written to a fixed file in the program's home folder rather than over the
    // user's workspace file.
    const QString local = QDir(ProgramHomeFolder()).filePath(QStringLiteral("~Publish.sav"));
    bool sent = false;
    if (WriteWorkspace(local, false)) {
        auto& hooks = GetWorkspaceHooks();
        const QString account = hooks.accountName ? hooks.accountName() : DataServiceAccountName();
        // For example, an account "acct" and a current path ending "day.wkf" give the remote name
        // "acct~day.wkf".
        const QString remote = account + QLatin1Char('~') + QFileInfo(current).fileName();
        if (auto& begin = Services().progressBegin)
            begin(QStringLiteral("Publishing to Support"));
        {
            // The wait cursor covers only the upload; the progress begin and end calls bracket it.
            CWaitCursor wait;
            // False when the upload hook is missing or fails, as it is when the local write fails.
            sent = hooks.remotePut && hooks.remotePut(local, QStringLiteral("/Support"), remote);
        }
        if (auto& end = Services().progressEnd)
            end();
    }
    // The note window is closed whether or not the upload succeeded.
    if (note)
        note->OnCloseDocument();
    if (sent)
        ShowMessageBox(m_window, QString::fromLatin1(kSentToSupport), QMessageBox::Information, QMessageBox::Ok);
    // The command leaves the workspace as modified or unmodified as it found it.
    SetWorkspaceChangedFlag(wasModified);
    // True only when the upload succeeded; the confirmation box is shown only then.
    return sent;
}
