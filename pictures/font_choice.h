#pragma once
// The font dialog over a font the program keeps by name. A stored face is often no family of this
// machine ("Courier", "Arial", "MS Sans Serif"): the font engine shows it through a substitute,
// but the dialog only knows real families and would open on its own default instead, so an OK
// without a choice would replace the user's face. The dialog therefore opens on the font as it is
// shown, and tells whether the user chose anything else, so the stored face stays as it was when
// the face shown was kept. Qt only: the program's helpers and the plug-ins' display kit share it.

#include <QFont>
#include <QFontDialog>
#include <QString>

class QWidget;

namespace tqfont {

struct FontChoice {
    bool accepted = false;
    // Something other than the font shown at the opening: face, size or style.
    bool changed = false;
    // The face chosen is another family than the one shown (a changed size or style alone keeps
    // the stored face).
    bool otherFace = false;
    QFont chosen;
};

// The font as the screen shows the described one: its family is the one the font engine resolved.
QFont ShownFont(const QFont& described);
// What a confirmed dialog chose, compared with the font it opened on.
FontChoice CompareChoice(const QFont& opened, const QFont& chosen);
// The font to put in place of described after a confirmed dialog: described itself when nothing
// was chosen, the chosen size and style over described's face when the face was kept, else the
// chosen font.
QFont ChosenKeepingFace(const QFont& described, const FontChoice& choice);
// The font dialog opened over ShownFont(described).
FontChoice ChooseShownFont(QWidget* parent, const QFont& described, const QString& title = QString(),
                           QFontDialog::FontDialogOptions options = {});

} // namespace tqfont
