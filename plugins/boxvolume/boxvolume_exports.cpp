// The display exports of boxvolume, the equivolume display: the chart display export set of
// the kit over this module's window and identity.

#include "chart_display_identity.h"
#include "plugin_module.h"
#include "boxvolume_props_dlg.h"
#include "boxvolume_wnd.h"

tqkit::PluginModule& BoxVolumeModule()
{
    static tqkit::PluginModule module("boxvolume", "Tolvane Workspace EquiVolume", "Quindle");
    return module;
}

namespace {
using ChartDisplayWindow = CBoxVolumeWnd;
constexpr tqkit::ChartDisplayIdentity kIdentity{"Tolvane Add-In: EquiVolume", ":/boxvolume/boxvolume.xpm",
                                                "Tolvane Equivolume (*.QNEV)", "QNEV", "EquiVolume", 0x200, 0x20FF};
} // namespace

#include "chart_display_exports.h"
