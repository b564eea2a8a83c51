// The display exports of tapetones, the time-and-sales tape with tones: the display export set
// of the kit over this module's window and identity.

#include "chart_display_identity.h"
#include "plugin_module.h"
#include "tapetones_wnd.h"

TQ_CHART_DISPLAY(TapeTonesModule, CTimeSalesTonesWnd, "tapetones", "Tolvane T&S Display", "Quindle",
                 "Tolvane Add-In: Time/Sales Tones", ":/tapetones/tapetones.xpm", "Tolvane T&S Tones Files (*.tstt)",
                 "tstt", "TimeSalesTones", 0x200, 0x2001)

#include "chart_display_exports.h"
