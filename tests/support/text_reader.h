#pragma once
// TextReader: a paint device that reads what a user would read of the texts painted on it. Every
// text a painter draws is kept character by character where it lands on the device, with what
// its clip lets show: a character shows whole, or it is a fragment ('?': a glyph cut at its side,
// which could read as another character), or it does not show at all (a line pushed above or
// below its cell). Read(area) gives the lines of text that show inside an area, top to bottom.
//
// Paint on it with a QPainter (a window's own drawing routine) or render a widget onto it.

#include "util/cell_text.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QTextItem>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

class TextReader final : public QPaintDevice {
public:
    explicit TextReader(QSize size) : m_size(size), m_engine(this) {}
    ~TextReader() override = default;

    QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&m_engine); }

    // The text that shows inside area (device coordinates): each line's characters left to
    // right, lines top to bottom joined by "\n"; a cut glyph reads '?'.
    QString Read(const QRect& area) const
    {
        std::map<int, std::vector<const Glyph*>> lines;
        for (const Glyph& g : m_glyphs)
            if (area.contains(g.centre.toPoint()))
                lines[int(std::lround(g.baseline))].push_back(&g);
        QStringList out;
        for (auto& [baseline, glyphs] : lines) {
            std::sort(glyphs.begin(), glyphs.end(), [](const Glyph* a, const Glyph* b) { return a->centre.x() < b->centre.x(); });
            QString line;
            for (const Glyph* g : glyphs)
                line += g->shown;
            out << line;
        }
        return out.join(QLatin1Char('\n'));
    }
    // The characters that show only in part anywhere on the device, as they were drawn (what
    // Read gives as '?'): a test tells a piece of a digit from a piece of a mark by them.
    QString CutCharacters() const
    {
        QString out;
        for (const Glyph& g : m_glyphs)
            if (g.shown == QLatin1Char('?'))
                out += g.drawn;
        return out;
    }
    void Clear() { m_glyphs.clear(); }
    // With this on, an opaque fill painted after a text hides what it covers of it: a character
    // it covers whole no longer shows, one it covers in part reads as a fragment ('?').
    void HideTextUnderLaterFills(bool on) { m_fillsHide = on; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmDepth: return 32;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        case PdmNumColors: return 0;
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        default: return 0;
        }
    }

private:
    struct Glyph {
        QPointF centre;   // device coordinates
        qreal baseline;
        QChar shown;      // the character, or '?' for a fragment
        QChar drawn;      // the character itself
        QRectF box;       // device coordinates: the part that shows, capital height high
    };

    class Engine final : public QPaintEngine {
    public:
        explicit Engine(TextReader* owner) : QPaintEngine(AllFeatures), m_owner(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawRects(const QRectF* rects, int count) override
        {
            QPainter* painter = this->painter();
            if (!m_owner->m_fillsHide || !painter || painter->brush().style() != Qt::SolidPattern
                || painter->brush().color().alpha() != 255)
                return;
            const QTransform toDevice = painter->deviceTransform();
            const QRectF clip = painter->hasClipping() ? toDevice.mapRect(painter->clipBoundingRect())
                                                       : QRectF(-1e9, -1e9, 2e9, 2e9);
            for (int i = 0; i < count; ++i) {
                const QRectF fill = toDevice.mapRect(rects[i]) & clip;
                auto& glyphs = m_owner->m_glyphs;
                for (auto g = glyphs.begin(); g != glyphs.end();) {
                    const QRectF covered = fill & g->box;
                    if (covered.width() <= 0.5 || covered.height() <= 0.5) {
                        ++g;
                    } else if (fill.contains(g->box)) {
                        g = glyphs.erase(g);
                    } else {
                        g->shown = QChar('?');
                        ++g;
                    }
                }
            }
        }
        void drawLines(const QLineF*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        Type type() const override { return User; }

        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            QPainter* painter = this->painter();
            const QString text = item.text();
            if (!painter || text.isEmpty())
                return;
            const QFontMetricsF fm(item.font(), m_owner);
            const bool clipped = painter->hasClipping();
            const QRectF clip = clipped ? painter->clipBoundingRect() : QRectF(-1e9, -1e9, 2e9, 2e9);
            const QTransform toDevice = painter->deviceTransform();
            // A line shows when the height of its capitals shows whole; a part of it cannot be read.
            const qreal top = p.y() - fm.capHeight(), bottom = p.y();
            if (top < clip.top() - 0.5 || bottom > clip.bottom() + 1.0)
                return;
            const bool rightToLeft = item.renderFlags() & QTextItem::RightToLeft;
            const qreal total = fm.horizontalAdvance(text);
            for (int i = 0; i < text.size(); ++i) {
                const qreal left = rightToLeft ? p.x() + total - fm.horizontalAdvance(text.left(i + 1))
                                               : p.x() + fm.horizontalAdvance(text.left(i));
                const qreal right = left + fm.horizontalAdvance(text.mid(i, 1));
                if (right <= clip.left() + 0.5 || left >= clip.right() - 0.5)
                    continue;   // wholly outside
                const bool whole = left >= clip.left() - 1.0 && right <= clip.right() + 1.0;
                if (text[i].isSpace() && !whole)
                    continue;
                // A fragment lies where its visible part shows, not where the whole glyph would.
                const qreal shownLeft = whole ? left : std::max(left, clip.left()), shownRight = whole ? right : std::min(right, clip.right());
                const QPointF centre = toDevice.map(QPointF((shownLeft + shownRight) / 2, (top + bottom) / 2));
                const QRectF box = toDevice.mapRect(QRectF(shownLeft, top, shownRight - shownLeft, bottom - top));
                m_owner->m_glyphs.push_back({centre, toDevice.map(QPointF(0, p.y())).y(), whole ? text[i] : QChar('?'), text[i], box});
            }
        }

    private:
        TextReader* m_owner;
    };

    QSize m_size;
    Engine m_engine;
    std::vector<Glyph> m_glyphs;
    bool m_fillsHide = false;
};

// Whether what a cell shows reads as its whole text, or visibly as its cut start: the
// characters that show begin the text and end in the cut mark, on one line, with no fragment.
inline bool ReadsWholeOrVisiblyCut(const QString& read, const QString& whole)
{
    if (read == whole)
        return true;
    return !read.isEmpty() && IsCutTextMark(read.back()) && !read.contains(QLatin1Char('?')) &&
           !read.contains(QLatin1Char('\n')) && whole.startsWith(read.chopped(1));
}
