// The display exports of boxvolume, the equivolume display: the chart display export set of
// the kit over this module's window and identity.

#include "chart_display_identity.h"
#include "plugin_module.h"
#include "boxvolume_props_dlg.h"
#include "boxvolume_wnd.h"

TQ_CHART_DISPLAY(BoxVolumeModule, CBoxVolumeWnd, "boxvolume", "Tolvane Workspace EquiVolume", "Quindle",
                 "Tolvane Add-In: EquiVolume", ":/boxvolume/boxvolume.xpm", "Tolvane Equivolume (*.QNEV)", "QNEV", "EquiVolume", 0x200, 0x20FF)

#include "chart_display_exports.h"
