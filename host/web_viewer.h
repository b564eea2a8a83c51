#pragma once
// CWebViewer: a web window's view — the browser engine's page under a browser toolbar with the
// navigation buttons, the text-size menu and an address box holding the address history that
// all web windows share.

#include <QPointer>
#include <QWidget>

#include "framework/command_target.h"
#include "host/web_doc.h"

class CBaseFrame;
class CWebDoc;
class IWebBrowserControl;
class QComboBox;
class QLabel;
class QMenu;
class QToolBar;

class CWebViewer : public QWidget, public CCmdTarget {
    Q_OBJECT
public:
    enum Command : int {
        ID_BACK = 32787, ID_FORWARD = 32788, ID_REFRESH = 32779, ID_STOP = 32778, ID_HOME = 33318,
        ID_LOCK_HOME = 33323, ID_LARGEST = 32782, ID_LARGE = 32783, ID_MEDIUM = 32784, ID_SMALL = 32785,
        ID_SMALLEST = 32786, ID_FONT_MENU = 33311, ID_BROWSER_TOOLBAR = 33383, ID_TITLE_BAR = 32876,
        ID_CUT = 57635, ID_COPY = 57634, ID_PASTE = 57637, ID_ADDRESS_BOX = 33308,
    };
    static constexpr int kMaxHistory = 20;

    explicit CWebViewer(CWebDoc* doc, QWidget* parent = nullptr);
    // A new window opens large enough to read a page (the engine's own hint is a strip).
    QSize sizeHint() const override { return {800, 560}; }
    QSize minimumSizeHint() const override { return kLeastWebWindow; }
    ~CWebViewer() override;

    CWebDoc* GetDocument() const { return m_doc; }
    // The window's commands as the shell routes them from its menus. The text sizes are left
    // out: the shell's menus use their numbers for other commands (Line Bar, Chart Preferences),
    // so they are reached through the window's own toolbar and menu only.
    bool OnCmdMsg(int id, CCmdUI* ui) override;
    // Every command of the window (its toolbar and its menu).
    bool RunCommand(int id, CCmdUI* ui);

    // The engine, or null when it could not be started (the window then says why).
    IWebBrowserControl* Browser() const { return m_browser; }
    QString EngineError() const { return m_engineError; }
    QComboBox* AddressBox() const { return m_address; }
    // The line above the page that says why an address was not opened (hidden otherwise).
    QLabel* RefusalLine() const { return m_refusal; }
    QToolBar* ToolBar() const { return m_toolbar; }
    // Goes to an address typed into the address box (as Enter does).
    void EnterAddress(const QString& text);

    // Where the engine module is looked for; the program's own folder unless set (tests).
    static void SetEngineModuleFolder(const QString& folder);

protected:
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnUpdate(QObject* sender, qint64 hint, QObject* object);
    void OnActivated();
    void OnLoadFinished(const QUrl& url, bool ok);
    // False when nothing was asked of the engine (a refused, unopenable or empty address).
    bool Navigate(const QString& address);
    // Shows why the address is not opened and answers true; hides the line and answers false
    // for an address that opens.
    bool ShowRefusal(const QString& address);
    void NavigateHome();
    void ShowLinkState();
    void ApplyZoom();
    QMenu* BuildMenu(QWidget* parent);
    void FillMenu(QMenu* menu);
    void LoadHistory();
    void SaveHistory() const;
    CBaseFrame* Frame() const;

    QPointer<CWebDoc> m_doc;
    QToolBar* m_toolbar = nullptr;
    QComboBox* m_address = nullptr;
    QLabel* m_engineMessage = nullptr;
    QLabel* m_refusal = nullptr;   // why the last address was not opened
    IWebBrowserControl* m_browser = nullptr;
    QString m_engineError;
    // The load of the address the window opened with is under way; its completion is no change.
    bool m_ownFirstLoad = false;
    bool m_shown = false;
};
