#pragma once
// The modeless "Index TOC" window in which an author builds the table of contents of a folder
// of lessons: workspaces are dropped on the list from the explorer or the desktop, described in
// place, ordered, and saved as "Index.TOC" into a local folder or published into a store folder.

#include "host/index_toc.h"

#include <QDialog>

class CEditableListCtrl;
class QMimeData;

class CIndexTocDlg : public QDialog {
    Q_OBJECT
public:
    explicit CIndexTocDlg(QWidget* parent);
    ~CIndexTocDlg() override;

    void ShowToc(const QString& path);
    void AddDroppedFile(const QString& name);
    // The names a drop carries, in order (explorer text first, then local explorer text, then a
    // file list); empty when none.
    static QStringList DroppedNames(const QMimeData* data);
    bool AcceptsDrop(const QMimeData* data) const;

    void MoveUp();
    void MoveDown();
    void DeleteSelected();
    void ClearAll();
    void UseCurrent();
    // Saves into the chosen folder; the picker is bypassed when a folder is given (tests).
    bool Save(const QString& chosenFolder = QString(), bool askFolder = true);

    CEditableListCtrl* List() const { return m_list; }
    const CIndexToc& Toc() const { return m_toc; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ListItems();
    void SyncFromList();

    CIndexToc m_toc;
    CEditableListCtrl* m_list;
};
