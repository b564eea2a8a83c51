#pragma once
// CLinkView: draws a link tile as a push button with its picture and text, follows the link on
// a click (or opens Link Properties in author mode) and takes dropped workspace names as its
// target.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "framework/command_target.h"

class CBaseDoc;
class CBaseFrame;
class CLinkDoc;

// The frame-position and caption hints (1, 2, 4, 8) as link, link-space and web views answer
// them; false for any other hint.
bool HandleFrameLayoutHint(CBaseFrame* frame, qint64 hint, QObject* object);
// The Title Bar command (32876) of these views: checked while the caption shows; running it
// flips the document's hidden-title flag. False for any other command.
bool HandleTitleBarCommand(CBaseDoc* doc, CBaseFrame* frame, int id, CCmdUI* ui);

class CLinkView : public QWidget, public CCmdTarget {
    Q_OBJECT
public:
    explicit CLinkView(CLinkDoc* doc, QWidget* parent = nullptr);
    CLinkDoc* GetDocument() const { return m_doc; }
    bool IsUp() const { return m_up; }
    bool OnCmdMsg(int id, CCmdUI* ui) override;   // Title Bar (32876)

    // Runs Link Properties on the tile; true when OK changed it.
    bool EditProperties();
    // Replaces the dialog (tests); answers OK with the edited document fields.
    using PropertiesPrompt = std::function<bool(CLinkDoc* doc)>;
    static void SetPropertiesPrompt(PropertiesPrompt prompt);
    // Replaces following the link (tests).
    static void SetFollowHandler(std::function<void(CLinkDoc*)> handler);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The press is over: the tile is drawn up again at once.
    void EndPress();
    void EndPressUnlessHeld();
    void OnUpdate(QObject* sender, qint64 hint, QObject* object);
    CBaseFrame* Frame() const;

    QPointer<CLinkDoc> m_doc;
    bool m_up = true;
    bool m_shown = false;
};
