#pragma once
// The Level II window's place in the application: the Level II template makes CLIIDoc documents
// in CLIIFrame frames whose client holds the meter and the bid and ask panes.

void InstallLevelIIWindow();
