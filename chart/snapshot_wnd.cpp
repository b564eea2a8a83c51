#include "chart/snapshot_wnd.h"

#include <tuple>

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QIODevice>
#include <QPainter>
#include <QUuid>
#include <algorithm>

#include "util/cell_text.h"
#include "util/draw_helpers.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "util/text_format.h"
#include "formula/parser.h"
#include "sheets/grid/grid_cell.h"
#include "sheets/grid/grid_column_plugin.h"
#include "sheets/grid/grid_model.h"
#include "studies/chart_study.h"

SnapshotServices& GetSnapshotServices()
{
    static SnapshotServices services;
    return services;
}

namespace {

int64_t NowTicks()
{
    const SnapshotServices& s = GetSnapshotServices();
    if (s.ticks)
        return s.ticks();
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    // Never 0: a change time of 0 means "not highlighted".
    return clock.elapsed() + 1;
}

// The room a cell gives besides its label and its value: the label area reaches 2 pixels past
// the label, and the value keeps 2 pixels from the right edge (right alignment) or starts 4 pixels
// after the label (left). A measured cell is as wide as its label and the sample value with it.
constexpr int kLabelValueRoom = 4;

// Whether a cell W pixels wide shows its label (L pixels) beside its value (V pixels), both whole
// and apart. Narrower, the value is shown alone; a label painted over it cut its first figures.
bool LabelFitsBesideValue(int L, int V, int W)
{
    return L + V + kLabelValueRoom <= W;
}

bool HasValue(const TParser& parser)
{
    return parser.HasValue();
}

// Rules by operator in the order they are evaluated; the cell's rule set keeps that order.
CColorRuleSet RulesInOrder(const CColorRuleSet& source)
{
    return CColorRuleSet::CopyInEvaluationOrder(source);
}

const char* const kDefaultCells[][3] = {
    {"DailyOpen", "O", "Open"}, {"DailyHigh", "H", "High"}, {"DailyLow", "L", "Low"},
    {"Last", "C", "Close"}, {"Net", "N", "Net"},
};

// The alert settings a cell and its window share, under the same keys in both records.
template <class Owner>
void WriteAlertLines(QIODevice& file, const Owner& o)
{
    WriteColorLine(file, "AlertTrueBG", o.AlertTrueBG);
    WriteColorLine(file, "AlertTrueFG", o.AlertTrueFG);
    WriteColorLine(file, "AlertFalseBG", o.AlertFalseBG);
    WriteColorLine(file, "AlertFalseFG", o.AlertFalseFG);
    WriteTextLine(file, "AlertTrueText", o.AlertTrueText);
    WriteTextLine(file, "AlertFalseText", o.AlertFalseText);
    WriteTextLine(file, "DefaultTrueAlertWave", o.DefaultTrueAlertWave);
    WriteTextLine(file, "DefaultFalseAlertWave", o.DefaultFalseAlertWave);
    WriteYesNoLine(file, "DefaultNotifyTrueAlert", o.DefaultNotifyTrueAlert);
    WriteYesNoLine(file, "DefaultNotifyFalseAlert", o.DefaultNotifyFalseAlert);
}

uint32_t ColorValue(const std::string& v) { return uint32_t(std::strtoul(v.c_str(), nullptr, 10)); }

// A stored width as the strip's commands give it: 0 (not measured yet), or from the mouse's least
// width up to the widest window. Anything else is damaged and reads as 0, to be measured again.
int StoredWidth(const std::string& v, int least)
{
    const int width = RecordAtoi(v);
    return width >= least && width <= kMostWindowCoordinate ? width : 0;
}

// True when the upper-cased key was one of the alert settings (and was taken).
template <class Owner>
bool ReadAlertKey(const std::string& key, const std::string& value, Owner& o)
{
    const bool yes = IsYesText(RecordUpper(value));
    if (key == "ALERTTRUEBG") o.AlertTrueBG = ColorValue(value);
    else if (key == "ALERTTRUEFG") o.AlertTrueFG = ColorValue(value);
    else if (key == "ALERTFALSEBG") o.AlertFalseBG = ColorValue(value);
    else if (key == "ALERTFALSEFG") o.AlertFalseFG = ColorValue(value);
    else if (key == "ALERTTRUETEXT") o.AlertTrueText = value;
    else if (key == "ALERTFALSETEXT") o.AlertFalseText = value;
    else if (key == "DEFAULTTRUEALERTWAVE") o.DefaultTrueAlertWave = value;
    else if (key == "DEFAULTFALSEALERTWAVE") o.DefaultFalseAlertWave = value;
    else if (key == "DEFAULTNOTIFYTRUEALERT") o.DefaultNotifyTrueAlert = yes;
    else if (key == "DEFAULTNOTIFYFALSEALERT") o.DefaultNotifyFalseAlert = yes;
    else return false;
    return true;
}

} // namespace

// --- CSsCell ---------------------------------------------------------------------------------

CSsCell::CSsCell(CSnapshotWnd* wnd)
    : m_wnd(wnd),
      AlertTrueBG(wnd->AlertTrueBG), AlertTrueFG(wnd->AlertTrueFG),
      AlertFalseBG(wnd->AlertFalseBG), AlertFalseFG(wnd->AlertFalseFG),
      AlertTrueText(wnd->GetTrueAlertText()), AlertFalseText(wnd->GetFalseAlertText()),
      DefaultTrueAlertWave(wnd->GetTrueAlertWave()), DefaultFalseAlertWave(wnd->GetFalseAlertWave()),
      DefaultNotifyTrueAlert(wnd->DefaultNotifyTrueAlert),
      DefaultNotifyFalseAlert(wnd->DefaultNotifyFalseAlert)
{
}

CSsCell::~CSsCell() { ReleaseContents(); }

void CSsCell::ReleaseContents()
{
    m_parser.reset();
    if (m_plugin) {
        if (m_pluginCell && m_plugin->QSPCellDestroy) {
            m_plugin->QSPCellDestroy(m_pluginCell);
            AdjustLivePluginCellCount(-1);
        }
        if (m_pluginColumn && m_plugin->QSPColumnDestroy)
            m_plugin->QSPColumnDestroy(m_pluginColumn);
    }
    m_pluginCell = nullptr;
    m_pluginColumn = nullptr;
    m_plugin.reset();
    m_rules.reset();
    m_alertState = 0;
}

void CSsCell::SetColorRules(const CColorRuleSet* rules)
{
    if (!rules) {
        m_rules.reset();
        return;
    }
    m_rules = std::make_unique<CColorRuleSet>(RulesInOrder(*rules));
    m_rules->m_useDefault = rules->m_useDefault;
}

void CSsCell::SetFormula(const std::string& expression, const std::string& shortDesc,
                         const std::string& fullDesc, int format, int align, int fieldCode)
{
    std::unique_ptr<CColorRuleSet> kept;
    if (m_rules)
        kept = std::make_unique<CColorRuleSet>(*m_rules);
    ReleaseContents();
    if (fieldCode == -1 && kept)
        SetColorRules(kept.get());
    m_expression = expression;
    ShortDesc = shortDesc;
    FullDesc = fullDesc;
    ColFormat = format;
    ColAlign = align;
    m_pluginPath.clear();
    if (!m_wnd->GetSymbol().empty()) {
        const SnapshotServices& s = GetSnapshotServices();
        // A cell has no interval of its own: its formula reads the same over a chart of any
        // interval, so the default cells show the day's quote.
        auto parser = std::make_unique<TParser>(m_wnd->GetSymbol(), std::string(), expression,
                                                s.formulaFlags ? s.formulaFlags() : 0);
        parser->Parse(1, 0, 0, 0);
        if (parser->GetErrorCount() == 0)
            m_parser = std::move(parser);
    }
    if (fieldCode == 35 || fieldCode == 36) {
        m_rules = std::make_unique<CColorRuleSet>();
        m_rules->m_defaultBackColor = m_wnd->CellBG;
        m_rules->m_defaultTextColor = m_wnd->CellFG;
        m_rules->m_useDefault = 0;
        m_rules->m_rules.push_back({CColorRule::kGreaterOrEqual, 0.0, 0x000000, 0x00FF00, 0});
        m_rules->m_rules.push_back({CColorRule::kLess, 0.0, 0x000000, 0x0000FF, 0});
    } else if (fieldCode != -1) {
        m_rules.reset();
    }
}

void CSsCell::TakeFormulaOf(const CSsCell& from)
{
    if (&from == this)
        return;
    // The decimals are the precision chosen with the number format; without them a "Decimal"
    // format would show this cell's old precision.
    Decimals = from.Decimals;
    SetFormula(from.m_expression, from.ShortDesc, from.FullDesc, from.ColFormat, from.ColAlign, -1);
    // A sheet whose colours were left as they open (no rules, the default colouring) has nothing
    // to give: the cell keeps its own rules, Net's green and red among them.
    if (from.ColorRules() && from.ColorRules()->HasRulesOrOwnColours())
        SetColorRules(from.ColorRules());
    const auto alerts = [](auto& c) {
        return std::tie(c.AlertTrueBG, c.AlertTrueFG, c.AlertFalseBG, c.AlertFalseFG, c.AlertTrueText,
                        c.AlertFalseText, c.DefaultTrueAlertWave, c.DefaultFalseAlertWave,
                        c.DefaultNotifyTrueAlert, c.DefaultNotifyFalseAlert, c.AutoReset, c.CustomAlerts);
    };
    const CSsCell opened(from.m_wnd);
    if (alerts(from) != alerts(opened))
        alerts(*this) = alerts(from);
}

namespace {
// The registry's GUID of the enabled column plug-in at path ("" when it lists none there), in the
// form a loaded library gives.
std::string PluginGuidForPath(const QString& path)
{
    const GridPluginServices& ps = GetGridPluginServices();
    if (path.isEmpty() || !ps.enabledPlugins || !ps.pathForGuid)
        return {};
    for (const GridPluginListing& listing : ps.enabledPlugins())
        if (ps.pathForGuid(listing.guid) == path)
            return listing.guid.toString(QUuid::WithoutBraces).toUpper().toStdString();
    return {};
}
} // namespace

void CSsCell::SetPlugin(const QString& path)
{
    ReleaseContents();
    if (path != m_pluginPath) {
        m_pluginParams.clear();
        // A cell whose new library does not load now is saved under that library, not the last.
        m_pluginGuid = PluginGuidForPath(path);
    }
    m_pluginPath = path;
    m_expression.clear();
    if (m_wnd->GetSymbol().empty() || path.isEmpty())
        return;
    const GridPluginServices& ps = GetGridPluginServices();
    m_plugin = ps.load ? ps.load(path) : LoadGridColumnPluginLibrary(path);
    // A library that does not load (or lacks the column entry points) leaves the cell without
    // handles: it draws nothing and keeps its path and parameters for the file.
    if (!m_plugin || !m_plugin->IsComplete())
        return;
    m_pluginColumn = m_plugin->QSPColumnCreate(ps.host ? ps.host() : nullptr);
    if (!m_pluginColumn)
        return;
    if (!m_pluginParams.empty())
        m_plugin->QSPColumnLoad(m_pluginColumn, m_pluginParams.c_str());
    m_pluginCell = m_plugin->QSPCellCreate(m_pluginColumn, m_wnd->GetSymbol().c_str());
    if (m_pluginCell)
        AdjustLivePluginCellCount(1);
}

void CSsCell::RebuildContents()
{
    if (!m_pluginPath.isEmpty())
        SetPlugin(m_pluginPath);
    else if (!m_expression.empty())
        SetFormula(m_expression, ShortDesc, FullDesc, ColFormat, ColAlign, -1);
}

void CSsCell::Clear()
{
    SizeOverride = true;
    ReleaseContents();
    m_expression.clear();
    m_pluginPath.clear();
    m_pluginParams.clear();
    m_pluginGuid.clear();
}

void CSsCell::Measure(const QFontMetrics& fm, bool abbreviate, bool force)
{
    if (!force && SizeOverride)
        return;
    if (m_plugin) {
        if (cx == 0)
            cx = fm.horizontalAdvance(QString::fromLatin1(kSsSampleValue)) + 4;
        return;
    }
    SizeOverride = false;
    // Labels an emptied or damaged cell still holds are neither shown nor written.
    const std::string label = Stored() == StoredKind::Formula ? (abbreviate ? ShortDesc : FullDesc) : std::string();
    cx = fm.horizontalAdvance(QString::fromStdString(label) + QString::fromLatin1(kSsSampleValue)) + kLabelValueRoom;
}

CSsCell::StoredKind CSsCell::Stored() const
{
    if (!m_expression.empty())
        return StoredKind::Formula;
    if (!m_pluginPath.isEmpty() || !m_pluginGuid.empty())
        return StoredKind::Plugin;
    return StoredKind::Empty;
}

bool CSsCell::IsDirty()
{
    if (m_parser) {
        const bool changed = m_parser->IsChanged() != 0;
        m_parser->ClearChanged();
        return changed;
    }
    if (m_plugin && m_pluginColumn && m_pluginCell && m_plugin->QSPCellIsDirty)
        return m_plugin->QSPCellIsDirty(m_pluginColumn, m_pluginCell) != 0;
    return false;
}

CSsCell::AlertSide CSsCell::Side(bool trueSide) const
{
    // The cell's own settings with CustomAlerts, else the window's.
    const CSnapshotWnd& w = *m_wnd;
    const bool own = CustomAlerts;
    if (trueSide)
        return {own ? DefaultNotifyTrueAlert : w.DefaultNotifyTrueAlert,
                own ? DefaultTrueAlertWave : w.DefaultTrueAlertWave,
                own ? AlertTrueText : w.AlertTrueText,
                own ? AlertTrueFG : w.AlertTrueFG, own ? AlertTrueBG : w.AlertTrueBG};
    return {own ? DefaultNotifyFalseAlert : w.DefaultNotifyFalseAlert,
            own ? DefaultFalseAlertWave : w.DefaultFalseAlertWave,
            own ? AlertFalseText : w.AlertFalseText,
            own ? AlertFalseFG : w.AlertFalseFG, own ? AlertFalseBG : w.AlertFalseBG};
}

void CSsCell::CheckAlert()
{
    if (!m_parser || m_parser->GetResultType() != TParser::kResultCondition)
        return;
    const bool isTrue = HasValue(*m_parser) && m_parser->GetValue() != 0.0;
    const CSnapshotWnd& w = *m_wnd;
    const int firedBit = isTrue ? 2 : 1;
    if (m_alertState & firedBit)
        return;
    const AlertSide side = Side(isTrue);
    const bool fire = side.notify;
    std::string wave = side.wave;
    if (wave.empty())
        wave = isTrue ? w.DefaultTrueAlertWave : w.DefaultFalseAlertWave;
    const std::string text = isTrue ? FullDesc : std::string();
    const uint32_t fg = side.fg, bg = side.bg;
    // AutoReset re-arms the opposite side.
    if (CustomAlerts && AutoReset)
        m_alertState &= ~(3 - firedBit);
    m_alertState |= firedBit;
    if (!fire)
        return;
    // Without services of its own the strip speaks through the quote sheets' fan-out and sound.
    const SnapshotServices& s = GetSnapshotServices();
    const GridServices& gs = GetGridServices();
    if (s.broadcastAlert)
        s.broadcastAlert(w.GetSymbol(), text, fg, bg);
    else if (gs.broadcastAlert)
        gs.broadcastAlert(w.GetSymbol(), text, GridColor(fg), GridColor(bg));
    const bool muted = s.muted ? s.muted() : (gs.muted && gs.muted());
    if (wave.empty() || muted)
        return;
    if (s.playWave)
        s.playWave(wave);
    else if (gs.playWave)
        gs.playWave(wave);
}

SsCellLook CSsCell::Look(bool abbreviate, bool blinkOn) const
{
    SsCellLook look;
    if (!m_parser)
        return look;
    const CSnapshotWnd& w = *m_wnd;
    look.drawn = true;
    look.label = abbreviate ? ShortDesc : FullDesc;
    look.fg = w.CellFG;
    look.bg = w.CellBG;
    const bool valued = HasValue(*m_parser);
    if (m_parser->GetResultType() == TParser::kResultCondition) {
        if (!valued)
            return look;
        // Only exactly 1.0 reads as true here, although the alert check counts any non-zero
        // value as true; kept so stored strips look as they always did.
        const AlertSide side = Side(m_parser->GetValue() == 1.0);
        look.value = side.text;
        look.fg = side.fg;
        look.bg = side.bg;
        return look;
    }
    const double value = valued ? m_parser->GetValue() : 0.0;
    switch (ColFormat) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
        look.value = FormatGridNumber(value, ColFormat, Decimals);
        break;
    default:
        break;
    }
    if (ShowsResultText(*m_parser, ColFormat)) {
        // A number whose field wrote no text keeps its number rather than showing an empty
        // cell; a text result has no number to show.
        std::string text = m_parser->HasValueText() ? m_parser->GetValueText() : std::string();
        if (!text.empty() || m_parser->GivesText())
            look.value = std::move(text);
    }
    if (m_rules && !m_rules->m_useDefault) {
        if (const CColorRule* rule = m_rules->FirstMatch(value)) {
            look.fg = rule->m_textColor;
            look.bg = rule->m_backColor;
            if (rule->m_blink && blinkOn)
                std::swap(look.fg, look.bg);
        } else {
            look.fg = m_rules->m_defaultTextColor;
            look.bg = m_rules->m_defaultBackColor;
        }
    } else if (m_changeTime != 0) {
        look.fg = w.ChangeFG;
        look.bg = w.ChangeBG;
    }
    return look;
}

void CSsCell::Draw(QPainter& p, bool abbreviate, bool blinkOn) const
{
    if (!m_parser) {
        if (m_plugin && m_pluginColumn && m_pluginCell && m_plugin->QSPCellDraw) {
            const TqRect r{m_rect.left(), m_rect.top(), m_rect.right() + 1, m_rect.bottom() + 1};
            // The grids' bad-connection rule and colour serve plug-in cells here as well.
            const GridServices& gs = GetGridServices();
            const bool bad = gs.badConnection && gs.badConnection();
            p.save();
            p.setClipRect(m_rect);
            m_plugin->QSPCellDraw(m_pluginColumn, m_pluginCell, &p, &r, bad,
                                  gs.badConnectionColor ? gs.badConnectionColor() : 0);
            p.restore();
        }
        return;
    }
    const CSnapshotWnd& w = *m_wnd;
    const SsCellLook look = Look(abbreviate, blinkOn);
    p.fillRect(m_rect, ColorFromRef(w.CellBG));
    const QFontMetrics fm = p.fontMetrics();
    const QString label = QString::fromStdString(look.label);
    const int left = m_rect.left(), right = m_rect.left() + m_rect.width();
    const int W = right - left;
    // A value wider than the room its alignment leaves is cut visibly at its end: placed by its
    // whole width it lost its sign and leading digits past the cell's left edge.
    const QString value = OneLineCellText(QString::fromStdString(look.value), fm, ColAlign == 1 ? W - 2 : W);
    const int L = fm.horizontalAdvance(label);
    const int V = fm.horizontalAdvance(value);
    const bool fits = LabelFitsBesideValue(L, V, W);
    int x = 0;
    bool drawValue = true;
    switch (ColAlign) {
    case 1: x = right - V - 2; break;
    case 0: x = fits ? left + L + 4 : left; break;
    case 2: x = fits ? left + L + (W - L) / 2 - V / 2 : left + W / 2 - V / 2; break;
    default: drawValue = false; break;
    }
    p.save();
    p.setClipRect(m_rect);
    if (drawValue && !value.isEmpty()) {
        const QRect textRect(x, m_rect.top(), V, m_rect.height());
        p.fillRect(textRect, ColorFromRef(look.bg));
        p.setPen(ColorFromRef(look.fg));
        p.drawText(QPoint(x, m_rect.top() + fm.ascent()), value);
    }
    if (fits) {
        p.fillRect(QRect(left, m_rect.top(), L + 2, m_rect.height()), ColorFromRef(w.LabelBG));
        p.setPen(ColorFromRef(w.LabelFG));
        p.drawText(QPoint(left + 1, m_rect.top() + fm.ascent()), label);
    }
    p.restore();
}

bool CSsCell::EditPluginProperties(void* parentWidget)
{
    if (!m_plugin || !m_pluginColumn || !m_plugin->QSPColumnProperties)
        return false;
    if (!m_plugin->QSPColumnProperties(m_pluginColumn, parentWidget))
        return false;
    m_pluginParams = m_plugin->GetColumnSaveText(m_pluginColumn);
    if (m_pluginCell) {
        m_plugin->QSPCellDestroy(m_pluginCell);
        AdjustLivePluginCellCount(-1);
    }
    m_pluginCell = m_plugin->QSPCellCreate(m_pluginColumn, m_wnd->GetSymbol().c_str());
    if (m_pluginCell)
        AdjustLivePluginCellCount(1);
    return true;
}

void CSsCell::WriteRecord(QIODevice& file) const
{
    WriteBlockOpen(file, "SSCell");
    WriteTextLine(file, "SSCellVersion", "1.0");
    const StoredKind kind = Stored();
    const bool formula = kind == StoredKind::Formula;
    const bool plugin = kind == StoredKind::Plugin;
    if (formula) {
        WriteTextLine(file, "Contents", "Formula");
        WriteAlertLines(file, *this);
        WriteTextLine(file, "FullDesc", FullDesc);
        WriteTextLine(file, "ShortDesc", ShortDesc);
        WriteIntLine(file, "Decimals", Decimals);
        WriteYesNoLine(file, "AutoReset", AutoReset);
        WriteYesNoLine(file, "CustomAlerts", CustomAlerts);
        WriteRecordLine(file, "%s\n", "EXPRESSION");
        WriteExpressionBlock(file, m_expression);
        if (m_rules) {
            WriteRecordLine(file, "%s\n", "[CFR]");
            m_rules->WriteBody(file);
        } else {
            WriteRecordLine(file, "%s\n", "[NoCFR]");
        }
        WriteTextLine(file, "ColAlign", AlignmentToName(ColAlign));
        WriteTextLine(file, "ColFormat", NumberFormatToName(ColFormat));
    } else if (plugin) {
        WriteTextLine(file, "Contents", "Plugin");
        std::string guid = m_plugin ? m_plugin->GetGuidText() : std::string();
        if (guid.empty())
            guid = m_pluginGuid;
        WriteTextLine(file, "Plugin", guid);
        std::string params = m_plugin && m_pluginColumn ? m_plugin->GetColumnSaveText(m_pluginColumn)
                                                        : m_pluginParams;
        WriteTextLine(file, "PluginsParms", params);
    }
    WriteYesNoLine(file, "SizeOverride", SizeOverride);
    WriteIntLine(file, "cx", cx);
    WriteBlockClose(file, "SSCell");
}

void CSsCell::ReadRecord(QIODevice& file)
{
    enum { kEmpty, kFormula, kPlugin } kind = kEmpty;
    std::string expression, guid, params;
    std::string line;
    for (;;) {
        const qint64 before = file.pos();
        if (!TryReadRecordLine(file, line) || RecordUpper(line) == "</SSCELL>")
            break;
        // A cell's lines are keys: the next cell, the strip's end or the chart's own lines (its
        // tab lists, lines, panes, studies, the section's end) show this record lost its close.
        if (IsTagOrBlockBoundary(line)) {
            UnreadRecordLine(file, before, line);
            break;
        }
        const std::string key = UpperKeyOfLine(line);
        const std::string value = TextAfterEquals(line);
        if (key == "CONTENTS") {
            if (value == "Formula")
                kind = kFormula;
            else if (value == "Plugin")
                kind = kPlugin;
        } else if (ReadAlertKey(key, value, *this)) {
        } else if (key == "FULLDESC") {
            FullDesc = value;
        } else if (key == "SHORTDESC") {
            ShortDesc = value;
        } else if (key == "DECIMALS") {
            Decimals = RecordAtoi(value);
        } else if (key == "AUTORESET") {
            AutoReset = IsYesText(RecordUpper(value));
        } else if (key == "CUSTOMALERTS") {
            CustomAlerts = IsYesText(RecordUpper(value));
        } else if (key == "EXPRESSION") {
            expression = ReadExpressionBlock(file);
        } else if (key == "[CFR]") {
            auto rules = std::make_unique<CColorRuleSet>();
            rules->m_useDefault = 1;
            rules->m_defaultTextColor = 0x000000;
            rules->m_defaultBackColor = 0xFFFFFF;
            rules->ReadBody(file);
            m_rules = std::move(rules);
        } else if (key == "COLALIGN") {
            ColAlign = NameToAlignment(value);
        } else if (key == "COLFORMAT") {
            ColFormat = NameToNumberFormat(value);
        } else if (key == "PLUGIN") {
            guid = value;
        } else if (key == "PLUGINSPARMS") {
            params = value;
        } else if (key == "SIZEOVERRIDE") {
            SizeOverride = IsYesText(RecordUpper(value));
        } else if (key == "CX") {
            cx = StoredWidth(value, kSsLeastCellWidth);
        }
    }
    if (kind == kFormula) {
        SetFormula(expression, ShortDesc, FullDesc, ColFormat, ColAlign, -1);
    } else if (kind == kPlugin) {
        m_pluginGuid = guid;
        m_pluginParams = params;
        const GridPluginServices& ps = GetGridPluginServices();
        const QUuid id = QUuid::fromString(QString::fromStdString(guid));
        const QString path = ps.pathForGuid && !id.isNull() ? ps.pathForGuid(id) : QString();
        m_pluginPath = path;   // SetPlugin keeps the parameters for the same path
        if (!path.isEmpty())
            SetPlugin(path);
    }
}

// --- CSnapshotWnd ----------------------------------------------------------------------------

CSnapshotWnd::CSnapshotWnd(std::function<void()> onModified) : m_onModified(std::move(onModified))
{
    GetDefaultLogFont(m_logFont);
    for (const auto& d : kDefaultCells) {
        auto cell = std::make_unique<CSsCell>(this);
        cell->SetFormula(d[0], d[1], d[2], kSsDontCare, 1, std::string(d[0]) == "Net" ? 35 : -1);
        m_cells.push_back(std::move(cell));
    }
}

CSnapshotWnd::~CSnapshotWnd() = default;

void CSnapshotWnd::SetModified()
{
    if (m_onModified)
        m_onModified();
}

void CSnapshotWnd::SetFont(const LogFont& font) { m_logFont = font; }

void CSnapshotWnd::SetSymbol(const std::string& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    for (auto& cell : m_cells)
        cell->RebuildContents();
}

void CSnapshotWnd::MeasureAllCells()
{
    const QFontMetrics fm(FontFromLogFont(m_logFont));
    for (auto& cell : m_cells)
        cell->Measure(fm, Abbreviate, true);
}

void CSnapshotWnd::MeasureUnsizedCells()
{
    const QFontMetrics fm(FontFromLogFont(m_logFont));
    for (auto& cell : m_cells)
        if (cell->cx == 0)
            cell->Measure(fm, Abbreviate, true);
}

void CSnapshotWnd::RecalcLayout()
{
    const QFontMetrics fm(FontFromLogFont(m_logFont));
    const QSize extent(fm.horizontalAdvance(QStringLiteral("000000000")), fm.height());
    m_rowHeight = extent.height();
    // Rectangles are Windows-style (right and bottom exclusive) turned into QRects.
    auto rect = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); };
    if (!Horizontal) {
        if (VerticalWidth == 0)
            VerticalWidth = extent.width() + 2;
        m_grip = rect(1, 1, VerticalWidth - 1, 9);
        int y = 9;
        for (auto& cell : m_cells) {
            cell->m_rect = rect(1, y, VerticalWidth - 1, y + m_rowHeight);
            y += m_rowHeight + 1;
        }
        m_size = QSize(VerticalWidth, y);
    } else {
        m_grip = rect(1, 1, 11, m_rowHeight + 1);
        int x = 10;
        for (auto& cell : m_cells) {
            cell->m_rect = rect(x, 1, x + cell->cx, m_rowHeight + 1);
            x += cell->cx + 1;
        }
        m_size = QSize(x, m_rowHeight + 2);
    }
}

bool CSnapshotWnd::OnTimer()
{
    m_blink = !m_blink;
    const int64_t now = NowTicks();
    bool changed = false;
    for (auto& cell : m_cells) {
        if (cell->IsDirty()) {
            cell->m_changeTime = now;
            cell->CheckAlert();
            changed = true;
        } else if (cell->m_changeTime != 0 && now > cell->m_changeTime + int64_t(HiliteTime)) {
            cell->m_changeTime = 0;
            changed = true;
        }
    }
    return changed;
}

void CSnapshotWnd::ClearCell(int index)
{
    if (index < 0 || index >= int(m_cells.size()))
        return;
    m_cells[size_t(index)]->Clear();
    SetModified();
}

void CSnapshotWnd::DeleteCell(int index)
{
    if (index < 0 || index >= int(m_cells.size()))
        return;
    if (m_cells.size() == 1)
        m_cells.front()->Clear();
    else
        m_cells.erase(m_cells.begin() + index);
    SetModified();
    RecalcLayout();
}

void CSnapshotWnd::InsertCell(int index)
{
    auto cell = std::make_unique<CSsCell>(this);
    cell->Measure(QFontMetrics(FontFromLogFont(m_logFont)), Abbreviate, true);
    if (index < 0 || index > int(m_cells.size()))
        index = int(m_cells.size());
    m_cells.insert(m_cells.begin() + index, std::move(cell));
    SetModified();
    RecalcLayout();
}

int CSnapshotWnd::CellAt(const QPoint& pt) const
{
    for (size_t i = 0; i < m_cells.size(); ++i)
        if (m_cells[i]->m_rect.contains(pt))
            return int(i);
    return -1;
}

int CSnapshotWnd::DividerAt(const QPoint& pt) const
{
    if (!Horizontal)
        return std::abs(pt.x() - VerticalWidth) <= 2 ? -2 : -1;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const int edge = m_cells[i]->m_rect.left() + m_cells[i]->m_rect.width();   // one past
        if (std::abs(pt.x() - edge) <= 2)
            return int(i);
    }
    return -1;
}

void CSnapshotWnd::MoveCell(int from, int to)
{
    if (from < 0 || to < 0 || from >= int(m_cells.size()) || to >= int(m_cells.size()) || from == to)
        return;
    auto cell = std::move(m_cells[size_t(from)]);
    m_cells.erase(m_cells.begin() + from);
    m_cells.insert(m_cells.begin() + to, std::move(cell));
    SetModified();
    RecalcLayout();
}

void CSnapshotWnd::WriteBlock(QIODevice& file) const
{
    WriteBlockOpen(file, "Snapshot");
    WriteTextLine(file, "SnapshotVersion", "1.0");
    WriteYesNoLine(file, "IsVisible", m_visible);
    WriteAlertLines(file, *this);
    WriteColorLine(file, "ChangeBG", ChangeBG);
    WriteColorLine(file, "ChangeFG", ChangeFG);
    WriteColorLine(file, "CellBG", CellBG);
    WriteColorLine(file, "CellFG", CellFG);
    WriteColorLine(file, "LabelBG", LabelBG);
    WriteColorLine(file, "LabelFG", LabelFG);
    WriteColorLine(file, "EmptyBG", EmptyBG);
    WriteIntLine(file, "HiliteTime", HiliteTime);
    WriteFontLine(file, "SSFont", m_logFont);
    WriteIntLine(file, "VerticalWidth", VerticalWidth);
    WriteYesNoLine(file, "Horizontal", Horizontal);
    WriteYesNoLine(file, "Abbreviate", Abbreviate);
    WriteRectLine(file, "SSWindowLoc", m_windowLoc);
    for (const auto& cell : m_cells) {
        WriteBlockOpen(file, "SnapshotCell");
        cell->WriteRecord(file);
    }
    WriteBlockClose(file, "Snapshot");
}

void CSnapshotWnd::ReadBlock(QIODevice& file)
{
    m_cells.clear();
    bool visible = true;
    WinRect loc;
    std::string line;
    for (;;) {
        const qint64 before = file.pos();
        if (!TryReadRecordLine(file, line))
            break;
        const std::string upper = RecordUpper(line);
        if (upper == "</SNAPSHOT>")
            break;
        const std::string key = UpperKeyOfLine(line);
        const std::string value = TextAfterEquals(line);
        const bool yes = IsYesText(RecordUpper(value));
        if (upper == "<SNAPSHOTCELL>") {
            auto cell = std::make_unique<CSsCell>(this);
            // The cell record starts with its own "<SSCell>" line; any other line is not the
            // cell's and is read on as the strip's.
            const qint64 atRecord = file.pos();
            std::string open;
            if (TryReadRecordLine(file, open)) {
                if (RecordUpper(open) == "<SSCELL>")
                    cell->ReadRecord(file);
                else
                    UnreadRecordLine(file, atRecord, open);
            }
            m_cells.push_back(std::move(cell));
        } else if (upper == "<SSCELL>" || upper == "</SSCELL>") {
            // a cell's framing line out of its place: nothing of the strip's
        } else if (IsTagOrBlockBoundary(line)) {
            // The chart's own lines: the strip lost its closing line, and the line is the chart
            // reader's.
            UnreadRecordLine(file, before, line);
            break;
        } else if (key == "ISVISIBLE") { visible = yes;
        } else if (ReadAlertKey(key, value, *this)) {
        } else if (key == "CHANGEBG") { ChangeBG = ColorValue(value);
        } else if (key == "CHANGEFG") { ChangeFG = ColorValue(value);
        } else if (key == "CELLBG") { CellBG = ColorValue(value);
        } else if (key == "CELLFG") { CellFG = ColorValue(value);
        } else if (key == "LABELBG") { LabelBG = ColorValue(value);
        } else if (key == "LABELFG") { LabelFG = ColorValue(value);
        } else if (key == "EMPTYBG") { EmptyBG = ColorValue(value);
        } else if (key == "HILITETIME") { HiliteTime = uint32_t(RecordDurationMs(value));
        } else if (key == "SSFONT") { ParseFontValue(value, m_logFont);
        } else if (key == "VERTICALWIDTH") { VerticalWidth = StoredWidth(value, kSsLeastVerticalWidth);
        } else if (key == "HORIZONTAL") { Horizontal = yes;
        } else if (key == "ABBREVIATE") { Abbreviate = yes;
        } else if (key == "SSWINDOWLOC") { loc = ParseRectLine(line);
        }
    }
    m_visible = visible;
    // A rectangle no window could have is read as none: the strip keeps its place and the size
    // its layout gives.
    const bool placed = loc.isWindowPlace();
    if (placed)
        m_windowLoc = loc;
    // The window lays the strip out again and takes its place; without one there is nothing to
    // measure with yet.
    if (onBlockRead)
        onBlockRead(placed);
}
