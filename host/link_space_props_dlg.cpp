#include "host/link_space_props_dlg.h"
#include "util/list_helpers.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/tab_strip.h"

CLinkSpacePropsDlg::CLinkSpacePropsDlg(CTabStrip* strip, QWidget* parent)
    : QDialog(parent), m_strip(strip), m_list(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("LinkSpace Properties"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(m_list);
    auto* buttons = new QVBoxLayout;
    auto* up = new QPushButton(QStringLiteral("Move Up"), this);
    auto* down = new QPushButton(QStringLiteral("Move Down"), this);
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addStretch();
    row->addLayout(buttons);
    layout->addLayout(row);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(up, &QPushButton::clicked, this, &CLinkSpacePropsDlg::MoveUp);
    connect(down, &QPushButton::clicked, this, &CLinkSpacePropsDlg::MoveDown);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (m_strip)
        for (const QString& key : m_strip->Keys())
            m_list->addItem(key);
}

void CLinkSpacePropsDlg::MoveUp() { Move(-1); }
void CLinkSpacePropsDlg::MoveDown() { Move(+1); }

void CLinkSpacePropsDlg::Move(int delta)
{
    // The row the user selected; the focus frame alone chooses nothing.
    const int row = GetFocusedSelectedItem(m_list);
    const int to = row + delta;
    if (row < 0 || to < 0 || to >= m_list->count())
        return;
    QListWidgetItem* item = m_list->takeItem(row);
    m_list->insertItem(to, item);
    m_list->setCurrentRow(to);
}

void CLinkSpacePropsDlg::accept()
{
    if (m_strip) {
        QStringList keys;
        for (int r = 0; r < m_list->count(); ++r)
            keys << m_list->item(r)->text();
        m_strip->RemoveAllItems();
        for (const QString& key : keys)
            m_strip->AddItem(key);
    }
    QDialog::accept();
}
