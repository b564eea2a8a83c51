#pragma once
// The Directory Picker: a local folder, or a folder of the publish/subscribe store under its
// "Lessons" and "PubSub" roots. On OK the chosen path is a local folder or a "Kestrun:" path with
// a single "/" after the prefix.

#include <QDialog>

class QTreeWidget;
class QTreeWidgetItem;

class CDirectoryPickerDlg : public QDialog {
    Q_OBJECT
public:
    CDirectoryPickerDlg(QWidget* parent, const QString& initialPath);
    QString ChosenPath() const { return m_chosen; }
    QTreeWidget* Tree() const { return m_tree; }
    // The path of an item: a local folder, or "/" + root + "/" + sub-folders for the store.
    QString PathOf(QTreeWidgetItem* item) const;
    void accept() override;

private:
    void Expand(QTreeWidgetItem* item);
    void SelectPath(const QString& path);
    bool IsStoreItem(QTreeWidgetItem* item) const;
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const QString& text, const QString& data);
    QTreeWidget* m_tree;
    QString m_chosen;
};
