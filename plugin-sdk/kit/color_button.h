#pragma once
// Controls of the display plug-ins' properties dialogs: the colour button shows a colour
// reference and offers the colour dialog when clicked; the check row is a labelled check box.

#include <QColor>
#include <cstdint>

class QCheckBox;
class QFormLayout;
class QPushButton;
class QWidget;
struct TqLogFont;

namespace tqkit {

std::uint32_t FromQColor(const QColor& c);
// The button edits *value in place; its object name is the control id.
QPushButton* ColorButton(QWidget* parent, std::uint32_t* value, int id);
// A check box added as a row of form; its object name is the control id.
QCheckBox* CheckRow(QFormLayout* form, QWidget* parent, const char* text, bool value, int id);
// The font dialog over a font description; true, and the description changed, after OK.
bool ChooseLogFont(QWidget* parent, TqLogFont& font);

} // namespace tqkit
