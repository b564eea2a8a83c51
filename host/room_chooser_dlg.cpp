#include "host/room_chooser_dlg.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CRoomChooserDlg::CRoomChooserDlg(QWidget* parent, const QList<BroadcastServices::Target>& rooms)
    : QDialog(parent), m_list(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("What room do you want to SkellanCast?"));
    m_list->setObjectName(QStringLiteral("1027"));
    for (int i = 0; i < rooms.size(); ++i) {
        if (rooms[i].name.isEmpty())
            continue;
        auto* row = new QListWidgetItem(rooms[i].name, m_list);
        row->setData(Qt::UserRole, i);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CRoomChooserDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &CRoomChooserDlg::accept);
    layout->addWidget(buttons);
}

void CRoomChooserDlg::accept()
{
    QListWidgetItem* row = m_list->currentItem();
    if (!row || !row->isSelected())
        return;   // nothing chosen: the dialog stays
    m_chosen = row->data(Qt::UserRole).toInt();
    QDialog::accept();
}
