#include "framework/shell_hooks.h"

std::vector<CColumnProvider*>& ProviderArray()
{
    static std::vector<CColumnProvider*> providers;
    return providers;
}

std::function<void()>& BuiltInProviderFactory()
{
    static std::function<void()> factory;
    return factory;
}

void SetBuiltInProviderFactory(std::function<void()> factory)
{
    BuiltInProviderFactory() = std::move(factory);
}

std::function<int()>& PluginCellCounter()
{
    static std::function<int()> counter;
    return counter;
}

PluginHostHooks& GetPluginHostHooks()
{
    static PluginHostHooks hooks;
    return hooks;
}

ContentDownloadHooks& GetContentDownloadHooks()
{
    static ContentDownloadHooks hooks;
    return hooks;
}

std::function<void(int, uint32_t)>& DisplayPropertyBroadcastHook()
{
    static std::function<void(int, uint32_t)> hook;
    return hook;
}

SimpleAlertHooks& GetSimpleAlertHooks()
{
    static SimpleAlertHooks hooks;
    return hooks;
}

void AddSimpleAlert(const QString& symbolInterval, const LineHitInfo& line)
{
    if (auto& add = GetSimpleAlertHooks().addLineAlert)
        add(symbolInterval, line);
}

void AddCustomAlert(const QString& symbol, const QString& formula, const QString& description)
{
    if (auto& add = GetSimpleAlertHooks().addAlert)
        add(symbol, formula, description);
}

HotListHooks& GetHotListHooks()
{
    static HotListHooks hooks;
    return hooks;
}

ShellRequests& GetShellRequests()
{
    static ShellRequests requests;
    return requests;
}

bool ShellHasApplication()
{
    const auto& ask = GetShellRequests().hasApplication;
    return ask && ask();
}

bool IsShellShuttingDown()
{
    const auto& ask = GetShellRequests().isShuttingDown;
    return ask && ask();
}

IMainFrame* ShellMainFrame()
{
    const auto& ask = GetShellRequests().mainFrame;
    return ask ? ask() : nullptr;
}

void ShellOpenWebLink(const QString& link)
{
    if (const auto& open = GetShellRequests().openWebLink)
        open(link);
}
