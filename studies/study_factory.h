#pragma once
// The study factory: which study object the chart makes for a study type or for the type name of
// a "StudyType=" line of the chart file.
//
// One table decides the kind of each type, asked by number and by name alike. A name no kind has
// is made as CKeptStudy: it holds its pane, draws nothing, and writes back the block it read, so
// a chart file passing through this build loses nothing.

#include <memory>
#include <string_view>

#include "studies/chart_study.h"

// True when this build draws the type with a study kind of its own.
bool StudyKindIsBuilt(int type);

// A new study of the type: the price study with overlay index 0 and the given document; a
// plug-in study bound to no library; every other kind with its defaults. Null for 24 or any
// other number outside 0..23.
std::unique_ptr<CChartStudy> CreateStudyOfType(int type, const CChartDocSettings* doc);

// What the chart reader makes for a "StudyType=" name before it calls ReadBlock: the kind of
// that name, as CreateStudyOfType makes it ("Plugin": unbound until its block names the
// library); a name no kind has becomes a kept study that keeps the block verbatim, so a misspelt
// or foreign block is written back unchanged. Never null.
std::unique_ptr<CChartStudy> CreateStudyForBlock(std::string_view typeName, const CChartDocSettings* doc);
