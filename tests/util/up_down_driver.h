#pragma once
// Driving a number box with up-down arrows as a user does: the key goes to the widget that has
// the focus, the mouse to the arrow where the style draws it.

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>

inline QRect UpArrowOf(QAbstractSpinBox* spin)
{
    QStyleOptionSpinBox opt;
    opt.initFrom(spin);
    opt.rect = spin->rect();
    opt.frame = spin->hasFrame();
    opt.buttonSymbols = spin->buttonSymbols();
    opt.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp |
                      QStyle::SC_SpinBoxDown;
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    return spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, spin);
}

inline void ClickUpArrow(QAbstractSpinBox* spin) { QTest::mouseClick(spin, Qt::LeftButton, {}, UpArrowOf(spin).center()); }

// A key as the user presses it: to whichever widget holds the focus now.
inline void PressKey(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

// Puts the focus in the edit and types over its whole text.
inline void TypeOver(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    PressKey(Qt::Key_Backspace);
    QTest::keyClicks(QApplication::focusWidget(), text);
}
