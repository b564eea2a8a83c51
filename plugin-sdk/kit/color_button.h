#pragma once
// Controls of the display plug-ins' properties dialogs: the colour button shows a colour
// reference and offers the colour dialog when clicked; the check row is a labelled check box.

#include <QColor>
#include <cstdint>

class QCheckBox;
class QFormLayout;
class QPushButton;
class QWidget;

namespace tqkit {

std::uint32_t FromQColor(const QColor& c);
// The button edits *value in place; its object name is the control id.
QPushButton* ColorButton(QWidget* parent, std::uint32_t* value, int id);
// A check box added as a row of form; its object name is the control id.
QCheckBox* CheckRow(QFormLayout* form, QWidget* parent, const char* text, bool value, int id);

} // namespace tqkit
