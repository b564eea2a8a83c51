#include "chart/chart_template.h"

#include <QFileDialog>
#include <QFileInfo>

#include "framework/doc_template.h"
#include "framework/frame_timers.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "chart/chart_doc.h"
#include "chart/chart_set_scale_dlg.h"
#include "chart/chart_view.h"
#include "studies/formula_study_dialogs.h"
#include "studies/line_tool_sheet.h"

void InstallChartWindow()
{
    RegisterDocTypeFactories(
        DocKind::Chart, [](CDocTemplate*) -> CBaseDoc* { return new CChartDoc; },
        [](CBaseDoc* doc) -> QWidget* { return new CChartView(static_cast<CChartDoc*>(doc)); });
    // A chart whose closing line is lost reads on past its own blocks, to the next window.
    RegisterDocTypeBlocks(DocKind::Chart, CChartDoc::OpensOwnBlock);
    // The formula dialogs add a colour study to the chart they were asked from.
    GetChartStudyRequests().addColorStudy = [](QWidget* view, const QString& formula, const QString& name) {
        if (auto* chart = qobject_cast<CChartView*>(view))
            chart->AddColorStudy(formula, name);
    };
    InstallDefaultSetScaleDialog();
    // Every caller of a drawing tool's properties (the tool's menu, the Lines dialog) opens the
    // line-tool sheet, from the first time on.
    InstallLineToolSheet();
    // The frame's auto-cycler steps every open chart, in the template's order.
    CFrameTimers::SetAutoCyclerStep([] {
        CDocManager* manager = GetDocManager();
        if (!manager)
            return;
        for (CBaseDoc* doc : manager->Template(DocKind::Chart)->Documents())
            if (auto* chart = qobject_cast<CChartDoc*>(doc))
                chart->StepAutoCycle();
    });
}

CBaseDoc* OpenChartFile(const QString& path)
{
    CDocManager* manager = GetDocManager();
    if (!manager || path.isEmpty())
        return nullptr;
    CBaseDoc* doc = manager->Template(DocKind::Chart)->OpenDocumentFile(path);
    if (!doc)
        ShowMessageBox(nullptr, QStringLiteral("The chart file %1 could not be opened.").arg(path),
                       QMessageBox::Warning, QMessageBox::Ok);
    return doc;
}

void OpenChartFileFromDialog(QWidget* parent)
{
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Open Chart"),
        GetRememberedFolder(QStringLiteral("ChartStyle")), QStringLiteral("Chart Files (*.chart)"));
    if (path.isEmpty())
        return;
    SetRememberedFolder(QStringLiteral("ChartStyle"), QFileInfo(path).absolutePath());
    OpenChartFile(path);
}
