#pragma once
// The program's main frame as the window kinds and the frame's timers see it: its MDI area, its
// message pane and notices, its command states and the Position window. The program's CMainFrame
// implements it; a window finds it as its top-level window (MainFrameOf) or asks the application
// for it (ShellMainFrame, framework/shell_hooks.h).

#include <QString>
#include <functional>

class QMdiArea;
class QWidget;

class IMainFrame {
public:
    // Object name of the Chart menu's Studies pop-up, which the active chart view fills when it
    // opens.
    static constexpr const char* kStudiesMenuName = "ChartStudies";
    // Object name of the Quote Sheet menu's Styles pop-up, which the active sheet view fills.
    static constexpr const char* kSheetStylesMenuName = "SheetStyles";
    // Whether a pop-up of the frame's menus is one the active window fills (the two above).
    static bool IsFilledByActiveWindow(const QString& menuName);

    virtual QWidget* FrameWidget() = 0;
    virtual QMdiArea* MdiArea() const = 0;
    // The texts of routine work ("Ready", "Auto Saving..."), shown unless a notice is held.
    virtual void SetRoutineStatusText(const QString& text) = 0;
    // A note for the user about something a window did on its own, held in the message pane;
    // it ends with its owner (the window's document), when a newer message replaces it first.
    virtual void ShowNotice(const QString& text, QObject* owner) = 0;
    // A fired alert: its text held in the message pane until replaced or reset.
    virtual void ShowAlertNotice(const QString& text1, const QString& text2) = 0;
    virtual void ClearAlertNotice() = 0;
    // Enables, disables and checks every item and button of the frame's commands.
    virtual void UpdateAllCommandUI() = 0;
    virtual bool IsAutoCyclerPaused() const = 0;
    // Shows the Position window, made by the maker set below on first use; null without one.
    virtual QWidget* GetPositionsWindow() = 0;

    // Hook: the quote sheets' installer makes the Position window (shown once made).
    static void SetPositionsWindowMaker(std::function<QWidget*(QWidget* parent)> maker);

protected:
    ~IMainFrame() = default;
};

// The Position window's maker, which SetPositionsWindowMaker sets; empty until the quote sheets
// install it.
std::function<QWidget*(QWidget*)>& PositionsWindowMaker();

// The main frame a widget sits in, or null when its top-level window is none.
IMainFrame* MainFrameOf(const QWidget* widget);

// What the frame's timers refresh on the status bar once a second.
class IStatusPanes {
public:
    virtual void RefreshPanes() = 0;

protected:
    ~IStatusPanes() = default;
};
