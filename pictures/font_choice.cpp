#include "pictures/font_choice.h"

#include <QFontInfo>

namespace tqfont {

QFont ShownFont(const QFont& described)
{
    QFont shown = described;
    const QString family = QFontInfo(described).family();
    if (!family.isEmpty())
        shown.setFamilies(QStringList{family});
    return shown;
}

FontChoice CompareChoice(const QFont& opened, const QFont& chosen)
{
    // Compared as resolved: the dialog offers whole point sizes and the styles a face has, so a
    // pixel height or a weight the face lacks comes back rounded even when the user chose nothing.
    const QFontInfo was(opened);
    const QFontInfo now(chosen);
    FontChoice choice;
    choice.accepted = true;
    choice.chosen = chosen;
    choice.otherFace = now.family().compare(was.family(), Qt::CaseInsensitive) != 0;
    choice.changed = choice.otherFace || now.pointSize() != was.pointSize() || now.weight() != was.weight() ||
                     now.italic() != was.italic() || chosen.underline() != opened.underline() ||
                     chosen.strikeOut() != opened.strikeOut();
    return choice;
}

QFont ChosenKeepingFace(const QFont& described, const FontChoice& choice)
{
    if (!choice.changed)
        return described;
    QFont font = choice.chosen;
    if (!choice.otherFace)
        font.setFamilies(described.families().isEmpty() ? QStringList{described.family()} : described.families());
    return font;
}

FontChoice ChooseShownFont(QWidget* parent, const QFont& described, const QString& title,
                           QFontDialog::FontDialogOptions options)
{
    const QFont opened = ShownFont(described);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, opened, parent, title, options);
    if (!ok)
        return FontChoice{};
    return CompareChoice(opened, chosen);
}

} // namespace tqfont
