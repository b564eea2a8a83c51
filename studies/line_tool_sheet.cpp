/*
 * Builds a tabbed dialog for editing the look of chart line tools. Given a tool, the sheet clones
 * it and shows the one page for the clone's kind. Given none, it builds a set of temporary default
 * tools and shows all four pages, and each page saves its tool's defaults when stored. Pages edit
 * only their tool object; Apply, which OK calls, has every page Store into its tool and then
 * assigns the clone back over the real tool by its concrete type. RunLineToolSheet runs the sheet
 * modally and reports whether Apply ran, and InstallLineToolSheet registers that function as the
 * line tool editor.
 */
#include "studies/line_tool_sheet.h"

#include "util/property_sheet_buttons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "util/color_button.h"
#include "util/draw_helpers.h"
#include "util/message_boxes.h"
#include "util/owner_draw_combo.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "util/report_columns.h"
#include "util/text_format.h"
#include "util/text_record.h"
#include "util/up_down_edit.h"
#include "pictures/button_pictures.h"
#include "studies/line_tool_channels.h"
#include "studies/line_tool_note.h"
#include "studies/study_param.h"

// One page: it fills its controls from its tools and writes them back.
class CLtPage : public QWidget {
public:
    using QWidget::QWidget;
    // Called by Apply for every page, in tab order, to copy the controls into the page's tool. In
    // defaults mode it is also where that tool's defaults get saved.
    virtual void Store() = 0;
};

namespace {

// Helpers that build a control already set to one tool value, so each page constructor reads a
// value and adds a control in one call.
CColorButton* ColorButton(QWidget* parent, uint32_t color)
{
    auto* b = new CColorButton(parent);
    InitColorButton(b, color);
    return b;
}
// An owner-drawn combo of line widths with the given width selected; StyleCombo below does the
// same for line styles.
QComboBox* WidthCombo(QWidget* parent, int width)
{
    auto* c = new COwnerDrawCombo(COwnerDrawCombo::Kind::LineWidth, parent);
    FillLineWidthCombo(c, width);
    return c;
}
QComboBox* StyleCombo(QWidget* parent, int style)
{
    auto* c = new COwnerDrawCombo(COwnerDrawCombo::Kind::LineStyle, parent);
    FillLineStyleCombo(c, style);
    return c;
}
// Tool flags are ints, so any nonzero value shows as checked.
QCheckBox* Check(const QString& text, int on, QWidget* parent)
{
    auto* c = new QCheckBox(text, parent);
    c->setChecked(on != 0);
    return c;
}
// Reads a width combo's selected item data as an int, passing 1 as the second argument; style
// combos are read elsewhere with 0.
int Sel(const QComboBox* c) { return int(SelectedItemData(c, 1)); }

// The sheet's number edits show their values with thousands separators (a level of "1,618" %), so
// they are read with the separators taken out; a number read up to its first comma would change.
double GroupedNumberIn(const QLineEdit* edit) { return RecordAtof(RemoveCommas(edit->text().toStdString())); }

// The level list's columns, each first as wide as its measure text.
constexpr int kLevelColor = 2, kLevelThickness = 3, kLevelStyle = 4;
// Header labels in column order; the Color, Thickness and Style positions must stay at
// kLevelColor, kLevelThickness and kLevelStyle, because the delegate and Refill use those indexes.
const char* const kLevelColumns[5] = {"Show", "Percent", "Color", "Thickness", "Style"};
// Each column starts as wide as its measure string in the list's font, which is one or two
// characters longer than the header label.
const char* const kLevelColumnMeasures[5] = {"ShowX", "PercentXX", "ColorX", "ThicknessX", "StyleX"};

// A level's colour, thickness and style are shown as the level draws them: the colour cell filled
// with it, the thickness and the style as a line of the level's colour across their cells.
class LevelCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Show and Percent cells use the default painting. The other three cells have no text and are
    // drawn here from the numbers Refill put in their Qt::UserRole data.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int column = index.column();
        if (column != kLevelColor && column != kLevelThickness && column != kLevelStyle) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The colour always comes from the Color column of the same row, so the thickness and
        // style lines are drawn in the level's own colour.
        const QColor color = ColorFromRef(index.siblingAtColumn(kLevelColor).data(Qt::UserRole).toUInt());
        const QRect cell = option.rect;
        // The painter state is saved and restored so the pen set here doesn't carry into the cells
        // painted after this one.
        painter->save();
        if (column == kLevelColor) {
            painter->fillRect(cell, color);
        } else {
            // The background follows the row's selection, so a selected level's thickness and
            // style still read as selected.
            const bool selected = option.state & QStyle::State_Selected;
            painter->fillRect(cell, option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
            const int value = index.data(Qt::UserRole).toInt();
            // The thickness is at least 1 pixel, so a level with thickness 0 still shows a line.
            // The flat cap makes the line end exactly at its 2-pixel inset.
            const QPen pen = column == kLevelThickness ? QPen(color, qMax(1, value), Qt::SolidLine, Qt::FlatCap)
                                                       : QPen(color, 1, PenStyleOf(value), Qt::FlatCap);
            painter->setPen(pen);
            // The line runs across the vertical middle of the cell, 2 pixels in from each side.
            const int y = cell.top() + cell.height() / 2;
            painter->drawLine(cell.left() + 2, y, cell.right() - 2, y);
        }
        painter->restore();
    }
};

// --- page 1: retracements --------------------------------------------------------------------

class RetracementPage : public CLtPage {
public:
    // Lays out six grid rows: the anchor and vertical line groups, the label options, the
    // extension choice, the level list, the row for editing one level, and the named level
    // profiles. The signals are connected last, then Refill fills the list with no row selected.
    RetracementPage(CLtRetracement* tool, bool defaults, QWidget* parent) : CLtPage(parent), m_t(tool), m_defaults(defaults)
    {
        auto* grid = new QGridLayout(this);
        auto* anchor = new QGroupBox(QStringLiteral("Anchor Line"), this);
        auto* al = new QHBoxLayout(anchor);
        al->addWidget(m_anchorShow = Check(QStringLiteral("Display"), m_t->displayAnchor, anchor));
        al->addWidget(m_anchorColor = ColorButton(anchor, m_t->anchorColor));
        al->addWidget(m_anchorWidth = WidthCombo(anchor, m_t->anchorThickness));
        auto* vertical = new QGroupBox(QStringLiteral("Vertical Line"), this);
        auto* vl = new QHBoxLayout(vertical);
        vl->addWidget(m_verticalShow = Check(QStringLiteral("Display"), m_t->displayVertical, vertical));
        vl->addWidget(m_verticalColor = ColorButton(vertical, m_t->verticalColor));
        vl->addWidget(m_verticalWidth = WidthCombo(vertical, m_t->verticalThickness));
        grid->addWidget(anchor, 0, 0);
        grid->addWidget(vertical, 0, 1);

        auto* labels = new QHBoxLayout;
        labels->addWidget(m_percent = Check(QStringLiteral("Display Percent"), m_t->displayPercent, this));
        labels->addWidget(m_price = Check(QStringLiteral("Display Price"), m_t->displayPrice, this));
        labels->addWidget(m_decimal = Check(QStringLiteral("As Decimal"), m_t->displayPriceAsDecimal, this));
        labels->addWidget(m_right = Check(QStringLiteral("Right Justify"), m_t->rightJustify, this));
        grid->addLayout(labels, 1, 0, 1, 2);

        auto* extend = new QHBoxLayout;
        extend->addWidget(m_forever = new QRadioButton(QStringLiteral("Forever"), this));
        // The second radio has no text of its own; the multiplier edit and the label after it act
        // as its text.
        extend->addWidget(m_times = new QRadioButton(this));
        extend->addWidget(m_multiplier = new QLineEdit(QString::fromStdString(FormatTrimmedDecimal(m_t->lineMultiplier)), this));
        extend->addWidget(new QLabel(QStringLiteral("times the distance between anchor points."), this));
        (m_t->extendForever ? m_forever : m_times)->setChecked(true);
        grid->addLayout(extend, 2, 0, 1, 2);

        m_list = new QTreeWidget(this);
        m_list->setRootIsDecorated(false);
        // The delegate is parented to the list, so the list owns it.
        m_list->setItemDelegate(new LevelCellDelegate(m_list));
        QStringList columns;
        for (const char* c : kLevelColumns)
            columns << QString::fromLatin1(c);
        m_list->setHeaderLabels(columns);
        const QFontMetrics metrics(m_list->font());
        std::vector<int> widths;
        for (int i = 0; i < kColumnCount; ++i)
            widths.push_back(metrics.horizontalAdvance(QString::fromLatin1(kLevelColumnMeasures[i])));
        // The measured widths are set before the stored column layout is loaded, so a saved layout
        // can replace them.
        SetReportColumnWidths(m_list->header(), widths);
        grid->addWidget(m_list, 3, 0, 1, 2);
        LoadListColumnProfile(kColumnSection, m_list->header(), kColumnCount);
        auto* level = new QHBoxLayout;
        level->addWidget(new QLabel(QStringLiteral("Percent:"), this));
        level->addWidget(m_levelPercent = new QLineEdit(this));
        m_levelPercent->setObjectName(QStringLiteral("levelPercent"));
        level->addWidget(m_levelColor = ColorButton(this, uint32_t(-1)));
        level->addWidget(m_levelWidth = WidthCombo(this, 1));
        level->addWidget(m_levelStyle = StyleCombo(this, 0));
        level->addWidget(m_levelShow = new QCheckBox(QStringLiteral("Show Line"), this));
        auto* add = new QPushButton(QStringLiteral("&Add"), this);
        add->setObjectName(QStringLiteral("add"));
        auto* update = new QPushButton(QStringLiteral("&Update"), this);
        auto* remove = new QPushButton(QStringLiteral("&Remove"), this);
        remove->setObjectName(QStringLiteral("remove"));
        level->addWidget(add);
        level->addWidget(update);
        level->addWidget(remove);
        grid->addLayout(level, 4, 0, 1, 2);

        auto* profiles = new QHBoxLayout;
        profiles->addWidget(new QLabel(QStringLiteral("Name:"), this));
        m_names = new QComboBox(this);
        m_names->setObjectName(QStringLiteral("1049"));
        m_names->setEditable(true);
        // Profile names are read once, here. After that, Save and Delete keep the combo in step
        // with the store by hand.
        const RetracementProfileStore stored;
        for (const std::string& n : stored.Names())
            m_names->addItem(QString::fromStdString(n));
        // The edit text starts blank, so no profile is preselected; Save refuses a blank name.
        m_names->setCurrentText(QString());
        profiles->addWidget(m_names, 1);
        auto* save = MakeImageButton(this, QStringLiteral("&Save"), 1258, kBitmapSave);
        auto* load = MakeImageButton(this, QStringLiteral("&Load"), 1259, kBitmapLoad);
        auto* del = MakeImageButton(this, QStringLiteral("&Delete"), 1026, kBitmapDelete);
        profiles->addWidget(save);
        profiles->addWidget(load);
        profiles->addWidget(del);
        grid->addLayout(profiles, 5, 0, 1, 2);

        // Runs on any change of selection, including the one Refill makes by selecting a row, so
        // the edit row always shows the selected level.
        connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { OnListClick(); });
        connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
        connect(update, &QPushButton::clicked, this, [this] { OnUpdate(); });
        connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
        connect(save, &QPushButton::clicked, this, [this] { OnSaveProfile(); });
        connect(load, &QPushButton::clicked, this, [this] { OnLoadProfile(); });
        connect(del, &QPushButton::clicked, this, [this] { OnDeleteProfile(); });
        Refill(-1);
    }

    // Writes only the top controls. The level list needs no step here, because Add, Update and
    // Remove have already changed m_t->levels directly.
    void Store() override
    {
        m_t->anchorColor = m_anchorColor->Color();
        m_t->verticalColor = m_verticalColor->Color();
        m_t->anchorThickness = Sel(m_anchorWidth);
        m_t->verticalThickness = Sel(m_verticalWidth);
        m_t->displayAnchor = m_anchorShow->isChecked();
        m_t->displayVertical = m_verticalShow->isChecked();
        m_t->displayPercent = m_percent->isChecked();
        m_t->displayPrice = m_price->isChecked();
        m_t->displayPriceAsDecimal = m_decimal->isChecked();
        m_t->rightJustify = m_right->isChecked();
        m_t->extendForever = m_forever->isChecked();
        m_t->lineMultiplier = RecordAtof(m_multiplier->text().toStdString());
        // In defaults mode m_t is a temporary tool, so saving its defaults is the only way the
        // page's values are kept.
        if (m_defaults)
            m_t->SaveDefaults();
    }

    // Saves the level list's column layout when the page goes away, so the next sheet opens with
    // the same columns.
    ~RetracementPage() override { SaveListColumnProfile(kColumnSection, m_list->header(), kColumnCount); }

    QTreeWidget* List() const { return m_list; }

private:
    // The level list's column order and widths, kept between sheets.
    static inline const QString kColumnSection = QStringLiteral("LineSettings");
    static constexpr int kColumnCount = 5;

    // Builds one level from the edit row. Add and Update both use it, so both read the percent
    // with its separators taken out.
    RetracementItem FromControls() const
    {
        RetracementItem item;
        item.style = Sel(m_levelStyle);
        item.thickness = Sel(m_levelWidth);
        item.color = m_levelColor->Color();
        item.show = m_levelShow->isChecked();
        item.percent = GroupedNumberIn(m_levelPercent);
        return item;
    }
    // Rows sorted by percent; each row's data is its level's index.
    void Refill(int selectLevel)
    {
        // The sort works on indexes, not on copies of the levels, so every row can keep the
        // level's place in m_t->levels. For example, percents {61.8, 38.2, 50} give the order {1,
        // 2, 0}. The rows then show 38.2, 50 and 61.8 with data 1, 2 and 0. The stable sort keeps
        // equal percents in vector order.
        std::vector<int> order(m_t->levels.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
            return m_t->levels[size_t(a)].percent < m_t->levels[size_t(b)].percent;
        });
        // Clearing drops the selection, so the level to select is passed in and selected again
        // below.
        m_list->clear();
        for (int i : order) {
            const RetracementItem& item = m_t->levels[size_t(i)];
            auto* row = new QTreeWidgetItem(m_list);
            // The Show column shows only a check mark or nothing; the colour, thickness and style
            // cells get data but no text.
            row->setText(0, item.show ? QStringLiteral("\u2713") : QString());
            row->setText(1, QString::fromStdString(FormatTrimmedDecimal(item.percent)));
            row->setData(kLevelColor, Qt::UserRole, uint(item.color));
            row->setData(kLevelThickness, Qt::UserRole, item.thickness);
            row->setData(kLevelStyle, Qt::UserRole, item.style);
            row->setData(0, Qt::UserRole, i);
            // Selecting the row emits itemSelectionChanged, which loads that level into the edit
            // row.
            if (i == selectLevel)
                row->setSelected(true);
        }
    }
    // Returns the level index stored on the first selected row, or -1 when nothing is selected.
    // Callers take -1 to mean "do nothing".
    int SelectedLevel() const
    {
        const auto rows = m_list->selectedItems();
        return rows.isEmpty() ? -1 : rows.front()->data(0, Qt::UserRole).toInt();
    }
    void OnListClick()
    {
        const int i = SelectedLevel();
        if (i < 0)
            return;
        const RetracementItem& item = m_t->levels[size_t(i)];
        // The percent is shown with thousands separators, and FromControls removes them again when
        // the level is read back.
        m_levelPercent->setText(QString::fromStdString(FormatGroupedNumber(item.percent)));
        FillLineStyleCombo(m_levelStyle, item.style);
        FillLineWidthCombo(m_levelWidth, item.thickness);
        m_levelShow->setChecked(item.show != 0);
        m_levelColor->SetColor(item.color);
    }
    // Percents are compared as exact doubles. A match shows a message and adds nothing. A new
    // level goes at the end of the vector, and its index is passed to Refill so its row comes up
    // selected wherever the sort puts it.
    void OnAdd()
    {
        const RetracementItem item = FromControls();
        for (const RetracementItem& l : m_t->levels)
            if (l.percent == item.percent) {
                ShowInfoMessage(this, QStringLiteral("That retracement/percentage level already exists"));
                return;
            }
        m_t->levels.push_back(item);
        Refill(int(m_t->levels.size()) - 1);
    }
    // Replaces the whole selected level, percent included, and selects it again by the same index;
    // its row may move because the list is sorted.
    void OnUpdate()
    {
        const int i = SelectedLevel();
        if (i < 0)
            return;
        m_t->levels[size_t(i)] = FromControls();
        Refill(i);
    }
    // Erasing moves every later level down one index, so the list is rebuilt completely to refresh
    // the index stored on each row. No row is selected afterwards.
    void OnRemove()
    {
        const int i = SelectedLevel();
        if (i < 0)
            return;
        m_t->levels.erase(m_t->levels.begin() + i);
        Refill(-1);
    }
    // The name is trimmed before it is checked, so a name of only spaces counts as blank. A false
    // result from SaveProfile shows the path-separator message and adds nothing to the list.
    void OnSaveProfile()
    {
        const std::string name = m_names->currentText().trimmed().toStdString();
        if (name.empty()) {
            ShowInfoMessage(this, QStringLiteral("Please provide a name to store these settings"));
            return;
        }
        RetracementProfileStore store;
        store.Levels() = m_t->levels;
        if (!store.SaveProfile(name)) {
            ShowInfoMessage(this, QStringLiteral("A settings name cannot hold \"/\" or \"\\\"."));
            return;
        }
        // The combo lists the name as the store returns it from StoredName, which need not match
        // the typed text. The name is added only if no entry matches it exactly, case included.
        const QString listed = QString::fromStdString(*store.StoredName(name));
        if (m_names->findText(listed, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            m_names->addItem(listed);
    }
    // Only a result of exactly 1 replaces the levels; any other result leaves them and the list
    // unchanged, with no message.
    void OnLoadProfile()
    {
        const std::string name = m_names->currentText().trimmed().toStdString();
        if (name.empty())
            return;
        RetracementProfileStore store;
        if (store.LoadProfile(name) == 1) {
            m_t->levels = store.Levels();
            Refill(-1);
        }
    }
    // The stored form of the name is looked up before RemoveProfile runs, so the combo entry can
    // still be found afterwards. If the store has no such name, the typed text is used instead.
    void OnDeleteProfile()
    {
        const std::string name = m_names->currentText().trimmed().toStdString();
        RetracementProfileStore store;
        const std::string* stored = store.StoredName(name);
        const QString listed = QString::fromStdString(stored ? *stored : name);
        store.RemoveProfile(name);
        const int at = m_names->findText(listed, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (at >= 0)
            m_names->removeItem(at);
    }

    // The tool the page edits. It is either the sheet's clone or a member of DefaultTools, and the
    // page never deletes it.
    CLtRetracement* m_t;
    bool m_defaults;
    QCheckBox *m_anchorShow, *m_verticalShow, *m_percent, *m_price, *m_decimal, *m_right, *m_levelShow;
    CColorButton *m_anchorColor, *m_verticalColor, *m_levelColor;
    QComboBox *m_anchorWidth, *m_verticalWidth, *m_levelWidth, *m_levelStyle, *m_names;
    QRadioButton *m_forever, *m_times;
    QLineEdit *m_multiplier, *m_levelPercent;
    QTreeWidget* m_list;
};

// --- page 2: regression line -----------------------------------------------------------------

class RegressionPage : public CLtPage {
public:
    // Builds three rows of show, colour, width and style controls, one each for the regression
    // line and its two channels. Std dev edits sit beside the upper and lower channel rows. The
    // source combo can be changed only in defaults mode.
    RegressionPage(CLtRegression* tool, bool defaults, QWidget* parent) : CLtPage(parent), m_r(tool), m_defaults(defaults)
    {
        auto* grid = new QGridLayout(this);
        auto row = [&](int r, const QString& name, int show, uint32_t color, int width, int style, Line& line) {
            grid->addWidget(line.show = Check(name, show, this), r, 0);
            grid->addWidget(line.color = ColorButton(this, color), r, 1);
            grid->addWidget(line.width = WidthCombo(this, width), r, 2);
            grid->addWidget(line.style = StyleCombo(this, style), r, 3);
        };
        row(0, QStringLiteral("Regression Line"), m_r->displayRegression, m_r->colorRegression, m_r->thicknessRegression,
            m_r->styleRegression, m_main);
        row(1, QStringLiteral("Upper Channel"), m_r->displayUpper, m_r->colorUpper, m_r->thicknessUpper, m_r->styleUpper,
            m_upper);
        row(2, QStringLiteral("Lower Channel"), m_r->displayLower, m_r->colorLower, m_r->thicknessLower, m_r->styleLower,
            m_lower);
        grid->addWidget(new QLabel(QStringLiteral("Std Devs:"), this), 1, 4);
        grid->addWidget(m_upperDev = DevEdit(1238, 1445, m_r->stdDevUpper), 1, 5);
        grid->addWidget(new QLabel(QStringLiteral("Std Devs:"), this), 2, 4);
        grid->addWidget(m_lowerDev = DevEdit(1240, 1446, m_r->stdDevLower), 2, 5);
        grid->addWidget(new QLabel(QStringLiteral("Source:"), this), 3, 0);
        grid->addWidget(m_source = new QComboBox(this), 3, 1, 1, 2);
        FillPriceFieldCombo(m_source);
        // findData gives -1 for a source that isn't listed, so the first item is selected instead.
        m_source->setCurrentIndex(std::max(0, m_source->findData(m_r->source)));
        m_source->setEnabled(defaults);
    }
    void Store() override
    {
        // Fills one Line's four controls back into the tool fields passed by reference; widths are
        // read through Sel and styles with 0.
        auto store = [](const Line& l, int& show, uint32_t& color, int& width, int& style) {
            show = l.show->isChecked();
            color = l.color->Color();
            width = Sel(l.width);
            style = int(SelectedItemData(l.style, 0));
        };
        store(m_main, m_r->displayRegression, m_r->colorRegression, m_r->thicknessRegression, m_r->styleRegression);
        store(m_upper, m_r->displayUpper, m_r->colorUpper, m_r->thicknessUpper, m_r->styleUpper);
        store(m_lower, m_r->displayLower, m_r->colorLower, m_r->thicknessLower, m_r->styleLower);
        // The boxes show four decimals: an offset the user left as shown keeps all of its own.
        auto offset = [](const QLineEdit* edit, double& value) {
            // If the box text still equals the formatted value, the stored value is kept with
            // every decimal. For example, 1.23456 stays 1.23456 if its box is left alone, while a
            // typed 7 is stored as 5 and a typed -6 as -5.
            if (edit->text() != QString::fromStdString(FormatGroupedNumber(value)))
                value = std::clamp(GroupedNumberIn(edit), -5.0, 5.0);
        };
        offset(m_upperDev->Edit(), m_r->stdDevUpper);
        offset(m_lowerDev->Edit(), m_r->stdDevLower);
        // The source is written from the combo even when it is disabled. That combo still shows
        // the tool's own source, or the first item when the source wasn't listed.
        m_r->source = m_source->currentData().toInt();
        if (m_defaults)
            m_r->SaveDefaults();
    }
    QLineEdit* UpperDev() const { return m_upperDev->Edit(); }

private:
    // A channel's multiplier: its arrows keep to -5 to 5; a typed value is clamped on OK.
    CUpDownEdit* DevEdit(int editId, int spinId, double value)
    {
        // The up-down arrows are limited to -5 to 5, the same range Store clamps typed values to.
        auto* box = new CUpDownEdit(this, editId, spinId, -5, 5);
        box->SetDecimalText(true);
        box->Edit()->setText(QString::fromStdString(FormatGroupedNumber(value)));
        return box;
    }
    // One row's controls, so a single lambda can build each row in the constructor and store it in
    // Store.
    struct Line {
        QCheckBox* show = nullptr;
        CColorButton* color = nullptr;
        QComboBox* width = nullptr;
        QComboBox* style = nullptr;
    };
    CLtRegression* m_r;
    bool m_defaults;
    Line m_main, m_upper, m_lower;
    CUpDownEdit *m_upperDev, *m_lowerDev;
    QComboBox* m_source;
};

// --- page 3: lines and notes -----------------------------------------------------------------

class OtherPage : public CLtPage {
public:
    // tools: line, ray, extended line, note; a null entry's group is disabled.
    OtherPage(std::array<CLtTool*, 4> tools, bool defaults, QWidget* parent) : CLtPage(parent), m_tools(tools), m_defaults(defaults)
    {
        // Each of the three line groups takes its values from its slot, cast to CLtLine. An empty
        // slot gives colour 0, width 1 and style 0, and its group is disabled. The note group
        // works the same way from slot 3. With no note, m_font keeps its default-constructed
        // value.
        auto* layout = new QVBoxLayout(this);
        static const char* const kNames[] = {"Line", "Ray", "Extended Line"};
        for (int k = 0; k < 3; ++k) {
            auto* box = new QGroupBox(QString::fromLatin1(kNames[k]), this);
            auto* row = new QHBoxLayout(box);
            auto* line = static_cast<CLtLine*>(tools[size_t(k)]);
            row->addWidget(m_lines[k].color = ColorButton(box, line ? line->Color() : 0));
            row->addWidget(m_lines[k].width = WidthCombo(box, line ? line->Thickness() : 1));
            row->addWidget(m_lines[k].style = StyleCombo(box, line ? line->Style() : 0));
            box->setEnabled(line != nullptr);
            layout->addWidget(box);
        }
        auto* noteBox = new QGroupBox(QStringLiteral("Note"), this);
        auto* row = new QHBoxLayout(noteBox);
        auto* note = static_cast<CLtNote*>(tools[3]);
        if (note)
            m_font = note->font;
        row->addWidget(m_noteColor = ColorButton(noteBox, note ? note->color : 0));
        row->addWidget(m_minimize = Check(QStringLiteral("Minimize"), note ? note->minimize : 0, noteBox));
        auto* fontButton = new QPushButton(QStringLiteral("&Font..."), noteBox);
        row->addWidget(fontButton);
        row->addWidget(m_sample = new QLabel(QStringLiteral("Sample"), noteBox));
        noteBox->setEnabled(note != nullptr);
        layout->addWidget(noteBox);
        ShowSample();
        // A font with zero height starts the chooser from the default font. m_font changes only
        // when the chooser returns true.
        connect(fontButton, &QPushButton::clicked, this, [this] {
            LogFont current = m_font;
            if (current.lfHeight == 0)
                GetDefaultLogFont(current);
            if (ChooseLogFont(this, current)) {
                m_font = current;
                ShowSample();
            }
        });
    }
    // Empty slots are skipped, so a sheet opened for one tool writes only that tool. Each line
    // gets its colour, width and style in one SetLook call.
    void Store() override
    {
        for (int k = 0; k < 3; ++k)
            if (auto* line = static_cast<CLtLine*>(m_tools[size_t(k)])) {
                line->SetLook(m_lines[k].color->Color(), Sel(m_lines[k].width), int(SelectedItemData(m_lines[k].style, 0)));
                if (m_defaults)
                    line->SaveDefaults();
            }
        if (auto* note = static_cast<CLtNote*>(m_tools[3])) {
            note->font = m_font;
            note->minimize = m_minimize->isChecked();
            note->color = m_noteColor->Color();
            if (m_defaults)
                note->SaveDefaults();
        }
    }

private:
    // A zero-height font is shown in the sample as the default font, but m_font itself isn't
    // changed. The note therefore keeps a zero height unless a font is chosen.
    void ShowSample()
    {
        LogFont f = m_font;
        if (f.lfHeight == 0)
            GetDefaultLogFont(f);
        m_sample->setFont(FontFromLogFont(f));
    }
    struct Group {
        CColorButton* color = nullptr;
        QComboBox* width = nullptr;
        QComboBox* style = nullptr;
    };
    // The slot order is fixed: line, ray, extended line, note.
    std::array<CLtTool*, 4> m_tools;
    bool m_defaults;
    Group m_lines[3];
    CColorButton* m_noteColor;
    QCheckBox* m_minimize;
    QLabel* m_sample;
    LogFont m_font;
};

// --- page 4: speed-resistance lines ----------------------------------------------------------

class SpeedResistancePage : public CLtPage {
public:
    // Four form rows. Store writes all four values back in one SetLook call.
    SpeedResistancePage(CLtSpeedResistance* tool, bool defaults, QWidget* parent)
        : CLtPage(parent), m_t(tool), m_defaults(defaults)
    {
        auto* form = new QFormLayout(this);
        form->addRow(QStringLiteral("Up Color"), m_up = ColorButton(this, m_t->UpColor()));
        form->addRow(QStringLiteral("Down Color"), m_down = ColorButton(this, m_t->DownColor()));
        form->addRow(QStringLiteral("Width"), m_width = WidthCombo(this, m_t->Thickness()));
        form->addRow(QStringLiteral("Style"), m_style = StyleCombo(this, m_t->Style()));
    }
    void Store() override
    {
        m_t->SetLook(m_up->Color(), m_down->Color(), Sel(m_width), int(SelectedItemData(m_style, 0)));
        if (m_defaults)
            m_t->SaveDefaults();
    }

private:
    CLtSpeedResistance* m_t;
    bool m_defaults;
    CColorButton *m_up, *m_down;
    QComboBox *m_width, *m_style;
};

// The temporary tools of defaults mode, owned by the sheet.
struct DefaultTools {
    // Every tool here is built with its defaults argument set to true, and the pages edit these
    // tools in defaults mode.
    CLtRetracement retracement{true};
    CLtRegression regression{true};
    CLtSpeedResistance speed{true};
    CLtLine line{LtLine, true};
    CLtLine ray{LtRay, true};
    CLtLine extended{LtExtended, true};
    CLtNote note{true};
};

} // namespace

CLtPropertySheet::CLtPropertySheet(QWidget* parent, CLtTool* tool) : QDialog(parent), m_tool(tool)
{
    setWindowTitle(QStringLiteral("Line Tool Properties"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);
    // Pages are kept in m_pages in the order their tabs are added, and Apply stores them in that
    // order.
    auto add = [this](CLtPage* page, const char* title) {
        m_pages.push_back(page);
        m_tabs->addTab(page, QString::fromLatin1(title));
    };
    if (tool) {
        // The pages work on a copy that OK or Apply writes back, so that Cancel keeps the levels a
        // user added, changed or removed meanwhile from reaching the chart.
        m_copy = tool->Clone();
        CLtTool* t = m_copy.get();
        // The switch is on the clone's kind, so the page always edits the clone and never the tool
        // on the chart.
        switch (t->Kind()) {
        case LtRetracement:
            add(new RetracementPage(static_cast<CLtRetracement*>(t), false, this), "Retracements");
            break;
        case LtRegression:
            add(new RegressionPage(static_cast<CLtRegression*>(t), false, this), "Regression Line");
            break;
        case LtSpeedResistance:
            add(new SpeedResistancePage(static_cast<CLtSpeedResistance*>(t), false, this), "Speed Resistance Lines");
            break;
        default: {
            std::array<CLtTool*, 4> tools{};
            // Picks the one slot the Other page fills: a note goes to 3, a ray to 1, an extended
            // line to 2, and any other kind to 0 as a plain line. The groups for the other slots
            // stay disabled.
            const int slot = t->Kind() == LtNote ? 3 : t->Kind() == LtRay ? 1 : t->Kind() == LtExtended ? 2 : 0;
            tools[size_t(slot)] = t;
            add(new OtherPage(tools, false, this), "Other");
        }
        }
    } else {
        // The pages keep raw pointers into these tools, so they live on the heap until the
        // dialog's destroyed signal deletes them.
        auto* d = new DefaultTools;
        connect(this, &QObject::destroyed, [d] { delete d; });
        add(new RetracementPage(&d->retracement, true, this), "Retracements");
        add(new RegressionPage(&d->regression, true, this), "Regression Line");
        add(new SpeedResistancePage(&d->speed, true, this), "Speed Resistance Lines");
        add(new OtherPage({&d->line, &d->ray, &d->extended, &d->note}, true, this), "Other");
    }
    // No page marks itself changed, so Apply stays disabled: OK writes the pages back.
    AddPropertySheetButtons(this, layout);
}

// Apply runs before the dialog closes, so the tool is already updated when exec returns.
void CLtPropertySheet::accept()
{
    Apply();
    QDialog::accept();
}

CLtPropertySheet::~CLtPropertySheet() = default;

// Tab texts in tab order, which is also the order of the pages.
QStringList CLtPropertySheet::PageTitles() const
{
    QStringList titles;
    for (int i = 0; i < m_tabs->count(); ++i)
        titles << m_tabs->tabText(i);
    return titles;
}

// Every page stores first. m_applied is then set even in defaults mode, before the early return,
// so that mode also reports an Apply.
void CLtPropertySheet::Apply()
{
    for (CLtPage* page : m_pages)
        page->Store();
    m_applied = true;
    if (!m_tool || !m_copy)
        return;
    // The copy's look goes into the tool; the tool keeps its place and selection.
    const bool selected = m_tool->IsSelected();
    switch (m_tool->Kind()) {
    case LtRetracement: {
        auto* to = static_cast<CLtRetracement*>(m_tool);
        *to = *static_cast<CLtRetracement*>(m_copy.get());
        break;
    }
    case LtRegression:
        *static_cast<CLtRegression*>(m_tool) = *static_cast<CLtRegression*>(m_copy.get());
        break;
    case LtSpeedResistance:
        *static_cast<CLtSpeedResistance*>(m_tool) = *static_cast<CLtSpeedResistance*>(m_copy.get());
        break;
    case LtNote:
        *static_cast<CLtNote*>(m_tool) = *static_cast<CLtNote*>(m_copy.get());
        break;
    // Every kind not listed above is assigned as a CLtLine.
    default:
        *static_cast<CLtLine*>(m_tool) = *static_cast<CLtLine*>(m_copy.get());
        break;
    }
    m_tool->SetSelected(selected);
}

// Runs the sheet modally. It returns 1 if Apply ran at least once while the dialog was open and 0
// otherwise; the result of exec itself is not used.
int RunLineToolSheet(QWidget* parent, CLtTool* tool)
{
    CLtPropertySheet sheet(parent, tool);
    sheet.exec();
    return sheet.Applied() ? 1 : 0;
}

// Registers RunLineToolSheet as the function that opens the line tool editor.
void InstallLineToolSheet() { SetLineToolEditor(&RunLineToolSheet); }
