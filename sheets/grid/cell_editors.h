#pragma once
// The grid's in-place editors: an edit box laid over a cell, and a list (combo box) for cells
// edited by choosing from a list. Each reports the end of its edit once, with the cell, the
// text and the key that ended it, and then closes itself; the grid decides what the text means
// and where the focus goes next.

#include <QComboBox>
#include <QLineEdit>
#include <QRect>
#include <QString>

// The first-character code of an edit started by the mouse (or F2): the initial text is kept
// and the page keys stay inside the edit.
inline constexpr int kEditStartedByMouse = 1;
// The first-character code of an edit begun from the keyboard with nothing typed into it yet: the
// initial text is selected, to be replaced by what is typed next, and the page keys end the edit.
inline constexpr int kEditStartedByKey = 0;

class CCellEdit : public QLineEdit {
    Q_OBJECT
public:
    // firstChar: kEditStartedByMouse, a navigation key code (Tab 9, Enter 13, space 32,
    // Page Up 33, End 35, Home 36, Up 38, Right 39, Down 40) or a typed character, which then
    // replaces the initial text.
    CCellEdit(QWidget* parent, const QRect& rect, int row, int column, const QString& initialText, int firstChar);

    int Row() const { return m_row; }
    int Column() const { return m_column; }
    int LastKey() const { return m_lastKey; }
    bool ExitsOnArrows() const { return m_exitOnArrows; }
    QString InitialText() const { return m_initialText; }

signals:
    // Sent once: the text (the initial one after Escape) and the Qt key that ended the edit
    // (0 when the focus moved away).
    void editEnded(int row, int column, const QString& text, int lastKey);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; }   // Tab ends the edit

private:
    void EndEdit(int key);
    void GrowToText();
    int frameWidthHint() const;

    int m_row, m_column;
    QString m_initialText;
    int m_lastKey = 0;
    bool m_exitOnArrows;
    bool m_ended = false;
};

class CCellCombo : public QComboBox {
    Q_OBJECT
public:
    // editable false: a drop-down list without edit field.
    CCellCombo(QWidget* parent, const QRect& rect, int row, int column, const QString& initialText,
               const QStringList& items, bool editable, int firstChar);

    int LastKey() const { return m_lastKey; }
    QString InitialText() const { return m_initialText; }
    // Ends the edit as the key would (the edit child's keys come here too).
    void EndEdit(int key);

signals:
    void editEnded(int row, int column, const QString& text, int lastKey);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsMovementKey(int key) const;

    int m_row, m_column;
    QString m_initialText;
    int m_lastKey = 0;
    bool m_exitOnArrows;
    bool m_ended = false;
};
