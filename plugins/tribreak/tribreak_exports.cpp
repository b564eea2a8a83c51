// The display exports of tribreak: the chart display export set of the kit over this module's
// window and identity.

#include "chart_display_identity.h"
#include "plugin_module.h"
#include "tribreak_props_dlg.h"
#include "tribreak_wnd.h"

TQ_CHART_DISPLAY(TriBreakModule, CTriBreakWnd, "tribreak", "Tolvane 3 Point Break", "Tolvane",
                 "Tolvane Add-In: 3 Point Break", ":/tribreak/tribreak.xpm", "Tolvane 3 Point Break (*.QN3PB)", "QN3PB", "3PB", 0x200, 0x20FF)

#include "chart_display_exports.h"
