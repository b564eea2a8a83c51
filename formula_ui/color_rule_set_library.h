#pragma once
// The colour-rule set library's Save, Load and Delete buttons over a "Name:" combo, as the
// sheet's column colours page and the snapshot cell's rules page both offer them. The buttons
// decide here, once: each page only hands over the set it shows and shows the set it gets back.

#include <optional>

#include "formula/color_rules_mgr.h"

class QComboBox;
class QWidget;

// The library's set names, none selected and the edit text empty.
void FillColorRuleSetNames(QComboBox* names);

// Save: the trimmed name must not be empty; the library's set of that name (any case) is replaced
// by a copy of pageSet, or pageSet is added under the name, and the library file is written. A
// file that cannot be written is said. The name gets a row unless one of that text (any case)
// exists. False when nothing was stored.
bool SaveColorRuleSetToLibrary(QWidget* parent, QComboBox* names, const CColorRuleSet& pageSet);

// Load: a copy of the set of the trimmed name (any case), its rules in evaluation order; none
// when the library has no such set.
std::optional<CColorRuleSet> LoadColorRuleSetFromLibrary(const QComboBox* names);

// Delete: removes the set of the trimmed name (any case), writes the library file (a file that
// cannot be written is said) and removes the name's row.
void DeleteColorRuleSetFromLibrary(QWidget* parent, QComboBox* names);
