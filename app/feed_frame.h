#pragma once
// What the main frame holds of the feed's connection display: the status bar's panes, the
// market clock, the memory statistics and debug windows, and the frame's two timers. The
// frame's hooks call these; the parts live in one object owned by the frame.

class CFrameTimers;
class CMainFrame;
class CMainStatusBar;
class CMarketClockDlg;
class CMemoryStatsDlg;
class CDebugWindowDlg;
class QString;

// Builds the pane catalogue, loads the settings, applies and refreshes the panes.
void FeedFrameLoadStatusBar(CMainFrame* frame);
void FeedFrameSaveStatusBar(CMainFrame* frame);
// The market clock ("MainFrame"/"ViewMarketClock", default Yes), memory statistics
// ("ViewMemoryStats", default Yes) and, with the control-panel permission, the debug window.
void FeedFrameCreateToolWindows(CMainFrame* frame);
void FeedFrameDestroyToolWindows(CMainFrame* frame);
// The column down the right-hand side of the document area where the ticked tool windows stand
// (0 when none stands there): the ones waiting to open there at the frame's first show, and the
// shown ones standing against the area's right-hand edge, each taking no more than its own width
// (a tool window put anywhere else takes nothing). The area keeps its windows out of it (Tile,
// Cascade, new and maximised windows, and windows kept inside the area), so the tool windows
// cover none of them; it follows the tool windows as they move, show and hide.
int FeedFrameToolWindowColumn(CMainFrame* frame);
// Scales the visible document windows to fill the document area less that column (a first
// start's workspace, made for another screen).
void FitWindowsBesideToolWindows(CMainFrame* frame);
// A first start's workspace: read from path, its windows fitted beside the tool windows, and that
// fitted layout written back into path when path is the user's own copy (in the user folder,
// never the file shipped beside the program), so that the workspace the user opens again later
// is the one the first start showed. Nothing asks at Exit: the fit is the program's doing. False
// when the workspace could not be read.
bool OpenFirstStartWorkspace(CMainFrame* frame, const QString& path);
void FeedFrameTimer1(CMainFrame* frame);
void FeedFrameTimer2(CMainFrame* frame);
// The feed reports "ready" to the frame (it logged on again after a stall moved it or a server
// switch): subscriptions it refused while it was away are queued again at once instead of
// waiting for the data-set manager's periodic retry.
void FeedFrameFeedReady(CMainFrame* frame);

// The parts of a frame (null before the frame's creation made them).
CMainStatusBar* FeedFrameStatusBar(CMainFrame* frame);
CMarketClockDlg* FeedFrameMarketClock(CMainFrame* frame);
CMemoryStatsDlg* FeedFrameMemoryStats(CMainFrame* frame);
CDebugWindowDlg* FeedFrameDebugWindow(CMainFrame* frame);
CFrameTimers* FeedFrameTimers(CMainFrame* frame);
