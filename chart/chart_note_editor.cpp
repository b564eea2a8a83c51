#include "chart/chart_note_editor.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>

#include "framework/app_command_ids.h"
#include "util/profile_widgets.h"

CChartNoteEdit::CChartNoteEdit(QWidget* parent, CLtTool* note, const QRect& rect, const QString& startText,
                               const LogFont& font, Notify notify)
    : QPlainTextEdit(parent), m_startText(startText), m_rect(rect), m_note(note), m_notify(std::move(notify))
{
    setObjectName(QString::number(kControlId));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::Box);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(false);
    LogFont description = font;
    QFont made;
    CreateFontWithFallback(made, description);
    setFont(made);
    document()->setDocumentMargin(0);
    setViewportMargins(0, 0, 0, 0);

    const QFontMetrics fm(made);
    m_lineHeight = fm.boundingRect(QStringLiteral("QX1Zq")).height();
    const QSize size = Measure(startText.isEmpty() ? QStringLiteral("ABC") : startText);
    m_rect = QRect(rect.topLeft(), size + QSize(0, m_lineHeight));
    setGeometry(m_rect);

    setPlainText(startText);
    show();
    setFocus();
    if (!startText.isEmpty()) {
        selectAll();
        ensureCursorVisible();
    }
}

QSize CChartNoteEdit::Measure(const QString& text) const
{
    const QFontMetrics fm(font());
    const QRect r = fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, text);
    // The frame takes a pixel on each side.
    return QSize(r.width() + 2 * frameWidth(), r.height() + 2 * frameWidth());
}

void CChartNoteEdit::Grow()
{
    const QSize measured = Measure(toPlainText() + QStringLiteral("  "));
    if (measured.width() <= m_rect.width() && measured.height() + m_lineHeight <= m_rect.height())
        return;
    const QRect client = parentWidget() ? parentWidget()->rect() : QRect(m_rect.topLeft(), QSize(100000, 100000));
    int right = std::min(m_rect.left() + measured.width(), client.right() + 1);
    int bottom = m_rect.top() + measured.height() + m_lineHeight;
    if (m_rect.top() + measured.height() >= client.bottom() + 1 || bottom > client.bottom() + 1)
        bottom = client.bottom() + 1;
    m_rect = QRect(QPoint(m_rect.left(), m_rect.top()), QPoint(right - 1, bottom - 1));
    setGeometry(m_rect);
    ensureCursorVisible();
}

void CChartNoteEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        setPlainText(m_startText);
        Finish();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier)) {
        Finish();
        return;
    }
    // Alt+key stays here: no menu opens while a note is being written.
    if (event->modifiers() & Qt::AltModifier) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    Grow();
}

bool CChartNoteEdit::event(QEvent* event)
{
    // Shortcuts (menu accelerators) do not fire while the editor has the focus, except the
    // program's Cut, Copy and Paste: their keys take the route of their menu items and buttons,
    // which ends here. Where no such command is enabled the key comes here as a key press and
    // the editor does the same itself.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste))
            return QWidget::event(event);
        event->accept();
        return true;
    }
    return QPlainTextEdit::event(event);
}

bool CChartNoteEdit::OnCmdMsg(int id, CCmdUI* ui)
{
    if (m_finished)
        return false;
    switch (id) {
    case AppCommandIds::ID_EDIT_CUT:
    case AppCommandIds::ID_EDIT_COPY:
        if (ui) {
            ui->Enable(textCursor().hasSelection());
            return true;
        }
        if (id == AppCommandIds::ID_EDIT_CUT)
            cut();
        else
            copy();
        return true;
    case AppCommandIds::ID_EDIT_PASTE:
        if (ui) {
            ui->Enable(canPaste());
            return true;
        }
        paste();
        Grow();
        return true;
    default:
        return false;
    }
}

void CChartNoteEdit::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // The program's own menu bar and pop-ups (the Edit menu, this editor's own menu) take the
    // keyboard only while they are open and hand it back: the note is still being written.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::MenuBarFocusReason)
        return;
    Finish();
}

void CChartNoteEdit::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    const QString text = toPlainText().trimmed();
    if (parentWidget() && hasFocus())
        parentWidget()->setFocus();
    hide();
    if (m_notify)
        m_notify(text, m_note);
    QTimer::singleShot(0, this, &QWidget::close);
}
