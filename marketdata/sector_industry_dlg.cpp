#include "marketdata/sector_industry_dlg.h"

#include "util/centre_window.h"

#include <QDialogButtonBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Item data: the industry number on entry items, the catalogue column index + 1 on series.
constexpr int kNumberRole = Qt::UserRole;
constexpr int kSeriesRole = Qt::UserRole + 1;

} // namespace

CSectorIndustryDlg::CSectorIndustryDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Tolvane Studies (Sector/Industry)");
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName("1213");
    m_tree->setHeaderHidden(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSectorIndustryDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addWidget(buttons);
    resize(420, 480);
}

void CSectorIndustryDlg::Populate()
{
    m_tree->clear();
    if (!m_table)
        return;
    QTreeWidgetItem* root = nullptr;
    for (const CIndustryEntry& entry : *m_table) {
        const QString kind = QString::fromStdString(entry.kind);
        if (!root || root->text(0) != kind)
            root = new QTreeWidgetItem(m_tree, {kind});
        auto* item = new QTreeWidgetItem(root, {QString::fromStdString(entry.name)});
        item->setData(0, kNumberRole, entry.number);
        if (!m_catalogue)
            continue;
        for (int i = m_catalogue->FindNext(entry.kind, 0); i >= 0; i = m_catalogue->FindNext(entry.kind, i + 1)) {
            const CRankColumn& column = m_catalogue->Columns()[i];
            auto* leaf = new QTreeWidgetItem(item, {QString::fromStdString(column.GetTitle())});
            leaf->setData(0, kSeriesRole, i + 1);
        }
    }
}

int CSectorIndustryDlg::exec()
{
    Populate();
    CentreWindowOnParent(this);
    return QDialog::exec();
}

void CSectorIndustryDlg::accept()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    // Only a series under an entry closes the dialog.
    if (!item || !m_catalogue || !item->data(0, kSeriesRole).isValid() || !item->parent())
        return;
    const CRankColumn& column = m_catalogue->Columns()[item->data(0, kSeriesRole).toInt() - 1];
    QTreeWidgetItem* entry = item->parent();
    m_chosenNumber = entry->data(0, kNumberRole).toInt();
    m_chosenCaption = entry->text(0) + "(" + QString::fromStdString(column.GetTitle()) + ")";
    m_chosenSeries = QString::fromStdString(column.GetName());
    QDialog::accept();
}

CRankDataService::Chooser MakeSectorIndustryChooser()
{
    return [](QWidget* parent, const CRankCatalogue& catalogue, std::string& number,
              std::string& caption, std::string& series) {
        CSectorIndustryDlg dlg(parent);
        dlg.m_table = &catalogue.IndustryTable();
        dlg.m_catalogue = &catalogue;
        if (dlg.exec() != QDialog::Accepted)
            return false;
        number = std::to_string(dlg.m_chosenNumber);
        caption = dlg.m_chosenCaption.toStdString();
        series = dlg.m_chosenSeries.toStdString();
        return true;
    };
}
