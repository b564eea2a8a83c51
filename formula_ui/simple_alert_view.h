#pragma once
// CSimpleAlertView: the simple-alert window — a tree with the roots "Triggered" and "Pending",
// a node per symbol under each and an item per alert. Once a second it evaluates every pending
// alert; one that fires moves to "Triggered" (unless it resets itself), plays its wave file and
// goes to the alert-handler plug-ins. It carries the "Alerts" commands and takes the alerts other
// windows add (AddAlert, AddLineAlert).

#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "framework/command_target.h"

class CAlertProfile;
class CSimpleAlertDoc;
class QMenu;
struct LineHitInfo;

// "Alert Sheet Properties": the title and the default list colours.
struct AlertSheetProperties {
    QString title;
    uint32_t fg = 0;
    uint32_t bg = 0xFFFFFF;
};
bool RunAlertSheetProperties(QWidget* parent, AlertSheetProperties& values);

class CSimpleAlertView : public QTreeWidget, public CCmdTarget {
    Q_OBJECT
public:
    static constexpr int ID_ALERT_PREFERENCES = 33498, ID_ADD_ALERT = 33494, ID_CLONE_ALERT = 33519,
                         ID_EDIT_ALERT = 33500, ID_DELETE_ALERT = 33501, ID_DELETE_ALL_ALERTS = 33495,
                         ID_DELETE_ALL_PENDING = 33496, ID_DELETE_ALL_TRIGGERED = 33497,
                         ID_RESET_ALERT = 33499, ID_RESET_ALL_ALERTS = 33518, ID_LOAD_ALERTS = 33522,
                         ID_SAVE_ALERTS = 33523;
    // Item data role holding the alert of an alert item.
    static constexpr int kAlertRole = Qt::UserRole + 1;

    explicit CSimpleAlertView(CSimpleAlertDoc* doc, QWidget* parent = nullptr);
    ~CSimpleAlertView() override;

    CSimpleAlertDoc* GetDocument() const { return m_doc; }
    QTreeWidgetItem* TriggeredRoot() const { return m_triggered; }
    QTreeWidgetItem* PendingRoot() const { return m_pending; }

    // From the application: an alert on a chart line ("symbol,interval" and the line), and a
    // field or custom alert (any of the texts may be empty). Both ask the user first.
    void AddLineAlert(const QString& symbolInterval, const LineHitInfo& line);
    void AddAlert(const QString& symbol, const QString& formula, const QString& description);
    void InsertAlertItem(QTreeWidgetItem* root, CAlertProfile* alert);
    void RemoveAlertItem(CAlertProfile* alert);
    // One evaluation pass over the pending alerts (the timer's tick).
    void OnTimerTick();
    CAlertProfile* SelectedAlert() const;
    static int AlertImage(const CAlertProfile& alert, bool triggered);

    bool OnCmdMsg(int id, CCmdUI* ui) override;
    QMenu* CreateContextMenu();
    // The "&Alerts" menu's commands in order (id 0: a separator), for the menu bar and the
    // right-button menu alike.
    static std::vector<std::pair<int, QString>> MenuRows();
    // A "*.sa" file: its alerts are added to this window's as they were saved (a triggered alert
    // stays triggered), or this window's alerts are written to it. False with a message for the
    // user when the file cannot be read or written; a failed save leaves an existing file as it
    // was.
    bool LoadAlertFile(const QString& path, QString* error);
    bool SaveAlertFile(const QString& path, QString* error);

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnUpdate(QObject* sender, qint64 hint, QObject* object);
    void FillTree();
    void Fire(CAlertProfile* alert);
    void AppendPending(std::unique_ptr<CAlertProfile> alert);
    // An alert read and readied by the document's reader, filed under the root its state names.
    void AppendAsRead(std::unique_ptr<CAlertProfile> alert);
    QTreeWidgetItem* RootOf(const CAlertProfile& alert) const;
    void EditAlert(CAlertProfile* alert);
    enum class AlertDialogUse { Add, Edit, Clone };
    bool RunAlertDialog(CAlertProfile& alert, AlertDialogUse use);
    // notice: shown in the dialog when the alert, as the line is drawn, cannot fire.
    bool RunLineDialog(CAlertProfile& alert, AlertDialogUse use, const QString& notice = QString());
    void DeleteWhere(const std::function<bool(const CAlertProfile&)>& which);
    void ResetAlert(CAlertProfile* alert);
    void OnSelectionChanged();
    QWidget* Frame() const;

    QPointer<CSimpleAlertDoc> m_doc;
    QTreeWidgetItem* m_triggered = nullptr;
    QTreeWidgetItem* m_pending = nullptr;
    QTimer m_timer;
    bool m_stateApplied = false;
};
