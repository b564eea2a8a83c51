#pragma once
// The colour button of the display plug-ins' properties dialogs: it shows a colour reference and
// offers the colour dialog when clicked.

#include <QColor>
#include <cstdint>

class QPushButton;
class QWidget;

namespace tqkit {

std::uint32_t FromQColor(const QColor& c);
// The button edits *value in place; its object name is the control id.
QPushButton* ColorButton(QWidget* parent, std::uint32_t* value, int id);

} // namespace tqkit
