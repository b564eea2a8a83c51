#include "sheets/sheet_list_requests.h"

#include <QStringList>

#include "sheets/hot_lists.h"
#include "sheets/option_chain.h"
#include "sheets/sheet_import_dialogs.h"

namespace {

class TopListRequest final : public ISheetListRequest {
public:
    explicit TopListRequest(const std::string& name) : m_list(name, true) {}
    bool Start(CDataFeed* feed) { return m_list.Request(feed); }
    bool Finished() const override { return m_list.IsLoaded(); }
    std::vector<std::string> Symbols() const override { return m_list.Symbols(); }

private:
    CHotList m_list;
};

class SymbolListRequest final : public ISheetListRequest {
public:
    SymbolListRequest(const std::string& text, bool optionChain) : m_request(text, optionChain) {}
    void Start(CDataFeed* feed) { m_request.Start(feed); }
    // A list may come in parts: only the feed's last word ends the wait; what came before the
    // wait runs out is taken as it stands.
    bool Finished() const override { return m_request.IsDone(); }
    bool Answered() const override { return m_request.IsAnswered(); }
    std::vector<std::string> Symbols() const override { return m_request.Results(); }

private:
    CSymbolListRequest m_request;
};

} // namespace

std::unique_ptr<ISheetListRequest> MakeSheetListRequest(CDataFeed* feed, SheetListKind kind, const std::string& name)
{
    if (!feed)
        return nullptr;
    if (kind == SheetListKind::HotList) {
        if (!NamesAHotList(name))
            return nullptr;
        auto request = std::make_unique<TopListRequest>(name);
        if (!request->Start(feed))
            return nullptr;
        return request;
    }
    auto request = std::make_unique<SymbolListRequest>(name, kind == SheetListKind::OptionChain);
    request->Start(feed);
    return request;
}

void InstallSheetListRequests(std::function<CDataFeed*()> feed)
{
    SetSheetListRequestFactory([feed](SheetListKind kind, const std::string& name) {
        return MakeSheetListRequest(feed ? feed() : nullptr, kind, name);
    });
    SetHotListCatalogueCheck([] { return !HotListCatalogue().Symbols().empty(); });
    SetSheetListDialog([feed](QWidget* parent, SheetListKind kind, const std::string& initial, std::string& name,
                          int& mode) {
        if (kind == SheetListKind::HotList) {
            QStringList names;
            for (const std::string& list : HotListCatalogue().Symbols())
                names << QString::fromStdString(list);
            CImportHotlistDlg dialog(parent, names);
            if (dialog.exec() != QDialog::Accepted)
                return false;
            name = dialog.m_name.toStdString();
            mode = dialog.m_type;
            return true;
        }
        if (kind == SheetListKind::OptionChain) {
            CImportOptionChainDlg dialog(parent, QString::fromStdString(initial), false);
            if (dialog.exec() != QDialog::Accepted)
                return false;
            name = dialog.m_request;
            mode = dialog.m_type;
            return true;
        }
        CImportSymbolSetDlg dialog(parent, feed ? feed() : nullptr);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        name = dialog.m_industry.toStdString();
        mode = dialog.m_type;
        return true;
    });
}
