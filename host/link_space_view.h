#pragma once
// CLinkSpaceView: the link space's tab strip; takes dropped workspaces as new tabs.

#include <QPointer>
#include <QWidget>

#include "framework/command_target.h"
#include "framework/tab_strip.h"

class CBaseFrame;
class CLinkSpaceDoc;
class QLabel;
class QMimeData;

class CLinkSpaceView : public QWidget, public CCmdTarget, public CTabStripOwner {
    Q_OBJECT
public:
    static constexpr int ID_TITLE_BAR = 32876;
    explicit CLinkSpaceView(CLinkSpaceDoc* doc, QWidget* parent = nullptr);

    CTabStrip* Strip() const { return m_strip; }
    // Adds a tab per workspace named in the data; false when it holds none of the formats.
    bool AddDroppedTabs(const QMimeData* data);
    bool OnCmdMsg(int id, CCmdUI* ui) override;
    // A new window is wide enough for a few tabs and, while it has none, tall enough for the
    // line that says how to add one.
    QSize sizeHint() const override;
    // The line shown while the strip has no tabs.
    QLabel* HowToAddLine() const { return m_howToAdd; }
    static constexpr const char* kHowToAddText =
        "To add a tab, drop a workspace file on this window (from a file manager or an explorer window).";

    // CTabStripOwner
    void SetModifiedFlag() override;
    bool UsesIndexToc() const override;
    void SetUsesIndexToc(bool on) override;
    QStringList IndexList() const override;
    QString CurrentIndexEntry() const override;
    void ShowProperties() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnUpdate(QObject* sender, qint64 hint, QObject* object);
    void FillTabs();
    void LayOut();
    int StripHeight() const;
    CBaseFrame* Frame() const;

    QPointer<CLinkSpaceDoc> m_doc;
    CTabStrip* m_strip;
    QLabel* m_howToAdd;
    bool m_shown = false;
};
