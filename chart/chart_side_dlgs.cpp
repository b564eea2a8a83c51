#include "chart/chart_side_dlgs.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

#include "marketdata/data_set_manager.h"
#include "util/color_button.h"
#include "util/list_helpers.h"
#include "util/message_boxes.h"
#include "util/profile_widgets.h"
#include "util/report_columns.h"
#include "chart/chart_doc.h"
#include "chart/chart_view.h"
#include "formula/overlay_symbol_table.h"
#include "formula_ui/formula_panel.h"
#include "studies/chart_study.h"
#include "studies/line_tool.h"

namespace {

QTreeWidget* ReportList(QWidget* parent, const QStringList& headings)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QStringLiteral("1027"));
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setHeaderLabels(headings);
    list->header()->setSectionsClickable(true);
    return list;
}

std::string Trimmed(const QLineEdit* edit) { return edit->text().trimmed().toStdString(); }

// Image order of the tool kinds in the list (kinds 1 to 7 show images 0, 1, 2, 3, 4, 6, 5).
int ImageOfKind(int kind)
{
    static const int images[] = {0, 0, 1, 2, 3, 4, 6, 5};
    return kind >= 1 && kind <= 7 ? images[kind] : 0;
}

// Small 16 x 16 image of a tool kind: a black glyph on white, one per image index.
QIcon KindImage(int image)
{
    static const char* glyphs[] = {"/", "/>", "<>", "%", "~", "S", "N"};
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromLatin1(glyphs[image >= 0 && image <= 6 ? image : 0]));
    return QIcon(pixmap);
}

const char* KindName(int kind)
{
    static const char* names[] = {"", "Line", "Ray", "Extended Line", "Retracement", "Regression",
                                  "Note", "Speed Resistance"};
    return kind >= 1 && kind <= 7 ? names[kind] : "";
}

} // namespace

// --- Overlay Symbols page --------------------------------------------------------------------

DlgAutoTier::DlgAutoTier(QWidget* parent, const QString& symbol) : QWidget(parent)
{
    setObjectName(QStringLiteral("313"));
    auto* grid = new QGridLayout(this);
    m_list = ReportList(this, {tr("Symbol"), tr("Secondary"), tr("Tertiary")});
    const int width = QFontMetrics(m_list->font()).horizontalAdvance(QStringLiteral("YHOOXX"));
    SetReportColumnWidths(m_list->header(), {width, width, width});
    LoadListColumnProfile(QStringLiteral("AutoTier"), m_list->header(), 3);
    grid->addWidget(m_list, 0, 0, 1, 4);
    m_symbol = NamedControl(new QLineEdit(this), 1255);
    m_secondary = NamedControl(new QLineEdit(this), 1235);
    m_tertiary = NamedControl(new QLineEdit(this), 1236);
    m_symbol->setText(symbol);
    grid->addWidget(new QLabel(tr("Symbol:"), this), 1, 0);
    grid->addWidget(m_symbol, 1, 1);
    grid->addWidget(new QLabel(tr("Secondary"), this), 2, 0);
    grid->addWidget(m_secondary, 2, 1);
    grid->addWidget(new QLabel(tr("Tertiary"), this), 3, 0);
    grid->addWidget(m_tertiary, 3, 1);
    auto* add = MakeDialogButton(this, tr("&Add"), 1029);
    auto* remove = MakeDialogButton(this, tr("&Remove"), 1241);
    auto* clear2 = MakeDialogButton(this, tr("Clear Secondary"), 1239);
    auto* clear3 = MakeDialogButton(this, tr("Clear Tertiary"), 1240);
    grid->addWidget(add, 1, 2);
    grid->addWidget(remove, 2, 2);
    grid->addWidget(clear2, 1, 3);
    grid->addWidget(clear3, 2, 3);
    const COverlaySymbolTable& table = COverlaySymbolTable::Instance();
    m_defaultSecondary = NamedControl(new QLineEdit(this), 1237);
    m_defaultTertiary = NamedControl(new QLineEdit(this), 1238);
    m_defaultSecondary->setText(QString::fromStdString(table.m_defaultSecondary));
    m_defaultTertiary->setText(QString::fromStdString(table.m_defaultTertiary));
    // The two defaults sit in a box of their own, labelled as the fields above them are.
    auto* defaults = new QGroupBox(tr("Defaults"), this);
    auto* defaultsGrid = new QGridLayout(defaults);
    defaultsGrid->addWidget(new QLabel(tr("Secondary"), defaults), 0, 0);
    defaultsGrid->addWidget(m_defaultSecondary, 0, 1);
    defaultsGrid->addWidget(new QLabel(tr("Tertiary"), defaults), 1, 0);
    defaultsGrid->addWidget(m_defaultTertiary, 1, 1);
    auto* saveDefaults = MakeDialogButton(defaults, tr("Save Defaults"), 1307);
    defaultsGrid->addWidget(saveDefaults, 1, 2);
    grid->addWidget(defaults, 4, 0, 1, 4);
    connect(add, &QPushButton::clicked, this, &DlgAutoTier::OnAdd);
    connect(remove, &QPushButton::clicked, this, &DlgAutoTier::OnRemove);
    connect(clear2, &QPushButton::clicked, this, &DlgAutoTier::OnClearSecondary);
    connect(clear3, &QPushButton::clicked, this, &DlgAutoTier::OnClearTertiary);
    connect(saveDefaults, &QPushButton::clicked, this, &DlgAutoTier::OnSaveDefaults);
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &DlgAutoTier::SortByColumn);
    m_order.resize(table.m_entries.size());
    for (size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = int(i);
    FillList();
}

DlgAutoTier::~DlgAutoTier()
{
    SaveListColumnProfile(QStringLiteral("AutoTier"), m_list->header(), 3);
}

void DlgAutoTier::SaveChangedTable() { SaveAutoTier(); }

void DlgAutoTier::FillList()
{
    const COverlaySymbolTable& table = COverlaySymbolTable::Instance();
    m_list->clear();
    for (int index : m_order) {
        const CAutoTierEntry& e = table.m_entries[size_t(index)];
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QString::fromStdString(e.m_primary));
        item->setText(1, QString::fromStdString(e.m_secondary));
        item->setText(2, QString::fromStdString(e.m_tertiary));
    }
}

int DlgAutoTier::SelectedEntry() const
{
    const int row = GetFocusedSelectedItem(m_list);
    return row >= 0 && row < int(m_order.size()) ? m_order[size_t(row)] : -1;
}

void DlgAutoTier::SortByColumn(int column)
{
    const auto& entries = COverlaySymbolTable::Instance().m_entries;
    // Byte order: column 0 by the main symbol, any other by the secondary symbol.
    std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
        const CAutoTierEntry& x = entries[size_t(a)];
        const CAutoTierEntry& y = entries[size_t(b)];
        return column == 0 ? x.m_primary < y.m_primary : x.m_secondary < y.m_secondary;
    });
    FillList();
}

void DlgAutoTier::OnAdd()
{
    const std::string symbol = Trimmed(m_symbol);
    const std::string secondary = Trimmed(m_secondary);
    const std::string tertiary = Trimmed(m_tertiary);
    if (symbol.empty()) {
        ShowInfoMessage(this, QStringLiteral("Provide a symbol name (eg: YHOO)"));
        return;
    }
    if (secondary.empty() && tertiary.empty()) {
        ShowInfoMessage(this, QStringLiteral("You must provide a Secondary or Tertiary symbol."));
        return;
    }
    COverlaySymbolTable& table = COverlaySymbolTable::Instance();
    int index = -1;
    bool changed = true;
    if (const CAutoTierEntry* found = table.Find(symbol, IsSameInstrument)) {
        index = int(found - table.m_entries.data());
        CAutoTierEntry& entry = table.m_entries[size_t(index)];
        changed = entry.m_secondary != secondary || entry.m_tertiary != tertiary;
        entry.m_secondary = secondary;
        entry.m_tertiary = tertiary;
    } else {
        table.m_entries.emplace_back(symbol, secondary, tertiary);
        index = int(table.m_entries.size()) - 1;
        m_order.push_back(index);
    }
    if (changed)
        SaveChangedTable();
    FillList();
    const auto row = std::find(m_order.begin(), m_order.end(), index) - m_order.begin();
    if (QTreeWidgetItem* item = m_list->topLevelItem(int(row))) {
        m_list->setCurrentItem(item);
        m_list->scrollToItem(item);
    }
}

void DlgAutoTier::OnRemove()
{
    const int index = SelectedEntry();
    if (index < 0)
        return;
    COverlaySymbolTable& table = COverlaySymbolTable::Instance();
    table.m_entries.erase(table.m_entries.begin() + index);
    m_order.erase(std::find(m_order.begin(), m_order.end(), index));
    for (int& i : m_order)
        if (i > index)
            --i;
    SaveChangedTable();
    FillList();
}

void DlgAutoTier::OnClearSecondary()
{
    const int index = SelectedEntry();
    std::string* secondary = index < 0 ? nullptr : &COverlaySymbolTable::Instance().m_entries[size_t(index)].m_secondary;
    if (!secondary || secondary->empty())
        return;
    secondary->clear();
    SaveChangedTable();
    m_list->topLevelItem(GetFocusedSelectedItem(m_list))->setText(1, QString());
}

void DlgAutoTier::OnClearTertiary()
{
    const int index = SelectedEntry();
    std::string* tertiary = index < 0 ? nullptr : &COverlaySymbolTable::Instance().m_entries[size_t(index)].m_tertiary;
    if (!tertiary || tertiary->empty())
        return;
    tertiary->clear();
    SaveChangedTable();
    m_list->topLevelItem(GetFocusedSelectedItem(m_list))->setText(2, QString());
}

void DlgAutoTier::OnSaveDefaults()
{
    COverlaySymbolTable& table = COverlaySymbolTable::Instance();
    table.m_defaultSecondary = Trimmed(m_defaultSecondary);
    table.m_defaultTertiary = Trimmed(m_defaultTertiary);
    // Saving is what the button asks for, so it writes even defaults typed as they were.
    SaveChangedTable();
}

// --- Cursor Window Properties ----------------------------------------------------------------

CCursorWindowPropsDlg::CCursorWindowPropsDlg(const LogFont& font, uint32_t text, uint32_t background,
                                             const std::vector<CChartStudy*>& studies, QWidget* parent)
    : QDialog(parent), m_font(font), m_text(text), m_background(background), m_studies(studies)
{
    setObjectName(QStringLiteral("332"));
    setWindowTitle(tr("Cursor Window Properties"));
    auto* grid = new QGridLayout(this);
    m_sample = new QLabel(tr("Sample Text"), this);
    m_sample->setObjectName(QStringLiteral("1048"));
    grid->addWidget(m_sample, 0, 0, 1, 2);
    auto* fontButton = MakeDialogButton(this, tr("&Font..."), 1047);
    grid->addWidget(fontButton, 0, 2);
    m_textButton = new CColorButton(this);
    m_textButton->setObjectName(QStringLiteral("1107"));
    InitColorButton(m_textButton, text);
    m_backButton = new CColorButton(this);
    m_backButton->setObjectName(QStringLiteral("1082"));
    InitColorButton(m_backButton, background);
    grid->addWidget(new QLabel(tr("Text:"), this), 1, 0);
    grid->addWidget(m_textButton, 1, 1);
    grid->addWidget(new QLabel(tr("Background:"), this), 2, 0);
    grid->addWidget(m_backButton, 2, 1);
    grid->addWidget(new QLabel(tr("Select studies to show:"), this), 3, 0, 1, 3);
    m_list = ReportList(this, {tr("Study Name")});
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (CChartStudy* study : m_studies) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QString::fromStdString(study->GetTitle()));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, study->ShowsInCursorWindow() ? Qt::Checked : Qt::Unchecked);
    }
    grid->addWidget(m_list, 4, 0, 1, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CCursorWindowPropsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 5, 0, 1, 3);
    connect(fontButton, &QPushButton::clicked, this, [this] {
        LogFont font = m_font;
        if (ChooseLogFont(this, font))
            SetSampleFont(font);
    });
    SetSampleFont(font);
}

void CCursorWindowPropsDlg::SetSampleFont(const LogFont& font)
{
    m_font = font;
    m_sample->setFont(FontFromLogFont(m_font));
}

void CCursorWindowPropsDlg::accept()
{
    m_text = m_textButton->Color();
    m_background = m_backButton->Color();
    for (size_t i = 0; i < m_studies.size(); ++i)
        m_studies[i]->SetShowInCursorWindow(m_list->topLevelItem(int(i))->checkState(0) == Qt::Checked);
    QDialog::accept();
}

// --- Lines -----------------------------------------------------------------------------------

CLinesDlg::CLinesDlg(CChartDoc* doc, CLtView* view, QWidget* parent)
    : QDialog(parent), m_doc(doc), m_view(view)
{
    setObjectName(QStringLiteral("396"));
    setWindowTitle(tr("Lines"));
    auto* layout = new QVBoxLayout(this);
    m_list = ReportList(this, {QString(), tr("Symbol"), tr("Desc")});
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    const QFontMetrics fm(m_list->font());
    SetReportColumnWidths(m_list->header(), {fm.horizontalAdvance(QStringLiteral("XX")),
                                             fm.horizontalAdvance(QStringLiteral("NASDAQ:YHOOX")),
                                             fm.horizontalAdvance(QStringLiteral("BlaBlaBlaBlaBla"))});
    LoadListColumnProfile(QStringLiteral("DlgLines"), m_list->header(), 3);
    layout->addWidget(m_list);
    auto* row = new QHBoxLayout;
    auto* prefs = MakeDialogButton(this, tr("&Preferences..."), 1427);
    auto* remove = MakeDialogButton(this, tr("&Remove"), 1055);
    auto* close = MakeDialogButton(this, tr("&Close"), 2);
    row->addWidget(prefs);
    row->addWidget(remove);
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
    connect(prefs, &QPushButton::clicked, this, &CLinesDlg::OnPreferences);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CLinesDlg::OnPreferences);
    connect(remove, &QPushButton::clicked, this, &CLinesDlg::OnRemove);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &CLinesDlg::SortByColumn);
    for (const auto& tool : m_doc->LineTools())
        m_rows.push_back(tool.get());
    SortByColumn(0);
}

CLinesDlg::~CLinesDlg() { SaveListColumnProfile(QStringLiteral("DlgLines"), m_list->header(), 3); }

void CLinesDlg::FillList()
{
    m_list->clear();
    for (CLtTool* tool : m_rows) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setIcon(0, KindImage(ImageOfKind(tool->Kind())));
        item->setToolTip(0, QString::fromLatin1(KindName(tool->Kind())));
        item->setText(1, QString::fromStdString(tool->Symbol()));
        item->setText(2, m_view ? QString::fromStdString(tool->GetDescription(*m_view)) : QString());
    }
}

void CLinesDlg::SortByColumn(int column)
{
    // Kinds in the order of their images: 1, 2, 3, 4, 5, 7, 6.
    auto kindRank = [](const CLtTool* t) { return ImageOfKind(t->Kind()) == 0 && t->Kind() != 1 ? 99 : ImageOfKind(t->Kind()); };
    if (column == 0)
        std::stable_sort(m_rows.begin(), m_rows.end(), [&](const CLtTool* a, const CLtTool* b) {
            if (kindRank(a) != kindRank(b))
                return kindRank(a) < kindRank(b);
            return a->Symbol() < b->Symbol();
        });
    else if (column == 1)
        std::stable_sort(m_rows.begin(), m_rows.end(), [&](const CLtTool* a, const CLtTool* b) {
            if (a->Symbol() != b->Symbol())
                return a->Symbol() < b->Symbol();
            return kindRank(a) < kindRank(b);
        });
    FillList();
}

void CLinesDlg::OnPreferences()
{
    const int row = GetFocusedSelectedItem(m_list);
    if (row < 0 || row >= int(m_rows.size()))
        return;
    m_rows[size_t(row)]->EditProperties(this);
    m_doc->LineToolsChanged();
    FillList();
    // The rows are filled again in the same order: the user's row stays the chosen one.
    m_list->setCurrentItem(m_list->topLevelItem(row));
}

void CLinesDlg::OnRemove()
{
    std::vector<CLtTool*> keep;
    for (int i = 0; i < int(m_rows.size()); ++i) {
        if (m_list->topLevelItem(i)->isSelected())
            m_doc->RemoveLineTool(m_rows[size_t(i)]);
        else
            keep.push_back(m_rows[size_t(i)]);
    }
    m_rows = std::move(keep);
    FillList();
}

// --- entry points ----------------------------------------------------------------------------

void RunLinesDialog(QWidget* parent, CChartDoc* doc)
{
    auto* view = qobject_cast<CChartView*>(parent);
    CLinesDlg dlg(doc, view ? &view->ToolView() : nullptr, parent);
    dlg.exec();
}

bool RunCursorWindowPropsDialog(QWidget* parent, LogFont* font, uint32_t* text, uint32_t* background,
                                const std::vector<CChartStudy*>& studies)
{
    CCursorWindowPropsDlg dlg(*font, *text, *background, studies, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    *font = dlg.m_font;
    *text = dlg.m_text;
    *background = dlg.m_background;
    return true;
}

QWidget* MakeOverlaySymbolsPage(QWidget* parent, const QString& symbol)
{
    return new DlgAutoTier(parent, symbol);
}
