// The browser engine behind web windows, built as a module of its own and loaded on first use
// (see host/web_browser_control.h).
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QDir>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineHistory>
#include <QWebEngineView>

#include "host/web_browser_control.h"

namespace {

// One profile for every web window: cookies and cache kept under the program's home folder.
QWebEngineProfile* SharedProfile(const QString& storageFolder)
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(QStringLiteral("TolvaneQuote"), QCoreApplication::instance());
        if (!storageFolder.isEmpty()) {
            QDir().mkpath(storageFolder);
            profile->setPersistentStoragePath(storageFolder);
            profile->setCachePath(storageFolder + QStringLiteral("/Cache"));
        }
    }
    return profile;
}

// Pages go only where a web window opens: a page that links or redirects elsewhere (a script
// address, another scheme) stays where it is.
class CWebOnlyPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (isMainFrame && !IsOpenableWebAddress(url))
            return false;
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
};

class CWebBrowserControl final : public QWebEngineView, public IWebBrowserControl {
public:
    CWebBrowserControl(QWidget* parent, const QString& storageFolder, const Events& events)
        : QWebEngineView(parent), m_extendContextMenu(events.extendContextMenu)
    {
        setPage(new CWebOnlyPage(SharedProfile(storageFolder), this));
        if (events.titleChanged)
            connect(this, &QWebEngineView::titleChanged, this, events.titleChanged);
        if (events.loadFinished)
            connect(this, &QWebEngineView::loadFinished, this,
                    [this, done = events.loadFinished](bool ok) { done(url(), ok); });
    }
    ~CWebBrowserControl() override
    {
        // The page goes before the view, while the profile still stands.
        delete page();
    }

    QWidget* Widget() override { return this; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu* menu = createStandardContextMenu();
        if (m_extendContextMenu) {
            menu->addSeparator();
            m_extendContextMenu(menu);
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

public:
    void Navigate(const QUrl& url) override
    {
        if (IsOpenableWebAddress(url))
            load(url);
    }
    void Back() override { back(); }
    void Forward() override { forward(); }
    void Reload() override { reload(); }
    void Stop() override { stop(); }
    bool CanGoBack() const override { return history()->canGoBack(); }
    bool CanGoForward() const override { return history()->canGoForward(); }
    void SetZoomFactor(double factor) override { setZoomFactor(factor); }
    double ZoomFactor() const override { return zoomFactor(); }
    QUrl Url() const override { return url(); }
    QString Title() const override { return title(); }
    void PageText(std::function<void(const QString&)> done) override
    {
        page()->toPlainText([done = std::move(done)](const QString& text) { done(text); });
    }

private:
    std::function<void(QMenu*)> m_extendContextMenu;
};

} // namespace

extern "C" Q_DECL_EXPORT IWebBrowserControl* TqCreateWebBrowserControl(QWidget* parent, const QString& storageFolder,
                                                                       const IWebBrowserControl::Events& events)
{
    return new CWebBrowserControl(parent, storageFolder, events);
}
