#pragma once
// The small dialogs the chart opens over its own data that live beside the chart rather than in
// it: the line list, the scale, the cursor window's properties and the overlay-symbol table page.
// Their owner fills these in when it is installed; a chart whose hook is empty offers nothing
// for that command (the menu item is greyed).

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "util/log_font.h"

class CChartDoc;
class CChartStudy;
class QWidget;

struct ChartSideDialogs {
    // "Lines": the chart's drawing tools listed, edited and removed. Modal.
    std::function<void(QWidget* parent, CChartDoc* doc)> runLines;
    // Set Scale: starts with max and min; true on OK with both entered values.
    std::function<bool(QWidget* parent, double* maximum, double* minimum)> runSetScale;
    // Cursor Window Properties: colours and font edited in place, each study's show-in-cursor-
    // window flag set from its row; true on OK.
    std::function<bool(QWidget* parent, LogFont* font, uint32_t* text, uint32_t* background,
                       const std::vector<CChartStudy*>& studies)> runCursorWindowProps;
    // The overlay-symbol table page of the "Overlay Symbols" sheet, for the chart's symbol. It
    // edits the table directly.
    std::function<QWidget*(QWidget* parent, const QString& symbol)> makeOverlaySymbolsPage;
};
ChartSideDialogs& GetChartSideDialogs();
