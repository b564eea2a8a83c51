#pragma once
// CMaskEdit: a line edit that takes typed characters only where a mask allows them, typing over
// a template ("__/__" for a date, "__:__" for a time).
//
// Mask characters: '#' digit, blank, 'k' or 'm'; '&' any printable; '0' digit under the date or
// time rule; '9' digit or blank; '?' letter or blank; 'A' letter or digit; 'L' letter; 'a'
// letter, digit or blank; any other character accepts nothing. Literal positions of the template
// (anything but '_') are typed automatically.

#include <QLineEdit>

class CMaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CMaskEdit(QWidget* parent = nullptr);

    // Mask and template of the same length; the edit shows the template.
    void SetMask(const QString& mask, const QString& templ);
    void SetLiterals(const QString& alwaysAccepted) { m_literals = alwaysAccepted; }
    void SetDateMode(bool dateMode) { m_dateMode = dateMode; }   // false: time mode
    void SetMaskOn(bool on) { m_maskOn = on; }
    bool IsMaskOn() const { return m_maskOn; }

    // Whether the mask accepts c at pos in the current text; silent is set when only the date or
    // time rule refused it (no beep).
    bool Accepts(int pos, QChar c, bool* silent = nullptr) const;

signals:
    // A typed character was refused; beeped is false for a date or time rule refusal.
    void characterRefused(QChar c, bool beeped);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void TypeAt(int pos, QChar c);
    bool DigitRuleAllows(int pos, QChar c) const;

    QString m_mask;
    QString m_template;
    QString m_literals;
    bool m_maskOn = true;
    bool m_dateMode = true;
};
