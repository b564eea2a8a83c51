#pragma once
// The keys the hot-list and scanner windows add to their sheet section, written after the base
// keys and read back through the document's extra-key hook. Kept as they are for workspaces and
// sheet files already stored.

#include <QIODevice>
#include <string>

#include "sheets/hot_lists.h"
#include "sheets/scanner.h"

void WriteHotListKeys(QIODevice& file, const CHotListSettings& settings);
// Before reading a section: any-list Yes, no names, no filter; the rest keeps its values.
void ResetHotListKeysBeforeRead(CHotListSettings* settings);
// True when the key was one of the hot list's (a filter key also consumes its block).
bool ReadHotListKey(const std::string& upperKey, const std::string& line, QIODevice& file,
                    CHotListSettings* settings);

void WriteScannerKeys(QIODevice& file, const CScannerSettings& settings);
// Before reading a section: rate 30, auto-scan off, no lists, no filter.
void ResetScannerKeysBeforeRead(CScannerSettings* settings);
bool ReadScannerKey(const std::string& upperKey, const std::string& line, QIODevice& file,
                    CScannerSettings* settings);

// What an option sheet keeps of its chain so a followed symbol, and a reopened sheet, ask for the
// same months, type and strike range.
struct COptionSheetChoices {
    std::string chain;    // "symbol,month,min,max,type" of the last chain shown
    double price = 0.0;   // the underlying's last price when the strike range was chosen; 0 unknown
};
void WriteOptionSheetKeys(QIODevice& file, const COptionSheetChoices& choices);
bool ReadOptionSheetKey(const std::string& upperKey, const std::string& line, QIODevice& file,
                        COptionSheetChoices* choices);
