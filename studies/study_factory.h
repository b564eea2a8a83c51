#pragma once
// The study factory: which study object the chart makes for a study type or for the type name of
// a "StudyType=" line of the chart file.
//
// Kinds this build does not have yet (and names no kind has) are made as CKeptStudy: it holds its
// pane, draws nothing, and writes back the block it read, so a chart file passing through this
// build loses nothing. A kind that arrives later is listed in StudyKindIsBuilt and made here.

#include <memory>
#include <string_view>

#include "studies/chart_study.h"

// True when this build draws the type with a study kind of its own.
bool StudyKindIsBuilt(int type);

// A new study of the type: the price study with overlay index 0 and the given document; a kind
// not built yet as a kept study of that type (it writes a fresh block of its own). Null for 24
// or any other number outside 0..23.
std::unique_ptr<CChartStudy> CreateStudyOfType(int type, const CChartDocSettings* doc);

// What the chart reader makes for a "StudyType=" name before it calls ReadBlock: the kind of
// that name when it is built, else a kept study that keeps the block verbatim (also for a name
// no kind has, so a misspelt or foreign block is written back unchanged). Never null.
// A "Plugin" block makes an unbound plug-in study: its block names the library.
std::unique_ptr<CChartStudy> CreateStudyForBlock(std::string_view typeName, const CChartDocSettings* doc);
