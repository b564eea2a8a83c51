#pragma once
// The row of buttons every property sheet ends with: OK, Cancel and Apply, named "1", "2" and
// "12321" (the ids the framework's sheets give them). One builder, so that every sheet offers
// Apply alike and decides alike when it may be pressed.

#include <functional>

class QBoxLayout;
class QDialog;
class QDialogButtonBox;

// OK runs the sheet's accept(), Cancel its reject(). Apply runs `apply` and leaves the sheet
// open; a sheet that gives none keeps Apply disabled (its pages never mark themselves changed,
// so only OK writes them back).
QDialogButtonBox* AddPropertySheetButtons(QDialog* sheet, QBoxLayout* layout,
                                          std::function<void()> apply = {});
