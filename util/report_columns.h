#pragma once
// A report list's columns (a list under a header of several columns): each as wide as it is
// given here (a width below 0 leaves that column as it is), the last one too. The view's own
// stretch would widen the last column to the list's edge, show it wider than its text and have
// it stored as though the user had chosen that width. Every report list of the program and of
// its plug-ins is set so (inline, as the plug-ins link none of the program's libraries).

#include <QHeaderView>
#include <QVariant>

#include <cstddef>
#include <vector>

inline constexpr const char* kReportColumnsProperty = "tqReportColumns";

inline void SetReportColumnWidths(QHeaderView* header, const std::vector<int>& widths)
{
    if (!header)
        return;
    header->setStretchLastSection(false);
    for (int i = 0; i < int(widths.size()) && i < header->count(); ++i)
        if (widths[std::size_t(i)] >= 0)
            header->resizeSection(i, widths[std::size_t(i)]);
    header->setProperty(kReportColumnsProperty, true);
}

inline bool HasReportColumnWidths(const QHeaderView* header)
{
    return header && !header->stretchLastSection() && header->property(kReportColumnsProperty).toBool();
}
