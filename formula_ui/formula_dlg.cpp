#include "formula_ui/formula_dlg.h"

#include "formula_ui/formula_panel.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

// Adds OK and Cancel (object names 1 and 2) wired to the dialog; the OK button's text may differ.
QDialogButtonBox* AddOkCancel(QDialog* dialog, QBoxLayout* layout, const QString& okText)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    if (!okText.isEmpty())
        buttons->button(QDialogButtonBox::Ok)->setText(okText);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

CFormulaDlg::CFormulaDlg(QWidget* parent, const QString& name, const QString& formula)
    : QDialog(parent), m_panel(new CFormulaPanel(this)), m_name(name), m_formula(formula)
{
    setWindowTitle(QStringLiteral("Formula"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_panel);
    AddOkCancel(this, layout, {});
    m_panel->Init(name, formula);
    resize(560, 360);
}

void CFormulaDlg::accept()
{
    if (!m_panel->CheckNameAndFormula())
        return;
    m_name = m_panel->Name();
    m_formula = m_panel->Formula();
    QDialog::accept();
}
