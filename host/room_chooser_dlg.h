#pragma once
// "What room do you want to SkellanCast?": which open broadcast room a chart or sheet goes to.

#include "framework/base_doc.h"

#include <QDialog>

class QListWidget;

class CRoomChooserDlg : public QDialog {
    Q_OBJECT
public:
    CRoomChooserDlg(QWidget* parent, const QList<BroadcastServices::Target>& rooms);
    // The index of the chosen room in the list given, -1 until one is chosen.
    int Chosen() const { return m_chosen; }
    QListWidget* List() const { return m_list; }
    void accept() override;

private:
    QListWidget* m_list;
    int m_chosen = -1;
};
