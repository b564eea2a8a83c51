#pragma once
// CAlertLinkDlg ("Alert Link Properties"): names an alert link of a quote-sheet grid and picks
// its sound. The grid is reached through CAlertLinkTarget, so the dialog serves any grid.

#include <QDialog>
#include <QString>

class CRecentList;
class QComboBox;
class QLineEdit;

// The alert links of one grid, as the dialog edits them.
class CAlertLinkTarget {
public:
    virtual ~CAlertLinkTarget() = default;
    // The n-th visible link (1-based); false when there is none.
    virtual bool GetVisibleLink(int n, QString* name, QString* wave) = 0;
    virtual void SetVisibleLink(int n, const QString& name, const QString& wave) = 0;
    // A new link, not hidden, with a grid row of its own.
    virtual void AppendLink(const QString& name, const QString& wave) = 0;
    virtual void Redraw() {}
};

class CAlertLinkDlg : public QDialog {
    Q_OBJECT
public:
    CAlertLinkDlg(QWidget* parent, CAlertLinkTarget* grid, int visibleLink);
    ~CAlertLinkDlg() override;

    void InitDialog();
    void accept() override;
    void OnBrowse();
    void OnPlay();

protected:
    void showEvent(QShowEvent* event) override;

private:
    CAlertLinkTarget* m_grid;
    int m_link;
    bool m_isNew;
    bool m_initialised = false;
    CRecentList* m_recent;
    QLineEdit* m_name;
    QComboBox* m_sound;
};
