#pragma once
// "Market Profile Properties": colours, grid and separator switches, and the segment letters and
// colours. Edits a copy; true (and the settings changed) only after OK.

class QWidget;
struct ProfileBarsSettings;

bool RunProfileBarsProperties(QWidget* parent, ProfileBarsSettings& settings);
