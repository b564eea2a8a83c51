#pragma once
// The server lists a sheet document can be filled from, as the document waits for them: a
// top list (one-shot: the first answer is the list) and the feed's symbol lists (industry groups
// and option chains). InstallSheetListRequests hands the documents a factory over the program's
// feed, the Hot List import its catalogue check, and the Import Hotlist / Option Chain dialogs.

#include <functional>
#include <memory>
#include <string>

#include "sheets/sheet_doc.h"

class CDataFeed;

// A request over the given feed; none when the feed cannot give the list at all (the document
// then reports no answer at once instead of waiting out its time).
std::unique_ptr<ISheetListRequest> MakeSheetListRequest(CDataFeed* feed, SheetListKind kind, const std::string& name);

// feed: where requests go (the data-set manager's feed in the program).
void InstallSheetListRequests(std::function<CDataFeed*()> feed);
