#pragma once
// Moving the feed to a named server of the feed library's settings file, from the Server Stats
// window or from the automation object's server setting. The feed is stepped through its
// servers (NextServer) every 50 ms until the named one is current or 30 s have passed; the steps
// run on a timer, so the window keeps answering while the switch runs.

#include <QDialog>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>

class QTreeWidget;

class CFeedServerSwitch : public QObject {
    Q_OBJECT
public:
    static constexpr int kStepMs = 50;
    static constexpr std::uint32_t kGiveUpMs = 30000;

    // The one switch of the program (a new request replaces a running one).
    static CFeedServerSwitch& Instance();

    // Starts a switch to the server of that display name. Nothing happens for a name the
    // settings file does not know or while no feed exists; a name that is already current
    // ends at once without moving the feed.
    void Start(const QString& displayName);
    bool IsRunning() const { return m_timer.isActive(); }
    QString Target() const { return m_target; }

signals:
    // The switch ended: reached tells whether the named server is current.
    void finished(bool reached, const QString& serverName);

private:
    CFeedServerSwitch();
    void Step();

    QTimer m_timer;
    QString m_target;
    std::uint32_t m_startTick = 0;
};

// The designed entry point: starts the switch and returns at once.
void SwitchFeedServer(const QString& displayName);

// Server Stats: the servers of the settings file, and a command that switches to the selected
// one. Profile section "ServerStats": the list's column and the window position.
class CServerStatsDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int { IDC_LIST = 1027, IDC_SWITCH = 1079 };
    explicit CServerStatsDlg(QWidget* parent = nullptr);
    ~CServerStatsDlg() override;
    QTreeWidget* List() const { return m_list; }
    void OnSwitch();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QTreeWidget* m_list;
    class QPushButton* m_switch;
    bool m_closing = false;
};
