#pragma once
// CDisplayDoc and CDisplayView: a display plug-in's window as an MDI document. The document owns
// the plug-in wrapper and its instance; the view is the parent of the plug-in's own window and
// forwards sizing, focus and link changes to it. The state goes into a "[Plugin]" section.

#include "framework/base_doc.h"
#include "framework/base_frame.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class CDisplayPlugin;
class CDisplayView;
class QPagedPaintDevice;

// Update hints the display document sends its views.
enum DisplayHint : qint64 {
    kDisplayHintCreateWindow = 16,
    kDisplayHintRepaint = 32,
    kDisplayHintLinkState = 64,
};

class CDisplayDoc : public CBaseDoc {
    Q_OBJECT
public:
    CDisplayDoc();
    ~CDisplayDoc() override;

    // The library the next display document binds; set by whoever opens one.
    static void SetPendingPluginPath(const QString& path);
    static QString PendingPluginPath();
    // Every open display document.
    static QList<CDisplayDoc*> OpenDocuments();
    static CDisplayDoc* FindByInstance(void* instance);

    bool OnNewDocument() override;
    bool OnOpenDocument(const QString& path) override;
    void Serialize(QIODevice& file, bool storing) override;
    void OnLinkChange(const QString& symbol, const QString& interval, int allSessions,
                      int symbolGroup, int intervalGroup, int force) override;
    int HasPluginHelp() override;
    void ShowPluginHelpMenu(CBaseFrame* frame, int x, int y) override;
    void OnPluginsChanged(int) override {}

    // The chart-like commands, each sent to the plug-in as a property code.
    struct Command {
        int id;
        const char* text;
        int code;
        int toggle;   // 1: the value sent is "not checked before"; 0: the fixed value
        int value;
    };
    static const std::vector<Command>& Commands();
    bool OnCommand(int id);
    // The plug-in's properties dialog for this window, where the plug-in offers one by instance.
    bool HasInstanceProperties() const;
    bool OpenProperties(QWidget* parent);
    bool IsCommandEnabled(int id);
    bool IsCommandChecked(int id);

    // The plug-in's file extension (empty without a plug-in).
    QString Extension() const;
    // "Default." + the plug-in's extension in the user folder; the style commands.
    QString DefaultStylePath() const;
    bool LoadDefaultStyle();
    bool SaveAsDefaultStyle();
    // "Load Style..." / "Save Style...": a file of the plug-in's own kind chosen by the user.
    void LoadStyleFromDialog(QWidget* parent);
    void SaveStyleFromDialog(QWidget* parent);
    // "Save As...": the window to a file of the plug-in's kind, named after its title.
    void SaveAsFromDialog(QWidget* parent);
    // A style read in without moving the window or changing its symbol and interval; the recent
    // styles (newest first) are loaded by their place in that list.
    bool LoadStyleKeepingPlace(const QString& path);
    bool LoadRecentStyle(int index);

    // Link colours changed: the plug-in hears both groups.
    void OnLinkColorsChanged();
    // A group changed from the frame's caption or menu, or read from a workspace: the plug-in
    // hears it as from its own caption (a room sends its SymbolCasts to its symbol group).
    void OnBaseSettingsChanged() override { OnLinkColorsChanged(); }
    void SyncCursorTime(QObject* sendingView, uint32_t time);
    QString GetHelpUrl() const;

    CDisplayPlugin* Wrapper() const { return m_wrapper.get(); }
    void* Instance() const { return m_instance; }
    void SetInstance(void* instance);
    QString Symbol() const { return m_symbol; }
    QString Interval() const { return m_interval; }
    int AllSessions() const { return m_allSessions; }
    // Sends a property code when the plug-in has a window.
    void SetProperty(int code, intptr_t value);
    // Gives the plug-in's window its size; the size alone is no change of what it keeps.
    void SizePluginWindow(int width, int height);
    // Creates the plug-in's window (once), under the view when it exists, else under a holder
    // the view adopts it from: the plug-in needs its window before the document reads its block.
    void CreatePluginWindow(QWidget* parent);
    QWidget* PluginWindow() const { return m_child; }
    // The view is gone: the plug-in's window goes first, then nothing calls the instance.
    void DestroyPluginWindow();
    // The last status text the view's timer saw (SkellanCast rooms).
    QString m_lastStatus;
    // A status text of the plug-in (a chat room's name) titles the window from then on.
    void ShowStatus(const QString& status);

protected:
    // The plug-in's window keeps its own settings (its Properties, Cursor Tracking, a grid): it
    // marks them changed in its own modified flag, which the document takes as its own.
    bool ContentReportsModified() const override;
    void ClearContentModified() override;

private:
    bool BindPlugin();
    void SaveToFileFromDialog(QWidget* parent, const QString& title, const QString& start);
    void ReadBlock(QIODevice& file);
    void WriteBlock(QIODevice& file);

    QString m_statusTitle;   // empty until a status titles the window
    QString m_symbol, m_interval;
    int m_allSessions = 0;
    std::unique_ptr<CDisplayPlugin> m_wrapper;
    void* m_instance = nullptr;
    QWidget* m_child = nullptr;
    std::unique_ptr<QWidget> m_holder;
    int m_loadWord = 0;   // handed to DisplayLoad: non-zero keeps the window's symbol and interval

public:
    // Where a read block placed the window (applied by the frame once it exists).
    QString m_pendingPlacement;
    QRect m_pendingRect;
};

class CDisplayView : public QWidget {
    Q_OBJECT
public:
    explicit CDisplayView(CDisplayDoc* doc, QWidget* parent = nullptr);
    ~CDisplayView() override;

    CDisplayDoc* GetDocument() const { return m_doc; }
    QSize sizeHint() const override { return QSize(560, 380); }
protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnUpdate(QObject* sender, qint64 hint, QObject* object);
    QPointer<CDisplayDoc> m_doc;   // the document may go first (it is deleted as it closes)
    int m_statusTimer = 0;
};

// The display window's frame: its system menu carries the display commands.
class CDisplayFrame : public CBaseFrame {
    Q_OBJECT
public:
    explicit CDisplayFrame(CBaseDoc* doc, QWidget* parent = nullptr);
    enum CommandId : int { ID_TITLE_BAR = 32876, ID_FILE_PRINT = 57607, ID_EXPORT_IMAGE = 32992,
                           ID_PUBLISH_IMAGE = 33492, ID_RECENT_STYLE_FIRST = 8700, ID_RECENT_STYLE_LAST = 8750 };
    // Title Bar (the plug-in hears the caption's state), Print (the plug-in prints when it can),
    // Export as Image and Publish to Web as Image of this window.
    bool OnCmdMsg(int id, CCmdUI* ui) override;

protected:
    // A plug-in says in the title what the user must read (the market profile's interval
    // fall-back): the caption shows it whole.
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

// The window's printout: the heading, then what the plug-in prints (DisplayPrint, when it has
// one) or the window's picture.
void PrintDisplay(QPagedPaintDevice& device, CDisplayDoc* display, QWidget* window);

// Registers the display document type with its view and frame, and the host object's display
// operations.
void InstallDisplayDocuments();
