// The display exports of spreadbars, the bid/ask tick chart: the chart display export set of
// the kit over this module's window and identity.

#include "chart_display_identity.h"
#include "plugin_module.h"
#include "spreadbars_wnd.h"

TQ_CHART_DISPLAY(SpreadBarsModule, CSpreadBarsWnd, "spreadbars", "Tolvane BidAsk Display", "Tolvane",
                 "Tolvane Add-In: Bid Ask", ":/spreadbars/spreadbars.xpm", "Tolvane BidAsk Files (*.QNBA)", "QNBA",
                 "BidAsk", 0x200, 0x20FD)

#include "chart_display_exports.h"
