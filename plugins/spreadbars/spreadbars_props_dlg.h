#pragma once

class QWidget;
struct SpreadBarsSettings;

// The "Properties" dialog over a copy of the settings; true, and the settings stored, after OK.
bool RunSpreadBarsProperties(QWidget* parent, SpreadBarsSettings& s);
