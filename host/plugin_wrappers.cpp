#include "host/plugin_wrappers.h"

namespace {
// Description buffers: 132 bytes for most families, 256 for display plug-ins.
constexpr int kDescSize = 132;
constexpr int kDisplayTextSize = 256;
constexpr int kHelpUrlSize = 512;

// A family's GetDesc export read into a buffer of `size`; empty when it is not exported.
template <typename Fn>
QString ReadDesc(Fn getDesc, int size = kDescSize)
{
    if (!getDesc)
        return {};
    return ReadPluginText(size, [&](char* b, int n) { getDesc(b, n); });
}
}

CAlertPlugin::CAlertPlugin(const QString& path) : CPluginBase(path)
{
    Bind(AlertDestroy, "AlertDestroy");
    Bind(AlertGetDesc, "AlertGetDesc");
    Bind(AlertProperties, "AlertProperties");
    Bind(AlertHandler, "AlertHandler");
    Bind(AlertHandlerEx, "AlertHandlerEx");
    Bind(AlertGetFlags, "AlertGetFlags");
    Bind(AlertGetVerInfo, "AlertGetVerInfo");
    Bind(AlertRecall, "AlertRecall");
}

CAlertPlugin::~CAlertPlugin()
{
    if (m_keptForShutdown && IsComplete())
        AlertHandler(nullptr, nullptr, nullptr, nullptr);
}

bool CAlertPlugin::IsComplete() const
{
    return AlertGetDesc && AlertProperties && AlertHandler && AlertGetVerInfo;
}

QString CAlertPlugin::GetDesc() const { return ReadDesc(AlertGetDesc); }

void CAlertPlugin::Handle(void* window, const char* text1, const char* text2,
                          const TqSystemTime* time, TqColorRef foreground,
                          TqColorRef background) const
{
    // Each call gets texts of its own: a handler may keep or change what it is given.
    QByteArray t1(text1 ? text1 : ""), t2(text2 ? text2 : "");
    if (AlertHandlerEx)
        AlertHandlerEx(window, t1.data(), t2.data(), time, foreground, background);
    else if (AlertHandler)
        AlertHandler(window, t1.data(), t2.data(), time);
}

CStudyPlugin::CStudyPlugin(const QString& path) : CPluginBase(path)
{
    Bind(CSPCreate, "CSPCreate");
    Bind(CSPDestroy, "CSPDestroy");
    Bind(CSPGetDesc, "CSPGetDesc");
    Bind(CSPGetTitle, "CSPGetTitle");
    Bind(CSPProperties, "CSPProperties");
    Bind(CSPStudyProperties, "CSPStudyProperties");
    Bind(CSPRefresh, "CSPRefresh");
    Bind(CSPDraw, "CSPDraw");
    Bind(CSPUpdateCursor, "CSPUpdateCursor");
    Bind(CSPSetRect, "CSPSetRect");
    Bind(CSPRequestSymbol, "CSPRequestSymbol");
    Bind(CSPIsPriceStudy, "CSPIsPriceStudy");
    Bind(CSPSetMinMax, "CSPSetMinMax");
    Bind(CSPSave, "CSPSave");
    Bind(CSPLoad, "CSPLoad");
    Bind(CSPScrollX, "CSPScrollX");
    Bind(CSPCalcMinMax, "CSPCalcMinMax");
    Bind(CSPSetXAxisRange, "CSPSetXAxisRange");
    Bind(CSPSupportFlags, "CSPSupportFlags");
    Bind(CSPGetVerInfo, "CSPGetVerInfo");
    Bind(CSPSetProperty, "CSPSetProperty");
    Bind(CSPGetProperty, "CSPGetProperty");
    Bind(CSPSaveEx, "CSPSaveEx");
    Bind(CSPLoadEx, "CSPLoadEx");
    Bind(CSPSetWnd, "CSPSetWnd");
    Bind(CSPGetHelpUrl, "CSPGetHelpUrl");
}

bool CStudyPlugin::IsComplete() const { return HasRequiredExports(); }

QString CStudyPlugin::GetDesc() const { return ReadDesc(CSPGetDesc); }

CQuoteSheetPlugin::CQuoteSheetPlugin(const QString& path) : CPluginBase(path)
{
    BindExports([this](const char* name) { return Resolve(name); });
}

QString CQuoteSheetPlugin::GetDesc() const { return ReadDesc(QSPGetDesc); }

CDisplayPlugin::CDisplayPlugin(const QString& path) : CPluginBase(path)
{
    Bind(DisplayOwnerDraw, "DisplayOwnerDraw");
    Bind(DisplayCreate, "DisplayCreate");
    Bind(DisplayDestroy, "DisplayDestroy");
    Bind(DisplaySize, "DisplaySize");
    Bind(DisplayUpdateSymbolInterval, "DisplayUpdateSymbolInterval");
    Bind(DisplayProperties, "DisplayProperties");
    Bind(DisplayDisplayProperties, "DisplayDisplayProperties");
    Bind(DisplayGetIcon, "DisplayGetIcon");
    Bind(DisplaySave, "DisplaySave");
    Bind(DisplayLoad, "DisplayLoad");
    Bind(DisplaySupportFlags, "DisplaySupportFlags");
    Bind(DisplaySetProperty, "DisplaySetProperty");
    Bind(DisplaySetString, "DisplaySetString");
    Bind(DisplayUiEnabled, "DisplayUiEnabled");
    Bind(DisplayUiChecked, "DisplayUiChecked");
    Bind(DisplayGetTitle, "DisplayGetTitle");
    Bind(DisplayGetDesc, "DisplayGetDesc");
    Bind(DisplayIsFile, "DisplayIsFile");
    Bind(DisplayIsModified, "DisplayIsModified");
    Bind(DisplayTradeNotify, "DisplayTradeNotify");
    Bind(DisplayGetString, "DisplayGetString");
    Bind(DisplayGetVerInfo, "DisplayGetVerInfo");
    Bind(DisplayPrint, "DisplayPrint");
    Bind(DisplayGetHelpUrl, "DisplayGetHelpUrl");
    Bind(DisplayInstanceProperties, "DisplayInstanceProperties");
}

bool CDisplayPlugin::IsComplete() const
{
    return DisplayCreate && DisplayDestroy && DisplaySize && DisplayUpdateSymbolInterval &&
           DisplayProperties && DisplayDisplayProperties && DisplayGetIcon && DisplaySave &&
           DisplayLoad && DisplaySupportFlags && DisplaySetProperty && DisplayUiEnabled &&
           DisplayUiChecked && DisplayGetTitle && DisplayGetDesc && DisplayIsFile &&
           DisplayIsModified && DisplayTradeNotify && DisplayGetString && DisplayGetVerInfo;
}

QString CDisplayPlugin::GetDesc() const { return ReadDesc(DisplayGetDesc, kDisplayTextSize); }

QString CDisplayPlugin::GetTitle(void* instance) const
{
    if (!DisplayGetTitle)
        return {};
    return ReadPluginText(kDisplayTextSize, [&](char* b, int n) { DisplayGetTitle(instance, b, n); });
}

QString CDisplayPlugin::GetHelpUrl(void* instance) const
{
    if (!GetBaseHelpUrl().isEmpty())
        return GetBaseHelpUrl();
    if (!DisplayGetHelpUrl)
        return {};
    return ReadPluginText(kHelpUrlSize, [&](char* b, int n) { DisplayGetHelpUrl(instance, b, n); });
}

QString CDisplayPlugin::GetString(void* instance, int id) const
{
    if (!DisplayGetString)
        return {};
    return ReadPluginText(kDisplayTextSize,
                          [&](char* b, int n) { DisplayGetString(instance, id, b, n); });
}

QString CDisplayPlugin::GetLoadedString(int id) const
{
    return m_instance ? GetString(m_instance, id) : QString();
}

CDFPPlugin::CDFPPlugin(const QString& path) : CPluginBase(path)
{
    Bind(DFPDestroy, "DFPDestroy");
    Bind(DFPCreate, "DFPCreate");
    Bind(DFPGetDesc, "DFPGetDesc");
    Bind(DFPProperties, "DFPProperties");
    Bind(DFPGetVerInfo, "DFPGetVerInfo");
    Bind(DFPGetFlags, "DFPGetFlags");
}

bool CDFPPlugin::IsComplete() const
{
    return DFPGetDesc && DFPProperties && DFPDestroy && DFPCreate && DFPGetVerInfo;
}

QString CDFPPlugin::GetDesc() const { return ReadDesc(DFPGetDesc); }
