#include "chart/chart_list_studies_dialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "util/list_helpers.h"
#include "chart/chart_doc.h"
#include "chart/chart_view.h"
#include "studies/chart_study.h"

CListStudiesDlg::CListStudiesDlg(CChartView* view, CChartDoc* doc)
    : QDialog(view), m_view(view), m_doc(doc)
{
    setWindowTitle(QStringLiteral("List Studies"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1027"));
    auto* edit = new QPushButton(QStringLiteral("&Edit"), this);
    edit->setObjectName(QStringLiteral("1025"));
    auto* remove = new QPushButton(QStringLiteral("&Delete"), this);
    remove->setObjectName(QStringLiteral("1026"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("2"));
    connect(edit, &QPushButton::clicked, this, &CListStudiesDlg::OnEdit);
    connect(remove, &QPushButton::clicked, this, &CListStudiesDlg::OnDelete);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    Fill();
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

void CListStudiesDlg::Fill()
{
    m_list->clear();
    if (!m_doc)
        return;
    for (int i = 1; i < m_doc->StudyCount(); ++i) {
        CChartStudy* s = m_doc->GetStudy(i);
        auto* item = new QListWidgetItem(QString::fromStdString(s->GetTitle()), m_list);
        item->setData(Qt::UserRole, qlonglong(reinterpret_cast<intptr_t>(s)));
    }
}

CChartStudy* CListStudiesDlg::Selected() const
{
    const QListWidgetItem* item = m_list->item(GetFocusedSelectedItem(m_list));
    if (!item || !m_doc)
        return nullptr;
    auto* s = reinterpret_cast<CChartStudy*>(intptr_t(item->data(Qt::UserRole).toLongLong()));
    // Only a study the chart still holds.
    for (const auto& st : m_doc->Studies())
        if (st.get() == s)
            return s;
    return nullptr;
}

void CListStudiesDlg::OnEdit()
{
    CChartStudy* s = Selected();
    if (!s || s->EditProperties(this) != 1)
        return;
    m_doc->SetModifiedFlag();
    s->Refresh();
    m_doc->UpdateAllViews(nullptr, ChartHint::Redraw);
    if (m_view)
        m_view->RefreshShownCursorWindow();   // the list stays open: the new title shows now
    Fill();
    SelectListBoxItemData(m_list, qlonglong(reinterpret_cast<intptr_t>(s)));
}

void CListStudiesDlg::OnDelete()
{
    CChartStudy* s = Selected();
    if (!s)
        return;
    delete m_list->takeItem(GetFocusedSelectedItem(m_list));
    // The list moves the choice to a neighbour; a second press must not take a study the user
    // never chose.
    m_list->setCurrentRow(-1);
    m_list->clearSelection();
    m_view->RemoveStudy(s);
    m_doc->SetModifiedFlag();
    m_doc->UpdateAllViews(nullptr, ChartHint::Relayout);
}
