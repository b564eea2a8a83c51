#include "sheets/grid/cell_editors.h"

#include "util/text_record.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace {
// Codes that start an edit without typing anything into it.
bool IsNavigationStart(int code)
{
    switch (code) {
    case kEditStartedByMouse: case 9: case 13: case 32: case 33: case 35: case 36: case 38: case 39: case 40:
        return true;
    default:
        return false;
    }
}
} // namespace

// --- edit box ---------------------------------------------------------------------------------

CCellEdit::CCellEdit(QWidget* parent, const QRect& rect, int row, int column, const QString& initialText,
                     int firstChar)
    : QLineEdit(parent), m_row(row), m_column(column), m_initialText(initialText),
      m_exitOnArrows(firstChar != kEditStartedByMouse)
{
    setFrame(false);   // the grid draws the cell's border
    setGeometry(rect);
    if (parent)
        setFont(parent->font());
    setText(initialText);
    show();
    setFocus();
    if (!initialText.isEmpty())
        selectAll();   // the caret ends up at the end, in view
    if (!IsNavigationStart(firstChar) && firstChar > 0) {
        // Typed like a key, so the character replaces the selected text.
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(firstChar)));
        QLineEdit::keyPressEvent(&typed);
        GrowToText();
    }
}

void CCellEdit::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        EndEdit(key);
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (m_exitOnArrows || ctrl) {
            EndEdit(key);
            return;
        }
        // The edit keeps them: a line edit passes them on, and the grid behind would move.
        QLineEdit::keyPressEvent(e);
        e->accept();
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        EndEdit(key);
        return;
    case Qt::Key_Escape:
        setText(m_initialText);
        EndEdit(key);
        return;
    default:
        break;
    }
    QLineEdit::keyPressEvent(e);
    if (!e->text().isEmpty())
        GrowToText();
}

void CCellEdit::GrowToText()
{
    const int wanted = fontMetrics().horizontalAdvance(text() + QStringLiteral("  ")) + 2 * frameWidthHint();
    if (wanted <= width())
        return;
    int widest = wanted;
    if (QWidget* parent = parentWidget())
        widest = std::min(wanted, WinRect::fromQRect(parent->contentsRect()).right - x());
    if (widest > width())
        resize(widest, height());
}

int CCellEdit::frameWidthHint() const { return hasFrame() ? 3 : 1; }

void CCellEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    EndEdit(0);
}

void CCellEdit::EndEdit(int key)
{
    if (m_ended)
        return;
    m_ended = true;
    if (key)
        m_lastKey = key;
    const QString finalText = text();
    // The grid decides what the text means (and takes the focus back after a key); the edit
    // closes afterwards.
    QPointer<CCellEdit> self(this);
    emit editEnded(m_row, m_column, finalText, m_lastKey);
    if (self) {
        hide();
        deleteLater();
    }
}

// --- list ---------------------------------------------------------------------------------------

CCellCombo::CCellCombo(QWidget* parent, const QRect& rect, int row, int column, const QString& initialText,
                       const QStringList& items, bool editable, int firstChar)
    : QComboBox(parent), m_row(row), m_column(column), m_initialText(initialText),
      m_exitOnArrows(firstChar != kEditStartedByMouse)
{
    setEditable(editable);
    addItems(items);
    setGeometry(rect);
    if (parent)
        setFont(parent->font());
    const int at = findText(initialText);
    if (at >= 0)
        setCurrentIndex(at);
    else if (editable)
        setEditText(initialText);
    if (QLineEdit* child = lineEdit()) {
        child->setObjectName(QStringLiteral("1001"));
        child->installEventFilter(this);
    }
    show();
    setFocus();
}

bool CCellCombo::IsMovementKey(int key) const
{
    return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down ||
           key == Qt::Key_Right || key == Qt::Key_Left;
}

void CCellCombo::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    if (IsMovementKey(key) && (m_exitOnArrows || (e->modifiers() & Qt::ControlModifier))) {
        EndEdit(key);
        return;
    }
    // The list answers these when the key comes up.
    if (key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return ||
        key == Qt::Key_Enter)
        return;
    QComboBox::keyPressEvent(e);
}

void CCellCombo::keyReleaseEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        if (isEditable())
            setEditText(m_initialText);
        else if (const int at = findText(m_initialText); at >= 0)
            setCurrentIndex(at);
        EndEdit(e->key());
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        EndEdit(e->key());
        return;
    default:
        QComboBox::keyReleaseEvent(e);
    }
}

void CCellCombo::focusOutEvent(QFocusEvent* e)
{
    QComboBox::focusOutEvent(e);
    // A list without edit field ends when the focus goes elsewhere (not into its own pop-up).
    if (!isEditable() && !(view() && view()->isVisible()))
        EndEdit(0);
}

bool CCellCombo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit()) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (IsMovementKey(key->key()) && (key->modifiers() & Qt::ControlModifier)) {
                keyPressEvent(key);
                return true;
            }
            if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Return ||
                key->key() == Qt::Key_Enter)
                return true;   // answered on the key's release
        } else if (event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Return ||
                key->key() == Qt::Key_Enter) {
                keyReleaseEvent(key);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && !(view() && view()->isVisible())) {
            EndEdit(0);
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void CCellCombo::EndEdit(int key)
{
    if (m_ended)
        return;
    m_ended = true;
    if (key)
        m_lastKey = key;
    const QString text = currentText();
    QPointer<CCellCombo> self(this);
    // Nothing is reported to an owner that has gone.
    if (parentWidget())
        emit editEnded(m_row, m_column, text, m_lastKey);
    if (self) {
        hide();
        deleteLater();
    }
}
