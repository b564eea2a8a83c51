#pragma once
// The main frame's window as other programs reach it on the user's session bus. They found the
// frame by its window class name and handed it a link to open (the designed WM_USER + 2); here
// that class name, with ".Window", is the bus name, as the program itself finds the charting
// program's window (CRegisteredMessages::kChartingBusName), and the message is OpenLink(s link),
// which answers 0 as the message did.

#include <QObject>
#include <QPointer>
#include <QString>

class CMainFrame;

class CMainFrameBus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "TQ7VMain.Window")
public:
    static constexpr const char* kBusName = "TQ7VMain.Window";
    static constexpr const char* kInterface = "TQ7VMain.Window";
    static constexpr const char* kObjectPath = "/TQ7VMain/Window";

    // The frame that takes the links (its creation sets it); links arriving without one are dropped.
    static void SetFrame(CMainFrame* frame);
    // Publishes the frame's window on the session bus; false when there is no session bus or
    // another running program serves the name.
    static bool RegisterOnSessionBus();
    static void UnregisterFromSessionBus();

public slots:
    int OpenLink(const QString& link);

private:
    explicit CMainFrameBus(QObject* parent) : QObject(parent) {}
    static CMainFrameBus* Instance();
    QPointer<CMainFrame> m_frame;
    bool m_registered = false;
};
