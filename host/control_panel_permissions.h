#pragma once
// The user's publish/subscribe rights (and the Workspace Info command), read once from profile section "QuindleControlPanel".

struct CControlPanelPermissions {
    int PermitSave = 0;            // publish into folders marked "NoSave.inf"
    int PermitDelete = 0;          // delete other owners' files
    int PermitCreateRoom = 0;      // create folders anywhere
    int ShowSupport = 0;           // the support root in the explorer
    int ShowMySharewellUsers = 0;  // every user's folder under "My Sharewell"
    int EnableWksInfo = 0;         // the "Workspace Info..." command
};
// Read on first use; tests replace the values through the returned reference.
CControlPanelPermissions& ControlPanelPermissions();
