#pragma once
// CPluginsDlg: the PlugIns manager (list, add, replace, delete, enable, properties, add all).
// CWorkspacePluginsDlg: picks one enabled display plug-in to open as a window.

#include <QDialog>
#include <QUuid>

class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CPluginsDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId { IDC_LIST = 1027, IDC_ADD = 1029, IDC_DELETE = 1026, IDC_PROPERTIES = 1031,
                     IDC_ADD_ALL = 1291, IDC_CLOSE = 2 };
    explicit CPluginsDlg(QWidget* parent = nullptr);
    ~CPluginsDlg() override;

    void Fill();
    // Add: identify the library, copy it into the user's plug-in folder when it lies elsewhere,
    // register it (or ask to replace another version). Returns whether the table changed.
    bool AddPlugin(const QString& path);
    void DeleteSelected();
    void AddAll();
    // Applies the check boxes to the table and rewrites the cache (the Close button and the
    // window's close both do this): the unticks first, then the ticks. A tick the table refuses
    // (no plug-in, or another copy of that plug-in enabled) is taken off its row and the user is
    // told which and why; the dialog then stays open (false).
    bool ApplyChecks();

    QTreeWidget* List() const { return m_list; }

    // The Close button: ends the dialog, applying the ticks like the window's close.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AppendRow(const QString& description, int kind, const QString& path, const QUuid& guid,
                   int version, bool enabled);
    void UpdatePropertiesButton();
    QTreeWidgetItem* SelectedRow() const;
    // Whether the row's library is enabled, so that asking it something may load it.
    bool IsLoadable(const QTreeWidgetItem* row) const;

    QTreeWidget* m_list;
    QPushButton* m_properties;
    bool m_applied = false;
};

class CWorkspacePluginsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWorkspacePluginsDlg(QWidget* parent = nullptr);
    QString ChosenPath() const { return m_chosen; }
    QListWidget* List() const { return m_list; }
    void accept() override;

private:
    QListWidget* m_list;
    QString m_chosen;
};
