#pragma once
// CSnapshotWnd and CSsCell: the chart's snapshot strip, a row (or column) of cells each showing a
// label and a live value for the chart's symbol. A cell holds a formula (with number format,
// colour rules and true/false alerts) or a quote-sheet column plug-in cell. The chart document
// owns the strip and stores it in the chart file as the "<Snapshot>" block; the window that
// shows it (chart/snapshot_widget.h) is made by the chart view.
//
// Colours are colour references (0x00BBGGRR) as the file stores them.

#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/log_font.h"
#include "util/text_record.h"
#include "formula/color_rules_mgr.h"

class QFontMetrics;
class QIODevice;
class QPainter;
class TParser;
class CGridColumnPlugin;
class CSnapshotWnd;

// Number formats of a cell, as the quote sheet numbers them.
enum SsFormat {
    kSsString = 0, kSsDecimal = 1, kSsFraction256 = 2, kSsFraction8 = 6, kSsDontCare = 7,
    kSsPercent = 8
};

// What one cell shows: value text and the colours it is drawn in.
struct SsCellLook {
    std::string label;
    std::string value;
    uint32_t fg = 0;
    uint32_t bg = 0;
    bool drawn = false;   // false: nothing is drawn for the cell (no formula, no plug-in cell)
};

class CSsCell {
public:
    explicit CSsCell(CSnapshotWnd* wnd);   // alert settings copied from the window
    ~CSsCell();
    CSsCell(const CSsCell&) = delete;
    CSsCell& operator=(const CSsCell&) = delete;

    // fieldCode -1 keeps the colour rules; 35 and 36 (Net, Net%) get the green/red pair.
    void SetFormula(const std::string& expression, const std::string& shortDesc,
                    const std::string& fullDesc, int format, int align, int fieldCode);
    void SetPlugin(const QString& path);
    // "Formula...": this cell takes the formula of `from` with its labels, its number format
    // (decimals included) and its alignment, and its colour rules when it has any. The alert
    // settings stay this cell's own unless the user set them on the sheet (they then differ
    // from those the sheet's new cell opened with): a choice made there is never dropped.
    void TakeFormulaOf(const CSsCell& from);
    void RebuildContents();
    void ReleaseContents();
    void Clear();
    void SetColorRules(const CColorRuleSet* rules);   // null removes them
    void Measure(const QFontMetrics& fm, bool abbreviate, bool force);
    bool IsDirty();
    void CheckAlert();
    SsCellLook Look(bool abbreviate, bool blinkOn) const;
    void Draw(QPainter& p, bool abbreviate, bool blinkOn) const;
    // A plug-in cell's column properties; on OK the column's saved text is kept and the cell is
    // made again for the symbol. False when the plug-in refused or the cell has none.
    bool EditPluginProperties(void* parentWidget);

    void WriteRecord(QIODevice& file) const;
    void ReadRecord(QIODevice& file);
    // What the cell's record keeps: a formula (with its labels), a plug-in, or nothing but its
    // width. A cell is sized by what it keeps, so that it reads back as wide as it was written.
    enum class StoredKind { Empty, Formula, Plugin };
    StoredKind Stored() const;

    bool IsFormulaCell() const { return m_parser != nullptr; }
    bool IsPluginCell() const { return m_plugin != nullptr; }
    TParser* Parser() const { return m_parser.get(); }
    const CColorRuleSet* ColorRules() const { return m_rules.get(); }
    int AlertState() const { return m_alertState; }

    CSnapshotWnd* m_wnd;
    bool SizeOverride = false;
    int64_t m_changeTime = 0;
    std::string FullDesc, ShortDesc;
    int cx = 0;
    QRect m_rect;
    std::string m_expression;
    QString m_pluginPath;
    std::string m_pluginParams;
    std::string m_pluginGuid;   // as read; kept so a plug-in that is missing now is not lost
    int ColAlign = 1;
    int ColFormat = kSsDontCare;
    int Decimals = 4;
    uint32_t AlertTrueBG, AlertTrueFG, AlertFalseBG, AlertFalseFG;
    std::string AlertTrueText, AlertFalseText;
    bool AutoReset = false;
    bool CustomAlerts = false;
    std::string DefaultTrueAlertWave, DefaultFalseAlertWave;
    bool DefaultNotifyTrueAlert, DefaultNotifyFalseAlert;

private:
    struct AlertSide {
        bool notify;
        std::string wave, text;
        uint32_t fg, bg;
    };
    AlertSide Side(bool trueSide) const;

    std::unique_ptr<TParser> m_parser;
    std::unique_ptr<CGridColumnPlugin> m_plugin;
    void* m_pluginColumn = nullptr;
    void* m_pluginCell = nullptr;
    std::unique_ptr<CColorRuleSet> m_rules;
    int m_alertState = 0;   // 1: the false alert fired, 2: the true alert fired
};

// What the strip asks of the program: the alert fan-out, sounds, a clock. A member left empty
// falls back to the quote sheets' services (the same fan-out and sound).
struct SnapshotServices {
    std::function<void(const std::string& symbol, const std::string& text, uint32_t fg,
                       uint32_t bg)> broadcastAlert;
    std::function<void(const std::string& wave)> playWave;
    std::function<bool()> muted;
    std::function<int64_t()> ticks;   // milliseconds
    std::function<int()> formulaFlags;
};
SnapshotServices& GetSnapshotServices();

class CSnapshotWnd {
public:
    // onModified: the owner document's set-modified operation.
    explicit CSnapshotWnd(std::function<void()> onModified = {});
    ~CSnapshotWnd();

    void SetFont(const LogFont& font);
    const LogFont& GetLogFont() const { return m_logFont; }
    void SetSymbol(const std::string& symbol);
    const std::string& GetSymbol() const { return m_symbol; }
    void SetModified();

    std::string GetTrueAlertWave() const { return DefaultTrueAlertWave; }
    std::string GetFalseAlertWave() const { return DefaultFalseAlertWave; }
    std::string GetTrueAlertText() const { return AlertTrueText; }
    std::string GetFalseAlertText() const { return AlertFalseText; }

    void WriteBlock(QIODevice& file) const;
    void ReadBlock(QIODevice& file);

    void MeasureAllCells();
    // The cells with no width yet (a new strip's, a record saved without one). A strip read from
    // its file keeps the widths it was saved with, those the user sized included.
    void MeasureUnsizedCells();
    // Places the grip and the cells; the window's size is the result.
    void RecalcLayout();
    QSize WindowSize() const { return m_size; }
    QRect GripRect() const { return m_grip; }

    // One timer tick: true when a cell changed (the window repaints).
    bool OnTimer();

    // The right-click menu's edits on the cell at index (-1: none hit).
    void ClearCell(int index);
    void DeleteCell(int index);
    void InsertCell(int index);
    // Index of the cell under a point of the window, -1 none.
    int CellAt(const QPoint& pt) const;
    // Index of the cell whose right edge (or the stacked width) is within 2 pixels; -1 none,
    // -2 the stacked width.
    int DividerAt(const QPoint& pt) const;
    void MoveCell(int from, int to);

    std::vector<std::unique_ptr<CSsCell>> m_cells;
    uint32_t AlertTrueBG = 0xFF0000, AlertTrueFG = 0xFFFFFF;
    uint32_t AlertFalseBG = 0xFFFFFF, AlertFalseFG = 0x000000;
    std::string AlertTrueText = "True", AlertFalseText = "False";
    std::string DefaultTrueAlertWave = "Sounds\\Default.wav";
    std::string DefaultFalseAlertWave = "Sounds\\Default.wav";
    bool DefaultNotifyTrueAlert = true, DefaultNotifyFalseAlert = false;
    uint32_t ChangeBG = 0x00FFFF, ChangeFG = 0x000000;
    uint32_t CellBG = 0xFFFFFF, CellFG = 0x000000;
    uint32_t LabelBG = 0xC0C0C0, LabelFG = 0x000000;
    uint32_t EmptyBG = 0x808080;
    static constexpr uint32_t kGripColor = 0xFF0000;
    uint32_t HiliteTime = 3000;
    bool Horizontal = true;
    bool Abbreviate = true;
    int VerticalWidth = 0;
    bool m_blink = false;
    bool m_visible = true;
    // Window rectangle in the chart's client coordinates; empty until placed.
    WinRect m_windowLoc;
    int m_rowHeight = 0;
    // Tells the window the block was read (placement and visibility changed).
    std::function<void(bool placed)> onBlockRead;   // placed: the block gave a rectangle

private:
    std::function<void()> m_onModified;
    std::string m_symbol;
    LogFont m_logFont;
    QRect m_grip;
    QSize m_size;
};

// The least widths the strip's mouse gives: a cell's, and the stacked strip's.
inline constexpr int kSsLeastCellWidth = 4;
inline constexpr int kSsLeastVerticalWidth = 12;

// The cell label width is measured with this sample value after the label.
inline constexpr const char* kSsSampleValue = "111 32/32";
