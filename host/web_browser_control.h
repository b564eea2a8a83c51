#pragma once
// What a web window needs of the browser engine. The engine lives in a module of its own
// (tq_web_engine) that is loaded when the first web window opens, so that a session that never
// shows a web page never maps the engine's libraries. Only this header is shared between the
// program and that module; both are built together by the same compiler.

#include <QString>
#include <QUrl>
#include <functional>

class QMenu;
class QWidget;

class IWebBrowserControl {
public:
    struct Events {
        std::function<void(const QString& title)> titleChanged;
        std::function<void(const QUrl& url, bool ok)> loadFinished;
        // Adds the window's own commands to the page's context menu.
        std::function<void(QMenu* menu)> extendContextMenu;
    };

    virtual ~IWebBrowserControl() = default;
    // The engine's widget; its parent owns it (and with it this object).
    virtual QWidget* Widget() = 0;
    // Addresses IsOpenableWebAddress refuses are refused here and for every navigation of the
    // page itself (links, redirects, scripts).
    virtual void Navigate(const QUrl& url) = 0;
    virtual void Back() = 0;
    virtual void Forward() = 0;
    virtual void Reload() = 0;
    virtual void Stop() = 0;
    virtual bool CanGoBack() const = 0;
    virtual bool CanGoForward() const = 0;
    virtual void SetZoomFactor(double factor) = 0;
    virtual double ZoomFactor() const = 0;
    virtual QUrl Url() const = 0;
    virtual QString Title() const = 0;
    // The page's visible text, handed over when the engine has it.
    virtual void PageText(std::function<void(const QString& text)> done) = 0;
};

// The addresses a web window opens, wherever they come from (typed, the home or help site, a
// stored window, the page's own links): web pages with a host, local pages and the engine's
// own about: pages. Anything else (scripts, data, schemes the engine cannot show) is refused.
inline bool IsOpenableWebAddress(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("file") || scheme == QLatin1String("about"))
        return !url.path().isEmpty();
    return false;
}

// The module's one entry point: makes a browser control in `parent` whose cookies and cache
// live under `storageFolder`.
using CreateWebBrowserControlFn = IWebBrowserControl* (*)(QWidget* parent, const QString& storageFolder,
                                                         const IWebBrowserControl::Events& events);
inline constexpr const char* kCreateWebBrowserControlSymbol = "TqCreateWebBrowserControl";
inline constexpr const char* kWebEngineModuleName = "tq_web_engine";
