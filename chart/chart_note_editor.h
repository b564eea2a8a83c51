#pragma once
// CChartNoteEdit: the in-place editor of a chart note's text. It opens over the note's place
// sized to its text plus one spare line, grows with what is typed (never past the chart's
// client area), and ends on Ctrl+Enter, Escape (the starting text back) or loss of focus. It
// reports the final, trimmed text to the chart exactly once, then deletes itself. While it is
// open, the program's Cut, Copy and Paste (menu, toolbar and keys alike) act on its text: the
// chart view hands it those commands first, and the program's own menus and pop-ups taking the
// keyboard for a moment do not end it.

#include <QPlainTextEdit>
#include <QRect>
#include <functional>

#include "framework/command_target.h"
#include "util/log_font.h"

class CLtTool;

class CChartNoteEdit : public QPlainTextEdit, public CCmdTarget {
    Q_OBJECT
public:
    static constexpr int kControlId = 9;
    // The chart's side of the one notification: the final text and the note (null: new note).
    using Notify = std::function<void(const QString& text, CLtTool* note)>;

    CChartNoteEdit(QWidget* parent, CLtTool* note, const QRect& rect, const QString& startText,
                   const LogFont& font, Notify notify);

    const QString& StartText() const { return m_startText; }
    int LineHeight() const { return m_lineHeight; }

    // Cut, Copy and Paste on the editor's text; every other command is not the editor's.
    bool OnCmdMsg(int id, CCmdUI* ui) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The extent of a text drawn with the editor's font (no prefix processing).
    QSize Measure(const QString& text) const;
    void Grow();
    void Finish();

    QString m_startText;
    QRect m_rect;
    CLtTool* m_note;
    Notify m_notify;
    int m_lineHeight = 0;
    bool m_finished = false;
};
