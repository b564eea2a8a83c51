#include "studies/study_prefs_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QVBoxLayout>

#include "util/color_button.h"
#include "util/list_helpers.h"
#include "util/owner_draw_combo.h"
#include "studies/formula_studies.h"

namespace {
// Plot type -> radio id, in plot-type order.
constexpr int kRadioIds[6] = {1276, 1277, 1278, 1447, 1279, 1324};
const char* const kRadioTexts[6] = {"&Zig Zag Line Chart", "Square Line Chart", "Dot Chart",
                                    "Zig Zag Dot Chart", "Square Dot Chart", "Histogram"};
// The plot types in the order the group shows them: the two lines, the two lines with dots, the
// dots alone, the histogram.
constexpr int kShownOrder[6] = {kPlotZigZag, kPlotSquare, kPlotZigZagDot, kPlotSquareDot, kPlotDot, kPlotHistogram};

// A small picture of a plot type: the same few values drawn as the study would draw them.
QPixmap PlotTypePicture(int type, const QColor& ink)
{
    constexpr int kWidth = 44, kHeight = 18;
    QPixmap picture(kWidth, kHeight);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setPen(QPen(ink, 1));
    const int ys[] = {13, 6, 10, 3, 8, 12};
    QPoint points[6];
    for (int i = 0; i < 6; ++i)
        points[i] = QPoint(2 + i * 8, ys[i]);
    const bool square = type == kPlotSquare || type == kPlotSquareDot;
    const bool lined = type != kPlotDot && type != kPlotHistogram;
    const bool dotted = type == kPlotDot || type == kPlotZigZagDot || type == kPlotSquareDot;
    for (int i = 1; i < 6 && lined; ++i) {
        if (square) {
            p.drawLine(points[i - 1], QPoint(points[i - 1].x(), points[i].y()));
            p.drawLine(QPoint(points[i - 1].x(), points[i].y()), points[i]);
        } else {
            p.drawLine(points[i - 1], points[i]);
        }
    }
    for (const QPoint& pt : points) {
        if (type == kPlotHistogram)
            p.drawLine(QPoint(pt.x(), kHeight - 1), pt);
        else if (dotted)
            p.fillRect(QRect(pt.x() - 1, pt.y() - 1, 3, 3), ink);
    }
    return picture;
}

QGroupBox* StyleGroup(QWidget* parent, const char* title, CColorButton* color, QComboBox* width)
{
    auto* box = new QGroupBox(QString::fromLatin1(title), parent);
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel(QStringLiteral("Color:"), box), 0, 0);
    grid->addWidget(color, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Thickness:"), box), 1, 0);
    grid->addWidget(width, 1, 1);
    return box;
}
} // namespace

CStudyPrefsDlg::CStudyPrefsDlg(QWidget* parent, CFormulaPlotStudy& study) : QDialog(parent), m_study(study)
{
    setWindowTitle(QStringLiteral("Study Preferences"));
    m_lineColor = new CColorButton(this);
    m_lineColor->setObjectName(QStringLiteral("1109"));
    m_dotColor = new CColorButton(this);
    m_dotColor->setObjectName(QStringLiteral("1110"));
    m_lineWidth = new COwnerDrawCombo(COwnerDrawCombo::Kind::LineWidth, this);
    m_lineWidth->setObjectName(QStringLiteral("1122"));
    m_dotWidth = new COwnerDrawCombo(COwnerDrawCombo::Kind::LineWidth, this);
    m_dotWidth->setObjectName(QStringLiteral("1123"));
    InitColorButton(m_lineColor, study.LineColor());
    InitColorButton(m_dotColor, study.DotColor());
    FillLineWidthCombo(m_lineWidth, study.LineThickness());
    FillLineWidthCombo(m_dotWidth, study.DotThickness());

    auto* types = new QGroupBox(QStringLiteral("Chart Type"), this);
    auto* typeLayout = new QGridLayout(types);
    for (int row = 0; row < 6; ++row) {
        const int i = kShownOrder[row];
        m_radios[i] = new QRadioButton(QString::fromLatin1(kRadioTexts[i]), types);
        m_radios[i]->setObjectName(QString::number(kRadioIds[i]));
        auto* picture = new QLabel(types);
        picture->setObjectName(QString::number(kRadioIds[i]) + QStringLiteral("Picture"));
        picture->setPixmap(PlotTypePicture(i, palette().color(QPalette::WindowText)));
        typeLayout->addWidget(m_radios[i], row, 0);
        typeLayout->addWidget(picture, row, 1);
    }
    const int type = study.PlotTypeValue();
    m_radios[type >= 1 && type <= 5 ? type : 0]->setChecked(true);

    m_left = new QCheckBox(QStringLiteral("Left"), this);
    m_left->setObjectName(QStringLiteral("1206"));
    m_left->setChecked(study.UsesLeftAxis() != 0);
    m_right = new QCheckBox(QStringLiteral("Right"), this);
    m_right->setObjectName(QStringLiteral("1207"));
    m_right->setChecked(study.UsesRightAxis() != 0);

    auto* styles = new QHBoxLayout;
    styles->addWidget(StyleGroup(this, "Line", m_lineColor, m_lineWidth));
    styles->addWidget(StyleGroup(this, "Dot", m_dotColor, m_dotWidth));
    auto* axes = new QHBoxLayout;
    axes->addWidget(new QLabel(QStringLiteral("Axis Display:"), this));
    axes->addWidget(m_left);
    axes->addWidget(m_right);
    axes->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CStudyPrefsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CStudyPrefsDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(styles);
    layout->addWidget(types);
    layout->addLayout(axes);
    layout->addWidget(buttons);
}

void CStudyPrefsDlg::accept()
{
    m_study.SetLineStyle(m_lineColor->Color(), int(GetComboSelData(m_lineWidth)));
    m_study.SetDotStyle(m_dotColor->Color(), int(GetComboSelData(m_dotWidth)));
    int type = 0;
    for (int i = 1; i < 6; ++i)
        if (m_radios[i]->isChecked()) {
            type = i;
            break;
        }
    m_study.SetPlotType(type);
    m_study.SetAxes(m_left->isChecked(), m_right->isChecked());
    QDialog::accept();
}

int RunStudyPrefsDialog(QWidget* parent, CFormulaPlotStudy& study)
{
    CStudyPrefsDlg dialog(parent, study);
    return dialog.exec() == QDialog::Accepted ? 1 : 2;
}
