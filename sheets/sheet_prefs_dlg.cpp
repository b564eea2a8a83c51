#include "sheets/sheet_prefs_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "util/color_button.h"
#include "util/list_helpers.h"
#include "util/up_down_edit.h"
#include "util/message_boxes.h"
#include "util/profile_widgets.h"
#include "util/report_columns.h"
#include "formula_ui/formula_panel.h"
#include "sheets/column_property_sheet.h"
#include "sheets/grid/grid_column_plugin.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view.h"

namespace {

constexpr int kColourRole = Qt::UserRole;

QColor Swatch(std::uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Selected rows in the highlight colours; the swatch column framed and filled inset 2 pixels.
class CColourRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() != 1) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        const QRect swatch = option.rect.adjusted(2, 2, -2, -2);
        const auto colour = std::uint32_t(index.siblingAtColumn(0).data(kColourRole).toUInt());
        p->fillRect(swatch, Swatch(colour));
        p->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        p->drawRect(swatch.adjusted(0, 0, -1, -1));
    }
};

} // namespace

CDisplayPrefsDlg::CDisplayPrefsDlg(QWidget* parent, const QString& caption, const QString& listProfile,
                                   bool sheetControls, DisplayPrefs initial)
    : QDialog(parent), m_values(std::move(initial)), m_listProfile(listProfile), m_sheetControls(sheetControls)
{
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);

    if (sheetControls) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Title:"), this));
        m_title = NamedControl(new QLineEdit(m_values.title, this), 1274);
        row->addWidget(m_title, 1);
        layout->addLayout(row);
    }

    auto* fontRow = new QHBoxLayout;
    m_sample = NamedControl(new QLabel(QStringLiteral("Sample Text"), this), 1048);
    m_sample->setFrameShape(QFrame::StyledPanel);
    m_sample->setMinimumHeight(32);
    fontRow->addWidget(m_sample, 1);
    auto* font = MakeDialogButton(this, QStringLiteral("&Font..."), 1047);
    fontRow->addWidget(font);
    layout->addLayout(fontRow);
    connect(font, &QPushButton::clicked, this, &CDisplayPrefsDlg::OnFont);
    SetChosenFont(m_values.font);

    auto* alerts = new QHBoxLayout;
    m_alerts.Build(this, alerts);
    layout->addLayout(alerts);
    m_alerts.Fill(m_values.onTrue, m_values.onFalse);

    auto* numbers = new QGridLayout;
    int row = 0;
    // The arrows keep to their ranges; a figure typed or stored beyond them is kept as it is, so
    // an OK that changed nothing changes no figure. Auto-sort seconds stop where milliseconds would
    // no longer fit.
    m_hilite = new CUpDownEdit(this, 1255, 1256, 0, 5000, 0);
    m_hilite->setValue(m_values.hiliteTime);
    numbers->addWidget(new QLabel(QStringLiteral("Hilite Time:"), this), row, 0);
    numbers->addWidget(m_hilite, row++, 1);
    if (sheetControls) {
        m_autoSort = new CUpDownEdit(this, 1280, 1281, 0, 20, 0, std::numeric_limits<int>::max() / 1000);
        m_autoSort->setValue(m_values.autoSortSeconds);
        numbers->addWidget(new QLabel(QStringLiteral("Auto Sort Rate (seconds):"), this), row, 0);
        numbers->addWidget(m_autoSort, row++, 1);
        m_alternate = new CUpDownEdit(this, 1131, 1134, 0, 20, -9999, 9999);
        m_alternate->setValue(m_values.alternateRows);
        numbers->addWidget(new QLabel(QStringLiteral("Alternate Rows every:"), this), row, 0);
        numbers->addWidget(m_alternate, row++, 1);
    }
    layout->addLayout(numbers);

    auto* colourBox = new QGroupBox(QStringLiteral("Colors"), this);
    auto* colourLayout = new QHBoxLayout(colourBox);
    m_colours = NamedControl(new QTreeWidget(colourBox), 1093);
    m_colours->setHeaderLabels({QStringLiteral("Color"), QString()});
    m_colours->setRootIsDecorated(false);
    m_colours->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_colours->setItemDelegate(new CColourRowDelegate(m_colours));
    // The sample texts' widths, plus the cell's own text margins on both sides.
    const QFontMetrics fm(m_colours->font());
    const int margins = 2 * (m_colours->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_colours) + 1) +
                        fm.horizontalAdvance(QLatin1Char(' '));
    // The name column is never narrower than its longest name, whatever the font makes of the
    // sample, so no name is cut.
    int nameWidth = fm.horizontalAdvance(QStringLiteral("Color DescXX"));
    for (const DisplayPrefs::ColourRow& r : m_values.colours) {
        auto* item = new QTreeWidgetItem(m_colours, {r.name, QString()});
        item->setData(0, kColourRole, uint(r.colour));
        nameWidth = std::max(nameWidth, fm.horizontalAdvance(r.name));
    }
    SetReportColumnWidths(m_colours->header(),
                          {nameWidth + margins, fm.horizontalAdvance(QStringLiteral("XXXX")) + margins});
    LoadListColumnProfile(m_listProfile, m_colours->header(), 2);
    colourLayout->addWidget(m_colours, 1);
    m_colour = NamedControl(new CColorButton(colourBox), 1109);
    InitColorButton(m_colour, -1);
    m_colour->SetNoColor();   // no row picked yet: no colour rather than a black one
    m_colour->setText(QStringLiteral("color"));
    colourLayout->addWidget(m_colour, 0, Qt::AlignTop);
    layout->addWidget(colourBox, 1);
    connect(m_colours, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (const QTreeWidgetItem* item = m_colours->topLevelItem(GetFocusedSelectedItem(m_colours)))
            m_colour->SetColor(item->data(0, kColourRole).toUInt());
    });
    connect(m_colour, &CColorButton::colorChanged, this, &CDisplayPrefsDlg::OnColourChosen);

    AddOkCancel(this, layout, QString());
}

CDisplayPrefsDlg::~CDisplayPrefsDlg()
{
    SaveListColumnProfile(m_listProfile, m_colours->header(), 2);
}

void CDisplayPrefsDlg::SetChosenFont(const LogFont& font)
{
    // The sample may fall back to the system font; what is stored stays the font chosen, so a
    // face missing here does not replace the window's font on OK.
    m_values.font = font;
    LogFont shown = font;
    CreateFontWithFallback(m_sampleFont, shown);
    m_sample->setFont(m_sampleFont);
    m_sample->update();
}

void CDisplayPrefsDlg::OnFont()
{
    LogFont font = m_values.font;
    if (ChooseLogFont(this, font, QStringLiteral("Font")))
        SetChosenFont(font);
}

void CDisplayPrefsDlg::SetRowColour(int row, std::uint32_t colour)
{
    if (QTreeWidgetItem* item = m_colours->topLevelItem(row)) {
        item->setData(0, kColourRole, uint(colour));
        m_colours->viewport()->update();
    }
}

void CDisplayPrefsDlg::OnColourChosen(std::uint32_t colour)
{
    SetRowColour(GetFocusedSelectedItem(m_colours), colour);
}

void CDisplayPrefsDlg::ReadControls()
{
    m_alerts.Read(m_values.onTrue, m_values.onFalse, true);
    if (m_autoSort)
        m_values.autoSortSeconds = m_autoSort->value();
    m_values.hiliteTime = m_hilite->value();
    for (int i = 0; i < int(m_values.colours.size()) && i < m_colours->topLevelItemCount(); ++i)
        m_values.colours[size_t(i)].colour = m_colours->topLevelItem(i)->data(0, kColourRole).toUInt();
    if (m_alternate)
        m_values.alternateRows = m_alternate->value();
    if (m_title)
        m_values.title = m_title->text();
}

void CDisplayPrefsDlg::accept()
{
    if (m_alternate) {
        m_alternate->interpretText();
        if (m_alternate->value() < 0) {
            ShowInfoMessage(this, QStringLiteral("The alternating row rate mus be 0 or greater."));
            m_alternate->setFocus();
            return;
        }
    }
    m_hilite->interpretText();
    if (m_autoSort)
        m_autoSort->interpretText();
    ReadControls();
    Store(m_values);
    QDialog::accept();
}

// --- Quote Sheet Preferences -----------------------------------------------------------------

namespace {

struct SheetColourField {
    const char* name;
    GridColor GridSettings::*field;
};
constexpr SheetColourField kSheetColours[] = {
    {"Alternate BG", &GridSettings::altTextBkColour}, {"Alternate FG", &GridSettings::altTextColour},
    {"Background", &GridSettings::bkColour},          {"Cur Cell BG", &GridSettings::curCellColorBG},
    {"Cur Cell FG", &GridSettings::curCellColorFG},   {"Empty Cell", &GridSettings::emptyColour},
    {"Grand Total BG", &GridSettings::grandTotalBG},  {"Grand Total FG", &GridSettings::grandTotalFG},
    {"Grid", &GridSettings::gridColour},              {"Normal BG", &GridSettings::textBkColour},
    {"Normal FG", &GridSettings::textColour},         {"Update BG", &GridSettings::changeBG},
    {"Update FG", &GridSettings::changeFG},           {"Selected BG", &GridSettings::selTextBk},
    {"Selected FG", &GridSettings::selText},          {"Sub Total BG", &GridSettings::subTotalBG},
    {"Sub Total FG", &GridSettings::subTotalFG}};

bool ShowsBadConnection()
{
    const GridServices& s = GetGridServices();
    return s.badConnection && s.badConnectionColor && s.badConnection();
}

// A colour the dialog showed in place of the grid's own while the feed was not connected comes
// back unchanged unless the user chose another: the grid keeps its own colour then.
GridColor Kept(GridColor shown, GridColor confirmed, GridColor own)
{
    return confirmed == shown ? own : confirmed;
}

} // namespace

DisplayPrefs CQuoteSheetPrefsDlg::FromGrid(const CSgDoc& doc, const CGridCtrl& grid)
{
    const GridSettings& s = grid.m_settings;
    DisplayPrefs v;
    v.title = doc.GetTitle();
    v.font = s.font;
    v.onTrue = {s.alertTrueBG, s.alertTrueFG, s.alertTrueText, s.defaultTrueAlertWave, s.notifyTrue != 0};
    v.onFalse = {s.alertFalseBG, s.alertFalseFG, s.alertFalseText, s.defaultFalseAlertWave, s.notifyFalse != 0};
    v.hiliteTime = s.hiliteTime;
    v.autoSortSeconds = s.autoSortRate / 1000;
    v.alternateRows = s.rowAltRate;
    for (const SheetColourField& f : kSheetColours)
        v.colours.push_back({QString::fromLatin1(f.name), s.*f.field});
    if (ShowsBadConnection()) {
        const GridColor override = GetGridServices().badConnectionColor();
        v.colours[0].colour = override;
        v.onTrue.bg = v.onFalse.bg = override;
    }
    return v;
}

CQuoteSheetPrefsDlg::CQuoteSheetPrefsDlg(QWidget* parent, CSgDoc& doc, CGridCtrl& grid)
    : CDisplayPrefsDlg(parent, QStringLiteral("Quote Sheet Preferences"), QStringLiteral("DlgSgProperties"), true,
                       FromGrid(doc, grid)),
      m_doc(doc), m_grid(grid), m_initial(FromGrid(doc, grid))
{
}

void CQuoteSheetPrefsDlg::Store(const DisplayPrefs& v)
{
    GridSettings& s = m_grid.m_settings;
    s.notifyTrue = v.onTrue.notify ? 1 : 0;
    s.notifyFalse = v.onFalse.notify ? 1 : 0;
    s.defaultTrueAlertWave = v.onTrue.wave;
    s.defaultFalseAlertWave = v.onFalse.wave;
    m_grid.SetAutoSortRate(v.autoSortSeconds * 1000);
    s.hiliteTime = v.hiliteTime;
    for (size_t i = 0; i < std::size(kSheetColours) && i < v.colours.size(); ++i) {
        const GridColor colour = Kept(m_initial.colours[i].colour, v.colours[i].colour, s.*kSheetColours[i].field);
        if (kSheetColours[i].field == &GridSettings::gridColour)
            m_grid.SetGridLineColour(colour);
        else
            s.*kSheetColours[i].field = colour;
    }
    s.alertTrueBG = Kept(m_initial.onTrue.bg, v.onTrue.bg, s.alertTrueBG);
    s.alertTrueFG = v.onTrue.fg;
    s.alertFalseBG = Kept(m_initial.onFalse.bg, v.onFalse.bg, s.alertFalseBG);
    s.alertFalseFG = v.onFalse.fg;
    s.alertTrueText = v.onTrue.text;
    s.alertFalseText = v.onFalse.text;
    s.rowAltRate = v.alternateRows;
    if (!(v.font == s.font)) {
        m_grid.SetGridFont(v.font);
        // Every row fits its text in the new font, as a row made in it does.
        for (int r = 0; r < m_grid.GetRowCount(); ++r)
            m_grid.AutoSizeRow(r);
        for (int c = 0; c < m_grid.GetColumnCount(); ++c)
            m_grid.AutoSizeColumn(c);
    }
    m_doc.SetTitle(v.title);
    m_grid.SetModified();
    m_grid.viewport()->update();
}

// --- Installation ----------------------------------------------------------------------------

bool EditPluginColumnProperties(QWidget* parent, CGridCtrl& grid, int column)
{
    CGridColumn* col = grid.GetColumnRecord(column);
    if (!col || !col->m_plugin || !col->m_pluginColumn || !col->m_plugin->QSPColumnProperties)
        return false;
    if (!col->m_plugin->QSPColumnProperties(col->m_pluginColumn, parent))
        return false;
    grid.SetItemText(0, column, col->m_plugin->GetColumnHeading(col->m_pluginColumn));
    for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r)
        if (CGridCell* cell = grid.GetCell(r, column); cell && cell->m_pluginCell)
            grid.SubmitRequest(cell, CGridModel::kReqRecreatePluginCell);
    grid.SetModified();
    grid.viewport()->update();
    return true;
}

void InstallSheetPrefsDialogs()
{
    SheetDialogHooks& hooks = GetSheetDialogHooks();
    hooks.quoteSheetPreferences = [](QWidget* parent, CSgDoc& doc, CGridCtrl& grid) {
        CQuoteSheetPrefsDlg dlg(parent, doc, grid);
        return dlg.exec() == QDialog::Accepted;
    };
    hooks.columnProperties = [](QWidget* parent, CSgDoc&, CGridCtrl& grid, int column) {
        CGridColumn* col = grid.GetColumnRecord(column);
        if (col && col->m_kind == kColPlugin)
            return EditPluginColumnProperties(parent, grid, column);
        CSgPropertySheet sheet(parent, grid, column, {});
        if (sheet.exec() != QDialog::Accepted && !sheet.FormulaTaken())
            return false;
        grid.viewport()->update();
        return true;
    };
}
