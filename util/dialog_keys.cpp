/*
 * Makes Alt plus a letter or digit in a dialog press the button with that mnemonic, and never type
 * the letter into a field. One application-wide event filter gives each dialog's standard buttons
 * a mnemonic as the dialog shows. It also refuses the override a focused field would claim when a
 * visible, enabled button of the dialog carries that letter, and swallows the key press when no
 * button took it.
 */
#include "util/dialog_keys.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace {

QDialog* DialogOf(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // Any widget inside a dialog window resolves to that dialog; a widget in another kind of
    // window gives null, so the filter leaves it alone.
    return widget ? qobject_cast<QDialog*>(widget->window()) : nullptr;
}

// The key of a button's mnemonic ("&OK" -> Key_O), 0 when it has none.
int MnemonicKeyOf(const QAbstractButton* button)
{
    const QKeySequence mnemonic = QKeySequence::mnemonic(button->text());
    // Only the first key of the sequence counts; a text with no ampersand letter gives an empty
    // sequence and so 0.
    return mnemonic.isEmpty() ? 0 : mnemonic[0].key();
}

bool HasButtonWithMnemonic(QDialog* dialog, int key)
{
    // Comparing window() skips buttons that sit in separate child windows of the dialog.
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->window() == dialog && button->isVisible() && button->isEnabled() && MnemonicKeyOf(button) == key)
            return true;
    return false;
}

class DialogKeys final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            // Running on every show is harmless: a text that already holds an ampersand is
            // skipped, so no second one is added.
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow())
                GiveStandardButtonsMnemonics(dialog);
            return false;
        case QEvent::ShortcutOverride: {
            // A field that claims the key (to type it) would keep the button's shortcut from
            // running: the field is not asked when a button of its dialog carries the letter.
            auto* key = static_cast<QKeyEvent*>(event);
            QDialog* dialog = IsDialogMnemonicKey(*key) ? DialogOf(watched) : nullptr;
            if (!dialog || !HasButtonWithMnemonic(dialog, key->key()))
                return false;
            key->ignore();
            return true;
        }
        case QEvent::KeyPress: {
            // No button took it: the letter is not typed either.
            auto* key = static_cast<QKeyEvent*>(event);
            if (!IsDialogMnemonicKey(*key) || !DialogOf(watched))
                return false;
            key->accept();
            return true;
        }
        default:
            return false;
        }
    }
};

} // namespace

void InstallDialogKeys(QCoreApplication* app)
{
    const QString name = QStringLiteral("DialogKeys");
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* keys = new DialogKeys(app);
    keys->setObjectName(name);
    app->installEventFilter(keys);
}

bool IsDialogMnemonicKey(const QKeyEvent& event)
{
    // Shift and keypad are ignored, so Alt+Shift+O counts as Alt+O; Ctrl or Meta together with Alt
    // does not count.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const int key = event.key();
    return modifiers == Qt::AltModifier && ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9));
}

void GiveStandardButtonsMnemonics(QDialog* dialog)
{
    if (!dialog)
        return;
    const QList<QAbstractButton*> buttons = dialog->findChildren<QAbstractButton*>();
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons()) {
            const QString text = button->text();
            if (box->standardButton(button) == QDialogButtonBox::NoButton || text.isEmpty() || text.contains(QLatin1Char('&'))
                || !text.at(0).isLetterOrNumber())
                continue;
            // The key of the text's first character, as "&Save" gives Key_S.
            const int key = QKeySequence::mnemonic(QLatin1Char('&') + text)[0].key();
            bool taken = false;
            // Checked against every button's current mnemonic, including ones given earlier in
            // this loop, so a Save button next to "&Settings" gets none.
            for (const QAbstractButton* other : buttons)
                taken = taken || (other != button && MnemonicKeyOf(other) == key);
            if (!taken)
                button->setText(QLatin1Char('&') + text);
        }
    }
}
