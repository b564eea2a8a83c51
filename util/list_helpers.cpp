#include "util/list_helpers.h"

#include "util/app_preferences.h"
#include "util/command_ids.h"
#include "util/draw_helpers.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPixmap>
#include <QTreeView>

namespace {

QModelIndex Row(const QAbstractItemView* list, int item)
{
    if (!list || !list->model() || item < 0 || item >= list->model()->rowCount(list->rootIndex()))
        return {};
    return list->model()->index(item, 0, list->rootIndex());
}

int RowCount(const QAbstractItemView* list)
{
    return list && list->model() ? list->model()->rowCount(list->rootIndex()) : 0;
}

bool g_colorMenuActive = false;

} // namespace

void FitColumnShortOfClientArea(QTreeView* list, int margin)
{
    list->header()->setStretchLastSection(false);
    list->setColumnWidth(0, std::max(0, list->viewport()->width() - margin));
}

namespace {
class ColumnShortOfClientArea final : public QObject {
public:
    ColumnShortOfClientArea(QTreeView* list, int margin)
        : QObject(list), m_list(list), m_viewport(list->viewport()), m_margin(margin)
    {
        m_viewport->installEventFilter(this);
    }
    // The viewport is remembered: events still reach the filter while the list is being torn
    // down, when the list can no longer be asked for it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == m_viewport)
            FitColumnShortOfClientArea(m_list, m_margin);
        return false;
    }

private:
    QTreeView* m_list;
    QObject* m_viewport;
    int m_margin;
};
} // namespace

void HoldColumnShortOfClientArea(QTreeView* list, int margin)
{
    new ColumnShortOfClientArea(list, margin);
}

bool IsListItemSelected(const QAbstractItemView* list, int item)
{
    const QModelIndex index = Row(list, item);
    return index.isValid() && list->selectionModel() && list->selectionModel()->isRowSelected(item, list->rootIndex());
}

int GetFirstSelectedItem(const QAbstractItemView* list)
{
    for (int i = 0; i < RowCount(list); ++i)
        if (IsListItemSelected(list, i))
            return i;
    return -1;
}

QModelIndex GetFocusedSelectedIndex(const QAbstractItemView* list)
{
    if (!list || !list->selectionModel())
        return {};
    const QItemSelectionModel* selection = list->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), current.parent()))
        return current.siblingAtColumn(0);
    if (const int row = GetFirstSelectedItem(list); row >= 0)
        return Row(list, row);
    const QModelIndexList rows = selection->selectedRows(0);
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

int GetFocusedSelectedItem(const QAbstractItemView* list)
{
    const QModelIndex index = GetFocusedSelectedIndex(list);
    if (index.isValid() && index.parent() == list->rootIndex())
        return index.row();
    return GetFirstSelectedItem(list);
}

void SelectListItem(QAbstractItemView* list, int item)
{
    const QModelIndex index = Row(list, item);
    if (index.isValid() && list->selectionModel())
        list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void DeselectListItem(QAbstractItemView* list, int item)
{
    const QModelIndex index = Row(list, item);
    if (!index.isValid() || !list->selectionModel())
        return;
    list->selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    if (list->selectionModel()->currentIndex().row() == item)
        list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

int SelectListItemData(QAbstractItemView* list, int64_t data)
{
    for (int i = 0; i < RowCount(list); ++i)
        if (Row(list, i).data(Qt::UserRole).toLongLong() == data) {
            SelectListItem(list, i);
            return i;
        }
    return -1;
}

int64_t GetSelectedListItemData(const QAbstractItemView* list)
{
    const int item = GetFirstSelectedItem(list);
    return item < 0 ? 0 : Row(list, item).data(Qt::UserRole).toLongLong();
}

void SetListItemCheck(QAbstractItemView* list, int item, bool checked)
{
    const QModelIndex index = Row(list, item);
    if (index.isValid())
        list->model()->setData(index, checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

int GetListItemCheck(const QAbstractItemView* list, int item)
{
    const QModelIndex index = Row(list, item);
    return index.isValid() && index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? 1 : 0;
}

int SelectComboString(QComboBox* combo, const QString& text)
{
    if (!combo)
        return -1;
    const int found = combo->findText(text, Qt::MatchFixedString);   // whole text, any case
    if (found >= 0)
        combo->setCurrentIndex(found);
    return found;
}

int SelectComboItemData(QComboBox* combo, int64_t data)
{
    if (!combo)
        return -1;
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).toLongLong() == data) {
            combo->setCurrentIndex(i);
            return i;
        }
    return -1;
}

int SelectListBoxItemData(QAbstractItemView* list, int64_t data)
{
    for (int i = 0; i < RowCount(list); ++i)
        if (Row(list, i).data(Qt::UserRole).toLongLong() == data) {
            list->selectionModel()->select(Row(list, i), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            list->selectionModel()->setCurrentIndex(Row(list, i), QItemSelectionModel::NoUpdate);
            return i;
        }
    return -1;
}

int64_t GetComboSelData(const QComboBox* combo)
{
    if (!combo || combo->currentIndex() < 0)
        return 0;
    return combo->currentData().toLongLong();
}

int FindMenuItemPos(const QMenu* menu, int commandId)
{
    return menu ? FindCommandIndex(menu, commandId) : -1;
}

std::vector<CSymbolCatalog>& SymbolCatalogs()
{
    static std::vector<CSymbolCatalog> catalogs;
    return catalogs;
}

bool IsListedInCatalogMenu(const CSymbolCatalog::Symbol& symbol)
{
    constexpr uint32_t kExcludedSymbolFlags = 0x70000000;
    return !symbol.hidden && !(symbol.flags & kExcludedSymbolFlags);
}

int BuildCatalogMenu(QMenu* parent, uint32_t filterMask, int& nextCommandId,
                     std::vector<std::unique_ptr<QMenu>>& menus)
{
    return BuildCatalogMenu(SymbolCatalogs(), parent, filterMask, nextCommandId, menus);
}

int BuildCatalogMenu(std::vector<CSymbolCatalog>& catalogs, QMenu* parent, uint32_t filterMask, int& nextCommandId,
                     std::vector<std::unique_ptr<QMenu>>& menus, int lastCommandId)
{
    if (catalogs.empty())
        return 0;
    for (CSymbolCatalog& catalog : catalogs) {
        catalog.sectorCommandId = -1;
        for (auto& symbol : catalog.symbols)
            symbol.commandId = -1;
    }
    auto addCommand = [](QMenu* menu, const QString& text, int id) { AddCommand(menu, text, id)->setData(id); };
    int added = 0;
    for (CSymbolCatalog& catalog : catalogs) {
        if (!(catalog.flags & filterMask) || (catalog.categories.empty() && catalog.symbols.empty()))
            continue;
        auto popup = std::make_unique<QMenu>(catalog.name);
        auto addSymbols = [&](QMenu* menu, int category) {
            for (auto& symbol : catalog.symbols) {
                if (symbol.category != category || !IsListedInCatalogMenu(symbol) || nextCommandId > lastCommandId)
                    continue;
                symbol.commandId = nextCommandId++;
                addCommand(menu, symbol.name, symbol.commandId);
            }
        };
        // A catalogue with categories lists its symbols by category only.
        if (catalog.categories.empty())
            addSymbols(popup.get(), -1);
        for (size_t c = 0; c < catalog.categories.size(); ++c) {
            auto sub = std::make_unique<QMenu>(catalog.categories[c]);
            addSymbols(sub.get(), int(c));
            popup->addMenu(sub.get());
            menus.push_back(std::move(sub));
        }
        if (catalog.hasSectorChoice && (filterMask & 2) && nextCommandId <= lastCommandId) {
            catalog.sectorCommandId = nextCommandId++;
            addCommand(popup.get(), QStringLiteral("&Sector/Industry..."), catalog.sectorCommandId);
        }
        parent->addMenu(popup.get());
        menus.push_back(std::move(popup));
        ++added;
    }
    return added ? 1 : 0;
}

const int CLinkColorMenu::kFirstGroupIds[8] = {32914, 32916, 32918, 32920, 32924, 32934, 32938, 32942};
const int CLinkColorMenu::kSecondGroupIds[8] = {32943, 33038, 33039, 33040, 33041, 33042, 33043, 32944};

CLinkColorMenu::CLinkColorMenu(bool secondGroup)
{
    SetColorMenuActive(true);
    const int* ids = secondGroup ? kSecondGroupIds : kFirstGroupIds;
    auto* exclusive = new QActionGroup(&m_menu);
    for (int group = 0; group < 8; ++group) {
        QPixmap swatch(24, 14);
        swatch.fill(LinkGroupColor(group));
        QPainter p(&swatch);
        p.setPen(Qt::darkGray);
        p.drawRect(0, 0, 23, 13);
        p.end();
        QAction* a = AddCommand(&m_menu, ItemText(group), ids[group]);
        a->setIcon(QIcon(swatch));
        a->setIconVisibleInMenu(true);
        a->setData(ids[group]);
        a->setCheckable(true);
        exclusive->addAction(a);
    }
}

CLinkColorMenu::~CLinkColorMenu() { SetColorMenuActive(false); }

void CLinkColorMenu::SetCurrent(int group, bool enabled)
{
    const QList<QAction*> items = m_menu.actions();
    for (int g = 0; g < items.size(); ++g) {
        items[g]->setChecked(g == group);
        items[g]->setEnabled(enabled);
    }
}

int CLinkColorMenu::Choose(const QPoint& at)
{
    QAction* chosen = m_menu.exec(at);
    return chosen ? GroupOfCommand(chosen->data().toInt()) : -1;
}

QString CLinkColorMenu::ItemText(int group)
{
    static const char* const kTexts[8] = {"White (all)", "Yellow", "Cyan", "Blue", "Magenta", "Green", "Red", "Black (off)"};
    return group >= 0 && group < 8 ? QString::fromLatin1(kTexts[group]) : QString();
}

int CLinkColorMenu::GroupOfCommand(int commandId)
{
    for (int g = 0; g < 8; ++g)
        if (commandId == kFirstGroupIds[g] || commandId == kSecondGroupIds[g])
            return g;
    return -1;
}

void SetColorMenuActive(bool active) { g_colorMenuActive = active; }
bool IsColorMenuActive() { return g_colorMenuActive; }
