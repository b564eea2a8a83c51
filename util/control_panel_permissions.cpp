/*
 * Reads the control-panel flags from the profile and hands out one shared copy that is loaded on
 * first use.
 */
#include "util/control_panel_permissions.h"

#include "util/profile.h"

void CControlPanelPermissions::Load()
{
    const QString s = QStringLiteral("QuindleControlPanel");
    // A table of key names and member pointers, so that one loop reads every flag; a key missing
    // from the profile leaves its flag 0.
    struct Flag { const char* key; int CControlPanelPermissions::*field; };
    static constexpr Flag kFlags[] = {
        {"PermitSave", &CControlPanelPermissions::PermitSave},
        {"PermitDelete", &CControlPanelPermissions::PermitDelete},
        {"PermitCreateRoom", &CControlPanelPermissions::PermitCreateRoom},
        {"ShowSupport", &CControlPanelPermissions::ShowSupport},
        {"ShowMySharewellUsers", &CControlPanelPermissions::ShowMySharewellUsers},
        {"EnableChat", &CControlPanelPermissions::EnableChat},
        {"EnableWksInfo", &CControlPanelPermissions::EnableWksInfo},
        {"DebugWindow", &CControlPanelPermissions::DebugWindow},
        {"ShowAPED", &CControlPanelPermissions::ShowAPED},
    };
    for (const Flag& flag : kFlags)
        this->*flag.field = GetProfileInt(s, QString::fromLatin1(flag.key), 0);
}

CControlPanelPermissions& ControlPanelPermissions()
{
    // A function-local static is initialised once, on the first call, even when threads race; a
    // later Load call refreshes it in place.
    static CControlPanelPermissions p = [] {
        CControlPanelPermissions r;
        r.Load();
        return r;
    }();
    return p;
}
