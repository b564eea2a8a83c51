#pragma once
// Talking to the user the same way everywhere: every box carries the application's caption, and
// every box goes through ShowMessageBox, which tests replace with a MessageBoxRecorder.
// Also the window helpers of the debug log and the event pump for long work.

#include <QMessageBox>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

class QListWidget;
class QWidget;

// The caption of every box; set by the application object (default "TolvaneQuote").
void SetAppCaption(const QString& caption);
QString AppCaption();

struct MessageBoxRequest {
    QWidget* parent = nullptr;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::Information;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

// The one door for message boxes: a modal QMessageBox, or the installed handler.
QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const QString& text,
                                           QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons);

using MessageBoxHandler = std::function<QMessageBox::StandardButton(const MessageBoxRequest&)>;
// Replaces the real boxes (tests); an empty handler restores them. Returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// While alive, records every box instead of showing it and answers from `answers` (front first),
// then with `defaultAnswer`. Not for nesting across threads; GUI thread only.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<MessageBoxRequest> boxes;
    std::deque<QMessageBox::StandardButton> answers;
    QMessageBox::StandardButton defaultAnswer = QMessageBox::Ok;

private:
    MessageBoxHandler m_previous;
};

void ShowInfoMessage(QWidget* parent, const QString& text);   // information icon, OK
void MessageBoxFromId(QWidget* parent, int stringId);          // the same, text from the table
bool AskYesNo(QWidget* parent, const QString& text);          // true only for Yes
bool AskYesNoFromId(QWidget* parent, int stringId);
// The Yes / No / Cancel question with its "Don't ask me again." box (1604) under the text (1603).
// *dontAskAgain gives the box's first state and, with every answer, the state it was left in;
// noCancel disables "&Cancel". Answers Yes, No or Cancel. Its caption is the prompt's own, not
// the brand's.
inline constexpr const char* kConfirmPromptCaption = "Tolvane Quote";
QMessageBox::StandardButton AskYesNoCancelDontAsk(QWidget* parent, const QString& text, bool* dontAskAgain, bool noCancel);

// Dispatches every waiting event; 0 when it meets a quit the application took (asked before it
// or while it pumped, told once) or the application is closing down, else 1.
int PumpWaitingMessages();
// Makes the application's quit requests known to PumpWaitingMessages; the program calls it as
// it starts, so that a quit asked before the first pump is told too.
void WatchQuitRequests();

// The Debug Window's list: every line of a DebugLog text becomes an entry at the top (item data
// 0, without its line end), delivered on the list's thread; past DebugWindowRowLimit() rows the
// oldest are dropped. Null clears it.
void SetDebugLogWindow(QListWidget* list);
int DebugWindowRowLimit();

// Puts a window into or out of the topmost layer without moving or sizing it.
void SetTopMost(QWidget* window, bool topMost);

// The least width of a top-level window whose caption shows the whole title: the title in a bold
// caption font and room for the window manager's icon and buttons. Message boxes and the small
// tool windows (the market clock) keep to it, so no title is cut.
int WindowWidthForTitle(const QWidget* window, const QString& title);
// Widens a message box (never narrows it) to show its whole title.
void FitMessageBoxToTitle(QMessageBox& box);
// The folder chosen in the system's folder browser; empty when cancelled.
QString BrowseForFolder(QWidget* parent, const QString& title);
// Repaints every view of every open document (without erasing first).
void InvalidateAllViews();
// The application sets this to walk its own documents; by default every window is repainted.
void SetInvalidateAllViewsHandler(std::function<void()> handler);

// True on every platform this program runs on: the code paths of the NT family are the ones kept.
inline bool IsWindowsNT() { return true; }
