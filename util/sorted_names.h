#pragma once
// The one order of every tree and list the user reads as sorted by name: alphabetical whatever
// the letter case ("Alpha", "beta", "Zeta"), as the desktop's own sorted lists read. Names that
// differ only in case stay apart and keep one order from sort to sort ("Price" before "price").
// Header only: the plug-ins, which link nothing of the program, sort their lists by it too.

#include <QListWidgetItem>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>

inline bool NameSortsBefore(const QString& a, const QString& b)
{
    const int byLetters = a.compare(b, Qt::CaseInsensitive);
    return byLetters != 0 ? byLetters < 0 : a < b;
}

// An item of a sorted tree: sortChildren/sortItems order siblings by their names.
class CNameSortedTreeItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? std::max(0, treeWidget()->sortColumn()) : 0;
        return NameSortsBefore(text(column), other.text(column));
    }
};

// An item of a sorted list box.
class CNameSortedListItem : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;

    bool operator<(const QListWidgetItem& other) const override { return NameSortsBefore(text(), other.text()); }
};
