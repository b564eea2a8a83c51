#pragma once
// A window centred on the screen or on its parent stands centred at the size it opens with: the
// size is settled first (its layout's, unless it was given one), then the place is reckoned, so a
// dialog that would take its layout's size only as it shows does not open off centre.

#include <functional>

class QRect;
class QWidget;

void CentreWindowOn(QWidget* window, const QRect& area);
// On the available area of the window's screen.
void CentreWindowOnScreen(QWidget* window);
// On its parent's window; on the screen when it has none.
void CentreWindowOnParent(QWidget* window);
// For a dialog's setVisible: as it is about to show, fill runs, and the first time it shows it is
// centred on its parent at the size the fill gave it (a window centred before it is filled grows
// off centre; one owned by a hidden window would be centred over that window by the system).
void PrepareToShow(QWidget* window, bool visible, bool& centred, const std::function<void()>& fill);
