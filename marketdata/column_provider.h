#pragma once
// CColumnProvider: an object that offers named data fields (its columns) which quote-sheet cells,
// hot-list cells and chart formulas use like built-in quote fields. The built-in providers, the
// data service and every field-provider plug-in implement it; the application owns the array of
// providers (start-up creates them, shut-down stops and frees them).
//
// It is also what serves a formula token's server-data subscription: the data-set manager reaches
// a provider's cells through the IServerDataProvider half, which forwards to the designed
// operations below.

#include "marketdata/server_data_subscription.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class CColumnProvider;

// One offered field; owned by its provider.
class CProviderColumn {
public:
    virtual ~CProviderColumn() = default;

    int m_userValue = 0;
    int m_argumentCount = 0;     // non-zero: a function, not listed in field menus
    std::string m_category;
    std::string m_key;           // the formula name and the name stored in sheet files
    std::string m_longTitle;
    std::string m_syntax;
    int m_resultKind = 0;        // 0 number, 1 text
    std::string m_argumentTypes;
    CColumnProvider* m_provider = nullptr;
    unsigned m_flags = 0;        // any of 0x70000000 hides the column from field menus
    std::string m_shortTitle;
    std::string m_extra[2];
    int m_id = 0;                // the provider's own column number
    int m_menuCommandId = -1;
};

class CColumnProvider : public IServerDataProvider {
public:
    CColumnProvider(std::string name, unsigned usageMask)
        : m_name(std::move(name)), m_usageMask(usageMask) {}
    ~CColumnProvider() override = default;
    CColumnProvider(const CColumnProvider&) = delete;
    CColumnProvider& operator=(const CColumnProvider&) = delete;

    // --- the twelve operations in their slot order (4 is the destructor) ---
    // Once per provider after all providers exist; false makes start-up fail.
    virtual bool Initialize() { return true; }
    virtual void Shutdown() {}
    virtual void OnMainWindowDestroy() {}
    virtual bool ChooseSectorIndustry(QWidget* parent, std::string& inOut, std::string& out1,
                                      std::string& out2) { return false; }
    virtual bool Subscribe(CServerDataSubscription* cell, CProviderColumn* column,
                           const std::string& symbol, int barCount) { return false; }
    virtual void Unsubscribe(CServerDataSubscription* cell) {}
    // GetRange, GetValue, GetText, GetTime and RequestRange are IServerDataProvider's.

    // The data-set manager attaches and detaches cells through the designed operations.
    void AttachCell(CServerDataSubscription* cell, CProviderColumn* field, const std::string& key,
                    int records) final { Subscribe(cell, field, key, records); }
    void DetachCell(CServerDataSubscription* cell) final { Unsubscribe(cell); }

    // --- columns and texts ---
    CProviderColumn* AddColumn(int userValue, int resultKind, int argumentCount, unsigned flags,
                               const std::string& argumentTypes, const std::string& category,
                               int id, const std::string& key, const std::string& syntax,
                               const std::string& longTitle, const std::string& shortTitle);
    const std::vector<std::unique_ptr<CProviderColumn>>& Columns() const { return m_columns; }
    // The categories the provider lists, in the order its menus show them; a column of a category
    // not listed here stays out of the menus. Empty for a provider that lists none (its menus then
    // group the columns by their categories as they first occur).
    const std::vector<std::string>& Categories() const { return m_categories; }
    std::string GetName() const { return m_name; }
    unsigned UsageMask() const { return m_usageMask; }
    // The four information texts (the third and fourth are an account the log-on may preset).
    virtual std::string GetInfoText(int index) const
    {
        return index >= 0 && index < 4 ? m_infoTexts[size_t(index)] : std::string();
    }

    // Set when the provider came from a field-provider plug-in: that plug-in frees it.
    void* m_pluginWrapper[2] = {nullptr, nullptr};
    int m_sectorIndustry = 0;
    int m_sectorIndustryCommand = -1;

protected:
    void AddCategory(const std::string& category) { m_categories.push_back(category); }

    std::vector<std::unique_ptr<CProviderColumn>> m_columns;
    std::vector<std::string> m_categories;
    std::string m_name;
    unsigned m_usageMask = 0;
    std::array<std::string, 4> m_infoTexts;
};

// Enters every column of the provider in the formula language's function catalogue and lets the
// data-set manager serve its cells through it (start-up, after the provider joins the array).
void RegisterProviderFields(CColumnProvider* provider);
