#include "util/up_down_edit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <cmath>

CUpDownEdit::CUpDownEdit(QWidget* parent, int editId, int spinId, int low, int high, int typedLow, int typedHigh)
    : QSpinBox(parent), m_low(low), m_high(high)
{
    setObjectName(QString::number(spinId));
    lineEdit()->setObjectName(QString::number(editId));
    setRange(typedLow, typedHigh);
}

void CUpDownEdit::SetStepRange(int low, int high)
{
    m_low = low;
    m_high = high;
}

QValidator::State CUpDownEdit::validate(QString& text, int& pos) const
{
    return m_decimalText ? QValidator::Acceptable : QSpinBox::validate(text, pos);
}

int CUpDownEdit::valueFromText(const QString& text) const
{
    if (!m_decimalText)
        return QSpinBox::valueFromText(text);
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::clamp(0, minimum(), maximum());
    return int(std::clamp(std::trunc(value), double(minimum()), double(maximum())));
}

QString CUpDownEdit::textFromValue(int value) const
{
    // A decimal shown stands for its whole part: the spin box, showing itself again, would write
    // "61.8" as "61", and OK would read that.
    if (m_decimalText && lineEdit() && valueFromText(lineEdit()->text()) == value)
        return lineEdit()->text();
    return QSpinBox::textFromValue(value);
}

void CUpDownEdit::stepBy(int steps) { setValue(std::clamp(value() + steps, m_low, m_high)); }

QAbstractSpinBox::StepEnabled CUpDownEdit::stepEnabled() const
{
    StepEnabled e = StepNone;
    if (value() < m_high)
        e |= StepUpEnabled;
    if (value() > m_low)
        e |= StepDownEnabled;
    return e;
}

void CUpDownEdit::focusOutEvent(QFocusEvent* event)
{
    const QString typed = lineEdit()->text();
    QSpinBox::focusOutEvent(event);
    KeepTyped(typed);
}

void CUpDownEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = lineEdit()->text();
    QSpinBox::keyPressEvent(event);
    // Enter goes on to the dialog's default button, which reads the text.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        KeepTyped(typed);
}

void CUpDownEdit::KeepTyped(const QString& typed)
{
    if (lineEdit()->text() != typed)
        lineEdit()->setText(typed);
}
