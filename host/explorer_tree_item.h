#pragma once
// An item of the explorer's folder tree. Siblings stand in alphabetical order whatever the case of
// their names ("alpha", "beta", "Marked"): server folders, folders the user creates and web-link
// folders are all made as these, so every sort of the tree follows the one order.

#include <QTreeWidgetItem>

class CExplorerTreeItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    bool operator<(const QTreeWidgetItem& other) const override
    {
        const QString a = text(0);
        const QString b = other.text(0);
        const int byName = a.compare(b, Qt::CaseInsensitive);
        // Names that differ only in case keep one order from sort to sort.
        return byName != 0 ? byName < 0 : a < b;
    }
};
