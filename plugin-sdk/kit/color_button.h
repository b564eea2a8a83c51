#pragma once
// Controls of the display plug-ins' properties dialogs: the colour combo lists the user's palette
// and offers the colour dialog through its last item, "More..."; the check row is a labelled
// check box.

#include "dialog_placement.h"

#include <QColor>
#include <QFontDialog>
#include <cstdint>
#include <vector>

class QCheckBox;
class QFont;
class QComboBox;
class QFormLayout;
class QLabel;
class QString;
class QWidget;
struct TqLogFont;

namespace tqkit {

std::uint32_t FromQColor(const QColor& c);

// The program's palette (section "PaletteList" of its profile: "Count" entries "Pal0"...,
// missing ones skipped), or the 16 standard colours when it holds none.
std::vector<std::uint32_t> PaletteColors();

// A colour combo with the palette's first colour selected; its object name is the control id. Items: the palette,
// then "More..." (item data -1), which opens the colour dialog; a colour chosen there is selected
// (joining the list before "More..." when it lacks it), a cancelled dialog keeps the selection.
QComboBox* PaletteCombo(QWidget* parent, int id);
// Selects the colour, adding it before "More..." when the list lacks it.
void SelectComboColor(QComboBox* combo, std::uint32_t color);
// The selected colour; 0 while nothing is selected.
std::uint32_t ComboColor(const QComboBox* combo);
// A palette combo editing *value in place, its colour selected.
QComboBox* ColorCombo(QWidget* parent, std::uint32_t* value, int id);
// A check box added as a row of form; its object name is the control id.
QCheckBox* CheckRow(QFormLayout* form, QWidget* parent, const char* text, bool value, int id);
// The font a description makes: face, character height, weight, italic, underline, strike-out.
QFont FontOfLogFont(const TqLogFont& font);
// The description takes the whole of a chosen font (the fields FontOfLogFont reads); the width,
// character set and pitch stay as they were.
void StoreChosenFont(TqLogFont& font, const QFont& chosen);
// The font dialog over a font description, opened on the font as it is shown; true after OK. A
// choice of another face stores the chosen font (StoreChosenFont); another size or style alone
// keeps the face; an OK without a choice leaves the description as it was, so a face this machine
// only substitutes is not replaced by its substitute.
bool ChooseLogFont(QWidget* parent, TqLogFont& font, QFontDialog::FontDialogOptions options = {});
// A row of form: the text "Sample" in the font (object name sampleId) and the button (object
// name buttonId) that opens the font dialog over *font; the sample follows every choice.
QLabel* FontSampleRow(QFormLayout* form, QWidget* parent, TqLogFont& font, const QString& buttonText, int buttonId,
                      int sampleId);

} // namespace tqkit
