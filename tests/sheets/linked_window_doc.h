#pragma once
// A window linked to the sheets' symbols, standing for a chart, Level II or a display window, and
// the symbol-link hub that joins them for as long as it lives.

#include <QString>
#include <string>
#include <vector>

#include "framework/base_doc.h"
#include "framework/symbol_link_hub.h"

// What the linked window hears.
class LinkedWindowDoc : public CBaseDoc {
public:
    void OnLinkChange(const QString& symbol, const QString&, int, int, int, int) override
    {
        heard.push_back(symbol.toStdString());
    }
    std::vector<std::string> heard;
};

struct InstalledHub {
    InstalledHub() { SetSymbolLinkHub(&hub); }
    ~InstalledHub() { SetSymbolLinkHub(nullptr); }
    CSymbolLinkHub hub;
};
