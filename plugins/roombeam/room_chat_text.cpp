#include "room_chat_text.h"

#include <algorithm>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <QTextLayout>
#include <cmath>
#include <QTextEdit>

namespace roombeam {

const std::vector<Emoticon>& EmoticonTable()
{
    static const std::vector<Emoticon> table = {
        {501, ":-)"}, {501, ":)"}, {507, ":-D"}, {507, ":D"}, {507, ":-d"}, {507, ":d"}, {507, ":->"},
        {507, ":>"}, {509, ":-O"}, {509, ":o"}, {508, ":-P"}, {508, ":p"}, {520, ";-)"}, {520, ";)"},
        {502, ":-("}, {502, ":("}, {502, ":-<"}, {502, ":<"}, {506, ":-S"}, {506, ":S"}, {506, ":-s"},
        {506, ":s"}, {503, ":-|"}, {503, ":|"}, {519, "(Y)"}, {519, "(y)"}, {518, "(N)"}, {518, "(n)"},
        {516, "(L)"}, {516, "(l)"}, {505, "(U)"}, {505, "(u)"}, {514, "(K)"}, {514, "(k)"}, {511, "(G)"},
        {511, "(g)"}, {513, "(F)"}, {513, "(f)"}, {512, "(E)"}, {512, "(e)"}, {523, "(X)"}, {523, "(x)"},
        {524, "(Z)"}, {524, "(z)"}, {522, "(P)"}, {522, "(p)"}, {504, "(B)"}, {504, "(b)"}, {510, "(D)"},
        {510, "(d)"},
    };
    return table;
}

QImage EmoticonPicture(int bitmap)
{
    // Faces for the mood emoticons, a labelled badge for the symbol ones.
    QImage image(19, 19, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const bool face = bitmap <= 503 || (bitmap >= 506 && bitmap <= 509) || bitmap == 520;
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(face ? QColor(255, 220, 0) : QColor(200, 220, 255));
    p.drawEllipse(1, 1, 16, 16);
    if (face) {
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(6.5, 7), 1.2, 1.6);
        p.drawEllipse(QPointF(11.5, 7), 1.2, 1.6);
        p.setBrush(Qt::NoBrush);
        switch (bitmap) {
        case 501: case 520: p.drawArc(5, 7, 8, 6, 200 * 16, 140 * 16); break;
        case 502: p.drawArc(5, 11, 8, 6, 20 * 16, 140 * 16); break;
        case 503: p.drawLine(6, 12, 12, 12); break;
        case 506: p.drawLine(6, 13, 9, 11), p.drawLine(9, 11, 12, 13); break;
        case 507: p.setBrush(Qt::black), p.drawChord(5, 8, 8, 6, 180 * 16, 180 * 16); break;
        case 508: p.drawLine(6, 12, 12, 12), p.setBrush(Qt::red), p.drawEllipse(8, 12, 3, 3); break;
        case 509: p.drawEllipse(7, 10, 4, 4); break;
        default: break;
        }
    } else {
        // The letter the emoticon is typed with: (B), (U), (D), ...
        char letter = '?';
        for (const Emoticon& e : EmoticonTable())
            if (e.bitmap == bitmap && e.text[0] == '(') {
                letter = e.text[1];
                break;
            }
        QFont f;
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, 19, 19), Qt::AlignCenter, QString(QChar(letter)));
    }
    return image;
}

namespace {

QTextCharFormat CharFormat(const RoomTextFormat& f)
{
    QTextCharFormat c;
    c.setFontWeight(f.font.weight == 700 ? QFont::Bold : QFont::Normal);
    c.setFontItalic(f.font.italic != 0);
    c.setFontUnderline(f.font.underline != 0);
    c.setFontStrikeOut(f.font.strikeOut != 0);
    c.setForeground(QColor(int(f.color & 0xFF), int((f.color >> 8) & 0xFF), int((f.color >> 16) & 0xFF)));
    c.setFontFamilies({QString::fromUtf8(f.font.faceName)});
    // The character height in pixels, as the font describes it: a point size worked out for one
    // fixed resolution would draw larger or smaller on a screen of another.
    if (f.font.height != 0)
        c.setProperty(QTextFormat::FontPixelSize, std::abs(f.font.height));
    return c;
}

const QRegularExpression& LinkPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:https?://|ftp://|file:|mailto:|www\.)[^\s<>"]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

struct LinkSpan {
    qsizetype start, end;
};

std::vector<LinkSpan> FindLinks(const QString& text)
{
    std::vector<LinkSpan> links;
    for (auto it = LinkPattern().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        links.push_back({m.capturedStart(), m.capturedEnd()});
    }
    return links;
}

// The first place from from on where mark stands wholly outside every link, or -1. A code inside
// an address (":p" in ".../a:p") stays text: a picture there would cut the link the peer sent.
qsizetype FindOutsideLinks(const QString& text, const QString& mark, qsizetype from, const std::vector<LinkSpan>& links)
{
    for (qsizetype at = text.indexOf(mark, from); at >= 0; at = text.indexOf(mark, at + 1)) {
        const auto overlaps = [&](const LinkSpan& l) { return at < l.end && at + mark.size() > l.start; };
        if (std::none_of(links.begin(), links.end(), overlaps))
            return at;
    }
    return -1;
}

// The text from start to end as plain and link pieces; a link never straddles either end.
void AppendTextPieces(std::vector<ChatPiece>& pieces, const QString& text, qsizetype start, qsizetype end,
                      const std::vector<LinkSpan>& links)
{
    qsizetype at = start;
    for (const LinkSpan& l : links) {
        if (l.start < start || l.end > end)
            continue;
        if (l.start > at)
            pieces.push_back({text.mid(at, l.start - at), 0, {}});
        QString href = text.mid(l.start, l.end - l.start);
        const QString shown = href;
        if (href.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            href.prepend(QLatin1String("http://"));
        pieces.push_back({shown, 0, href});
        at = l.end;
    }
    if (end > at)
        pieces.push_back({text.mid(at, end - at), 0, {}});
}

} // namespace

std::vector<ChatPiece> SplitChatText(const QString& text, bool emoticons)
{
    const std::vector<LinkSpan> links = FindLinks(text);
    std::vector<ChatPiece> pieces;
    qsizetype rest = 0;   // the text from here on is still to be cut
    bool replaced = emoticons;
    while (replaced && rest < text.size()) {
        replaced = false;
        for (const Emoticon& e : EmoticonTable()) {
            const QString mark = QString::fromLatin1(e.text);
            const qsizetype at = FindOutsideLinks(text, mark, rest, links);
            if (at < 0)
                continue;
            AppendTextPieces(pieces, text, rest, at, links);
            pieces.push_back({{}, e.bitmap, {}});
            rest = at + mark.size();
            replaced = true;
        }
    }
    AppendTextPieces(pieces, text, rest, text.size(), links);
    return pieces;
}

namespace {

// The layout line of the document holding position pos: its block and its line in the block.
struct LinePlace {
    QTextBlock block;
    int line = 0;
};

LinePlace LineOf(QTextDocument* doc, int pos)
{
    LinePlace at{doc->findBlock(std::max(pos, 0)), 0};
    doc->documentLayout()->blockBoundingRect(at.block);   // lays the block out
    if (QTextLayout* layout = at.block.layout(); layout && pos >= 0) {
        const QTextLine line = layout->lineForTextPosition(pos - at.block.position());
        at.line = line.isValid() ? line.lineNumber() : 0;
    }
    return at;
}

// How many layout lines down from the line holding from the line holding to stands.
int LinesBetween(QTextDocument* doc, int from, int to)
{
    const LinePlace a = LineOf(doc, from), b = LineOf(doc, to);
    int lines = b.line - a.line;
    for (QTextBlock block = a.block; block.isValid() && block != b.block; block = block.next()) {
        doc->documentLayout()->blockBoundingRect(block);
        lines += block.layout() ? block.layout()->lineCount() : 1;
    }
    return lines;
}

// Moves the view down by whole layout lines from the line at its top, as far as the view goes.
void ScrollDownByLines(QTextEdit* chat, int lines)
{
    QScrollBar* bar = chat->verticalScrollBar();
    QAbstractTextDocumentLayout* layout = chat->document()->documentLayout();
    const qreal top = bar->value();
    QTextBlock block = chat->document()->findBlock(layout->hitTest(QPointF(0, top), Qt::FuzzyHit));
    const auto linesIn = [&](const QTextBlock& b) {
        layout->blockBoundingRect(b);
        return b.layout() ? b.layout()->lineCount() : 0;
    };
    const auto lineTop = [&](const QTextBlock& b, int line) {
        return layout->blockBoundingRect(b).top() + (line < linesIn(b) ? b.layout()->lineAt(line).y() : 0);
    };
    while (block.next().isValid() && layout->blockBoundingRect(block.next()).top() <= top)
        block = block.next();
    int line = 0;
    while (line + 1 < linesIn(block) && lineTop(block, line + 1) <= top)
        ++line;
    for (int i = 0; i < lines; ++i) {
        if (line + 1 < linesIn(block)) {
            ++line;
        } else if (block.next().isValid()) {
            block = block.next();
            line = 0;
        } else {
            bar->setValue(bar->maximum());
            return;
        }
    }
    bar->setValue(std::min(bar->maximum(), int(std::ceil(lineTop(block, line)))));
}

constexpr qreal kChatIndent = 10;   // 150 twips on a screen of 96 dots per inch

} // namespace

void InsertChatText(QTextEdit* chat, const QString& text, const RoomTextFormat* format, bool indent, bool emoticons)
{
    QTextDocument* doc = chat->document();
    QScrollBar* bar = chat->verticalScrollBar();
    const bool viewAtEnd = bar->value() >= bar->maximum();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    const int start = cursor.position();
    const QTextCharFormat base = format ? CharFormat(*format) : QTextCharFormat();

    // Emoticons are found over the whole text, line breaks and all: a face is cut out only where
    // the table's order reaches it, whichever line it stands on. A line break ("\r\n" as one)
    // starts a paragraph in the current paragraph's format.
    for (const ChatPiece& piece : SplitChatText(text, emoticons)) {
        if (!piece.link.isEmpty()) {
            QTextCharFormat link = base;
            link.setAnchor(true);
            link.setAnchorHref(piece.link);
            link.setFontUnderline(true);
            cursor.insertText(piece.text, link);
            continue;
        }
        if (piece.bitmap == 0) {
            cursor.insertText(piece.text, base);
            continue;
        }
        // The picture lives in the document as a resource: nothing goes to disk.
        const QUrl name(QStringLiteral("roombeam-emoticon:%1").arg(piece.bitmap));
        if (doc->resource(QTextDocument::ImageResource, name).isNull())
            doc->addResource(QTextDocument::ImageResource, name, EmoticonPicture(piece.bitmap));
        QTextImageFormat image;
        image.setName(name.toString());
        cursor.insertImage(image);
    }
    const int end = cursor.position();

    // Every paragraph the text touched moves in by the indent; the one the text ends in moves back,
    // so that what follows starts where it did.
    if (indent) {
        const auto shift = [](QTextBlock block, qreal by) {
            QTextCursor c(block);
            QTextBlockFormat f = block.blockFormat();
            f.setLeftMargin(f.leftMargin() + by);
            c.setBlockFormat(f);
        };
        const QTextBlock last = doc->findBlock(end);
        for (QTextBlock b = doc->findBlock(start); b.isValid(); b = b.next()) {
            shift(b, kChatIndent);
            if (b == last)
                break;
        }
        shift(last, -kChatIndent);
    }

    // After a small change the layout tells the view its new height only from the event loop;
    // the view's scroll range has to know it now.
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());

    // The view moves down by the lines the text added (one at least): a reader who scrolled back
    // keeps reading where he was, and a view that showed the end shows the new end.
    const int added = LinesBetween(doc, start - 1, end - 1);
    if (viewAtEnd)
        bar->setValue(bar->maximum());
    else
        ScrollDownByLines(chat, added > 0 ? added : 1);
}

bool IsOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // Local schemes (file:) and everything else stay shut: a chat peer must not open local files
    // or start programs.
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")
                             || scheme == QLatin1String("ftp") || scheme == QLatin1String("mailto"));
}

} // namespace roombeam
