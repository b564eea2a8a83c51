#include "host/kestrun_frame.h"

#include "util/profile.h"
#include "util/profile_widgets.h"
#include "host/explorer_dir_view.h"
#include "host/explorer_file_view.h"
#include "host/kestrun_doc.h"

#include <QCloseEvent>

CExplorerSplitter::CExplorerSplitter(CExplorerDoc* doc, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), m_dir(new CExplorerDirView(doc, this)), m_files(new CExplorerFileView(doc, this))
{
    addWidget(m_dir);
    addWidget(m_files);
    setChildrenCollapsible(false);
    // The folder pane keeps the width it was given or dragged to; the file list takes what the
    // window gains or loses. The width stored at the close is then the one applied at the open,
    // whatever size the window stood at meanwhile (shown at its normal size, then maximised).
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    m_dir->InitialUpdate();
}

void CExplorerSplitter::showEvent(QShowEvent* event)
{
    QSplitter::showEvent(event);
    if (m_sized)
        return;
    m_sized = true;
    const int total = std::max(width(), 300);
    const int left = GetProfileInt(QStringLiteral("SharewellExplorer"), QStringLiteral("SplitterCX"), total / 3);
    setSizes({left, std::max(total - left, 10)});
}

void CExplorerSplitter::SaveWidth() const
{
    if (m_sized && !sizes().isEmpty())
        WriteProfileInt(QStringLiteral("SharewellExplorer"), QStringLiteral("SplitterCX"), sizes().first());
}

CExplorerFrame::CExplorerFrame(CBaseDoc* doc, QWidget* parent) : CBaseFrame(doc, parent)
{
    resize(640, 360);
}

CExplorerSplitter* CExplorerFrame::Splitter() const { return qobject_cast<CExplorerSplitter*>(widget()); }

void CExplorerFrame::showEvent(QShowEvent* event)
{
    CBaseFrame::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    auto* doc = qobject_cast<CExplorerDoc*>(GetDocument());
    WinRect rect{};
    std::string placement;
    if (doc && doc->TakePendingPlacement(&rect, &placement))
        ApplyStoredPlacement(this, rect, placement);
}

void CExplorerFrame::closeEvent(QCloseEvent* event)
{
    // The splitter width is kept, so the next explorer opens as this one was left.
    if (CExplorerSplitter* s = Splitter())
        s->SaveWidth();
    CBaseFrame::closeEvent(event);
}
