#pragma once
// The two dialogs that edit formula-driven studies live with the formula dialogs (formula_ui/),
// which sit above the studies in the link order. The studies name here what they exchange with
// the dialogs; the formula dialogs' installer fills the runners. Left empty (a build or a test
// without the dialogs), a study's properties command does nothing and reports "not confirmed".

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

// What the "Study Formula" dialog edits: a formula study's values, or a new study's when the chart
// opens it with none.
struct StudyFormulaValues {
    QString name;
    QString formula;
    QString userInterval;        // "Default", "AsIs", minutes or a letter; empty for none
    int lineThickness = 1;       // 1..8
    uint32_t lineColor = 0;      // colour reference (0x00BBGGRR)
    int dotThickness = 3;        // 1..8
    uint32_t dotColor = 0;
    int plotType = 1;            // 0 zig-zag, 1 square, 2 dot, 3 zig-zag dot, 4 square dot, 5 histogram
    bool axisLeft = false;
    bool axisRight = true;
    bool showNameLabels = false;
    bool showData = false;
    bool showMarkers = false;
    bool extendLines = false;
    bool pricePane = false;
    bool dontPlotZero = false;
};

// What the "Color Study" dialog edits: an ordered list of (condition formula, colour) rules.
struct ColorStudyValues {
    QStringList formulas;        // evaluated from the first to the last
    std::vector<uint32_t> colors;// same count and order as formulas
    QString name;
    QString userInterval;
    bool axisLeft = false;
    bool axisRight = true;
    bool fillTimeFrame = false;
};

struct FormulaStudyDialogs {
    // Each runs its dialog modally over `values` (read before, written on OK) and returns 1 when
    // the user confirmed, 2 otherwise. `isNew` tells the Study Formula dialog it makes a study.
    std::function<int(QWidget* parent, StudyFormulaValues& values, bool isNew)> runStudyFormula;
    std::function<int(QWidget* parent, ColorStudyValues& values)> runColorStudy;
    // The "Easy Alerts" dialog: origin 0 the application, 1 a chart view, 2 a quote-sheet view
    // (originView null for origin 0); symbol may be empty.
    std::function<void(QWidget* parent, int origin, QWidget* originView, const QString& symbol,
                       const QString& interval)> runEasyAlerts;
};
FormulaStudyDialogs& GetFormulaStudyDialogs();

// What the formula dialogs ask of a chart view they did not open from; the chart's installer
// fills it.
struct ChartStudyRequests {
    // Adds a colour study named `name` with one rule (formula, colour 0x00FF00) and the user
    // interval "Default" to the chart view.
    std::function<void(QWidget* chartView, const QString& formula, const QString& name)> addColorStudy;
};
ChartStudyRequests& GetChartStudyRequests();
