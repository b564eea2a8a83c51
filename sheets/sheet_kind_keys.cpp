#include "sheets/sheet_kind_keys.h"

#include <cmath>

#include "formula_ui/hot_list_refresh_rate.h"
#include "formula_ui/scan_refresh_rate.h"
#include "util/text_record.h"

void WriteHotListKeys(QIODevice& file, const CHotListSettings& s)
{
    WriteIntLine(file, "HotlistRefreshRate", s.refreshRateSeconds);
    WriteIntLine(file, "HotlistItems", s.maxItems);
    WriteYesNoLine(file, "HotListAnyList", s.anyList);
    for (const std::string& name : s.names)
        WriteTextLine(file, "HotListName", name);
    WriteRecordLine(file, "HotListFilter\n");
    WriteExpressionBlock(file, s.filter);
}

void ResetHotListKeysBeforeRead(CHotListSettings* s)
{
    s->anyList = true;
    s->names.clear();
    s->filter.clear();
}

bool ReadHotListKey(const std::string& key, const std::string& line, QIODevice& file, CHotListSettings* s)
{
    if (key == "HOTLISTREFRESHRATE")
        s->refreshRateSeconds = HotListRefreshSecondsInRange(ValueAfterEqualsInt(line));
    else if (key == "HOTLISTITEMS")
        s->maxItems = ValueAfterEqualsInt(line);
    else if (key == "HOTLISTANYLIST")
        s->anyList = IsYesText(RecordUpper(TextAfterEquals(line)));
    else if (key == "HOTLISTNAME") {
        if (std::string name = TextAfterEquals(line); NamesAHotList(name))
            s->names.push_back(std::move(name));
    }
    else if (key == "HOTLISTFILTER")
        s->filter = ReadExpressionBlock(file);
    else
        return false;
    return true;
}

void WriteScannerKeys(QIODevice& file, const CScannerSettings& s)
{
    WriteIntLine(file, "ScanRefreshRate", s.refreshMinutes);
    WriteYesNoLine(file, "ScanAutoScan", s.autoScan);
    for (const QString& list : s.listFiles)
        WriteTextLine(file, "ScanList", list.toStdString());
    WriteRecordLine(file, "ScanFilter\n");
    WriteExpressionBlock(file, s.filter);
}

void ResetScannerKeysBeforeRead(CScannerSettings* s)
{
    s->refreshMinutes = 30;
    s->autoScan = false;
    s->listFiles.clear();
    s->filter.clear();
}

bool ReadScannerKey(const std::string& key, const std::string& line, QIODevice& file, CScannerSettings* s)
{
    if (key == "SCANREFRESHRATE")
        s->refreshMinutes = ScanRefreshMinutesInRange(ValueAfterEqualsInt(line));
    else if (key == "SCANAUTOSCAN")
        s->autoScan = IsYesText(RecordUpper(TextAfterEquals(line)));
    else if (key == "SCANLIST")
        s->listFiles << QString::fromStdString(TextAfterEquals(line));
    else if (key == "SCANFILTER")
        s->filter = ReadExpressionBlock(file);
    else
        return false;
    return true;
}

void WriteOptionSheetKeys(QIODevice& file, const COptionSheetChoices& c)
{
    if (c.chain.empty())
        return;
    WriteTextLine(file, "OptionChain", c.chain);
    WriteTextLine(file, "OptionChainPrice", FormatRecordPrice(c.price));
}

bool ReadOptionSheetKey(const std::string& key, const std::string& line, QIODevice&, COptionSheetChoices* c)
{
    if (key == "OPTIONCHAIN") {
        c->chain = TextAfterEquals(line);
    } else if (key == "OPTIONCHAINPRICE") {
        // A price the strike range can be scaled by, or none.
        const double price = ValueAfterEqualsDouble(line);
        c->price = std::isfinite(price) && price > 0 ? price : 0.0;
    } else {
        return false;
    }
    return true;
}
