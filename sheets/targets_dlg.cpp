#include "sheets/targets_dlg.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "util/text_format.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/position_dlg.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view.h"

namespace {

struct TargetField {
    int id;
    const char* label;
    double CGridRow::*value;
};

const TargetField kTargetFields[] = {
    {CTargetsDlg::IDC_BUY_OVER, "Buy When Price is Over:", &CGridRow::m_buyOver},
    {CTargetsDlg::IDC_BUY_UNDER, "Buy When Price is Under:", &CGridRow::m_buyUnder},
    {CTargetsDlg::IDC_SELL_OVER, "Sell When Price is Over:", &CGridRow::m_sellOver},
    {CTargetsDlg::IDC_SELL_UNDER, "Sell When Price is Under:", &CGridRow::m_sellUnder},
};

} // namespace

CTargetsDlg::CTargetsDlg(CSgView* view) : QDialog(view), m_view(view)
{
    setObjectName(QStringLiteral("460"));
    setWindowTitle(tr("Targets"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    for (int i = 0; i < 4; ++i) {
        m_edits[i] = new QLineEdit(this);
        m_edits[i]->setObjectName(QString::number(kTargetFields[i].id));
        form->addRow(tr(kTargetFields[i].label), m_edits[i]);
    }
    outer->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* apply = new QPushButton(tr("Apply"), this);
    apply->setObjectName(QString::number(IDC_APPLY));
    apply->setDefault(true);
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QString::number(IDC_CLOSE));
    close->setAutoDefault(false);
    buttons->addWidget(apply);
    buttons->addWidget(close);
    outer->addLayout(buttons);
    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    show();
}

void CTargetsDlg::ShowTargets(const std::string& symbol, CGridRow* record)
{
    setWindowTitle(tr("Targets - %1").arg(QString::fromStdString(symbol)));
    if (!record)
        return;
    m_record = record;
    for (int i = 0; i < 4; ++i)
        m_edits[i]->setText(QString::fromStdString(FormatTrimmedDecimal(record->*kTargetFields[i].value)));
}

bool CTargetsDlg::Apply()
{
    // The row may have been deleted while the window stayed open.
    if (!IsRowOfView(m_view, m_record))
        return false;
    for (int i = 0; i < 4; ++i)
        m_record->*kTargetFields[i].value = ParseEnteredPrice(m_edits[i]->text());
    m_view->UpdatePositionRow(*m_record);
    return true;
}

void CTargetsDlg::closeEvent(QCloseEvent* event)
{
    // Closing never applies; the dialog's own handler would reject and close again.
    QWidget::closeEvent(event);
}

void CTargetsDlg::reject() { close(); }
