#pragma once

// The process-wide busy count. Periodic work (auto-save, the auto-cycler, view refreshes)
// stands back while it is above 0: the main frame holds it for the rest of the process once it
// starts to close, workspace reads and writes hold it while they run.
int GetBusyCount();
inline bool IsAppBusy() { return GetBusyCount() > 0; }

class CBusyMarker {
public:
    // holdOn adds 2 but the destructor takes back only 1, so a marker made with holdOn keeps the
    // count above 0 for good (the frame's close: nothing periodic may run after it).
    explicit CBusyMarker(bool holdOn = false);
    ~CBusyMarker();
    CBusyMarker(const CBusyMarker&) = delete;
    CBusyMarker& operator=(const CBusyMarker&) = delete;
};
