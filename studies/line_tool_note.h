#pragma once
// A text note pinned to one chart point: its text in its own font and colour with the top-left
// corner at the point, or a small note icon when minimised.

#include <QRect>

#include "util/log_font.h"
#include "studies/line_tool.h"

class CLtNote : public CLtTool {
public:
    explicit CLtNote(bool defaults = false);
    CLtNote(const std::string& symbol, const CChartPoint& at);

    uint32_t color = 0;
    LogFont font;
    int minimize = 0;

    // Lines are kept separated by CR LF, whatever breaks the text came with.
    const std::string& GetText() const { return m_text; }
    void SetText(std::string_view text);
    // The rectangle the note covers on the chart (text or icon), before clamping to the plot.
    QRect NoteRect(CLtView& view) const;

    void ReadBlock(QIODevice& file) override;
    void WriteBlock(QIODevice& file) const override;
    std::string GetDescription(CLtView& view) const override
    {
        return FormatChartPointText(m_anchor, view.Context().priceType);
    }
    bool HitTest(CLtView& view, const CChartPoint& at, LineHitInfo* info) override;
    int HitTestHandle(CLtView& view, const CChartPoint& at, LineHitInfo* info) override;
    void SetAnchor(CLtView&, const CChartPoint& p) override { m_anchor.CopyPosition(p); }
    void SetPoint(CLtView&, const CChartPoint&) override {}
    void MoveBy(CLtView& view, const CChartPoint& now, const CChartPoint& before) override
    {
        ShiftChartPoint(view, m_anchor, now, before);
    }
    bool IsPlaced() const override { return m_anchor.IsPlaced(); }
    std::unique_ptr<CLtTool> Clone() const override;
    void Draw(QPainter& dc, CLtView& view, const QRect& plot, bool track) override;
    void LoadDefaults() override;
    void SaveDefaults() const override;

private:
    std::string m_text;
};

// A rectangle with a corner inside the plot, moved edge by edge into it.
QRect ClampNoteRect(const QRect& rect, const QRect& plot, bool* visible);
