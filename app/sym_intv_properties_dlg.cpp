#include "app/sym_intv_properties_dlg.h"

#include "util/list_helpers.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

// Deletes the selected entry, then selects the entry now at its place, or the last one.
void RemoveSelected(QListWidget* list)
{
    const int row = GetFocusedSelectedItem(list);
    if (row < 0)
        return;
    delete list->takeItem(row);
    if (list->count() > 0)
        list->setCurrentRow(row < list->count() ? row : list->count() - 1);
}

QStringList Items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

CSymIntvPropertiesDlg::CSymIntvPropertiesDlg(const QStringList& symbols, const QStringList& intervals,
                                             QWidget* parent)
    : QDialog(parent), m_symbols(symbols), m_intervals(intervals)
{
    setObjectName(QStringLiteral("409"));
    setWindowTitle(tr("Properties"));
    auto* outer = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto column = [&](const QString& title, int listId, const QString& removeText, int removeId,
                      const QStringList& items) {
        auto* box = new QVBoxLayout;
        box->addWidget(new QLabel(title, this));
        auto* list = new QListWidget(this);
        list->setObjectName(QString::number(listId));
        list->addItems(items);
        box->addWidget(list);
        auto* remove = new QPushButton(removeText, this);
        remove->setObjectName(QString::number(removeId));
        remove->setAutoDefault(false);
        connect(remove, &QPushButton::clicked, this, [list] { RemoveSelected(list); });
        box->addWidget(remove);
        columns->addLayout(box);
        return list;
    };
    m_symbolList = column(tr("Symbols"), 1467, tr("&Remove"), 1468, symbols);
    m_intervalList = column(tr("Intervals"), 1469, tr("Re&move"), 1470, intervals);
    outer->addLayout(columns);
    auto* close = new QPushButton(tr("&Close"), this);
    close->setObjectName(QStringLiteral("1"));
    connect(close, &QPushButton::clicked, this, &CSymIntvPropertiesDlg::accept);
    outer->addWidget(close, 0, Qt::AlignRight);
}

void CSymIntvPropertiesDlg::accept()
{
    m_symbols = Items(m_symbolList);
    m_intervals = Items(m_intervalList);
    QDialog::accept();
}
