#pragma once
// CListStudiesDlg, "List Studies": the studies of a chart (all but its main price study), each
// editable in its own dialog or deleted from the chart. Controls are named by their ids: list
// "1027", "&Edit" "1025", "&Delete" "1026", "Close" "2".

#include <QDialog>

class CChartDoc;
class CChartStudy;
class CChartView;
class QListWidget;

class CListStudiesDlg : public QDialog {
    Q_OBJECT
public:
    CListStudiesDlg(CChartView* view, CChartDoc* doc);

    QListWidget* List() const { return m_list; }
    // The button handlers (a double click in the list edits).
    void OnEdit();
    void OnDelete();

private:
    void Fill();
    CChartStudy* Selected() const;

    CChartView* m_view;
    CChartDoc* m_doc;
    QListWidget* m_list;
};
