#include "studies/line_tool_note.h"

#include <QFontMetrics>
#include <QPainter>

#include "util/draw_helpers.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "util/text_record.h"

namespace {

const QString kNoteSection = QStringLiteral("LineNote");
constexpr int kIconWidth = 10;
constexpr int kIconHeight = 8;

constexpr std::string_view kEndText = "<EndText>";

bool IsEndMarker(std::string_view line) { return RecordUpper(line) == RecordUpper(kEndText); }

QFont NoteFont(const LogFont& f)
{
    LogFont font = f;
    if (font.lfHeight == 0)
        GetDefaultLogFont(font);
    return FontFromLogFont(font);
}

// Four bars, 4 pixels thick, around the note, drawn inverting so a second drawing restores.
void DrawNoteFrame(QPainter& dc, const QRect& r)
{
    // A halftone pattern inverted over the chart: every other pixel, so the chart shows through
    // and drawing the frame twice restores the screen.
    dc.save();
    dc.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    dc.setBackgroundMode(Qt::TransparentMode);
    const QBrush halftone(Qt::white, Qt::Dense4Pattern);
    dc.setBrushOrigin(0, 0);
    const int l = r.left(), t = r.top(), rr = r.right() + 1, b = r.bottom() + 1;
    dc.fillRect(QRect(l - 4, t - 4, rr - l + 8, 4), halftone);
    dc.fillRect(QRect(l - 4, b, rr - l + 8, 4), halftone);
    dc.fillRect(QRect(l - 4, t, 4, b - t), halftone);
    dc.fillRect(QRect(rr, t, 4, b - t), halftone);
    dc.restore();
}

} // namespace

QRect ClampNoteRect(const QRect& rect, const QRect& plot, bool* visible)
{
    *visible = plot.contains(rect.topLeft()) || plot.contains(rect.topRight()) || plot.contains(rect.bottomLeft())
        || plot.contains(rect.bottomRight());
    return *visible ? rect.intersected(plot) : rect;
}

CLtNote::CLtNote(bool defaults) : CLtTool(LtNote)
{
    if (defaults)
        LoadDefaults();
}

CLtNote::CLtNote(const std::string& symbol, const CChartPoint& at) : CLtTool(LtNote)
{
    m_symbol = symbol;
    m_anchor.CopyPosition(at);
    LoadDefaults();
}

void CLtNote::SetText(std::string_view text)
{
    m_text.clear();
    for (size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n')
                ++k;
            m_text += "\r\n";
        } else if (c != '\0') {
            m_text += c;
        }
    }
}

QRect CLtNote::NoteRect(CLtView& view) const
{
    const int x = view.PointToX(m_anchor);
    const int y = view.PriceToY(m_anchor.price);
    if (minimize)
        return QRect(x, y, kIconWidth, kIconHeight);
    const QFontMetrics fm(NoteFont(font));
    const QRect r = fm.boundingRect(QRect(x, y, 100000, 100000), Qt::AlignLeft | Qt::AlignTop,
                                    QString::fromStdString(m_text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    return QRect(x, y, std::max(1, r.width()), std::max(1, r.height()));
}

void CLtNote::ReadBlock(QIODevice& file)
{
    std::string line;
    while (TryReadRecordLine(file, line)) {
        if (line.empty() || line == "</Note>")
            return;
        const std::string key = UpperKeyOfLine(line);
        const std::string v = TextAfterEquals(line);
        if (key == "SYMBOL") {
            m_symbol = v;
        } else if (key == "COLOR") {
            color = ParseColorField(v);
        } else if (key == "MINIMIZE") {
            minimize = IsYesText(v);
        } else if (key == "ANCHOR") {
            ParsePointValue(v, m_anchor, false);
        } else if (key == "FONT") {
            ParseFontValue(v, font);
        } else if (key == "<STARTTEXT>") {
            // Every line up to the end marker belongs to the text, empty ones too; a block cut
            // short ends with the file.
            m_text.clear();
            bool first = true;
            std::string textLine;
            while (TryReadRecordLine(file, textLine) && !IsEndMarker(textLine)) {
                if (!first)
                    m_text += "\r\n";
                m_text += UnescapeRecordTextLine(textLine, kEndText);
                first = false;
            }
        }
    }
}

void CLtNote::WriteBlock(QIODevice& file) const
{
    WriteRecordLine(file, "%s\n", "<Note>");
    WriteRecordLine(file, "Symbol=%s\n", m_symbol);
    WriteRecordLine(file, "Color=%lu\n", (unsigned long)color);
    WriteYesNoLine(file, "Minimize", minimize != 0);
    WriteRecordLine(file, "Anchor=%s\n", FormatPointValue(m_anchor, false));
    WriteFontLine(file, "Font", font);
    WriteRecordLine(file, "%s\n", "<StartText>");
    size_t start = 0;
    while (true) {
        const size_t end = m_text.find("\r\n", start);
        const std::string line = m_text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        WriteRecordLine(file, "%s\n", EscapeRecordTextLine(line, kEndText));
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    WriteRecordLine(file, "%s\n", std::string(kEndText));
    WriteRecordLine(file, "%s\n", "</Note>");
}

bool CLtNote::HitTest(CLtView& view, const CChartPoint& at, LineHitInfo* info)
{
    const QRect r = NoteRect(view);
    if (!r.contains(view.PointToX(at), view.PriceToY(at.price)))
        return false;
    if (info)
        info->geometry = LtGeoNote;
    return true;
}

int CLtNote::HitTestHandle(CLtView& view, const CChartPoint& at, LineHitInfo* info)
{
    const QRect r = NoteRect(view);
    const int l = r.left(), t = r.top(), rr = r.right() + 1, b = r.bottom() + 1;
    const QPoint m(view.PointToX(at), view.PriceToY(at.price));
    // Each band holds its left and top edges, not its right and bottom ones.
    const auto band = [](int left, int top, int right, int bottom) {
        return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    };
    const QRect bands[] = {band(l - 6, t - 6, rr + 12, t + 6), band(l - 6, b, rr + 12, b + 6),
                           band(l - 6, t, l + 6, b), band(rr, t, rr + 6, b)};
    for (const QRect& area : bands)
        if (area.contains(m)) {
            if (info)
                info->geometry = LtGeoNote;
            return LtPartAnchor;
        }
    return LtPartNone;
}

std::unique_ptr<CLtTool> CLtNote::Clone() const
{
    auto copy = std::make_unique<CLtNote>(false);
    copy->m_symbol = m_symbol;
    copy->m_anchor = m_anchor;   // whole: the property sheet hands its clone back
    copy->color = color;
    copy->font = font;
    copy->m_text = m_text;
    copy->minimize = minimize;
    return copy;
}

void CLtNote::Draw(QPainter& dc, CLtView& view, const QRect& plot, bool)
{
    if (!IsInVisibleBox(view, m_anchor))
        return;
    bool visible = false;
    const QRect r = ClampNoteRect(NoteRect(view), plot, &visible);
    if (!visible)
        return;
    // The note icon, a folded sheet, is drawn whole from the clamped corner, so a note at the
    // plot's edge keeps all of its icon in sight.
    const QRect shown = minimize ? QRect(r.topLeft(), NoteRect(view).size()) : r;
    dc.save();
    if (minimize) {
        const QRect& icon = shown;
        dc.fillRect(icon, QColor(255, 255, 160));
        dc.setPen(Qt::black);
        dc.drawRect(icon.adjusted(0, 0, -1, -1));
    } else {
        dc.setFont(NoteFont(font));
        dc.setPen(ColorFromRef(color));
        dc.drawText(r, Qt::AlignLeft | Qt::AlignTop,
                    QString::fromStdString(m_text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
    dc.restore();
    if (m_selected)
        DrawNoteFrame(dc, shown);
}

void CLtNote::LoadDefaults()
{
    font = LogFont();
    color = uint32_t(GetProfileInt(kNoteSection, QStringLiteral("Color"), 0));
    minimize = GetProfileYesNo(kNoteSection, QStringLiteral("Minimize"), 0);
    LoadProfileFont(kNoteSection, font);
}

void CLtNote::SaveDefaults() const
{
    WriteProfileInt(kNoteSection, QStringLiteral("Color"), int(color));
    WriteProfileYesNo(kNoteSection, QStringLiteral("Minimize"), minimize);
    SaveProfileFont(kNoteSection, font);
}
