#pragma once
// Where a plug-in's dialog opens: centred over the window it was opened for.

class QWidget;

namespace tqkit {

// Has the dialog open centred over the widget (a chart or room window inside the frame) at the
// size its layout settles on as it shows, not over the widget's top-level window as a dialog
// does alone. Every plug-in dialog that opens over its own window asks this.
void CentreDialogOver(QWidget* dialog, const QWidget* over);

} // namespace tqkit
