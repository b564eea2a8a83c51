#include "pricereach_dlg.h"

#include "chart_kit.h"
#include "color_button.h"
#include "pricereach_profiles.h"
#include "util/report_columns.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace pricereach {

namespace {

constexpr int kLevelRole = Qt::UserRole + 1;
const char* const kApplicationName = "Tolvane Study PriceProjections";

QIcon LineSample(int width)
{
    QPixmap p(40, 12);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setPen(QPen(Qt::black, width));
    painter.drawLine(2, 6, 38, 6);
    return QIcon(p);
}

// Column 1 shows the level's line in its colour and thickness.
class LevelLineDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem plain(option);
        plain.text.clear();
        QStyledItemDelegate::paint(painter, plain, index);
        const auto color = index.data(kLevelRole).toUInt();
        const int width = std::max(1, index.data(kLevelRole + 1).toInt());
        const int y = option.rect.center().y();
        painter->save();
        painter->setPen(QPen(tqkit::ToQColor(color), width));
        painter->drawLine(option.rect.left() + 2, y, option.rect.right() - 2, y);
        painter->restore();
    }
};

// The kit's trimmed four decimals, the point kept after a whole percent ("50.").
QString PercentText(double percent) { return QString::fromStdString(tqkit::FormatTrimmed4(percent)); }

} // namespace

ProjectionDialog::ProjectionDialog(QWidget* parent, const ProjectionSettings& settings, bool intervalEditable,
                                   QSettings& profile)
    : QDialog(parent), m_settings(settings), m_profile(profile)
{
    tqkit::CentreDialogOver(this, parent);
    setObjectName(QStringLiteral("14000"));
    setWindowTitle(QStringLiteral("Properties"));
    auto* top = new QVBoxLayout(this);

    auto* intervalRow = new QHBoxLayout;
    auto* intervalLabel = new QLabel(QStringLiteral("Interval:"), this);
    intervalLabel->setObjectName(QStringLiteral("27018"));
    m_interval = new QLineEdit(QString::fromStdString(m_settings.interval), this);
    m_interval->setObjectName(QStringLiteral("14000"));
    if (!intervalEditable) {
        m_interval->setText(QStringLiteral("D"));
        m_interval->setEnabled(false);
        intervalLabel->setEnabled(false);
    }
    intervalRow->addWidget(intervalLabel);
    intervalRow->addWidget(m_interval);
    top->addLayout(intervalRow);

    auto* data = new QGroupBox(QStringLiteral("Data Point to Use"), this);
    auto* dataGrid = new QGridLayout(data);
    m_source = new QComboBox(data);
    m_source->setObjectName(QStringLiteral("27000"));
    const char* sources[] = {"Prev Bar Open", "Prev Bar High", "Prev Bar Low", "Prev Bar Close", "Cur Bar Open",
                             "Cur Bar High", "Cur Bar Low", "Cur Bar Close", "Custom"};
    for (int i = 0; i < 9; ++i)
        m_source->addItem(QString::fromLatin1(sources[i]), i + 1);
    m_source->setCurrentIndex(m_source->findData(m_settings.barSource));
    m_customLabel = new QLabel(QStringLiteral("Custom Value:"), data);
    m_customLabel->setObjectName(QStringLiteral("27002"));
    m_custom = new QLineEdit(data);
    m_custom->setObjectName(QStringLiteral("27001"));
    if (m_settings.customValue != 0.0)
        m_custom->setText(QString::number(m_settings.customValue, 'f', 4));
    dataGrid->addWidget(new QLabel(QStringLiteral("Source:"), data), 0, 0);
    dataGrid->addWidget(m_source, 0, 1);
    dataGrid->addWidget(m_customLabel, 1, 0);
    dataGrid->addWidget(m_custom, 1, 1);
    auto customState = [this] {
        const bool custom = m_source->currentData().toInt() == 9;
        m_custom->setEnabled(custom);
        m_customLabel->setEnabled(custom);
    };
    customState();
    connect(m_source, &QComboBox::currentIndexChanged, this, customState);
    top->addWidget(data);

    auto* labels = new QGroupBox(QStringLiteral("Labels"), this);
    auto* labelGrid = new QGridLayout(labels);
    auto check = [&](const char* text, int value, int id) {
        auto* box = new QCheckBox(QString::fromLatin1(text), labels);
        box->setObjectName(QString::number(id));
        box->setChecked(value != 0);
        return box;
    };
    m_showLabels = check("Show Source", m_settings.showLabels, 14016);
    m_showPrices = check("Show Prices", m_settings.showPrices, 14017);
    m_showPercent = check("Show Percentages", m_settings.showPercent, 27010);
    m_showNameTag = check("Show Name Tags", m_settings.showNameTag, 27011);
    labelGrid->addWidget(m_showLabels, 0, 0);
    labelGrid->addWidget(m_showPrices, 1, 0);
    labelGrid->addWidget(m_showPercent, 2, 0);
    labelGrid->addWidget(m_showNameTag, 3, 0);
    m_align = new QButtonGroup(this);
    const char* aligns[] = {"Left", "Center", "Right"};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(aligns[i]), labels);
        radio->setObjectName(QString::number(14018 + i));
        m_align->addButton(radio, i);   // ids 0..2 stand for -1..1
        labelGrid->addWidget(radio, i, 1);
    }
    const int align = m_settings.align == 0 || m_settings.align == 1 ? m_settings.align : -1;
    m_align->button(align + 1)->setChecked(true);
    top->addWidget(labels);

    auto* levels = new QGroupBox(QStringLiteral("Retracements"), this);
    auto* levelGrid = new QGridLayout(levels);
    m_list = new QTreeWidget(levels);
    m_list->setObjectName(QStringLiteral("27003"));
    m_list->setRootIsDecorated(false);
    m_list->setMinimumHeight(180);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({QStringLiteral("Percent"), QStringLiteral("Color"), QStringLiteral("Name Tag")});
    m_list->setItemDelegateForColumn(1, new LevelLineDelegate(m_list));
    const QFontMetrics metrics(m_list->font());
    std::vector<int> widths;
    for (const char* text : {"PercentXX", "ColorX", "Name TagX"})
        widths.push_back(metrics.horizontalAdvance(QString::fromLatin1(text)) + 12);
    SetReportColumnWidths(m_list->header(), widths);
    const ColumnLayout layout = LoadColumnLayout(m_profile);
    if (!layout.widths.isEmpty()) {
        for (int c = 0; c < 3; ++c)
            m_list->setColumnWidth(c, std::max(8, layout.widths[c]));
        for (int visual = 0; visual < 3; ++visual)
            if (layout.order[visual] >= 0 && layout.order[visual] < 3)
                m_list->header()->moveSection(m_list->header()->visualIndex(layout.order[visual]), visual);
    }
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { OnRowSelected(); });
    levelGrid->addWidget(m_list, 0, 0, 1, 4);

    m_percent = new QLineEdit(levels);
    m_percent->setObjectName(QStringLiteral("27004"));
    m_color = tqkit::PaletteCombo(levels, 27005);
    m_thickness = new QComboBox(levels);
    m_thickness->setObjectName(QStringLiteral("27006"));
    for (int w = kThinnestPen; w <= kThickestPen; ++w)
        m_thickness->addItem(LineSample(w), QString::number(w), w);
    m_thickness->setCurrentIndex(0);
    m_nameTag = new QLineEdit(levels);
    m_nameTag->setObjectName(QStringLiteral("27012"));
    levelGrid->addWidget(new QLabel(QStringLiteral("Percent:"), levels), 1, 0);
    levelGrid->addWidget(m_percent, 1, 1);
    levelGrid->addWidget(new QLabel(QStringLiteral("Color:"), levels), 1, 2);
    levelGrid->addWidget(m_color, 1, 3);
    levelGrid->addWidget(new QLabel(QStringLiteral("Thickness:"), levels), 2, 0);
    levelGrid->addWidget(m_thickness, 2, 1);
    levelGrid->addWidget(new QLabel(QStringLiteral("Name Tag:"), levels), 2, 2);
    levelGrid->addWidget(m_nameTag, 2, 3);
    auto button = [&](QWidget* parentWidget, const char* text, int id, void (ProjectionDialog::*slot)()) {
        auto* b = new QPushButton(QString::fromLatin1(text), parentWidget);
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    auto* levelButtons = new QHBoxLayout;
    levelButtons->addWidget(button(levels, "&Add", 27007, &ProjectionDialog::AddLevel));
    levelButtons->addWidget(button(levels, "&Update", 27008, &ProjectionDialog::UpdateLevel));
    levelButtons->addWidget(button(levels, "&Remove", 27009, &ProjectionDialog::RemoveLevel));
    levelGrid->addLayout(levelButtons, 3, 0, 1, 4);

    m_styles = new QComboBox(levels);
    m_styles->setObjectName(QStringLiteral("27014"));
    m_styles->setEditable(true);
    m_styles->addItems(ProfileStore(m_profile).Names());
    m_styles->setCurrentIndex(-1);
    auto* styleRow = new QHBoxLayout;
    styleRow->addWidget(new QLabel(QStringLiteral("Styles:"), levels));
    styleRow->addWidget(m_styles, 1);
    styleRow->addWidget(button(levels, "&Save", 27015, &ProjectionDialog::SaveProfile));
    styleRow->addWidget(button(levels, "&Load", 27016, &ProjectionDialog::LoadProfile));
    styleRow->addWidget(button(levels, "&Delete", 27017, &ProjectionDialog::DeleteProfile));
    levelGrid->addLayout(styleRow, 4, 0, 1, 4);
    top->addWidget(levels);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
    ShowLevels();
}

void ProjectionDialog::ShowLevels(int selectIndex)
{
    // Rows sorted by percent; a stable sort keeps equal percents in list order.
    std::vector<int> order(m_settings.levels.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return m_settings.levels[size_t(a)].percent < m_settings.levels[size_t(b)].percent;
    });
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (int i : order) {
        const ProjectionLevel& l = m_settings.levels[size_t(i)];
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, PercentText(l.percent));
        item->setData(0, kLevelRole, i);
        item->setData(1, kLevelRole, uint(l.color));
        item->setData(1, kLevelRole + 1, l.thickness);
        item->setText(2, QString::fromStdString(l.nameTag));
        if (i == selectIndex)
            item->setSelected(true);
    }
}

void ProjectionDialog::OnRowSelected()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    const ProjectionLevel& l = m_settings.levels[size_t(selected[0]->data(0, kLevelRole).toInt())];
    m_percent->setText(QString::number(l.percent, 'f', 4));
    m_thickness->setCurrentIndex(std::max(0, m_thickness->findData(l.thickness)));
    tqkit::SelectComboColor(m_color, l.color);
    m_nameTag->setText(QString::fromStdString(l.nameTag));
}

ProjectionLevel ProjectionDialog::FieldLevel() const
{
    ProjectionLevel l;
    l.percent = std::atof(m_percent->text().toStdString().c_str());
    l.nameTag = m_nameTag->text().trimmed().toStdString();
    l.color = tqkit::ComboColor(m_color);
    l.thickness = m_thickness->currentData().isValid() ? m_thickness->currentData().toInt() : 1;
    return l;
}

void ProjectionDialog::AddLevel()
{
    const ProjectionLevel l = FieldLevel();
    if (!std::isfinite(l.percent))   // no price can be placed at it, as with a stored one
        return;
    for (const ProjectionLevel& existing : m_settings.levels)
        if (existing.percent == l.percent)
            return;
    m_settings.levels.push_back(l);
    ShowLevels(int(m_settings.levels.size()) - 1);
}

void ProjectionDialog::UpdateLevel()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    const int index = selected[0]->data(0, kLevelRole).toInt();
    const ProjectionLevel l = FieldLevel();
    if (!std::isfinite(l.percent))
        return;
    m_settings.levels[size_t(index)] = l;
    ShowLevels(index);
}

void ProjectionDialog::RemoveLevel()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    m_settings.levels.erase(m_settings.levels.begin() + selected[0]->data(0, kLevelRole).toInt());
    ShowLevels();
}

void ProjectionDialog::SaveProfile()
{
    const QString name = m_styles->currentText().trimmed();
    if (name.isEmpty()) {
        QMessageBox::information(this, QString::fromLatin1(kApplicationName), QStringLiteral("Provide a Style Name"));
        return;
    }
    ProfileStore(m_profile).Save(name, m_settings.levels);
    if (m_styles->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        m_styles->addItem(name);
}

void ProjectionDialog::LoadProfile()
{
    std::vector<ProjectionLevel> levels;
    if (!ProfileStore(m_profile).Load(m_styles->currentText().trimmed(), &levels))
        return;
    m_settings.levels = std::move(levels);
    ShowLevels();
}

void ProjectionDialog::DeleteProfile()
{
    const QString name = m_styles->currentText().trimmed();
    ProfileStore(m_profile).Delete(name);
    if (const int at = m_styles->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive); at >= 0)
        m_styles->removeItem(at);
}

void ProjectionDialog::done(int result)
{
    if (result == QDialog::Accepted) {
        m_settings.interval = m_interval->text().trimmed().toStdString();
        m_settings.align = m_align->checkedId() - 1;
        m_settings.showLabels = m_showLabels->isChecked() ? 1 : 0;
        m_settings.showPrices = m_showPrices->isChecked() ? 1 : 0;
        m_settings.showPercent = m_showPercent->isChecked() ? 1 : 0;
        m_settings.showNameTag = m_showNameTag->isChecked() ? 1 : 0;
        m_settings.customValue = UsableCustomValue(ParseNumberText(m_custom->text().trimmed().toStdString()));
        m_settings.barSource = m_source->currentData().toInt();
    }
    ColumnLayout layout;
    for (int c = 0; c < 3; ++c) {
        layout.order << m_list->header()->logicalIndex(c);
        layout.widths << m_list->columnWidth(c);
    }
    SaveColumnLayout(m_profile, layout);
    QDialog::done(result);
}

} // namespace pricereach
