#pragma once
// Plugs the formula and alert dialogs into the program: the studies' dialog runners, the
// application's alert services and the simple-alert document type.
void InstallFormulaDialogs();
