#include "studies/study_params_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "util/color_button.h"
#include "studies/chart_study.h"

namespace {
// The label beside a parameter's control; the axis flags read as the dialogs' "Left"/"Right".
QString LabelOf(const CStudyParam& p)
{
    if (p.Id() == kParamIdAxisLeft)
        return QStringLiteral("Left axis");
    if (p.Id() == kParamIdAxisRight)
        return QStringLiteral("Right axis");
    return QString::fromStdString(p.Name()) + QLatin1Char(':');
}
} // namespace

CStudyParamsDlg::CStudyParamsDlg(QWidget* parent, const std::string& caption,
                                 const std::vector<std::unique_ptr<CStudyParam>>& params)
    : QDialog(parent), m_params(params)
{
    setWindowTitle(QString::fromStdString(caption));
    auto* form = new QFormLayout;
    for (const auto& p : m_params) {
        QWidget* control = nullptr;
        switch (p->Kind()) {
        case kParamPriceField: case kParamLineWidth: control = new QComboBox(this); break;
        case kParamColor: control = new CColorButton(this); break;
        case kParamCheck: control = new QCheckBox(this); break;
        case kParamPositiveInt: case kParamInt: case kParamInt7: case kParamInt8: case kParamPercent:
        case kParamDouble: case kParamText:
            control = new QLineEdit(this);
            break;
        default: break;   // the up-down buddies of the edit boxes have no value of their own
        }
        if (!control)
            continue;
        control->setObjectName(QString::number(p->Id()));
        form->addRow(LabelOf(*p), control);
        p->ToDialog(this);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CStudyParamsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CStudyParamsDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CStudyParamsDlg::accept()
{
    for (const auto& p : m_params)
        if (!p->IsSpinControl() && !p->FromDialog(this, m_showErrors ? 1 : 0))
            return;   // its message was shown; the dialog stays open
    QDialog::accept();
}
