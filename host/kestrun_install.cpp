#include "host/kestrun_install.h"

#include "framework/shell_hooks.h"
#include "framework/app_command_ids.h"
#include "framework/main_frame_interface.h"
#include "framework/auto_proxy.h"
#include "framework/base_doc.h"
#include "framework/doc_template.h"
#include "util/app_preferences.h"
#include "util/content_menu.h"
#include "util/home_folder.h"
#include "util/image_export.h"
#include "util/message_boxes.h"
#include "framework/workspace_file.h"
#include "chart/chart_view.h"
#include "host/content_download.h"
#include "host/control_panel_permissions.h"
#include "host/index_toc.h"
#include "host/index_toc_dlg.h"
#include "host/kestrun_doc.h"
#include "host/kestrun_frame.h"
#include "host/publish_dialogs.h"
#include "host/pubsub_names.h"
#include "host/room_chooser_dlg.h"
#include "host/store_task.h"
#include "marketdata/rank_data_service.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace {

QWidget* MainWindow()
{
    if (!ShellHasApplication())
        return QApplication::activeWindow();
    IMainFrame* frame = ShellMainFrame();
    return frame ? frame->FrameWidget() : nullptr;
}

// The progress windows the shell's callers open and close around their transfers. A transfer
// lets events through, so another caller (a second window received) may open its own meanwhile;
// each gets one, and the calls end innermost first, so each end closes the window its own
// begin opened.
std::vector<std::unique_ptr<CRetrievingFileDlg>>& ShellProgress()
{
    static std::vector<std::unique_ptr<CRetrievingFileDlg>> dialogs;
    return dialogs;
}
void ProgressBegin(const QString& text)
{
    ShellProgress().push_back(std::make_unique<CRetrievingFileDlg>(MainWindow(), text));
}
void ProgressEnd()
{
    if (!ShellProgress().empty())
        ShellProgress().pop_back();
}
bool ShowingProgress() { return !ShellProgress().empty(); }

// An upload the shell asks for; failures are told here, on the GUI thread.
bool PutFile(const QString& local, const QString& folder, const QString& name)
{
    const StoreResult r = RunStoreTask(MainWindow(), ShowingProgress() ? QString() : QStringLiteral("Publishing..."),
                                       [local, folder, name](CancelFlag cancel) {
                                           return RemotePutFile(folder, local, name, cancel);
                                       });
    ShowStoreError(MainWindow(), r);
    return r.ok;
}

StoreResult FetchFile(const QString& folder, const QString& name, const QString& local)
{
    return RunStoreTask(MainWindow(), ShowingProgress() ? QString() : QStringLiteral("Retrieving File..."),
                        [local, folder, name](CancelFlag cancel) { return RemoteGetFile(folder, name, local, cancel); });
}

// A download the user asked for; its failure is told to the user.
bool GetFile(const QString& folder, const QString& name, const QString& local)
{
    const StoreResult r = FetchFile(folder, name, local);
    ShowStoreError(MainWindow(), r);
    return r.ok;
}

// A download for a caller that runs inside another program's call or a network event: nothing
// is asked or shown, the failure goes back as text.
bool GetFileQuietly(const QString& folder, const QString& name, const QString& local, QString* error)
{
    const StoreResult r = FetchFile(folder, name, local);
    if (!r.ok && error)
        *error = r.error;
    return r.ok;
}

QPointer<CIndexTocDlg>& TocWindow()
{
    static QPointer<CIndexTocDlg> window;
    return window;
}

CIndexTocDlg* ShowTocWindow()
{
    if (!TocWindow())
        TocWindow() = new CIndexTocDlg(MainWindow());
    TocWindow()->show();
    TocWindow()->raise();
    return TocWindow();
}

QMenu* MenuTitled(QMenuBar* bar, const QString& title)
{
    for (QAction* a : bar->actions())
        if (a->menu() && a->text().remove(QLatin1Char('&')) == title)
            return a->menu();
    return nullptr;
}

QWidget* ActiveWindowView()
{
    IMainFrame* frame = ShellMainFrame();
    QMdiArea* area = frame ? frame->FrameWidget()->findChild<QMdiArea*>() : nullptr;
    QMdiSubWindow* sub = area ? area->activeSubWindow() : nullptr;
    return sub ? sub->widget() : nullptr;
}

// The chart view of the active window; null when another kind of window (or none) is active.
CChartView* ActiveChartView()
{
    QWidget* view = ActiveWindowView();
    if (auto* chart = qobject_cast<CChartView*>(view))
        return chart;
    return view ? view->findChild<CChartView*>() : nullptr;
}

void StartDownload()
{
    QTimer::singleShot(0, qApp, &AttachChartPictureCommands);
    ContentDownloadSetup setup;
    if (CRankDataService* service = GetRankDataService())
        setup.groupName = QString::fromStdString(service->GetGroupName());
    // A group name is used as one folder name on the server: anything else is left out.
    if (!IsBareRemoteName(setup.groupName))
        setup.groupName.clear();
    setup.programFolder = ProgramHomeFolder();
    setup.showMySharewellUsers = ControlPanelPermissions().ShowMySharewellUsers != 0;
    const QString contentFile = QDir(setup.programFolder).filePath(QStringLiteral("SqContent.ini"));
    g_ContentMenu.SetContentFile(contentFile);
    g_ContentMenu.SetLoaded(false);
    setup.contentReady = [](const QStringList& names, const QStringList& addresses, bool failed) {
        QMetaObject::invokeMethod(qApp, [names, addresses, failed] {
            std::vector<CContentMenu::Entry> entries;
            for (int i = 0; i < names.size(); ++i)
                entries.push_back({names[i], addresses.value(i)});
            g_ContentMenu.SetEntries(std::move(entries));
            g_ContentMenu.SetNotAvailable(failed && names.isEmpty());
            g_ContentMenu.SetLoaded(true);
        }, Qt::QueuedConnection);
    };
    setup.finished = [](const QStringList& problems) {
        const QStringList told = ContentDownloadProblemsToTell(problems);
        if (told.isEmpty())
            return;
        // Queued: start-up has gone on meanwhile, and the box waits for the user on its own.
        QMetaObject::invokeMethod(qApp, [told] {
            IMainFrame* frame = ShellMainFrame();
            for (const QString& text : told)
                ShowMessageBox(frame ? frame->FrameWidget() : nullptr, text, QMessageBox::Warning, QMessageBox::Ok);
        }, Qt::QueuedConnection);
    };
    StartKestrunContentDownload(setup);
}

} // namespace

void AttachChartPictureCommands()
{
    IMainFrame* shellFrame = ShellMainFrame();
    auto* frame = shellFrame ? qobject_cast<QMainWindow*>(shellFrame->FrameWidget()) : nullptr;
    if (!frame || frame->property("kestrunMenus").toBool())
        return;
    frame->setProperty("kestrunMenus", true);
    QMenuBar* bar = frame->menuBar();
    // The workspace's picture is File > "Export Workspace as Image..", the frame's own command.
    if (QMenu* chart = MenuTitled(bar, QStringLiteral("Chart"))) {
        chart->addSeparator();
        // The active chart's own picture commands: greyed unless a chart is the active window.
        const struct { const char* text; int command; } items[] = {
            {"Export Chart...", CChartView::ID_EXPORT_IMAGE},
            {"Publish Chart...", CChartView::ID_PUBLISH_IMAGE},
        };
        QList<QAction*> actions;
        for (const auto& item : items) {
            QAction* action = chart->addAction(QString::fromLatin1(item.text));
            const int command = item.command;
            QObject::connect(action, &QAction::triggered, frame, [command] {
                if (auto* view = ActiveChartView())
                    view->OnCmdMsg(command, nullptr);
            });
            actions << action;
        }
        QObject::connect(chart, &QMenu::aboutToShow, frame, [actions] {
            const bool chartActive = ActiveChartView() != nullptr;
            for (QAction* action : actions)
                action->setEnabled(chartActive);
        });
        for (QAction* action : actions)
            action->setEnabled(ActiveChartView() != nullptr);
    }
}

void InstallExplorerStore()
{
    GetContentDownloadHooks().start = &StartDownload;
    GetContentDownloadHooks().stop = [] {
        ShellProgress().clear();
        StopKestrunContentDownload();
    };

    WorkspaceHooks& ws = GetWorkspaceHooks();
    ws.remoteOwner = [](const QString& name) { return GetRemoteOwner(name); };
    ws.remotePut = &PutFile;
    ws.fetchPublished = &GetFile;
    ws.loadToc = [](const QString& path) { AppIndexToc().Load(path); };
    ws.resetToc = [] { AppIndexToc().Reset(); };
    ws.showTocFile = [](const QString& path) {
        if (!IsIndexTocFile(path))
            return false;
        ShowTocWindow()->ShowToc(path);
        return true;
    };

    AutomationServices& automation = CAutoProxy::Services();
    automation.remoteGetFile = &GetFileQuietly;
    automation.progressBegin = &ProgressBegin;
    automation.progressEnd = &ProgressEnd;

    BroadcastServices& broadcast = GetBroadcastServices();
    broadcast.remotePutFile = &PutFile;
    broadcast.screenName = [] { return DataServiceAccountName(); };
    broadcast.progressBegin = &ProgressBegin;
    broadcast.progressEnd = &ProgressEnd;
    // The plug-in host may bring its own chooser; this one serves until then.
    if (!broadcast.chooseTarget)
        broadcast.chooseTarget = [](QWidget* parent, const QList<BroadcastServices::Target>& rooms) {
            CRoomChooserDlg dialog(parent, rooms);
            return dialog.exec() == QDialog::Accepted ? dialog.Chosen() : -1;
        };

    AppCommandServices& commands = GetAppCommandServices();
    commands.showLessonToc = [] { ShowTocWindow(); };
    commands.isLessonTocVisible = [] { return TocWindow() && TocWindow()->isVisible(); };
    commands.showPublishingPrefs = [](QWidget* parent) { CPublishingPrefsDlg(parent).exec(); };
    commands.publishPrompt = [](QWidget* parent, QString* message) {
        CPublishToSupportDlg dialog(parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        *message = dialog.Message();
        return true;
    };
    commands.progressBegin = &ProgressBegin;
    commands.progressEnd = &ProgressEnd;

    ImagePublishServices& images = GetImagePublishServices();
    images.askName = [](QWidget* parent, const QString& title, QString* name) {
        CPublishDlg dialog(parent, title, *name);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        *name = dialog.ImageName();
        return true;
    };
    images.upload = [](QWidget* parent, const QString& local, const QString& folder, const QString& name,
                       const ImagePublishServices::Account* account) {
        std::optional<ImagePublishServices::Account> own;
        if (account)
            own = *account;
        const StoreResult r = RunStoreTask(parent, QStringLiteral("Publishing Image..."),
                                           [local, folder, name, own](CancelFlag cancel) {
                                               if (own)
                                                   return RemotePutFileAs(folder, local, name, own->server,
                                                                          own->user, own->password, cancel);
                                               return RemotePutFile(folder, local, name, cancel);
                                           });
        ShowStoreError(parent, r);
        return r.ok;
    };
    images.showComplete = [](QWidget* parent, const QString& address) {
        CPublishCompleteDlg(parent, address).exec();
    };

    RegisterDocTypeFactories(
        DocKind::Explorer, [](CDocTemplate*) -> CBaseDoc* { return new CExplorerDoc; },
        [](CBaseDoc* doc) -> QWidget* { return new CExplorerSplitter(static_cast<CExplorerDoc*>(doc)); },
        [](CBaseDoc* doc) -> CBaseFrame* { return new CExplorerFrame(doc); });
}
