#pragma once
// The wrappers of the five plug-in families: each binds its family's export names by the
// boundary's declarations and tells whether the required set is complete. A family's calls go
// through the wrapper's members; optional names are null when not exported.

#include "host/plugin_base.h"
#include "sheets/grid/quote_sheet_exports.h"
#include "studies/plugin_study.h"

#include <QString>
#include <QUuid>

// What identification learns of a library.
struct PluginIdentity {
    int kind = TQ_PLUGIN_NONE;
    QString description;
    QUuid guid;
    int version = 0;
};

class CAlertPlugin final : public CPluginBase {
public:
    explicit CAlertPlugin(const QString& path);
    // A handler kept by the alert fan-out gets its shut-down call (four nulls) before the
    // library goes; identification and probes never send it: a probe shares the one loaded
    // library with the live handler, so its shut-down call would end the live handler's work
    // (the mail plug-in's queue and worker) while alerts still come.
    ~CAlertPlugin() override;
    void KeepForShutdown() { m_keptForShutdown = true; }

    bool IsComplete() const;
    QString GetDesc() const;
    // AlertHandlerEx with all six when exported, else AlertHandler with the first four.
    void Handle(void* window, const char* text1, const char* text2, const TqSystemTime* time,
                TqColorRef foreground, TqColorRef background) const;

    AlertGetDescFn AlertGetDesc = nullptr;
    AlertPropertiesFn AlertProperties = nullptr;
    AlertHandlerFn AlertHandler = nullptr;
    AlertHandlerExFn AlertHandlerEx = nullptr;
    AlertDestroyFn AlertDestroy = nullptr;
    AlertGetVerInfoFn AlertGetVerInfo = nullptr;
    AlertGetFlagsFn AlertGetFlags = nullptr;
    AlertRecallFn AlertRecall = nullptr;

private:
    bool m_keptForShutdown = false;
};

// The chart-study wrapper is also the library a plug-in study owns (studies/plugin_study.h).
class CStudyPlugin final : public CPluginBase, public CStudyPluginLibrary {
public:
    explicit CStudyPlugin(const QString& path);
    bool IsComplete() const;
    QString GetDesc() const;
    const QString& LibraryPath() const override { return GetPath(); }
    QString RegistryHelpUrl() const override { return GetBaseHelpUrl(); }
};

// The export set and its completeness rule are the grid's (one table for both loaders).
class CQuoteSheetPlugin final : public CPluginBase, public QuoteSheetExports {
public:
    explicit CQuoteSheetPlugin(const QString& path);
    QString GetDesc() const;
};

class CDisplayPlugin final : public CPluginBase {
public:
    explicit CDisplayPlugin(const QString& path);
    bool IsComplete() const;
    QString GetDesc() const;
    QString GetTitle(void* instance) const;
    // The registry's help address when it has one, else DisplayGetHelpUrl's, else empty.
    QString GetHelpUrl(void* instance) const;
    // DisplayGetString into a zeroed 256-byte buffer.
    QString GetString(void* instance, int id) const;
    // GetString with the wrapper's live instance; empty without one.
    QString GetLoadedString(int id) const;

    DisplayCreateFn DisplayCreate = nullptr;
    DisplayDestroyFn DisplayDestroy = nullptr;
    DisplaySizeFn DisplaySize = nullptr;
    DisplayUpdateSymbolIntervalFn DisplayUpdateSymbolInterval = nullptr;
    DisplayPropertiesFn DisplayProperties = nullptr;
    DisplayDisplayPropertiesFn DisplayDisplayProperties = nullptr;
    DisplayGetIconFn DisplayGetIcon = nullptr;
    DisplaySaveFn DisplaySave = nullptr;
    DisplayLoadFn DisplayLoad = nullptr;
    DisplaySupportFlagsFn DisplaySupportFlags = nullptr;
    DisplaySetPropertyFn DisplaySetProperty = nullptr;
    DisplaySetStringFn DisplaySetString = nullptr;
    DisplayUiEnabledFn DisplayUiEnabled = nullptr;
    DisplayUiCheckedFn DisplayUiChecked = nullptr;
    DisplayGetTitleFn DisplayGetTitle = nullptr;
    DisplayGetDescFn DisplayGetDesc = nullptr;
    DisplayIsFileFn DisplayIsFile = nullptr;
    DisplayIsModifiedFn DisplayIsModified = nullptr;
    DisplayTradeNotifyFn DisplayTradeNotify = nullptr;
    DisplayOwnerDrawFn DisplayOwnerDraw = nullptr;
    DisplayGetStringFn DisplayGetString = nullptr;
    DisplayGetVerInfoFn DisplayGetVerInfo = nullptr;
    DisplayPrintFn DisplayPrint = nullptr;
    DisplayGetHelpUrlFn DisplayGetHelpUrl = nullptr;
    DisplayInstancePropertiesFn DisplayInstanceProperties = nullptr;

    // The live display instance (null while no window exists).
    void* m_instance = nullptr;
};

class CDFPPlugin final : public CPluginBase {
public:
    explicit CDFPPlugin(const QString& path);
    bool IsComplete() const;
    QString GetDesc() const;

    DFPGetDescFn DFPGetDesc = nullptr;
    DFPPropertiesFn DFPProperties = nullptr;
    DFPGetVerInfoFn DFPGetVerInfo = nullptr;
    DFPDestroyFn DFPDestroy = nullptr;
    DFPCreateFn DFPCreate = nullptr;
    DFPGetFlagsFn DFPGetFlags = nullptr;
};
