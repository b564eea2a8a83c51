#pragma once
// The chart window's place in the application: the chart document template makes CChartDoc
// documents shown in CChartView views.

class CBaseDoc;
class QString;
class QWidget;

// Installs the chart document and view makers on the chart template (now, and on the template
// the application makes later).
void InstallChartWindow();
// Opens a chart file (*.chart) as a new chart window; null when it cannot be read.
CBaseDoc* OpenChartFile(const QString& path);
// Asks for a chart file and opens it.
void OpenChartFileFromDialog(QWidget* parent);
