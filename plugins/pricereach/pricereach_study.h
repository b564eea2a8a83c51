#pragma once
// The price-projection study: horizontal lines at a base price moved by signed percentages. The
// base is one price of the previous or the newest bar of the study's own series (or a typed
// value); each line may carry a tag in the pane and a label on the host's price axis.

#include "tq_plugin_feed.h"
#include "tq_plugin_sdk.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace pricereach {

inline constexpr const char* kBlockOpen = "[64D6B862-6F41-11d4-97F2-0060977EE84E]";
inline constexpr const char* kBlockClose = "[/64D6B862-6F41-11d4-97F2-0060977EE84E]";

// The pen widths a level may have (the dialog offers these).
inline constexpr int kThinnestPen = 1;
inline constexpr int kThickestPen = 8;

struct ProjectionLevel {
    std::uint32_t color = 0;
    int thickness = 2;
    double percent = 0.0;
    std::string nameTag;
    bool operator==(const ProjectionLevel&) const = default;
};

// What the settings dialog edits, the block stores and the title shows.
struct ProjectionSettings {
    std::string interval = "D";
    int showLabels = 1;
    int showNameTag = 1;
    int showPrices = 0;
    int showPercent = 1;
    int align = -1;             // -1 left, 0 centre, 1 right
    double customValue = 0.0;
    int barSource = 4;          // 1..9
    std::vector<ProjectionLevel> levels;
};

std::vector<ProjectionLevel> DefaultLevels();

// The bar sources: long name (pane labels), tag (axis labels, title); empty outside 1..9.
const char* SourceName(int barSource);
const char* SourceTag(int barSource);

// Integer part grouped by three with the separator, then the fraction ("%.4f" of its absolute
// value, trailing zeros and the leading "0" dropped): 0.38, -0.38, 2.5, 3, 1,234.5.
std::string FormatPercentTrimmed(double value, const std::string& groupSeparator);
// The user's thousands separator, read once.
const std::string& LocaleGroupSeparator();
// A price in 32nds where it is one ("100 3/8"), else "%.3f".
std::string PriceText(double price);

// A typed number; a text holding "/" is a fraction, with or without a whole part ("100 3/8",
// "-1/4"). Unreadable parts read as 0.
double ParseNumberText(const std::string& text);

// base + base * percent / 100
double LevelPrice(double base, double percent);
// The pixel row of a value: top + 8 at the top value, bottom at the bottom value; on a
// logarithmic scale the three values become their base-10 logarithms (0 for values not above 0).
// False when the range is empty (nothing can be placed).
bool LevelRow(double value, double valueMin, double valueMax, bool logScale, int top, int bottom, int* row);

struct LevelTexts {
    std::string axis;   // the label the host draws on its price axis
    std::string pane;   // the tag drawn in the pane
};
// Both texts of one level, its price written as priceText; empty when no label option is set.
LevelTexts MakeLevelTexts(const ProjectionSettings& s, const ProjectionLevel& level, const std::string& priceText);

// "PriceProjections Study(D,PC:)"
std::string StudyTitle(const ProjectionSettings& s);

// The persistence block through the host's stream.
void WriteBlock(TqStream* file, const ProjectionSettings& s);
// False (settings unchanged) unless the first line is the block's own, exactly.
bool ReadBlock(TqStream* file, ProjectionSettings& s);
// One "RetracementItem" / profile value: colour, thickness, percent, then the name tag (the
// whole rest of the text, commas included). A stored level reads as the dialog can edit it: the
// pen width held to 1..8; a level whose percent is no finite number has no price, so it is left
// out (nullopt).
std::optional<ProjectionLevel> ParseLevel(const std::string& value);
// The custom base price as stored or typed: one that is no finite number reads as the default, 0.
double UsableCustomValue(double value);

class PriceProjectionStudy;

// Told by the record set when its data changes.
class ProjectionSink final : public tqsdk::IPluginSetSink {
public:
    explicit ProjectionSink(PriceProjectionStudy* study) : m_study(study) {}
    long OnUpdate(tqsdk::IPluginRecordSet* set, long a, long b, long c) override;

private:
    PriceProjectionStudy* m_study;
};

class PriceProjectionStudy {
public:
    PriceProjectionStudy(CPluginHost* host, QWidget* chartWindow);
    ~PriceProjectionStudy();
    PriceProjectionStudy(const PriceProjectionStudy&) = delete;
    PriceProjectionStudy& operator=(const PriceProjectionStudy&) = delete;

    void SetWindow(QWidget* window) { m_chartWnd = window; }
    void SetRects(const TqRect& draw, const TqRect& axisA, const TqRect& axisB, int extraA, int extraB);
    void SetMinMax(double minimum, double maximum) { m_valueMin = minimum; m_valueMax = maximum; }
    void SetLogScale(int flag) { m_logScale = flag; }
    int NeedsRedraw() const { return m_needsRedraw; }
    void RequestSymbol(const std::string& symbol, int allSessions);
    void Refresh() { Request(); }
    // Draws the levels; the label list stays valid until the next draw.
    void Draw(QPainter* painter);
    const TqValueList* Labels() const { return &m_labelList; }
    std::string Title() const { return StudyTitle(m_settings); }

    ProjectionSettings& Settings() { return m_settings; }
    const ProjectionSettings& Settings() const { return m_settings; }
    tqsdk::IPluginFeed* Feed() const { return m_feed; }
    tqsdk::IPluginRecordSet* RecordSet() const { return m_recordSet; }
    const std::string& Symbol() const { return m_symbol; }

    // The record set's data changed: the drawing area is repainted.
    void OnData();

private:
    void Request();
    void Invalidate();
    void ClearLabels();
    bool BasePrice(double* base) const;
    // A level's price in the text of the series' price type.
    std::string LevelPriceText(double price) const;

    int m_needsRedraw = 0;
    tqsdk::IPluginRecordSet* m_recordSet = nullptr;
    std::unique_ptr<ProjectionSink> m_sink;
    TqRect m_drawRect{};
    TqRect m_axisRectA{};
    TqRect m_axisRectB{};
    std::string m_symbol;
    int m_allSessions = 0;
    tqsdk::IPluginFeed* m_feed = nullptr;
    // The chart may go before its study: the window is held weakly.
    QPointer<QWidget> m_chartWnd;
    int m_extraA = 0, m_extraB = 0;
    double m_valueMin = 0.0, m_valueMax = 0.0;
    CPluginHost* m_host = nullptr;
    short m_closeIx = -1, m_openIx = -1, m_lowIx = -1, m_highIx = -1;
    ProjectionSettings m_settings;
    int m_logScale = 0;

    struct Label {
        std::uint32_t color;
        std::string text;
        double value;
        int y;
    };
    std::vector<Label> m_labels;
    std::vector<TqValueItem> m_labelItems;
    TqValueList m_labelList{0, nullptr};
};

} // namespace pricereach
