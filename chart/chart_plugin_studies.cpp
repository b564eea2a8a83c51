// The chart's plug-in studies: the commands that add one, their removal when their plug-in goes,
// and the help of the plug-ins a chart shows.

#include <QMenu>
#include <QUuid>
#include <vector>

#include "framework/shell_hooks.h"
#include "framework/app_command_ids.h"
#include "framework/base_frame.h"
#include "framework/command_target.h"
#include "util/command_ids.h"
#include "util/message_boxes.h"
#include "chart/chart_doc.h"
#include "chart/chart_view.h"
#include "studies/plugin_study.h"

namespace {

constexpr int kFirstPluginStudyCommand = AppCommandIds::ID_STUDY_PLUGIN_FIRST;
constexpr int kLastPluginStudyCommand = AppCommandIds::ID_STUDY_PLUGIN_LAST;
constexpr int kFirstPluginHelpCommand = 8601;
constexpr int kLastPluginHelpCommand = 8650;

QList<AppCommandServices::DisplayPlugin> ChartStudyPlugins()
{
    const auto& source = GetAppCommandServices().chartStudyPlugins;
    return source ? source() : QList<AppCommandServices::DisplayPlugin>();
}

CPluginStudy* BoundPluginStudy(CChartStudy* study)
{
    auto* plugin = study && study->GetStudyType() == kStudyPlugin ? dynamic_cast<CPluginStudy*>(study) : nullptr;
    return plugin && plugin->IsBound() ? plugin : nullptr;
}

} // namespace

bool CChartView::OnPluginStudyCommand(int id, CCmdUI* ui)
{
    if (id < kFirstPluginStudyCommand || id > kLastPluginStudyCommand)
        return false;
    QString path;
    for (const auto& plugin : ChartStudyPlugins())
        if (plugin.commandId == id)
            path = plugin.name;
    if (ui) {
        ui->Enable(!path.isEmpty());
        return true;
    }
    if (path.isEmpty())
        return true;
    auto study = std::make_unique<CPluginStudy>(path);
    if (!study->IsBound()) {
        ShowMessageBox(this, QStringLiteral("The study plug-in \"%1\" could not be loaded.").arg(path),
                       QMessageBox::Warning, QMessageBox::Ok);
        return true;
    }
    AddStudy(std::move(study));
    return true;
}

void CChartView::AddPluginStudyMenu(QMenu* menu)
{
    const QList<AppCommandServices::DisplayPlugin> plugins = ChartStudyPlugins();
    if (plugins.isEmpty())
        return;
    QMenu* popup = menu->addMenu(QStringLiteral("Plugins"));
    for (const auto& plugin : plugins) {
        if (plugin.commandId < kFirstPluginStudyCommand || plugin.commandId > kLastPluginStudyCommand)
            continue;
        QAction* a = popup->addAction(plugin.description.isEmpty() ? plugin.name : plugin.description);
        a->setData(plugin.commandId);
        SetCommandId(a, plugin.commandId);   // the plug-in items' image comes with the id
        const int id = plugin.commandId;
        connect(a, &QAction::triggered, this, [this, id] {
            const CUserCommand command(m_doc);
            OnPluginStudyCommand(id, nullptr);
        });
    }
}

void CChartDoc::RemovePluginStudies(const QUuid& guid)
{
    std::vector<CChartStudy*> doomed;
    for (const auto& s : m_studies)
        if (CPluginStudy* plugin = BoundPluginStudy(s.get()); plugin && plugin->GetPluginGuid() == guid)
            doomed.push_back(s.get());
    if (doomed.empty())
        return;
    for (CChartStudy* s : doomed) {
        DetachStudyFromPane(s, false);
        TakeStudy(s);   // deleted here, after the views dropped it
    }
    Changed(ChartHint::Relayout);
}

void CChartDoc::OnPluginsChanged(int guidFirstWord)
{
    // The registry names the plug-in by the first word of its GUID: each study of that word asks
    // again whether its plug-in is still there and enabled.
    const auto& find = GetPluginStudyServices().findPathByGuid;
    std::vector<QUuid> gone;
    for (const auto& s : m_studies)
        if (CPluginStudy* plugin = BoundPluginStudy(s.get());
            plugin && int(plugin->GetPluginGuid().data1) == guidFirstWord
            && (!find || find(plugin->GetPluginGuid()).isEmpty()))
            gone.push_back(plugin->GetPluginGuid());
    for (const QUuid& guid : gone)
        RemovePluginStudies(guid);
}

int CChartDoc::HasPluginHelp()
{
    for (const auto& s : m_studies)
        if (CPluginStudy* plugin = BoundPluginStudy(s.get()); plugin && !plugin->GetHelpUrl().isEmpty())
            return 1;
    return 0;
}

void CChartDoc::ShowPluginHelpMenu(CBaseFrame* frame, int x, int y)
{
    // Every bound plug-in study is listed, with a help address or without; the address goes to
    // the program's one opener as it is, which opens web addresses only and nothing for an empty
    // text.
    QMenu menu(frame);
    QStringList urls;
    for (const auto& s : m_studies) {
        CPluginStudy* plugin = BoundPluginStudy(s.get());
        if (!plugin || kFirstPluginHelpCommand + urls.size() > kLastPluginHelpCommand)
            continue;
        QAction* a = menu.addAction(QString::fromStdString(plugin->GetTitle()));
        a->setData(kFirstPluginHelpCommand + int(urls.size()));
        urls << plugin->GetHelpUrl();
    }
    if (urls.isEmpty())
        return;
    if (QAction* chosen = menu.exec(QPoint(x, y)))
        ShellOpenWebLink(urls.value(chosen->data().toInt() - kFirstPluginHelpCommand));
}
