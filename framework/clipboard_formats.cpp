/*
 * Defines the MIME type strings for the grid-column and explorer items that windows drag or paste.
 */
#include "framework/clipboard_formats.h"

const char* const kClipboardSqGridColumn = "application/x-tolvanequote-sqgridcolumn";
const char* const kClipboardSqExplorer = "application/x-tolvanequote-sqexplorer";
const char* const kClipboardSqLocalExplorer = "application/x-tolvanequote-sqlocalexplorer";
