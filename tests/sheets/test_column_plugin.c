/* A quote-sheet column plug-in for the grid tests: each cell shows "<symbol>#<n>" where n counts
 * the cells the column created; the sort value is the symbol's length, and -1 for a row that has
 * no cell (as plug-ins in the field answer for handle 0); every cell is dirty. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tq_plugin_sdk.h"

#define EXPORT __attribute__((visibility("default")))

typedef struct Column {
    int created;
    int destroyed;
    char settings[64];
} Column;

typedef struct Cell {
    char text[64];
    int length;
} Cell;

static int g_liveCells;
static int g_helpAsked;

EXPORT int32_t TestLiveCells(void) { return g_liveCells; }
EXPORT int32_t TestHelpAsked(void) { return g_helpAsked; }
EXPORT uint32_t QSPGetFlags(void) { return 0; }
EXPORT void QSPGetDesc(char* b, int32_t n) { snprintf(b, (size_t)n + 1, "Test column"); }
EXPORT int32_t QSPProperties(void* parent) { (void)parent; return 0; }
EXPORT int32_t QSPColumnGetTextAlignment(void* col) { (void)col; return 6; }
EXPORT void QSPColumnGetHeading(void* col, char* b, int32_t n)
{
    snprintf(b, (size_t)n + 1, "Test %s", ((Column*)col)->settings);
}
EXPORT TqBool QSPColumnIsOwnerDraw(void* col) { (void)col; return 0; }
EXPORT void* QSPColumnCreate(CPluginHost* host) { (void)host; return calloc(1, sizeof(Column)); }
EXPORT void QSPColumnDestroy(void* col) { free(col); }
EXPORT TqBool QSPColumnProperties(void* col, void* parent) { (void)col; (void)parent; return 0; }
EXPORT void* QSPCellCreate(void* col, const char* symbol)
{
    Column* c = (Column*)col;
    Cell* cell = (Cell*)calloc(1, sizeof(Cell));
    snprintf(cell->text, sizeof cell->text, "%s#%d", symbol, ++c->created);
    cell->length = (int)strlen(symbol);
    ++g_liveCells;
    return cell;
}
EXPORT void QSPCellGetText(void* col, void* cell, char* b, int32_t n)
{
    (void)col;
    if (cell)
        snprintf(b, (size_t)n + 1, "%s", ((Cell*)cell)->text);
}
EXPORT void QSPCellDestroy(void* cell)
{
    if (cell) {
        --g_liveCells;
        free(cell);
    }
}
EXPORT void QSPCellDraw(void* col, void* cell, void* painter, const TqRect* r, TqBool alt, TqColorRef c)
{
    (void)col; (void)cell; (void)painter; (void)r; (void)alt; (void)c;
}
EXPORT void QSPColumnSave(void* col, char* b, int32_t n) { snprintf(b, (size_t)n + 1, "%s", ((Column*)col)->settings); }
EXPORT void QSPColumnLoad(void* col, const char* text)
{
    snprintf(((Column*)col)->settings, sizeof ((Column*)col)->settings, "%s", text);
}
EXPORT TqBool QSPCellIsDirty(void* col, void* cell) { (void)col; return cell != 0; }
EXPORT void QSPGetVerInfo(TqGuid* guid, int32_t* version)
{
    const TqGuid g = {0x1A2B3C4D, 0x5E6F, 0x7081, {0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8, 0x09}};
    *guid = g;
    *version = 1;
}
EXPORT int32_t QSPCellSortValue(void* col, void* cell) { (void)col; return cell ? ((Cell*)cell)->length : -1; }
EXPORT void QSPGetHelpUrl(void* col, char* b, int32_t n)
{
    (void)col;
    ++g_helpAsked;
    snprintf(b, (size_t)n + 1, "https://plugin.example/column-help");
}
