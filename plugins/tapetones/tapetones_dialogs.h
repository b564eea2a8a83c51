#pragma once
// The tape's dialogs: "Colors", the filters ("Properties") and "Sound". Each works on a copy
// and stores it on OK; true then.

#include "tapetones_model.h"

#include <string>
#include <vector>

class QWidget;
namespace tqkit {
class PluginModule;
}

// The module of tapetones: its application name is the caption of the dialogs' messages.
tqkit::PluginModule& TapeTonesModule();

bool RunTapeColors(QWidget* parent, tapetones::TapeColors& colors);
bool RunTapeFilters(QWidget* parent, tapetones::TapeFilters& filters);
bool RunTapeSound(QWidget* parent, tapetones::ToneSettings& tones, const std::vector<std::string>& devices);
