/*
 * Builds and runs the study-formula dialog. The constructor creates every control and lays them
 * out. InitDialog fills them once, either with defaults or from the copied study, and accept reads
 * them back into m_result. The interval combo is filled from the "AddStudyFormula" settings
 * section on first show and saved back to it on close. Each chart-type radio's index is the plot
 * type that gets stored.
 */
#include "formula_ui/study_formula_dlg.h"

#include "util/color_button.h"
#include "util/owner_draw_combo.h"
#include "formula_ui/formula_panel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Read by InitDialog and written by closeEvent, so both always use the same section.
const QString kSection = QStringLiteral("AddStudyFormula");
// Chart type radios in the order of their values 0..5.
constexpr int kTypeIds[6] = {1276, 1277, 1278, 1447, 1279, 1324};
// These texts pair by index with kTypeIds, and index i is also the stored plotType, so reordering
// either table changes what is saved.
const char* const kTypeTexts[6] = {"&Zig Zag Line Chart", "Square Line Chart", "Dot Chart",
                                   "Zig Zag Dot Chart", "Square Dot Chart", "Histogram"};
} // namespace

// Runs from the constructor's initialiser list, before the body; the new box is parented to the
// dialog.
QCheckBox* CStudyFormulaDlg::Check(int id, const QString& text)
{
    return NamedControl(new QCheckBox(text, this), id);
}

CStudyFormulaDlg::CStudyFormulaDlg(QWidget* parent, const StudyFormulaValues* study)
    : QDialog(parent), m_panel(new CFormulaPanel(this)), m_interval(new QComboBox(this)),
      m_lineThickness(new COwnerDrawCombo(COwnerDrawCombo::Kind::LineWidth, this)),
      m_dotThickness(new COwnerDrawCombo(COwnerDrawCombo::Kind::LineWidth, this)),
      m_lineColor(new CColorButton(this)), m_dotColor(new CColorButton(this)),
      m_dontPlotZero(Check(1585, QStringLiteral("Don't Plot Zero Values"))),
      m_left(Check(1206, QStringLiteral("Left"))), m_right(Check(1207, QStringLiteral("Right"))),
      m_markers(Check(1305, QStringLiteral("Show Markers"))),
      m_nameLabels(Check(1301, QStringLiteral("Show Name Labels"))),
      m_dataLine(Check(1304, QStringLiteral("Show Data Line"))),
      m_extend(Check(1391, QStringLiteral("Extend Lines"))),
      m_pricePane(Check(1422, QStringLiteral("Draw with Price Study")))
{
    // The study is copied, so the caller's values need not outlive the dialog; it stays empty for
    // a new study, which InitDialog and accept test.
    if (study)
        m_study = *study;
    setWindowTitle(QStringLiteral("Study Formula"));
    // Object names carry the control ids as text, as the chart-type radios do.
    m_interval->setObjectName(QStringLiteral("1052"));
    m_interval->setEditable(true);
    // The combo is editable so an unlisted interval can be typed; NoInsert keeps typed text out of
    // the list, and accept reads currentText.
    m_interval->setInsertPolicy(QComboBox::NoInsert);
    m_lineThickness->setObjectName(QStringLiteral("1122"));
    m_dotThickness->setObjectName(QStringLiteral("1123"));
    m_lineColor->setObjectName(QStringLiteral("1109"));
    m_dotColor->setObjectName(QStringLiteral("1110"));

    auto* styles = new QGridLayout;
    styles->addWidget(new QLabel(QStringLiteral("Interval:"), this), 0, 0);
    styles->addWidget(m_interval, 0, 1);
    styles->addWidget(new QLabel(QStringLiteral("Line Thickness:"), this), 1, 0);
    styles->addWidget(m_lineThickness, 1, 1);
    styles->addWidget(m_lineColor, 1, 2);
    styles->addWidget(new QLabel(QStringLiteral("Dot Thickness:"), this), 2, 0);
    styles->addWidget(m_dotThickness, 2, 1);
    styles->addWidget(m_dotColor, 2, 2);

    auto* types = new QGroupBox(this);
    auto* typeLayout = new QVBoxLayout(types);
    for (int i = 0; i < 6; ++i) {
        m_types[i] = new QRadioButton(QString::fromLatin1(kTypeTexts[i]), types);
        m_types[i]->setObjectName(QString::number(kTypeIds[i]));
        typeLayout->addWidget(m_types[i]);
    }
    auto* flags = new QVBoxLayout;
    auto* axis = new QHBoxLayout;
    axis->addWidget(new QLabel(QStringLiteral("Axis Display:"), this));
    axis->addWidget(m_left);
    axis->addWidget(m_right);
    flags->addLayout(axis);
    for (QCheckBox* box : {m_markers, m_nameLabels, m_dataLine, m_extend, m_dontPlotZero, m_pricePane})
        flags->addWidget(box);

    auto* lower = new QHBoxLayout;
    lower->addLayout(styles);
    lower->addWidget(types);
    lower->addLayout(flags);
    auto* layout = new QVBoxLayout(this);
    // Stretch 1 gives the formula panel any extra height of the dialog.
    layout->addWidget(m_panel, 1);
    layout->addLayout(lower);
    AddOkCancel(this, layout, {});
    resize(640, 480);
}

void CStudyFormulaDlg::showEvent(QShowEvent* event)
{
    // Filling on show lets a caller run InitDialog beforehand; the guard makes the second call do
    // nothing.
    InitDialog();
    QDialog::showEvent(event);
}

void CStudyFormulaDlg::InitDialog()
{
    // Runs once, so showing the dialog again keeps the user's edits.
    if (m_initialised)
        return;
    m_initialised = true;
    FillIntervalCombo(m_interval, kSection);
    m_panel->Init(m_study ? m_study->name : QString(), m_study ? m_study->formula : QString());
    if (!m_study) {
        // New-study defaults: width 1 for both combos, right axis only, the first chart type, and
        // name labels and data line on.
        FillLineWidthCombo(m_lineThickness, 1);
        FillLineWidthCombo(m_dotThickness, 1);
        InitColorButton(m_lineColor, -1);
        InitColorButton(m_dotColor, -1);
        m_right->setChecked(true);
        m_types[0]->setChecked(true);
        m_markers->setChecked(false);
        m_pricePane->setChecked(false);
        m_nameLabels->setChecked(true);
        m_dataLine->setChecked(true);
    } else {
        const StudyFormulaValues& s = *m_study;
        m_left->setChecked(s.axisLeft);
        m_right->setChecked(s.axisRight);
        m_markers->setChecked(s.showMarkers);
        m_nameLabels->setChecked(s.showNameLabels);
        m_dataLine->setChecked(s.showData);
        m_extend->setChecked(s.extendLines);
        m_dontPlotZero->setChecked(s.dontPlotZero);
        // A stored type outside 1..5 falls back to radio 0; for example, plotType 7 checks "Zig
        // Zag Line Chart".
        m_types[s.plotType >= 1 && s.plotType <= 5 ? s.plotType : 0]->setChecked(true);
        InitColorButton(m_lineColor, s.lineColor);
        InitColorButton(m_dotColor, s.dotColor);
        FillLineWidthCombo(m_lineThickness, s.lineThickness);
        FillLineWidthCombo(m_dotThickness, s.dotThickness);
        m_pricePane->setChecked(s.pricePane);
        // An existing study shows its pane choice, but it cannot be changed here.
        m_pricePane->setEnabled(false);
        SelectOrAddInterval(m_interval, s.userInterval);
    }
    m_panel->UpdateFormulaWizardButton();
}

void CStudyFormulaDlg::accept()
{
    // A failed check returns without closing, leaving the dialog open for correction.
    if (!m_panel->CheckNameAndFormula())
        return;
    // Starts from the edited study so fields the dialog does not show are kept; a new study starts
    // from default values.
    StudyFormulaValues r = m_study.value_or(StudyFormulaValues{});
    r.name = m_panel->Name();
    r.formula = m_panel->Formula();
    r.userInterval = m_interval->currentText().trimmed();
    r.lineThickness = int(SelectedItemData(m_lineThickness, 1));
    r.dotThickness = int(SelectedItemData(m_dotThickness, 1));
    r.lineColor = m_lineColor->Color();
    r.dotColor = m_dotColor->Color();
    // Stays 0 unless a later radio is checked; for example, "Dot Chart" checked stops the loop at
    // i = 2, giving plotType 2.
    r.plotType = 0;
    for (int i = 1; i < 6; ++i)   // the first checked of the non-default types
        if (m_types[i]->isChecked()) {
            r.plotType = i;
            break;
        }
    r.dontPlotZero = m_dontPlotZero->isChecked();
    r.axisLeft = m_left->isChecked();
    r.axisRight = m_right->isChecked();
    r.showMarkers = m_markers->isChecked();
    r.showNameLabels = m_nameLabels->isChecked();
    r.showData = m_dataLine->isChecked();
    r.extendLines = m_extend->isChecked();
    r.pricePane = m_pricePane->isChecked();
    // Set before QDialog::accept so Result() holds the values once the dialog returns.
    m_result = r;
    QDialog::accept();
}

void CStudyFormulaDlg::closeEvent(QCloseEvent* event)
{
    // Writes the interval list back to the section it was filled from.
    SaveIntervalCombo(m_interval, kSection);
    QDialog::closeEvent(event);
}
