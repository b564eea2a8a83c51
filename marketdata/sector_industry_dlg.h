#pragma once

// "Tolvane Studies (Sector/Industry)": the user picks an industry group or a sector and one of
// its series from a tree (groups, then sectors; under each entry the series of its kind).

#include "marketdata/ds_catalogue.h"
#include "marketdata/rank_data_service.h"

#include <QDialog>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

class CSectorIndustryDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSectorIndustryDlg(QWidget* parent = nullptr);

    const std::vector<CIndustryEntry>* m_table = nullptr;
    const CRankCatalogue* m_catalogue = nullptr;   // may be null: entries without series

    int m_chosenNumber = 0;
    QString m_chosenCaption;
    QString m_chosenSeries;

    // Builds the tree (done by exec(); tests call it directly).
    void Populate();
    QTreeWidget* Tree() const { return m_tree; }

public slots:
    void accept() override;
    int exec() override;

private:
    QTreeWidget* m_tree;
};

// The service's chooser: runs the dialog over the parent with the service's catalogue.
CRankDataService::Chooser MakeSectorIndustryChooser();
