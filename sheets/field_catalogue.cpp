/*
 * Builds the feed-field menus and the column-provider catalogue and plug-in menus, and maps the
 * command ids they hand out back to what each item stands for. Field entries live in static
 * null-terminated tables whose command member is rewritten on every BuildFieldMenu, so
 * LookupFieldCommand is valid only against the last build. Provider columns and the
 * sector/industry choice get their ids copied back from the catalogue built by BuildCatalogMenu,
 * and plug-in ids are kept in a static id-to-GUID map. ConnectNumberedItems later wires any of
 * these ranges to a handler by reading each action's stored id.
 */
#include "sheets/field_catalogue.h"

#include <QMenu>
#include <QUuid>
#include <algorithm>
#include <array>
#include <map>

#include "framework/shell_hooks.h"
#include "formula/function_catalog.h"
#include "util/command_ids.h"
#include "marketdata/column_provider.h"
#include "marketdata/data_feed.h"
#include "sheets/grid/grid_column_plugin.h"
#include "util/list_helpers.h"

namespace {
// T is number format 0; F entries carry number format 7 and alignment 1 (Right), X entries format
// T and alignment 0 (Left), both starting with command 0.
constexpr int T = 0;   // text field: String, Left
#define F(k, t, c) {k, t, 7, 1, c, 0}
#define X(k, t, c) {k, t, T, 0, c, 0}
// A separator has an empty title and -1 for both field and number format, which is exactly what
// IsSeparator tests; END's null title is what stops every loop over a table.
#define SEP {"", "", -1, -1, -1, 0}
#define END {nullptr, nullptr, -1, -1, -1, 0}

FieldMenuEntry g_info[] = {X("Sym", "Symbol", 33), X("Ttl", "Title", 32), X("Ex", "Exchange", 1000), SEP,
                           F("MktTime", "Market Time", 1014), END};
FieldMenuEntry g_options[] = {
    F("D2E", "Days To Expiration", 1005), X("ExpC", "Exp Code", 1003), X("ExpM", "Exp Month", 1001),
    F("SP", "Strike Price", 1006), X("SPCode", "Strike Price Code", 1004), X("OType", "Option Type", 1002),
    X("US", "Underlying Symbol", 1007), SEP, F("BS", "Black Scholes", 1008), SEP, F("Delta", "Delta", 1009),
    F("Gamma", "Gamma", 1010), F("Theta", "Theta", 1011), F("Vega", "Vega", 1012),
    F("IV", "Implied Volatility", 1013), END};
FieldMenuEntry g_value[] = {F("O", "Open", 0), F("H", "High", 1), F("L", "Low", 2), F("T", "Last", 3),
                            F("S", "Settlement", 59), F("N", "Net", 35), F("%", "Net%", 36),
                            F("V", "Volume", 10), F("O", "Open Interest", 11), END};
FieldMenuEntry g_trades[] = {
    F("TS", "Trade Size", 12), F("TT", "Trade Time", 27), F("TX", "Trade Exchange", 17), F("Ti", "Tick", 34),
    F("TiMag", "Tick Magnitude", 44), F("TiV", "Tick Volume", 26), F("UTVol", "UpTick Vol", 53),
    F("UT", "UpTicks", 54), F("UTVal", "UpTick Val", 55), F("DTVol", "DnTick Vol", 56), F("DT", "DnTicks", 57),
    F("DTVal", "DnTick Val", 58), END};
FieldMenuEntry g_bidAsk[] = {
    F("A", "Ask", 7), F("BA", "B Ask", 9), F("AS", "Ask Size", 14), F("BAS", "BAsk Size", 16),
    F("AX", "Ask Exg", 19), F("BAX", "BAsk Exg", 21), F("V@A", "Vol@Ask", 40), F("TV@A", "TickVol@Ask", 41),
    F("P@A", "Value@Ask", 46), F("B", "Bid", 6), F("BB", "B Bid", 8), F("BS", "Bid Size", 13),
    F("BBS", "BBid Size", 15), F("BX", "Bid Exg", 18), F("BBX", "BBid Exg", 20), F("V@B", "Vol@Bid", 42),
    F("TV@B", "TickVol@Bid", 43), F("P@B", "Value@Bid", 47), F("SxA", "SizeBidxAsk", 60),
    F("BASpr", "Bid/Ask Spread", 61), END};
FieldMenuEntry g_bidAskReduced[] = {
    F("A", "Ask", 7), F("BA", "B Ask", 9), F("AS", "Ask Size", 14), F("BAS", "BAsk Size", 16),
    F("AX", "Ask Exg", 19), F("BAX", "BAsk Exg", 21), F("B", "Bid", 6), F("BB", "B Bid", 8),
    F("BS", "Bid Size", 13), F("BBS", "BBid Size", 15), F("BX", "Bid Exg", 18), F("BBX", "BBid Exg", 20), END};
FieldMenuEntry g_history[] = {F("Y", "Yest", 4), F("T2", "Trade 2", 22), F("T3", "Trade 3", 23),
                              F("T4", "Trade 4", 24), F("T5", "Trade 5", 25), END};
FieldMenuEntry g_indicators[] = {
    F("%R", "% In Range", 37), F("%Y", "% In Yearly Range", 45), F("YH", "1-Year High", 28),
    F("YL", "1-Year Low", 29), F("BlkV", "Block Vol", 38), F("BlkT", "Block Trades", 39),
    F("DV", "Day Value", 49), F("MF", "Money Flow", 50), F("VWAP", "VWAP", 51), F("QT", "QTrin", 48),
    F("65AV", "65-Day Avg Vol", 31), END};
FieldMenuEntry g_balance[] = {
    F("AT", "Asset Turnover", 85), F("BV/S", "Book Val / Share", 97), F("CRQ", "Current Ratio (QTR)", 93),
    F("DERQ", "Debt Equity Ratio (QTR)", 91), F("FD", "Financial Date", 64), F("IT", "Inventory Turnover", 84),
    F("LTDERQ", "LT Debt Equity Ratio (QTR)", 92), F("MktCap", "Market Cap", 98),
    F("QRQ", "Quick Ratio (QTR)", 94), F("RT", "Receivables Turnover", 86), END};
FieldMenuEntry g_corporate[] = {F("Beta", "Beta", 65), X("IC", "Industry Code", 81),
                                X("IN", "Industry Name", 82), X("SN", "Sector Name", 83), END};
FieldMenuEntry g_earnings[] = {F("Div", "Dividend", 68), F("DivYld", "Dividend Yield", 100), F("EPS", "EPS", 88),
                               F("E/SGR", "E/S Growth Rate", 90), F("P/E", "P/E Ratio", 99), END};
FieldMenuEntry g_operations[] = {
    F("CF/S", "Cash Flow/Share", 74), F("GM", "Gross Margin", 78), F("OM", "Operating Margin", 79),
    F("PTM", "Pretax Margin", 80), F("ROA", "Return on Assets", 77), F("ROE", "Return on Equity", 76),
    F("RGR", "Revenue Growth Rate", 89), F("R/E", "Return/Employee", 87), F("S/S", "Sales/Share", 75), END};
FieldMenuEntry g_ownership[] = {
    F("Flt", "Float", 67), F("InsO%", "Insided Owned %", 69), F("IP", "Insider Purchased", 95),
    F("IS", "Insider Sold", 96), F("IntO%", "Instituional Owned %", 70), F("SO", "Shares Outstanding", 66),
    F("SI", "Short Int", 71), F("SIP", "Short Int Prev", 72), F("SIR", "Short Int Ratio", 73), END};
#undef F
#undef X
#undef SEP
#undef END

// Every table is listed here, including those a given feed kind leaves out of the menu, so
// clearing and lookup cover them all.
const std::array<FieldMenuEntry*, 13> kAllTables = {g_info,    g_options,    g_value,     g_trades,
                                                     g_bidAsk,  g_bidAskReduced, g_history, g_indicators,
                                                     g_balance, g_corporate,  g_earnings,  g_operations,
                                                     g_ownership};

// Resets every entry so that a category skipped in this build, such as Options, keeps no id from
// an earlier menu that could collide with a newly handed-out id.
void ClearCommands()
{
    for (FieldMenuEntry* table : kAllTables)
        for (FieldMenuEntry* e = table; e->title; ++e)
            e->command = 0;
}

// The submenu is added before any numbering, so once the id range is used up a later category
// still appears, but as an empty submenu.
void AddCategory(QMenu* parent, const char* name, FieldMenuEntry* table, int& nextId)
{
    QMenu* menu = parent->addMenu(QString::fromLatin1(name));
    for (FieldMenuEntry* e = table; e->title; ++e) {
        if (e->IsSeparator()) {
            menu->addSeparator();
            continue;
        }
        // Past kLastFieldCommand the rest of this table keeps command 0 and cannot be looked up.
        if (nextId > kLastFieldCommand)
            break;
        // With nextId 8101 on the Info table, Sym gets 8101, Ttl 8102, Ex 8103, the separator
        // takes none, MktTime 8104, and nextId leaves as 8105.
        e->command = nextId++;
        QAction* a = menu->addAction(QString::fromLatin1(e->title));
        a->setData(e->command);
    }
}
} // namespace

// Without a feed the full kind is assumed, so the menu shows every category.
int CurrentFeedKind() { return g_pDataFeed ? g_pDataFeed->GetFeedKind() : kFeedKindDravix; }

void BuildFieldMenu(QMenu* parent, int& nextId, int feedKind, bool withOptions, QMenu* guideParent)
{
    ClearCommands();
    // Only the full kind gets Trades, History, Indicators, Market Guide and (with withOptions)
    // Options; the reduced bid/ask kind gets Info, Value and the shorter Bid/Ask table, and any
    // other kind gets Info, Value and the whole Bid/Ask table.
    const bool full = feedKind == kFeedKindDravix;
    AddCategory(parent, "Info", g_info, nextId);
    if (withOptions && full)
        AddCategory(parent, "Options", g_options, nextId);
    AddCategory(parent, "Value", g_value, nextId);
    if (full)
        AddCategory(parent, "Trades", g_trades, nextId);
    AddCategory(parent, "Bid/Ask", feedKind == kFeedKindESignal ? g_bidAskReduced : g_bidAsk, nextId);
    if (full) {
        AddCategory(parent, "History", g_history, nextId);
        AddCategory(parent, "Indicators", g_indicators, nextId);
        QMenu* guide = (guideParent ? guideParent : parent)->addMenu(QStringLiteral("Market Guide"));
        AddCategory(guide, "Balance Sheet", g_balance, nextId);
        AddCategory(guide, "Corporate", g_corporate, nextId);
        AddCategory(guide, "Earnings", g_earnings, nextId);
        AddCategory(guide, "Operations", g_operations, nextId);
        AddCategory(guide, "Ownership", g_ownership, nextId);
    }
}

std::string FieldExpression(int fieldCode)
{
    return CFunctionCatalog::Instance().NameByFieldNumber(fieldCode);
}

bool LookupFieldCommand(int id, FieldLookup& out)
{
    // An id of 0 or less would match entries never numbered, whose command stays 0, so it is
    // refused.
    if (id <= 0)
        return false;
    for (FieldMenuEntry* table : kAllTables)
        for (FieldMenuEntry* e = table; e->title; ++e)
            if (!e->IsSeparator() && e->command == id) {
                out.key = e->key;
                out.title = e->title;
                // The formula text comes from the function catalogue by field code, not from the
                // entry's key.
                out.expression = FieldExpression(e->field);
                out.numberFormat = e->numberFormat;
                out.align = e->align;
                out.field = e->field;
                return true;
            }
    return false;
}

// --- providers' catalogues -------------------------------------------------------------------

namespace {
// A provider column as a catalogue symbol; a function (a column taking arguments) is never listed.
CSymbolCatalog::Symbol ProviderSymbol(const CProviderColumn& column)
{
    CSymbolCatalog::Symbol symbol;
    // The long title is preferred and the key is used when it is empty; a column with arguments is
    // hidden but still gets a symbol.
    const std::string& title = column.m_longTitle.empty() ? column.m_key : column.m_longTitle;
    symbol.name = QString::fromStdString(title);
    symbol.flags = column.m_flags;
    symbol.hidden = column.m_argumentCount != 0;
    return symbol;
}

QAction* AddNumbered(QMenu* menu, const QString& text, int id)
{
    QAction* a = menu->addAction(text);
    a->setData(id);
    return a;
}
} // namespace

std::vector<std::string> ProviderMenuCategories(const CColumnProvider& provider)
{
    // A provider's own category list wins outright, even when its columns name other categories.
    if (!provider.Categories().empty())
        return provider.Categories();
    std::vector<std::string> categories;
    for (const auto& column : provider.Columns())
        if (!column->m_category.empty() && IsListedInCatalogMenu(ProviderSymbol(*column))
            && std::find(categories.begin(), categories.end(), column->m_category) == categories.end())
            categories.push_back(column->m_category);
    return categories;
}

bool BuildProviderCatalogMenu(QMenu* parent, int& nextId, unsigned usageMask, int lastId)
{
    // The providers' fields are catalogues like any other, and their menu is the one catalogue
    // menu: a catalogue per provider, its fields by category in the provider's order, the ids
    // handed out carried back into the columns.
    std::vector<CSymbolCatalog> catalogs;
    // Parallel to catalogs: index c of columnsOf[p] is the column behind symbol c of catalogs[p],
    // because every column pushes exactly one symbol, hidden or not. The write-back below depends
    // on this.
    std::vector<std::vector<CProviderColumn*>> columnsOf;
    const auto& providers = ProviderArray();
    for (CColumnProvider* provider : providers) {
        CSymbolCatalog catalog;
        catalog.name = QString::fromStdString(provider->GetName());
        catalog.flags = provider->UsageMask();
        catalog.hasSectorChoice = provider->m_sectorIndustry;
        const std::vector<std::string> categories = ProviderMenuCategories(*provider);
        for (const std::string& category : categories)
            catalog.categories.push_back(QString::fromStdString(category));
        std::vector<CProviderColumn*> columns;
        for (const auto& column : provider->Columns()) {
            CSymbolCatalog::Symbol symbol = ProviderSymbol(*column);
            if (!column->m_category.empty()) {
                const auto at = std::find(categories.begin(), categories.end(), column->m_category);
                // A category missing from the menu list hides the column rather than dropping its
                // symbol, which keeps the indices aligned.
                if (at == categories.end())
                    symbol.hidden = true;
                else
                    symbol.category = int(at - categories.begin());
            }
            catalog.symbols.push_back(symbol);
            columns.push_back(column.get());
        }
        catalogs.push_back(std::move(catalog));
        columnsOf.push_back(std::move(columns));
    }
    std::vector<std::unique_ptr<QMenu>> menus;
    const bool added = BuildCatalogMenu(catalogs, parent, usageMask, nextId, menus, lastId) != 0;
    // The pop-ups live as long as the menu they stand in.
    for (auto& menu : menus) {
        // The pop-ups are taken out of the unique_ptrs, which would otherwise delete them on
        // return while the menu still shows them, and handed to parent; passing the window flags
        // keeps them pop-ups, since setParent without flags resets them.
        QMenu* kept = menu.release();
        kept->setParent(parent, kept->windowFlags());
    }
    // Ids are copied back per provider and per column by index; the bound on both sizes guards
    // against a catalogue count that differs from the provider count.
    for (size_t p = 0; p < providers.size() && p < catalogs.size(); ++p) {
        providers[p]->m_sectorIndustryCommand = catalogs[p].sectorCommandId;
        for (size_t c = 0; c < columnsOf[p].size(); ++c)
            columnsOf[p][c]->m_menuCommandId = catalogs[p].symbols[c].commandId;
    }
    return added;
}

CProviderColumn* FindProviderColumnByCommand(int id)
{
    // Non-positive ids never resolve; otherwise the first column in provider order carrying the id
    // is returned.
    if (id <= 0)
        return nullptr;
    for (CColumnProvider* provider : ProviderArray())
        for (const auto& column : provider->Columns())
            if (column->m_menuCommandId == id)
                return column.get();
    return nullptr;
}

CColumnProvider* FindSectorIndustryProviderByCommand(int id)
{
    if (id <= 0)
        return nullptr;
    // Only providers that offer the sector/industry choice are matched, so a stale command value
    // on any other provider is ignored.
    for (CColumnProvider* provider : ProviderArray())
        if (provider->m_sectorIndustry && provider->m_sectorIndustryCommand == id)
            return provider;
    return nullptr;
}

// --- quote-sheet column plug-ins -------------------------------------------------------------

namespace {
// The plug-in each id of the last menu stood for.
std::map<int, QUuid>& PluginCommandGuids()
{
    // A function-local static, created on first use and emptied at each build, so it holds only
    // the ids of the last plug-in menu.
    static std::map<int, QUuid> guids;
    return guids;
}
} // namespace

void BuildPluginColumnMenu(QMenu* menu)
{
    PluginCommandGuids().clear();
    const auto& list = GetGridPluginServices().enabledPlugins;
    int id = kFirstPluginColumnCommand;
    // The listing service is a callable that may be empty; with none, no item is added and the
    // menu is greyed below.
    if (list)
        for (const GridPluginListing& plugin : list()) {
            // The range 9200 to 9300 allows at most 101 plug-in items; further plug-ins are left
            // out.
            if (id > kLastPluginColumnCommand)
                break;
            PluginCommandGuids()[id] = plugin.guid;
            // The id as a command's too: the item shows a plug-in item's image.
            SetCommandId(AddNumbered(menu, plugin.description, id), id);
            ++id;
        }
    // The id advanced only if at least one item was added.
    menu->setEnabled(id > kFirstPluginColumnCommand);
}

QString PluginColumnPathForCommand(int id)
{
    const auto it = PluginCommandGuids().find(id);
    const auto& pathForGuid = GetGridPluginServices().pathForGuid;
    // Both a known id and a path service are required; the path is asked for by GUID now, not when
    // the menu was built.
    return it != PluginCommandGuids().end() && pathForGuid ? pathForGuid(it->second) : QString();
}

void ConnectNumberedItems(QMenu* menu, int first, int last, QObject* receiver,
                          const std::function<void(int)>& run)
{
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            // A submenu's own action is not connected; only the items within it, at any depth.
            ConnectNumberedItems(a->menu(), first, last, receiver, run);
            continue;
        }
        bool ok = false;
        // Actions without integer data, such as separators, fail the conversion and are skipped.
        const int id = a->data().toInt(&ok);
        if (ok && id >= first && id <= last)
            QObject::connect(a, &QAction::triggered, receiver, [run, id] { run(id); });
    }
}
