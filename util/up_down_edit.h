#pragma once

#include <QSpinBox>
#include <limits>

class QLineEdit;

// An edit with its up-down buttons: the arrows step within [low, high], typing may go as far as
// the typed range, so a value the caller refuses can still be entered and reach its check and
// message instead of being bent silently into range. Likewise a text that is no number (an
// emptied box) stays as typed when the box is left or Enter is pressed, for the caller to judge,
// where a spin box would put its last number back. The box carries the up-down's id, its edit
// the edit's id. Without a typed range any integer may be typed.
class CUpDownEdit final : public QSpinBox {
public:
    CUpDownEdit(QWidget* parent, int editId, int spinId, int low, int high,
                int typedLow = std::numeric_limits<int>::min(), int typedHigh = std::numeric_limits<int>::max());

    QLineEdit* Edit() const { return lineEdit(); }
    // Where the arrows step; the typed range stays as it was.
    void SetStepRange(int low, int high);
    // For a box that holds a decimal: any text may be typed (the caller reads and checks it), and
    // the arrows step from its whole part and write whole numbers, as the buddy of an up-down does.
    void SetDecimalText(bool on) { m_decimalText = on; }
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString& text, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void KeepTyped(const QString& typed);

    int m_low, m_high;
    bool m_decimalText = false;
};
