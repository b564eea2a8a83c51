// The chart view's commands that make studies from formulas and the study-list, title-bar and
// grid commands of the chart menu, and the symbol drop.

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>

#include "util/wait_cursor.h"
#include "util/text_format.h"
#include "chart/chart_doc.h"
#include "framework/drop_answer.h"
#include "framework/symbol_link_hub.h"
#include "chart/chart_list_studies_dialog.h"
#include "chart/chart_view.h"
#include "marketdata/column_provider.h"
#include "sheets/field_catalogue.h"
#include "studies/formula_studies.h"
#include "studies/formula_study_dialogs.h"
#include "studies/price_study.h"
#include "studies/study_factory.h"

namespace {
// The grid toggles: command id, menu text, the document flag.
struct GridCommand {
    int id;
    const char* text;
    int ChartSettings::*flag;
};
const GridCommand kGridCommands[] = {
    {CChartView::ID_GRID_MAJOR_X, "Major X", &ChartSettings::Grid0},
    {CChartView::ID_GRID_MINOR, "Minor X&&Y", &ChartSettings::Grid1},
    {CChartView::ID_GRID_MAJOR_Y, "Major Y", &ChartSettings::Grid2},
    {CChartView::ID_GRID_SESSION, "Session", &ChartSettings::GridSession},
};
// Indicators of the chart menu that need no dialog first.
struct IndicatorCommand {
    int id;
    const char* text;
    int type;
};
const IndicatorCommand kIndicatorCommands[] = {
    {CChartView::ID_ATR_STUDY, "Average True Range", kStudyATR},
    {CChartView::ID_AD_STUDY, "Accumulation / Distribution", kStudyAD},
    {CChartView::ID_CCI_STUDY, "Commodity Channel Index (CCI)", kStudyCCI},
};
} // namespace

void CChartView::AddColorStudy(const QString& formula, const QString& name)
{
    auto study = std::make_unique<CColorStudy>();
    study->SetName(name.toStdString());
    study->SetUserInterval("Default");
    study->AddRule(formula.toStdString(), 0x00FF00);
    AddStudy(std::move(study));
}

void CChartView::AddExpressionStudy(const QString& symbol, const QString& name, const QString& text,
                                    const QString& category)
{
    if (!m_doc || name.isEmpty() || text.isEmpty())
        return;
    CWaitCursor wait;
    auto study = std::make_unique<CExpressionStudy>(symbol.toStdString(), name.toStdString(), text.toStdString());
    study->SetCategory(category.toStdString());
    AddStudy(std::move(study));
    m_doc->SetModifiedFlag();
}

bool CChartView::OnCatalogCommand(int id)
{
    if (id < kFirstFieldCommand || id > kLastFieldCommand)
        return false;
    if (!m_doc)
        return true;
    // A provider's own choice comes first: it names the symbol as well as the series.
    if (CColumnProvider* provider = FindSectorIndustryProviderByCommand(id)) {
        std::string symbol, name, text;
        if (provider->ChooseSectorIndustry(this, symbol, name, text))
            AddExpressionStudy(QString::fromStdString(symbol), QString::fromStdString(name),
                               QString::fromStdString(text));
        return true;
    }
    // A field is written in formulas by its name, so the name is also the expression.
    if (const CProviderColumn* field = FindProviderColumnByCommand(id))
        AddExpressionStudy(QString(), QString::fromStdString(field->m_key), QString::fromStdString(field->m_key),
                           QString::fromStdString(field->m_category));
    return true;
}

void CChartView::AddCatalogMenus(QMenu* menu)
{
    const int first = kFirstFieldCommand;
    int next = first;
    QAction* separator = menu->addSeparator();
    if (!BuildProviderCatalogMenu(menu, next, 2)) {
        delete separator;
        return;
    }
    const QList<QAction*> actions = menu->actions();
    for (qsizetype i = actions.indexOf(separator) + 1; i < actions.size(); ++i)
        if (actions[i]->menu())
            ConnectNumberedItems(actions[i]->menu(), first, next - 1, this, [this](int id) { OnCatalogCommand(id); });
}

bool CChartView::NewFormulaStudy()
{
    const auto& run = GetFormulaStudyDialogs().runStudyFormula;
    if (!m_doc || !run)
        return false;
    auto study = std::make_unique<CFormulaStudy>();
    StudyFormulaValues values;
    study->ToValues(values);
    if (run(this, values, true) != 1)
        return false;
    study->FromValues(values);
    AddStudy(std::move(study));
    return true;
}

bool CChartView::NewColorStudy()
{
    const auto& run = GetFormulaStudyDialogs().runColorStudy;
    if (!m_doc || !run)
        return false;
    auto study = std::make_unique<CColorStudy>();
    ColorStudyValues values;
    study->ToValues(values);
    if (run(this, values) != 1)
        return false;
    study->FromValues(values);
    AddStudy(std::move(study));
    return true;
}

void CChartView::EditStudies()
{
    if (!m_doc || m_doc->StudyCount() <= 1)
        return;
    CListStudiesDlg dialog(this, m_doc);
    m_doc->RunHoldingLinks([&] { return dialog.exec(); });
    RecalcPanes();
    RefreshShownCursorWindow();
    update();
}

void CChartView::ToggleTitleBar()
{
    if (!m_doc)
        return;
    const bool hidden = !m_doc->IsTitleHidden();
    m_doc->SetTitleHidden(hidden);
    m_doc->SetModifiedFlag();
    OnUpdate(nullptr, hidden ? ChartHint::TitleHidden : ChartHint::TitleShown, nullptr);
}

bool CChartView::OnStudyCommand(int id, CCmdUI* ui)
{
    if (!m_doc)
        return false;
    if (id >= kFirstFieldCommand && id <= kLastFieldCommand)
        return ui ? true : OnCatalogCommand(id);
    for (const GridCommand& g : kGridCommands) {
        if (g.id != id)
            continue;
        int& flag = m_doc->Settings().*g.flag;
        if (ui) {
            ui->SetCheck(flag != 0);
        } else {
            flag = flag ? 0 : 1;
            m_doc->SetModifiedFlag();
            update();
        }
        return true;
    }
    for (const IndicatorCommand& c : kIndicatorCommands) {
        if (c.id != id)
            continue;
        if (!ui)
            AddStudy(CreateStudyOfType(c.type, m_doc));
        return true;
    }
    switch (id) {
    case ID_FORMULA_STUDY:
        if (!ui)
            NewFormulaStudy();
        return true;
    case ID_COLOR_STUDY:
        if (!ui)
            NewColorStudy();
        return true;
    case ID_EDIT_STUDIES:
        if (ui)
            ui->Enable(m_doc->StudyCount() > 1);
        else
            EditStudies();
        return true;
    case ID_TITLE_BAR:
        if (ui)
            ui->SetCheck(!m_doc->IsTitleHidden());
        else
            ToggleTitleBar();
        return true;
    default:
        return false;
    }
}

void CChartView::AddStudyCommandItem(QMenu* menu, const char* text, int id)
{
    QAction* a = menu->addAction(QString::fromLatin1(text));
    a->setData(id);
    CCmdUI ui(id);
    OnStudyCommand(id, &ui);
    a->setEnabled(ui.IsEnabled());
    a->setCheckable(ui.IsCheckable());
    a->setChecked(ui.IsChecked());
    connect(a, &QAction::triggered, this, [this, id] {
        const CUserCommand command(m_doc);
        OnStudyCommand(id, nullptr);
    });
}

void CChartView::AddStudyMenuItems(QMenu* studies)
{
    auto add = [this](QMenu* m, const char* text, int id) { AddStudyCommandItem(m, text, id); };
    for (const IndicatorCommand& c : kIndicatorCommands)
        add(studies, c.text, c.id);
    studies->addSeparator();
    add(studies, "Formula Study...", ID_FORMULA_STUDY);
    add(studies, "Color Study", ID_COLOR_STUDY);
    add(studies, "Edit St&udies...", ID_EDIT_STUDIES);
    AddCatalogMenus(studies);
}

void CChartView::AddGridAndTitleItems(QMenu* menu)
{
    auto add = [this](QMenu* m, const char* text, int id) { AddStudyCommandItem(m, text, id); };
    QMenu* grid = menu->addMenu(QStringLiteral("Grid"));
    for (const GridCommand& g : kGridCommands)
        add(grid, g.text, g.id);
    add(menu, "Title Bar", ID_TITLE_BAR);
}

void CChartView::dragEnterEvent(QDragEnterEvent* event) { AnswerDropAsCopy(event, event->mimeData()->hasText()); }

void CChartView::dragMoveEvent(QDragMoveEvent* event) { AnswerDropAsCopy(event, event->mimeData()->hasText()); }

void CChartView::dropEvent(QDropEvent* event)
{
    if (!m_doc || !event->mimeData()->hasText() || !DropOffersCopy(event)) {
        event->ignore();
        return;
    }
    const bool overlay = (event->modifiers() & Qt::ControlModifier) != 0;
    AnswerDropAsCopy(event, DropSymbol(event->mimeData()->text(), overlay));
}

bool CChartView::DropSymbol(const QString& text, bool overlay)
{
    const std::string symbol = CutAtComma(text.trimmed().toStdString());
    if (!m_doc || symbol.empty())
        return false;
    if (!overlay) {
        FollowLinkChange(m_doc, QString::fromStdString(symbol), QString::fromStdString(m_doc->GetInterval()),
                         m_doc->Settings().AllSessions, 0, 0, 1);
        return true;
    }
    // The dropped symbol lies over the price as the secondary price: one overlay study, made
    // the first time and re-pointed afterwards.
    const bool hadSecondary = !m_doc->GetSecondarySymbol().empty() && m_doc->FindOverlayStudy(1);
    m_doc->DropSecondarySymbol(symbol);
    m_doc->Settings().ShowSecondary = 1;
    m_doc->SetModifiedFlag();
    if (!hadSecondary) {
        AddStudy(std::make_unique<CPriceStudy>(1, m_doc));
    } else if (CChartStudy* existing = m_doc->FindOverlayStudy(1)) {
        existing->SetSymbolInterval(m_doc->GetSymbol(), m_doc->GetInterval(), m_doc->Settings().AllSessions);
        ScrollNewData(existing);
        update();
    }
    return true;
}
