#include "util/mask_edit.h"

#include <QApplication>
#include <QKeyEvent>

CMaskEdit::CMaskEdit(QWidget* parent) : QLineEdit(parent) {}

void CMaskEdit::SetMask(const QString& mask, const QString& templ)
{
    m_mask = mask;
    m_template = templ;
    setMaxLength(qMax(mask.size(), templ.size()));
    setText(templ);
    setCursorPosition(0);
}

bool CMaskEdit::DigitRuleAllows(int pos, QChar c) const
{
    const QString t = text();
    auto at = [&](int i) { return i < t.size() ? t[i] : QChar(); };
    if (m_dateMode) {   // day, separator, month
        if (pos == 0)
            return c <= QLatin1Char('3');
        if (pos == 1 && at(0) == QLatin1Char('3'))
            return c <= QLatin1Char('1');
        if (pos == 3)
            return c <= QLatin1Char('1');
        if (pos == 4 && at(3) == QLatin1Char('1'))
            return c <= QLatin1Char('2');
        return true;
    }
    // hours, separator, minutes
    if (pos == 0)
        return c <= QLatin1Char('2');
    if (pos == 1 && at(0) == QLatin1Char('2'))
        return c <= QLatin1Char('3');
    if (pos == 3)
        return c <= QLatin1Char('5');
    return true;
}

bool CMaskEdit::Accepts(int pos, QChar c, bool* silent) const
{
    if (silent)
        *silent = false;
    if (m_literals.contains(c))
        return true;
    if (pos < 0 || pos >= m_mask.size())
        return false;
    const bool blank = c == QLatin1Char(' ');
    switch (m_mask[pos].unicode()) {
    case '#': return c.isDigit() || blank || c == QLatin1Char('k') || c == QLatin1Char('m');
    case '&': return c.isPrint();
    case '0':
        if (!c.isDigit())
            return false;
        if (!DigitRuleAllows(pos, c)) {
            if (silent)
                *silent = true;
            return false;
        }
        return true;
    case '9': return c.isDigit() || blank;
    case '?': return c.isLetter() || blank;
    case 'A': return c.isLetterOrNumber();
    case 'L': return c.isLetter();
    case 'a': return c.isLetterOrNumber() || blank;
    default: return false;
    }
}

void CMaskEdit::TypeAt(int pos, QChar c)
{
    QString t = text();
    if (pos < t.size()) {
        t[pos] = c;   // typed over, not inserted
    } else {
        // An always-accepted character may be typed past the mask; the length cap only keeps
        // pasted text to the mask's length.
        t.append(c);
        if (t.size() > maxLength())
            setMaxLength(t.size());
    }
    setText(t);
    setCursorPosition(pos + 1);
}

void CMaskEdit::keyPressEvent(QKeyEvent* event)
{
    if (!m_maskOn) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Insert || event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        return;   // swallowed while the mask is on
    const QString typed = event->text();
    if (typed.isEmpty() || !typed[0].isPrint()) {
        QLineEdit::keyPressEvent(event);   // navigation and other keys pass
        return;
    }
    const QChar c = typed[0];
    int pos = cursorPosition();
    if (pos < m_template.size() && m_template[pos] != QLatin1Char('_')) {
        TypeAt(pos, m_template[pos]);
        ++pos;
    }
    bool silent = false;
    if (!Accepts(pos, c, &silent)) {
        if (!silent)
            QApplication::beep();
        emit characterRefused(c, !silent);
        return;
    }
    TypeAt(pos, c);
    ++pos;
    if (pos < m_template.size() && m_template[pos] != QLatin1Char('_'))
        TypeAt(pos, m_template[pos]);
}
