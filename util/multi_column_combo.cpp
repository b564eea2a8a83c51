#include "util/multi_column_combo.h"

#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

constexpr int kPictureSize = 16;

// What a row without a picture shows in the picture's place: nothing, in the picture's room.
const QIcon& NoPicture()
{
    static const QIcon blank = [] {
        QPixmap empty(kPictureSize, kPictureSize);
        empty.fill(Qt::transparent);
        return QIcon(empty);
    }();
    return blank;
}

} // namespace

CMultiColumnCombo::CMultiColumnCombo(QWidget* parent)
    : QComboBox(parent), m_model(new QStandardItemModel(this)), m_view(new QTreeView(this))
{
    m_view->setHeaderHidden(true);
    m_view->setRootIsDecorated(false);
    m_view->setAllColumnsShowFocus(true);
    m_view->setItemsExpandable(false);
    setModel(m_model);
    setView(m_view);
}

void CMultiColumnCombo::Init(int columnCount, int shownColumn, int reportedColumn)
{
    m_columns = qMax(1, columnCount);
    m_shown = qBound(0, shownColumn, m_columns - 1);
    m_reported = qBound(0, reportedColumn, m_columns - 1);
    m_model->clear();
    m_model->setColumnCount(m_columns);
    setModelColumn(m_shown);
    // One item height for every row: each row has the picture's room (AddRow), so a row with a
    // picture and one without stand alike, their texts starting at one place.
    setIconSize(QSize(kPictureSize, kPictureSize));
    m_view->setIconSize(QSize(kPictureSize, kPictureSize));
    m_view->setUniformRowHeights(true);
}

void CMultiColumnCombo::SetColumnWidths(const QList<int>& widths)
{
    int total = 0;
    for (int i = 0; i < widths.size() && i < m_columns; ++i) {
        m_view->setColumnWidth(i, widths[i]);
        total += widths[i];
    }
    m_view->setMinimumWidth(total + 4);
}

int CMultiColumnCombo::AddRow(const QStringList& texts)
{
    QList<QStandardItem*> row;
    for (int c = 0; c < m_columns; ++c)
        row << new QStandardItem(c < texts.size() ? texts[c] : QString());
    row[m_shown]->setIcon(NoPicture());   // replaced by the row's own picture, when it has one
    m_model->appendRow(row);
    return m_model->rowCount() - 1;
}

QString CMultiColumnCombo::ColumnText(int row, int column) const
{
    const QStandardItem* item = m_model->item(row, column);
    return item ? item->text() : QString();
}

QString CMultiColumnCombo::ReportedText() const
{
    const QString shown = isEditable() ? lineEdit()->text() : currentText();
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (ColumnText(r, m_shown).compare(shown, Qt::CaseInsensitive) == 0)
            return ColumnText(r, m_reported);
    return {};
}

void CMultiColumnCombo::SetReportedText(const QString& text)
{
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (ColumnText(r, m_reported).compare(text, Qt::CaseInsensitive) == 0) {
            setCurrentIndex(r);
            if (isEditable())
                lineEdit()->setText(ColumnText(r, m_shown));
            return;
        }
}
