/*
 * Holds the process-wide dialog runners and chart requests, each created on first use.
 */
#include "studies/formula_study_dialogs.h"

FormulaStudyDialogs& GetFormulaStudyDialogs()
{
    static FormulaStudyDialogs dialogs;
    return dialogs;
}

ChartStudyRequests& GetChartStudyRequests()
{
    static ChartStudyRequests requests;
    return requests;
}
