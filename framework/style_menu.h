#pragma once
// The style commands of a document, in the one form every window kind offers them: "Load
// Style...", "Save Style...", "Set as Default Style", "Load Default Style", then the document's
// recent styles (8700 onward) appended where "Load Style..." stands. The items carry their
// command ids; their states and actions are the document's (its OnCmdMsg).

class CBaseDoc;
class QMenu;

void FillStyleMenu(QMenu* menu, const CBaseDoc& doc);
