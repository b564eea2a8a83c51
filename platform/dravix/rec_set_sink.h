#pragma once

// ITRecSetSink: the notification interface of every dravix set.
//
// A set calls its sink when its data change: from the library's own feed thread in threaded
// mode, or from the thread that steps the market in manual mode (DravixClient::Step/Pump).
// The library never holds a lock of its own while it calls a sink, and it never calls a sink
// between a reader's EnterRead and LeaveRead on another thread (it changes a set's data only
// under that set's read lock, then notifies after releasing it). A sink may take the set's read
// lock (EnterRead/LeaveRead) inside the call.
//
// Once SetSink(NULL) on the set, or the client's Delete...Set of the set, has returned, no call
// of the old sink is running and none starts later; the caller may then free the sink. (A sink
// that clears itself from inside its own callback is the one exception to "not running": its
// own call finishes after SetSink returns.) Therefore do not call SetSink or Delete...Set while
// holding a lock that the sink itself takes, or while holding the set's read lock on a thread
// other than the one that will take it in the sink.
//
// Each set kind uses one operation: record, snapshot (for "symbol resolved"), top-list and
// symbol sets call OnUpdate; snapshot sets call OnSnapshotFields for quote changes; Level II
// sets call OnLevelIIUpdate. The return value is passed back to the library, which ignores it.

#include "platform/dravix/dravix_export.h"

class DravixSet;
class SnapshotSet;
class LevelIISet;

class DRAVIX_EXPORT ITRecSetSink {
public:
    virtual ~ITRecSetSink();

    // Record sets: a = dravix::RecordNotice, b and c as that notice says.
    // Top-list sets: a = 1 (new data), b = record count, c = 0.
    // Symbol sets: a = dravix::SymbolSetNotice (3 complete), b = symbol count, c = 0.
    virtual long OnUpdate(DravixSet* set, long a, long b, long c) = 0;

    // Snapshot sets: count changed fields whose indices (dravix::SnapshotField, one byte each)
    // are in fields. fields == NULL (count 0) means "every field may have changed": sent once
    // when the symbol is resolved (or found unknown) and after a reset.
    virtual long OnSnapshotFields(SnapshotSet* set, int count, const unsigned char* fields);

    // Level II sets: a = dravix::LevelIINotice, b = side (1 bid, 0 ask), c = row, d = 0.
    virtual long OnLevelIIUpdate(LevelIISet* set, long a, long b, long c, long d);
};
