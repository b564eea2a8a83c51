#include "util/up_down_edit.h"

#include <QLineEdit>
#include <algorithm>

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
