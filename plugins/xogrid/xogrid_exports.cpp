// The display exports of xogrid, the point-and-figure display: the chart display export set of
// the kit over this module's window and identity.

#include "chart_display_identity.h"
#include "plugin_module.h"
#include "xogrid_props_dlg.h"
#include "xogrid_wnd.h"

TQ_CHART_DISPLAY(XoGridModule, CXoGridWnd, "xogrid", "Tolvane Workspace Point-n-Figure Plugin", "Quindle",
                 "Tolvane Add-In: Point-n-Figure", ":/xogrid/xogrid.xpm", "Tolvane PNF Files (*.qnpnf)", "qnpnf", "Pnf", 0x200, 0x20FF)

#include "chart_display_exports.h"
