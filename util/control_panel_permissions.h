#pragma once
// The user's publish/subscribe, room and support rights, read from profile section
// "QuindleControlPanel" (every flag 0 when absent).

struct CControlPanelPermissions {
    int PermitSave = 0;            // publish into folders marked "NoSave.inf"
    int PermitDelete = 0;          // delete other owners' files
    int PermitCreateRoom = 0;      // create folders anywhere
    int ShowSupport = 0;           // the support root in the explorer
    int ShowMySharewellUsers = 0;  // every user's folder under "My Sharewell"
    int EnableChat = 0;
    int EnableWksInfo = 0;         // the "Workspace Info..." command
    int DebugWindow = 0;
    int ShowAPED = 0;

    void Load();
};
// Read on first use and again at start-up; tests replace the values through the returned reference.
CControlPanelPermissions& ControlPanelPermissions();
