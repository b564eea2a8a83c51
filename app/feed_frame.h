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

// Builds the pane catalogue, loads the settings, applies and refreshes the panes.
void FeedFrameLoadStatusBar(CMainFrame* frame);
void FeedFrameSaveStatusBar(CMainFrame* frame);
// The market clock ("MainFrame"/"ViewMarketClock", default Yes), memory statistics
// ("ViewMemoryStats", default Yes) and, with the control-panel permission, the debug window.
void FeedFrameCreateToolWindows(CMainFrame* frame);
void FeedFrameDestroyToolWindows(CMainFrame* frame);
// The width along the right-hand side of the document area that the ticked tool windows with no
// stored place open in (0 when there are none): windows the program fits to the area (a first
// start's workspace) leave it free, so the tool windows cover none of them.
int FeedFrameToolWindowColumn(CMainFrame* frame);
// Scales the visible document windows to fill the document area less that column (a first
// start's workspace, made for another screen).
void FitWindowsBesideToolWindows(CMainFrame* frame);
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
