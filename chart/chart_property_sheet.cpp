#include "chart/chart_property_sheet.h"

#include "util/property_sheet_buttons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstring>

#include "util/color_button.h"
#include "util/owner_draw_combo.h"
#include "util/profile_widgets.h"
#include "util/up_down_edit.h"
#include "chart/chart_doc.h"
#include "chart/chart_side_dialogs.h"

class CChartPropertyPage : public QWidget {
public:
    CChartPropertyPage(int templateId, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QString::number(templateId));
    }
    virtual void Apply() {}
};

namespace {

QString Id(int id) { return QString::number(id); }

// A colour picker with a label beside it; the control keeps its own name as its text.
CColorButton* ColorButton(QWidget* page, QGridLayout* grid, int row, int column, int id, const char* text,
                          uint32_t color, const char* caption)
{
    auto* label = new QLabel(QString::fromLatin1(caption), page);
    auto* button = new CColorButton(page);
    button->setObjectName(Id(id));
    button->setAccessibleName(QString::fromLatin1(text));
    label->setBuddy(button);
    InitColorButton(button, color);
    grid->addWidget(label, row, column * 2);
    grid->addWidget(button, row, column * 2 + 1);
    return button;
}

QComboBox* ChartTypeCombo(QWidget* page, int selected)
{
    auto* combo = new QComboBox(page);
    combo->setObjectName(Id(1225));
    const char* names[] = {"Bar", "Candle", "Line"};
    for (int i = 0; i < 3; ++i)
        combo->addItem(QString::fromLatin1(names[i]), i);
    combo->setCurrentIndex(-1);
    for (int i = 0; i < 3; ++i)
        if (i == selected)
            combo->setCurrentIndex(i);
    return combo;
}

QComboBox* WidthCombo(QWidget* page, int id, int selected)
{
    auto* combo = new COwnerDrawCombo(COwnerDrawCombo::Kind::LineWidth, page);
    combo->setObjectName(Id(id));
    FillLineWidthCombo(combo, selected);
    return combo;
}

// The number an edit holds, or fallback when it holds none or one outside [low, high].
int NumberIn(const QLineEdit* edit, int low, int high, int fallback)
{
    bool ok = false;
    const int n = edit->text().trimmed().toInt(&ok);
    return ok && n >= low && n <= high ? n : fallback;
}

// A figure's edit with its up-down arrows stepping within [low, high]; any integer may be typed,
// and OK replaces one outside the range by its default.
CUpDownEdit* NumberEdit(QWidget* page, int id, int spinId, int low, int high, int value)
{
    auto* box = new CUpDownEdit(page, id, spinId, low, high);
    box->setValue(value);
    return box;
}

class PrimaryPage : public CChartPropertyPage {
public:
    PrimaryPage(CChartDoc* doc, QWidget* parent) : CChartPropertyPage(298, parent), m_doc(doc)
    {
        const ChartSettings& s = doc->Settings();
        const ChartSeriesSettings& p = s.series[0];
        auto* grid = new QGridLayout(this);
        m_margin = NumberEdit(this, 1049, 1584, 0, 25, s.ChartOffset);
        auto* marginRow = new QHBoxLayout;
        marginRow->addWidget(new QLabel(QStringLiteral("Right margin is"), this));
        marginRow->addWidget(m_margin);
        marginRow->addWidget(new QLabel(QStringLiteral("bars from edge."), this));
        grid->addLayout(marginRow, 0, 0, 1, 4);
        m_type = ChartTypeCombo(this, p.chartType);
        grid->addWidget(new QLabel(QStringLiteral("Chart Type:"), this), 1, 0);
        grid->addWidget(m_type, 1, 1);
        int row = 2;
        m_bg = ColorButton(this, grid, row, 0, 1023, "chartbg", s.ChartBG, "Background:");
        m_grid = ColorButton(this, grid, row++, 1, 1024, "gridcolor", s.GridColor, "Grid:");
        m_neutral = ColorButton(this, grid, row, 0, 1033, "neutralcolor", s.NonBreakoutColor, "Neutral bars:");
        m_text = ColorButton(this, grid, row++, 1, 1028, "textcolor", p.textColor, "Text:");
        m_barUp = ColorButton(this, grid, row, 0, 1025, "barup", p.barPosColor, "Bar up:");
        m_barDown = ColorButton(this, grid, row++, 1, 1026, "bardown", p.barNegColor, "Bar down:");
        m_candleUp = ColorButton(this, grid, row, 0, 1030, "candleup", p.candlePosColor, "Candle up:");
        m_candleDown = ColorButton(this, grid, row++, 1, 1031, "candledown", p.candleNegColor, "Candle down:");
        m_line = ColorButton(this, grid, row, 0, 1027, "linecolor", p.lineColor, "Line:");
        m_filter = ColorButton(this, grid, row++, 1, 1029, "filtercolor", s.FilterColor, "Filtered prices:");
        m_cursor = ColorButton(this, grid, row, 0, 1032, "cursorcolor", s.CursorColor, "Cursor:");
        m_thickness = WidthCombo(this, 1226, s.CursorThickness);
        grid->addWidget(new QLabel(QStringLiteral("Cursor width:"), this), row, 2);
        grid->addWidget(m_thickness, row++, 3);
        m_gridSpacing = NumberEdit(this, 1050, 1585, 1, 20, s.GridSpacing);
        m_sessionSpacing = NumberEdit(this, 1052, 1587, 1, 20, s.SessionSpacing);
        grid->addWidget(new QLabel(QStringLiteral("Grid spacing:"), this), row, 0);
        grid->addWidget(m_gridSpacing, row, 1);
        ++row;
        grid->addWidget(new QLabel(QStringLiteral("Session spacing:"), this), row, 0);
        grid->addWidget(m_sessionSpacing, row, 1);
        ++row;
        m_priceFirst = new QCheckBox(QStringLiteral("Paint Studies on top of Prices"), this);
        m_priceFirst->setObjectName(Id(1520));
        m_priceFirst->setChecked(s.PaintPriceFirst != 0);
        m_copyright = new QCheckBox(QStringLiteral("Display Copyright Notice"), this);
        m_copyright->setObjectName(Id(1521));
        m_copyright->setChecked(s.DisplayCopyright != 0);
        grid->addWidget(m_priceFirst, row++, 0, 1, 4);
        grid->addWidget(m_copyright, row++, 0, 1, 4);
        m_font = s.ChartFont;
        auto* fontButton = new QPushButton(QStringLiteral("&Font..."), this);
        fontButton->setObjectName(Id(1047));
        m_sample = new QLabel(QStringLiteral("Sample Text"), this);
        m_sample->setObjectName(Id(1048));
        grid->addWidget(fontButton, row, 0);
        grid->addWidget(m_sample, row, 1, 1, 3);
        ShowSample();
        connect(fontButton, &QPushButton::clicked, this, [this] {
            LogFont chosen = m_font;
            if (CChartPropertySheet::ChooseFont()(this, &chosen)) {
                m_font = chosen;
                ShowSample();
            }
        });
    }

    void Apply() override
    {
        ChartSettings& s = m_doc->Settings();
        ChartSeriesSettings& p = s.series[0];
        s.ChartOffset = NumberIn(m_margin->Edit(), 0, 25, 0);
        p.chartType = int(SelectedItemData(m_type, 0));
        s.ChartBG = m_bg->Color();
        s.GridColor = m_grid->Color();
        p.barPosColor = m_barUp->Color();
        p.barNegColor = m_barDown->Color();
        s.NonBreakoutColor = m_neutral->Color();
        p.candlePosColor = m_candleUp->Color();
        p.candleNegColor = m_candleDown->Color();
        p.lineColor = m_line->Color();
        p.textColor = m_text->Color();
        s.FilterColor = m_filter->Color();
        s.CursorColor = m_cursor->Color();
        s.CursorThickness = int(SelectedItemData(m_thickness, s.CursorThickness));
        m_doc->SetModifiedFlag();
        // The chart font is made again only when the description changed.
        if (std::memcmp(&m_font, &s.ChartFont, sizeof(LogFont)) != 0) {
            s.ChartFont = m_font;
            QFont made;
            CreateFontWithFallback(made, s.ChartFont);
        }
        s.GridSpacing = NumberIn(m_gridSpacing->Edit(), 1, 20, 5);
        s.SessionSpacing = NumberIn(m_sessionSpacing->Edit(), 1, 20, 2);
        s.PaintPriceFirst = m_priceFirst->isChecked() ? 1 : 0;
        s.DisplayCopyright = m_copyright->isChecked() ? 1 : 0;
    }

private:
    void ShowSample()
    {
        QFont font;
        LogFont description = m_font;
        CreateFontWithFallback(font, description);
        m_sample->setFont(font);
        m_sample->setText(QStringLiteral("Sample Text"));
    }

    CChartDoc* m_doc;
    CUpDownEdit* m_margin;
    QComboBox* m_type;
    CColorButton *m_bg, *m_grid, *m_neutral, *m_text, *m_barUp, *m_barDown, *m_candleUp, *m_candleDown, *m_line,
        *m_filter, *m_cursor;
    QComboBox* m_thickness;
    CUpDownEdit *m_gridSpacing, *m_sessionSpacing;
    QCheckBox *m_priceFirst, *m_copyright;
    QLabel* m_sample;
    LogFont m_font;
};

class OverlayPage : public CChartPropertyPage {
public:
    OverlayPage(CChartDoc* doc, int index, QWidget* parent)
        : CChartPropertyPage(index == 1 ? 305 : 306, parent), m_doc(doc), m_index(index)
    {
        const ChartSeriesSettings& p = doc->Settings().series[size_t(index)];
        auto* grid = new QGridLayout(this);
        m_type = ChartTypeCombo(this, p.chartType);
        grid->addWidget(new QLabel(QStringLiteral("Chart Type:"), this), 0, 0);
        grid->addWidget(m_type, 0, 1);
        m_barUp = ColorButton(this, grid, 1, 0, 1025, "barup", p.barPosColor, "Bar up:");
        m_barDown = ColorButton(this, grid, 1, 1, 1026, "bardown", p.barNegColor, "Bar down:");
        m_candleUp = ColorButton(this, grid, 2, 0, 1030, "candleup", p.candlePosColor, "Candle up:");
        m_candleDown = ColorButton(this, grid, 2, 1, 1031, index == 2 ? "canledown" : "candledown", p.candleNegColor, "Candle down:");
        m_line = ColorButton(this, grid, 3, 0, 1027, "linecolor", p.lineColor, "Line:");
        m_title = ColorButton(this, grid, 3, 1, 1029, "titlecolor", p.textColor, "Title:");
        m_width = WidthCombo(this, 1028, p.barWidth);
        grid->addWidget(new QLabel(QStringLiteral("Bar width:"), this), 4, 0);
        grid->addWidget(m_width, 4, 1);
        auto* axis = new QGroupBox(QStringLiteral("Axis"), this);
        auto* axisLayout = new QVBoxLayout(axis);
        m_merge = new QRadioButton(QStringLiteral("Merge with Right Axis"), axis);
        m_merge->setObjectName(Id(1242));
        m_left = new QRadioButton(QStringLiteral("Independent Left Axis"), axis);
        m_left->setObjectName(Id(1243));
        m_none = new QRadioButton(QStringLiteral("Independent No Axis"), axis);
        m_none->setObjectName(Id(1232));
        for (QRadioButton* b : {m_merge, m_left, m_none})
            axisLayout->addWidget(b);
        (p.axisScaleType == 1 ? m_left : p.axisScaleType == 2 ? m_none : m_merge)->setChecked(true);
        grid->addWidget(axis, 5, 0, 1, 4);
    }

    void Apply() override
    {
        ChartSeriesSettings& p = m_doc->Settings().series[size_t(m_index)];
        p.barPosColor = m_barUp->Color();
        p.barNegColor = m_barDown->Color();
        p.candlePosColor = m_candleUp->Color();
        p.candleNegColor = m_candleDown->Color();
        p.lineColor = m_line->Color();
        p.textColor = m_title->Color();
        p.chartType = int(SelectedItemData(m_type, 0));
        p.barWidth = int(SelectedItemData(m_width, p.barWidth));
        p.axisScaleType = m_merge->isChecked() ? 0 : m_none->isChecked() ? 2 : 1;
        m_doc->SetModifiedFlag();
    }

private:
    CChartDoc* m_doc;
    int m_index;
    QComboBox *m_type, *m_width;
    CColorButton *m_barUp, *m_barDown, *m_candleUp, *m_candleDown, *m_line, *m_title;
    QRadioButton *m_merge, *m_left, *m_none;
};

class OtherPage : public CChartPropertyPage {
public:
    OtherPage(CChartDoc* doc, QWidget* parent) : CChartPropertyPage(1591, parent), m_doc(doc)
    {
        const ChartSettings& s = doc->Settings();
        auto* layout = new QVBoxLayout(this);
        auto box = [&](int id, const char* text, int value) {
            auto* b = new QCheckBox(QString::fromLatin1(text), this);
            b->setObjectName(Id(id));
            b->setChecked(value != 0);
            layout->addWidget(b);
            return b;
        };
        m_titles = box(1434, "Show Secondary and Tertiary Titles", s.ShowTitles);
        m_number = box(1448, "Number Titles", s.NumberTitles);
        m_short = box(1435, "Use Symbol Name for Title (short title)", s.ShortTitle);
        m_exchange = box(1436, "Include Exchange in Title", s.ExchangeInTitle);
        layout->addStretch();
    }

    void Apply() override
    {
        ChartSettings& s = m_doc->Settings();
        s.ShowTitles = m_titles->isChecked() ? 1 : 0;
        s.NumberTitles = m_number->isChecked() ? 1 : 0;
        s.ShortTitle = m_short->isChecked() ? 1 : 0;
        s.ExchangeInTitle = m_exchange->isChecked() ? 1 : 0;
        m_doc->SetModifiedFlag();
    }

private:
    CChartDoc* m_doc;
    QCheckBox *m_titles, *m_number, *m_short, *m_exchange;
};

} // namespace

CChartPropertySheet::FontChooser& CChartPropertySheet::ChooseFont()
{
    static FontChooser chooser = [](QWidget* parent, LogFont* font) {
        return ChooseLogFont(parent, *font);
    };
    return chooser;
}

CChartPropertySheet::CChartPropertySheet(QWidget* parent, CChartDoc* doc) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Chart Properties"));
    Build(false, QString());
}

CChartPropertySheet::CChartPropertySheet(QWidget* parent, CChartDoc* doc, const QString& symbol)
    : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Overlay Symbols"));
    Build(true, symbol);
}

void CChartPropertySheet::Build(bool overlayForm, const QString& symbol)
{
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);
    if (overlayForm) {
        // The table page edits the table itself; it has nothing to write on OK.
        if (auto& make = GetChartSideDialogs().makeOverlaySymbolsPage) {
            if (QWidget* page = make(m_tabs, symbol)) {
                page->setObjectName(QString::number(313));
                m_tabs->addTab(page, QStringLiteral("Overlay Symbols"));
            }
        }
    } else {
        m_pages.push_back(new PrimaryPage(m_doc, m_tabs));
        m_tabs->addTab(m_pages.back(), QStringLiteral("Primary Chart"));
    }
    m_pages.push_back(new OverlayPage(m_doc, 1, m_tabs));
    m_tabs->addTab(m_pages.back(), QStringLiteral("Secondary Chart"));
    m_pages.push_back(new OverlayPage(m_doc, 2, m_tabs));
    m_tabs->addTab(m_pages.back(), QStringLiteral("Tertiary Chart"));
    if (!overlayForm) {
        m_pages.push_back(new OtherPage(m_doc, m_tabs));
        m_tabs->addTab(m_pages.back(), QStringLiteral("Other"));
    }
    AddPropertySheetButtons(this, layout);
}

void CChartPropertySheet::ApplyPages()
{
    if (!m_doc)
        return;
    for (CChartPropertyPage* page : m_pages)
        page->Apply();
}

void CChartPropertySheet::accept()
{
    ApplyPages();
    QDialog::accept();
}
