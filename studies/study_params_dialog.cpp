#include "studies/study_params_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "util/color_button.h"
#include "util/owner_draw_combo.h"
#include "util/up_down_edit.h"
#include "studies/chart_study.h"

namespace {
// The texts the dialogs' templates give their controls where a control reads otherwise than its
// parameter's name; each is a check box's own text. Dialog 0: every study's dialog.
struct ControlText {
    int dialog;
    int control;
    const char* text;
};
constexpr ControlText kControlTexts[] = {
    {0, kParamIdAxisLeft, "Left"},
    {0, kParamIdAxisRight, "Right"},
    {1554, 1253, "Simple Moving Average (Oscillator)"},   // MACD's SimpleMA
};

const char* ControlTextOf(int dialog, int control)
{
    for (const ControlText& t : kControlTexts)
        if ((t.dialog == 0 || t.dialog == dialog) && t.control == control)
            return t.text;
    return nullptr;
}

bool IsAxisFlag(const CStudyParam& p) { return p.Id() == kParamIdAxisLeft || p.Id() == kParamIdAxisRight; }

// The control that edits a parameter, named by the parameter's id. An integer box that a spin
// control gives its arrows to names itself by the spin's id and its edit by the box's; it takes
// any integer typed, so the box's own rule judges it on OK. A spin control itself makes none.
QWidget* MakeControl(QWidget* dialog, const std::vector<std::unique_ptr<CStudyParam>>& params,
                     const CStudyParam& p, const char* text)
{
    if (const CStudyParam* spin = SpinOfBox(params, p)) {
        const auto [low, high] = spin->SpinRange();
        auto* box = new CUpDownEdit(dialog, p.Id(), spin->Id(), low, high);
        box->SetDecimalText(!p.IsIntegerBox());
        return box;
    }
    QWidget* control = nullptr;
    switch (p.Kind()) {
    case kParamPriceField: control = new QComboBox(dialog); break;
    case kParamLineWidth: control = new COwnerDrawCombo(COwnerDrawCombo::Kind::LineWidth, dialog); break;
    case kParamColor: control = new CColorButton(dialog); break;
    case kParamCheck: control = new QCheckBox(text ? QString::fromLatin1(text) : QString(), dialog); break;
    case kParamPositiveInt: case kParamInt: case kParamInt7: case kParamInt8: case kParamPercent:
    case kParamDouble: case kParamText:
        control = new QLineEdit(dialog);
        break;
    default: break;
    }
    if (control)
        control->setObjectName(QString::number(p.Id()));
    return control;
}
} // namespace

CStudyParamsDlg::CStudyParamsDlg(QWidget* parent, int dialogTemplate, const std::string& caption,
                                 const std::vector<std::unique_ptr<CStudyParam>>& params)
    : QDialog(parent), m_params(params)
{
    setWindowTitle(QString::fromStdString(caption));
    auto* form = new QFormLayout;
    // The two axis check boxes share one row, as in the studies' preferences dialog.
    QHBoxLayout* axes = nullptr;
    for (const auto& p : m_params) {
        const char* text = ControlTextOf(dialogTemplate, p->Id());
        QWidget* control = MakeControl(this, m_params, *p, text);
        if (!control)
            continue;
        if (IsAxisFlag(*p)) {
            if (!axes) {
                axes = new QHBoxLayout;
                form->addRow(QStringLiteral("Axis Display:"), axes);
            }
            axes->addWidget(control);
        } else if (text && p->Kind() == kParamCheck) {
            form->addRow(control);   // the check box says what it is
        } else {
            form->addRow(QString::fromStdString(p->Name()) + QLatin1Char(':'), control);
        }
    }
    // Every parameter, the spin controls too, once all the controls exist.
    for (const auto& p : m_params)
        p->ToDialog(this);
    if (axes)
        axes->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CStudyParamsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CStudyParamsDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CStudyParamsDlg::accept()
{
    // The controls are read into copies: the study keeps the values it had until every one is
    // accepted, so that a value refused here (a length of 0) is gone when the user then cancels,
    // and the study never holds one it cannot draw with.
    std::vector<CStudyParam> read;
    read.reserve(m_params.size());
    for (const auto& p : m_params) {
        read.push_back(*p);
        if (!p->IsSpinControl() && !read.back().FromDialog(this, m_showErrors ? 1 : 0))
            return;   // its message was shown; the dialog stays open
    }
    for (size_t i = 0; i < m_params.size(); ++i)
        *m_params[i] = read[i];
    QDialog::accept();
}
