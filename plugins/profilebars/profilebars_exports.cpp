// The display exports of profilebars, the market profile display: the chart display export set
// of the kit over this module's window and identity.

#include "chart_display_identity.h"
#include "plugin_module.h"
#include "profilebars_wnd.h"

TQ_CHART_DISPLAY(ProfileBarsModule, CProfileBarsWnd, "profilebars", "Tolvane Workspace Market Profile Plugin",
                 "Quindle", "Tolvane Add-In: MarketProfile", ":/profilebars/profilebars.xpm",
                 "Tolvane MarketProfile Files (*.QNMP)", "qnmp", "MktProfile", 0x201, 0x20FF)

#include "chart_display_exports.h"
