#pragma once
// Clipboard formats of the grids and the explorer (MIME types of their own), shared by every
// window that drags or pastes their items.

extern const char* const kClipboardSqGridColumn;
extern const char* const kClipboardSqExplorer;
extern const char* const kClipboardSqLocalExplorer;
