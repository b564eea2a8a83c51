#pragma once
// A sheet's column widths and row heights as the user sees them and as a workspace stores them,
// cycled through the program's own Save Workspace, close and open: the fixed point each sheet
// kind's sizes must be, with its window normal or maximised at the save.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QString>
#include <vector>

#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/workspace_file.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheet_doc.h"

// Every grid's column widths and row heights, and whether the window is maximised.
struct SheetSizes {
    std::vector<std::vector<int>> widths, heights;
    bool maximised = false;
    bool operator==(const SheetSizes&) const = default;
};

inline void PrintTo(const SheetSizes& s, std::ostream* os)
{
    for (const auto* list : {&s.widths, &s.heights}) {
        for (const std::vector<int>& grid : *list) {
            *os << "[";
            for (int v : grid)
                *os << v << " ";
            *os << "]";
        }
        *os << " / ";
    }
    *os << (s.maximised ? "maximised" : "normal");
}

inline SheetSizes SizesOf(const CSgDoc& doc)
{
    SheetSizes s;
    for (const auto& g : doc.Grids()) {
        s.widths.emplace_back();
        for (int c = 0; c < g->GetColumnCount(); ++c)
            s.widths.back().push_back(g->GetColumnWidth(c));
        s.heights.emplace_back();
        for (int r = 0; r < g->GetRowCount(); ++r)
            s.heights.back().push_back(g->GetRowHeight(r));
    }
    const CBaseFrame* frame = doc.Frames().value(0);
    s.maximised = frame && frame->isMaximized();
    return s;
}

// The lines of a workspace file that store sizes: every ColWidths= line and [RowHeight] block.
inline QByteArray StoredSizeLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray out;
    bool inHeights = false;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (line.startsWith("[RowHeight]"))
            inHeights = true;
        if (inHeights || line.startsWith("ColWidths="))
            out += line;
        if (line.startsWith("[/RowHeight]"))
            inHeights = false;
    }
    return out;
}

// The user drags the right edge of column c's heading `by` pixels.
inline void DragColumnEdge(CGridCtrl& g, int c, int by)
{
    QRect head;
    ASSERT_TRUE(g.CellRect(0, c, &head));
    const QPoint from(head.right() + 1, head.center().y()), to = from + QPoint(by, 0);
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, g.viewport()->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(g.viewport(), &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The open sheet of this kind has the sizes to keep: three runs of Save Workspace, every window
// closed, the workspace opened. Each run stores the same size lines and the reopened sheet shows
// the sizes it had before the first save.
inline void CycleSheetSizesThroughWorkspace(CDocManager& manager, DocKind kind, const QString& path)
{
    const auto sheet = [&] { return qobject_cast<CSgDoc*>(manager.Template(kind)->Documents().value(0)); };
    ASSERT_NE(sheet(), nullptr);
    const SheetSizes seen = SizesOf(*sheet());
    QByteArray stored;
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        ASSERT_TRUE(SaveWorkspaceTo(path));
        const QByteArray lines = StoredSizeLines(path);
        EXPECT_TRUE(lines.contains("ColWidths=")) << lines.constData();
        if (run > 1) {
            EXPECT_EQ(lines, stored);
        }
        stored = lines;
        CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(sheet(), nullptr);
        ASSERT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::RecentList, path));
        ASSERT_NE(sheet(), nullptr);
        QApplication::processEvents();
        EXPECT_EQ(SizesOf(*sheet()), seen);
    }
}
