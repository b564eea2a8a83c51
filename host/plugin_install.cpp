#include "host/plugin_install.h"

#include "host/display_doc.h"
#include "host/field_providers.h"
#include "host/plugin_host.h"
#include "host/plugin_registry.h"
#include "host/room_chooser_dlg.h"
#include "framework/shell_hooks.h"
#include "framework/app_command_ids.h"
#include "host/plugin_study_install.h"

#include "framework/auto_proxy.h"
#include "framework/base_doc.h"
#include "framework/workspace_file.h"
#include "chart/open_chart_views.h"

#include <QStringList>

namespace {

QList<AppCommandServices::DisplayPlugin> EnabledDisplayPlugins()
{
    QList<AppCommandServices::DisplayPlugin> out;
    int command = AppCommandIds::ID_DISPLAY_PLUGIN_FIRST;
    for (const auto& e : CPluginRegistry::Instance().Entries()) {
        // 9500 belongs to the content menu: at most 100 display plug-ins get an item.
        if (e.kind != TQ_PLUGIN_DISPLAY || !e.enabled || command > AppCommandIds::ID_DISPLAY_PLUGIN_LAST)
            continue;
        out.append({e.path, command++, e.description});
    }
    return out;
}

// Asks each enabled display plug-in whether the block at the file's position is its own; the
// position is restored after every question.
QString FindDisplayPluginForBlock(QIODevice& file)
{
    const qint64 start = file.pos();
    for (const auto& e : CPluginRegistry::Instance().Entries()) {
        if (e.kind != TQ_PLUGIN_DISPLAY || !e.enabled)
            continue;
        CDisplayPlugin probe(e.path);
        if (!probe.IsComplete())
            continue;
        CPluginStream stream(file);
        const bool mine = probe.DisplayIsFile(stream.Get()) != 0;
        file.seek(start);
        if (mine)
            return e.path;
    }
    return {};
}

} // namespace

void InstallPluginRegistry()
{
    InstallDisplayDocuments();
    InstallPluginStudies();

    PluginHostHooks& hooks = GetPluginHostHooks();
    hooks.discoverPlugins = [](const std::function<void(const QString&)>& status) {
        CPluginRegistry& r = CPluginRegistry::Instance();
        r.LoadCache(status);
        r.ScanPluginFolder();
    };
    hooks.createPluginProviders = [] { CreateFieldProviderPlugins(); };
    hooks.setHostFeed = [](CDataFeed* feed) { SetPluginHostFeed(feed); };
    hooks.releaseLoadedPlugins = [] { CPluginRegistry::Instance().ReleaseLoadedPlugins(); };
    hooks.shutdownPlugins = [] {
        ReleaseFieldProviderPlugins();
        SetPluginHostFeed(nullptr);
    };

    CAutoProxy::Services().broadcastAlert = [](int, const QString& t1, const QString& t2,
                                               uint32_t fg, uint32_t bg) {
        CPluginRegistry::Instance().BroadcastAlert(nullptr, t1, t2, fg, bg);
    };

    AppCommandServices& commands = GetAppCommandServices();
    commands.displayPlugins = EnabledDisplayPlugins;
    commands.chooseDisplayPlugin = ChooseWorkspacePlugin;
    commands.showPluginsManager = RunPluginsManager;
    commands.recallAlerts = [](QWidget* parent) { CPluginRegistry::Instance().RecallAlerts(parent); };
    // The preferences' bad-connection colour and switch reach every live display plug-in.
    DisplayPropertyBroadcastHook() = [](int property, uint32_t value) {
        for (CDisplayDoc* doc : CDisplayDoc::OpenDocuments())
            doc->SetProperty(property, intptr_t(value));
    };
    commands.chartStudyPlugins = [] {
        QList<AppCommandServices::DisplayPlugin> out;
        int command = AppCommandIds::ID_STUDY_PLUGIN_FIRST;
        for (const auto& e : CPluginRegistry::Instance().Entries())
            if (e.kind == TQ_PLUGIN_CHART_STUDY && e.enabled && command <= AppCommandIds::ID_STUDY_PLUGIN_LAST)
                out.append({e.path, command++, e.description});
        return out;
    };
    commands.pluginNameByGuid = [](const QString& guid, int kind) {
        return CPluginRegistry::Instance().FindNameByGuid(QUuid::fromString(guid), kind);
    };

    WorkspaceHooks& workspace = GetWorkspaceHooks();
    workspace.findDisplayPluginForBlock = FindDisplayPluginForBlock;

    BroadcastServices& broadcast = GetBroadcastServices();
    // A broadcast room is a display window whose status string is its room's name; rooms are
    // told apart by that name and chosen by their row, never found again by a name.
    broadcast.targets = [] {
        QList<BroadcastServices::Target> out;
        for (CDisplayPlugin* w : CPluginRegistry::Instance().DisplayWrappers())
            if (const QString room = w->GetLoadedString(TQ_DISPLAY_STR_STATUS); !room.isEmpty())
                out.append({w, room});
        return out;
    };
    broadcast.chooseTarget = [](QWidget* parent, const QList<BroadcastServices::Target>& targets) {
        CRoomChooserDlg dialog(parent, targets);
        return dialog.exec() == QDialog::Accepted ? dialog.Chosen() : -1;
    };
    broadcast.setString = [](void* wrapper, int number, const QString& text) {
        auto* w = static_cast<CDisplayPlugin*>(wrapper);
        // The wrapper may have gone with its window while the upload ran.
        if (!CPluginRegistry::Instance().DisplayWrappers().contains(w))
            return;
        if (w->DisplaySetString && w->m_instance)
            w->DisplaySetString(w->m_instance, number, text.toUtf8().constData());
    };

    // A display window's cursor time goes to the charts, then to the other display windows.
    static QObject* s_displaySender = nullptr;
    SetCursorTimeForwarder([](QObject* sender, FeedTime time) {
        for (CDisplayDoc* doc : CDisplayDoc::OpenDocuments())
            doc->SyncCursorTime(sender ? sender : s_displaySender, time);
    });
    GetPluginHostDisplayOps().syncCursorTime = [](CDisplayDoc* from, uint32_t time) {
        s_displaySender = from->Frames().isEmpty() ? nullptr : from->Frames().first()->widget();
        BroadcastToChartViews(nullptr, time);
        s_displaySender = nullptr;
    };
}
