#pragma once

// The program's one data service as start-up and shut-down use it: made with the log-in dialog
// and the sector/industry chooser, logged in at start, quiet-waited, stopped and freed at exit.
// GUI thread only.

#include <string>

class CRankDataService;
class QWidget;

// Constructs the service once (its connections belong to the calling thread) with its cells
// (CreateProgramDataServiceCells), whose formula fields belong to the provider handle that is
// the service's own address (the start-up's provider array holds the same handle); the dialogs
// open over `parent`. Later calls answer the same service.
CRankDataService* CreateProgramDataService(QWidget* parent = nullptr);

// The log-in at start-up: the log-in dialog until a log-in succeeds (true) or the user cancels
// (false, which ends start-up).
// Scripted runs and tests of the whole program set TOLVANEQUOTE_DATA_SERVICE_USER (and, when
// the service wants one, TOLVANEQUOTE_DATA_SERVICE_PASSWORD): then no dialog opens; one log-in
// is tried with that name and the profile's other log-in settings, its outcome goes to the
// debug log and start-up goes on either way (requests wait for a later log-in).
bool StartProgramDataService();

// Waits until the data connection has been quiet for 2.5 s (nothing to wait for while it is
// not connected).
void WaitProgramDataServiceQuiet();
void StopProgramDataService();
void FreeProgramDataService();

// Reads the log-in settings of the profile section "T7V" into the service's settings (not the
// password, which lives in the secret store).
void LoadDataServiceSettings(CRankDataService& service);
