#pragma once
// Alt+letter in a dialog presses the button that carries the letter as its mnemonic ("&OK"),
// from whichever field has the focus, multi-line text and formula boxes included, and never
// types the letter; every other key keeps the meaning its field gives it (Tab in a formula box,
// Return in a multi-line box). Installed once on the application, the rule reaches every dialog
// the program or Qt opens, message boxes and file dialogs too.

class QCoreApplication;
class QDialog;
class QKeyEvent;

void InstallDialogKeys(QCoreApplication* app);

// Alt, with or without Shift, and a letter or digit: the keys that press a button of a dialog.
bool IsDialogMnemonicKey(const QKeyEvent& event);

// The standard buttons (OK, Cancel, Yes, No, ...) get their first letter as mnemonic where the
// desktop's texts give them none and no other button of the dialog carries that letter.
void GiveStandardButtonsMnemonics(QDialog* dialog);
