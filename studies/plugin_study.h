#pragma once
// CPluginStudy: a study drawn by a chart-study plug-in library. The study owns one load of the
// library and one instance of the plug-in's own study object, and forwards the study operations
// to the library's exports.
//
// The studies do not load libraries themselves: the plug-in host fills PluginStudyServices
// (opening a library by path, finding the library of a plug-in GUID, the host object, the help
// address the registry holds for a library). Without them no plug-in study can be bound, and a
// chart block of a plug-in study reads as not installed.
//
// Chart-file block: <BarBasics>, "PriceChart", "PluginGUID", "PluginParms" (taken by position
// when read), then, for a plug-in that exports both CSPSaveEx and CSPLoadEx, the plug-in's own
// lines. Those run to the framing's "<end>": the plug-in reads them from a copy bounded by that
// line, and the chart reader goes on at that line whatever the plug-in read, so a damaged or
// foreign plug-in block never reaches the rest of the chart file.

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <string>

#include "plugin-sdk/include/tq_plugin_sdk.h"
#include "studies/chart_study.h"

// The chart-study export set, in member order; each null when the library does not export it.
struct StudyPluginExports {
    CSPCreateFn CSPCreate = nullptr;
    CSPDestroyFn CSPDestroy = nullptr;
    CSPGetDescFn CSPGetDesc = nullptr;
    CSPGetTitleFn CSPGetTitle = nullptr;
    CSPPropertiesFn CSPProperties = nullptr;
    CSPStudyPropertiesFn CSPStudyProperties = nullptr;
    CSPRefreshFn CSPRefresh = nullptr;
    CSPDrawFn CSPDraw = nullptr;
    CSPSetRectFn CSPSetRect = nullptr;
    CSPRequestSymbolFn CSPRequestSymbol = nullptr;
    CSPIsPriceStudyFn CSPIsPriceStudy = nullptr;
    CSPSetMinMaxFn CSPSetMinMax = nullptr;
    CSPSaveFn CSPSave = nullptr;
    CSPLoadFn CSPLoad = nullptr;
    CSPScrollXFn CSPScrollX = nullptr;
    CSPCalcMinMaxFn CSPCalcMinMax = nullptr;
    CSPSetXAxisRangeFn CSPSetXAxisRange = nullptr;
    CSPSupportFlagsFn CSPSupportFlags = nullptr;
    CSPGetVerInfoFn CSPGetVerInfo = nullptr;
    CSPSetPropertyFn CSPSetProperty = nullptr;
    CSPGetPropertyFn CSPGetProperty = nullptr;
    CSPUpdateCursorFn CSPUpdateCursor = nullptr;
    CSPSaveExFn CSPSaveEx = nullptr;
    CSPLoadExFn CSPLoadEx = nullptr;
    CSPSetWndFn CSPSetWnd = nullptr;
    CSPGetHelpUrlFn CSPGetHelpUrl = nullptr;

    // Every entry the study calls without looking is bound.
    bool HasRequiredExports() const;
    // The plug-in's own block is used only as a pair.
    bool HasBlockExports() const { return CSPSaveEx && CSPLoadEx; }
};

// One load of a chart-study library; the library is freed when the object goes.
class CStudyPluginLibrary : public StudyPluginExports {
public:
    virtual ~CStudyPluginLibrary() = default;
    virtual const QString& LibraryPath() const = 0;
    // The help address the registry found for the library (empty when none).
    virtual QString RegistryHelpUrl() const { return {}; }
};

struct PluginStudyServices {
    std::function<std::unique_ptr<CStudyPluginLibrary>(const QString& path)> openLibrary;
    // The library of the enabled chart-study plug-in with this GUID; empty when none.
    std::function<QString(const QUuid& guid)> findPathByGuid;
    std::function<CPluginHost*()> hostObject;
};
PluginStudyServices& GetPluginStudyServices();

class CPluginStudy final : public CChartStudy {
public:
    // Unbound (a chart file is being read).
    CPluginStudy();
    // Bound to the library at path (the user adds the study); IsBound tells whether it loaded.
    explicit CPluginStudy(const QString& path);
    ~CPluginStudy() override;

    bool IsBound() const { return m_library != nullptr; }
    const QString& GetLibraryPath() const { return m_path; }
    const QString& GetDescription() const { return m_description; }
    const QUuid& GetPluginGuid() const { return m_guid; }
    const std::string& GetStoredParameters() const { return m_storedParameters; }
    void* GetInstance() const { return m_instance; }
    // The registry's help address for the library, else what the plug-in names.
    QString GetHelpUrl() const;

    void ScrollX(int position) override;
    void SetLogScale(int flag) override;
    int NeedsRecalc() override;
    void BuildCursorValues(int cursorOffset, const CChartDocSettings* doc) override;
    void SetXAxisRange(const FeedTime* times, int count) override;
    void SetView(CStudyViewLink* view) override;
    void SetRects(const WinRect& pane, const WinRect& leftAxis, const WinRect& rightAxis,
                  int barSpacing, int barWidth) override;
    int EditProperties(QWidget* parent) override;
    std::string GetTitle() const override;
    std::string GetFormulaText() const override { return {}; }
    void BindFields() override {}
    void Draw(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    int CalcMinMax() override;
    void SetSymbolInterval(const std::string& symbol, const std::string& interval, int allSessions) override;
    void Refresh() override;
    int WriteBlock(QIODevice& file) override;
    // 1 when bound; 0 when the plug-in of the block's GUID is not installed (or not enabled).
    int ReadBlock(QIODevice& file, double fileVersion) override;

private:
    bool Bind(const QString& path);
    bool Ready() const { return m_library && m_instance; }
    void CopyCursorValues(const TqValueList* list);
    QWidget* ViewWidget() const;

    QString m_path;
    QString m_description;
    std::string m_storedParameters;
    QUuid m_guid;
    std::unique_ptr<CStudyPluginLibrary> m_library;
    void* m_instance = nullptr;
    int m_lastResult = 0;
};
