#include "host/control_panel_permissions.h"

#include "app/util/profile.h"

CControlPanelPermissions& ControlPanelPermissions()
{
    static CControlPanelPermissions p = [] {
        const QString s = QStringLiteral("QuindleControlPanel");
        CControlPanelPermissions r;
        r.PermitSave = GetProfileInt(s, QStringLiteral("PermitSave"), 0);
        r.PermitDelete = GetProfileInt(s, QStringLiteral("PermitDelete"), 0);
        r.PermitCreateRoom = GetProfileInt(s, QStringLiteral("PermitCreateRoom"), 0);
        r.ShowSupport = GetProfileInt(s, QStringLiteral("ShowSupport"), 0);
        r.ShowMySharewellUsers = GetProfileInt(s, QStringLiteral("ShowMySharewellUsers"), 0);
        r.EnableWksInfo = GetProfileInt(s, QStringLiteral("EnableWksInfo"), 0);
        return r;
    }();
    return p;
}
