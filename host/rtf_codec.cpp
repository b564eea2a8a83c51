#include "host/rtf_codec.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// --- writing ---------------------------------------------------------------------------------

QString FamilyOf(const QTextCharFormat& f, const QTextDocument& doc)
{
    const QStringList families = f.fontFamilies().toStringList();
    return families.isEmpty() || families.first().isEmpty() ? doc.defaultFont().family() : families.first();
}

double PointsOf(const QTextCharFormat& f, const QTextDocument& doc)
{
    if (f.fontPointSize() > 0)
        return f.fontPointSize();
    const double pt = doc.defaultFont().pointSizeF();
    return pt > 0 ? pt : 10.0;
}

bool HasTextColor(const QTextCharFormat& f)
{
    return f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush;
}

// Characters that carry no text in the payload; a font table also cannot hold ';' (it ends a
// name there) nor the tab and line-break words, which a table reader ignores.
bool Dropped(char16_t u, bool inFontTable)
{
    if (inFontTable && (u == ';' || u == '\t' || u == QChar::LineSeparator))
        return true;
    return u != '\t' && (u < 0x20 || u == QChar::ParagraphSeparator || u == QChar::ObjectReplacementCharacter);
}

void AppendEscaped(QByteArray& out, const QString& text, bool inFontTable = false)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (Dropped(u, inFontTable)) {
            // control characters and embedded-object marks carry no text
        } else if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == QChar::LineSeparator) {
            out += "\\line ";
        } else if (u == QChar::Nbsp) {
            out += "\\~";
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(int(int16_t(u))) + '?';
        }
    }
}

// A family name as a font table gives it back (the reader trims names), so that two names
// that read back alike share one entry and a name that reads back empty is the default font.
QString TableFamily(const QString& family)
{
    QString kept;
    for (const QChar c : family)
        if (!Dropped(c.unicode(), true))
            kept += c;
    return kept.trimmed();
}

const char* AlignmentWord(Qt::Alignment a)
{
    switch (a & Qt::AlignHorizontal_Mask) {
    case Qt::AlignHCenter: return "\\qc";
    case Qt::AlignRight: return "\\qr";
    case Qt::AlignJustify: return "\\qj";
    default: return "\\ql";
    }
}

// --- reading ---------------------------------------------------------------------------------

enum class Dest { Text, FontTable, ColorTable, Skip };

struct GroupState {
    Dest dest = Dest::Text;
    int font = -1;          // index into the font table; -1: the default font
    int halfPoints = 24;    // RTF's default size is 12 pt
    int color = 0;          // 0: automatic
    bool bold = false, italic = false, underline = false;
    int uc = 1;             // characters that follow a \u as its fallback
    bool starred = false;   // the group began with \* (an optional destination)
    bool firstWord = true;  // no control word read yet in this group
};

struct ParagraphInfo {
    Qt::Alignment align = Qt::AlignLeft;
    bool bullet = false;
};

constexpr int kMaxDepth = 1000;

class Reader {
public:
    Reader(const QByteArray& in, QTextDocument& doc) : m_in(in), m_doc(doc), m_cursor(&doc) {}

    RichTextReadResult Run()
    {
        RichTextReadResult result;
        m_doc.clear();
        m_cursor = QTextCursor(&m_doc);
        std::vector<GroupState> stack;
        GroupState st;
        bool started = false;
        size_t i = 0;
        const size_t n = size_t(m_in.size());
        while (i < n) {
            const char c = m_in[qsizetype(i)];
            if (c == '{') {
                Flush(st);
                if (stack.size() >= size_t(kMaxDepth)) {
                    result = {false, QStringLiteral("The rich text is nested too deeply.")};
                    break;
                }
                stack.push_back(st);
                st.starred = false;
                st.firstWord = true;
                started = true;
                ++i;
            } else if (c == '}') {
                Flush(st);
                ++i;
                if (stack.empty())
                    break;   // a stray closing brace: the text is over
                const bool closesFont = st.dest == Dest::FontTable && !m_fontName.isEmpty();
                st = stack.back();
                stack.pop_back();
                if (closesFont)
                    CommitFont();
                if (stack.empty()) {
                    m_closed = true;
                    break;
                }
            } else if (c == '\\') {
                i = ControlWord(i + 1, st);
            } else if (c == '\r' || c == '\n') {
                ++i;
            } else {
                Text(QChar(uchar(c)), st);
                ++i;
            }
        }
        Flush(st);
        FinishParagraph();
        ApplyParagraphs();
        if (!started) {
            result = {false, QStringLiteral("The note holds no rich text.")};
        } else if (!m_closed && result.complete) {
            result = {false, QStringLiteral("The rich text ends early; only its first part could be read.")};
        }
        return result;
    }

private:
    size_t ControlWord(size_t i, GroupState& st)
    {
        const size_t n = size_t(m_in.size());
        if (i >= n)
            return i;
        const char c = m_in[qsizetype(i)];
        if (!std::isalpha(uchar(c))) {
            // control symbols
            switch (c) {
            case '\\': case '{': case '}': Text(QChar(uchar(c)), st); return i + 1;
            case '~': Text(QChar(QChar::Nbsp), st); return i + 1;
            case '_': Text(QChar('-'), st); return i + 1;
            case '*': st.starred = true; return i + 1;
            case '\r': case '\n':
                if (st.dest == Dest::Text)
                    Paragraph(st);
                return i + 1;
            case '\'': {
                if (i + 2 >= n)
                    return n;
                bool ok = false;
                const int v = m_in.mid(qsizetype(i + 1), 2).toInt(&ok, 16);
                if (ok)
                    Text(QChar(uchar(v)), st);
                return i + 3;
            }
            default: return i + 1;   // \- and the rest carry nothing here
            }
        }
        size_t j = i;
        while (j < n && j - i < 32 && std::isalpha(uchar(m_in[qsizetype(j)])))
            ++j;
        const QByteArray word = m_in.mid(qsizetype(i), qsizetype(j - i));
        bool hasParam = false;
        long long param = 0;
        bool negative = false;
        if (j < n && m_in[qsizetype(j)] == '-') {
            negative = true;
            ++j;
        }
        while (j < n && std::isdigit(uchar(m_in[qsizetype(j)]))) {
            hasParam = true;
            if (param < 100000000)
                param = param * 10 + (m_in[qsizetype(j)] - '0');
            ++j;
        }
        if (negative)
            param = -param;
        if (j < n && m_in[qsizetype(j)] == ' ')
            ++j;
        const bool first = st.firstWord;
        st.firstWord = false;
        Word(word, hasParam, int(param), st, first);
        return j;
    }

    void Word(const QByteArray& w, bool hasParam, int p, GroupState& st, bool first)
    {
        if (st.dest == Dest::Skip)
            return;
        if (st.starred && first) {
            Flush(st);
            // The one optional destination of this subset: the bullet of a paragraph.
            if (w == "pn" && st.dest == Dest::Text)
                m_bullet = true;
            st.dest = Dest::Skip;
            return;
        }
        // A \u stands for a character in every destination (a font table names non-ASCII
        // families with it) and its fallback characters are dropped there too.
        if (w == "u") {
            Text(QChar(char16_t(uint16_t(int16_t(p)))), st);
            m_skip = st.uc;
            return;
        }
        if (w == "uc") {
            st.uc = std::clamp(p, 0, 10);
            return;
        }
        if (st.dest == Dest::FontTable) {
            if (w == "f") {
                CommitFont();
                m_fontIndex = p;
            }
            return;
        }
        if (st.dest == Dest::ColorTable) {
            if (w == "red") m_red = std::clamp(p, 0, 255);
            else if (w == "green") m_green = std::clamp(p, 0, 255);
            else if (w == "blue") m_blue = std::clamp(p, 0, 255);
            m_colorHasValue = true;
            return;
        }
        Flush(st);
        if (w == "fonttbl") st.dest = Dest::FontTable;
        else if (w == "colortbl") st.dest = Dest::ColorTable;
        else if (w == "deff") m_defaultFont = p;
        else if (w == "f") st.font = p;
        else if (w == "fs") st.halfPoints = hasParam ? std::clamp(p, 2, 3276) : 24;
        else if (w == "cf") st.color = p;
        else if (w == "b") st.bold = !hasParam || p != 0;
        else if (w == "i") st.italic = !hasParam || p != 0;
        else if (w == "ul") st.underline = !hasParam || p != 0;
        else if (w == "ulnone") st.underline = false;
        else if (w == "plain") {
            st.font = -1; st.halfPoints = 24; st.color = 0;
            st.bold = st.italic = st.underline = false;
        } else if (w == "pard") {
            m_align = Qt::AlignLeft;
            m_bullet = false;
        }
        else if (w == "ql") m_align = Qt::AlignLeft;
        else if (w == "qc") m_align = Qt::AlignHCenter;
        else if (w == "qr") m_align = Qt::AlignRight;
        else if (w == "qj") m_align = Qt::AlignJustify;
        else if (w == "par") Paragraph(st);
        else if (w == "line") Text(QChar(QChar::LineSeparator), st);
        else if (w == "tab") Text(QChar('\t'), st);
        else if (w == "emdash") Text(QChar(0x2014), st);
        else if (w == "endash") Text(QChar(0x2013), st);
        else if (w == "bullet") Text(QChar(0x2022), st);
        else if (w == "pntext" || w == "stylesheet" || w == "info" || w == "pict" || w == "object"
                   || w == "header" || w == "footer" || w == "footnote" || w == "fldinst"
                   || w == "listtable" || w == "listoverridetable" || w == "themedata") {
            st.dest = Dest::Skip;
        }
    }

    void Text(QChar c, GroupState& st)
    {
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        switch (st.dest) {
        case Dest::Skip: return;
        case Dest::FontTable:
            if (c == ';')
                CommitFont();
            else
                m_fontName += c;
            return;
        case Dest::ColorTable:
            if (c == ';') {
                m_colors.push_back(m_colorHasValue ? QColor(m_red, m_green, m_blue) : QColor());
                m_red = m_green = m_blue = 0;
                m_colorHasValue = false;
            }
            return;
        case Dest::Text:
            m_run += c;
            return;
        }
    }

    void CommitFont()
    {
        const QString name = m_fontName.trimmed();
        if (m_fontIndex >= 0 && !name.isEmpty())
            m_fonts.push_back({m_fontIndex, name});
        m_fontName.clear();
        m_fontIndex = -1;
    }

    QString FontName(int index) const
    {
        for (const auto& [i, name] : m_fonts)
            if (i == index)
                return name;
        return {};
    }

    void Flush(const GroupState& st)
    {
        if (m_run.isEmpty())
            return;
        QTextCharFormat f;
        const QString face = FontName(st.font >= 0 ? st.font : m_defaultFont);
        if (!face.isEmpty())
            f.setFontFamilies(QStringList{face});
        f.setFontPointSize(st.halfPoints / 2.0);
        if (st.color > 0 && size_t(st.color) < m_colors.size() && m_colors[size_t(st.color)].isValid())
            f.setForeground(m_colors[size_t(st.color)]);
        f.setFontWeight(st.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(st.italic);
        f.setFontUnderline(st.underline);
        m_cursor.insertText(m_run, f);
        m_run.clear();
    }

    // Paragraph properties last until \pard, as rich-edit controls write them once per run of
    // paragraphs alike.
    void FinishParagraph() { m_paragraphs.push_back({m_align, m_bullet}); }

    void Paragraph(GroupState& st)
    {
        Flush(st);
        FinishParagraph();
        m_cursor.insertBlock(QTextBlockFormat(), m_cursor.charFormat());
    }

    void ApplyParagraphs()
    {
        QTextBlock block = m_doc.begin();
        QTextList* list = nullptr;
        for (size_t k = 0; block.isValid() && k < m_paragraphs.size(); ++k, block = block.next()) {
            QTextCursor c(block);
            QTextBlockFormat bf = block.blockFormat();
            bf.setAlignment(m_paragraphs[k].align);
            c.setBlockFormat(bf);
            if (m_paragraphs[k].bullet) {
                if (list)
                    list->add(block);
                else
                    list = c.createList(QTextListFormat::ListDisc);
            } else {
                list = nullptr;
            }
        }
    }

    const QByteArray& m_in;
    QTextDocument& m_doc;
    QTextCursor m_cursor;
    QString m_run;
    int m_skip = 0;
    bool m_closed = false;
    int m_defaultFont = 0;
    std::vector<std::pair<int, QString>> m_fonts;
    QString m_fontName;
    int m_fontIndex = -1;
    std::vector<QColor> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorHasValue = false;
    std::vector<ParagraphInfo> m_paragraphs;
    Qt::Alignment m_align = Qt::AlignLeft;
    bool m_bullet = false;
};

} // namespace

QByteArray WriteRichText(const QTextDocument& doc)
{
    QStringList fonts;
    QList<QColor> colors;
    const QString defaultFamily = TableFamily(doc.defaultFont().family());
    auto fontIndex = [&](const QString& family) {
        QString f = TableFamily(family);
        if (f.isEmpty())
            f = defaultFamily;
        qsizetype k = fonts.indexOf(f);
        if (k < 0) {
            fonts << f;
            k = fonts.size() - 1;
        }
        return int(k);
    };
    auto colorIndex = [&](const QColor& c) {
        const QColor rgb = QColor(c.red(), c.green(), c.blue());
        qsizetype k = colors.indexOf(rgb);
        if (k < 0) {
            colors << rgb;
            k = colors.size() - 1;
        }
        return int(k) + 1;   // 0 is automatic
    };
    fontIndex(defaultFamily);

    QByteArray body;
    bool firstBlock = true;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (!firstBlock)
            body += "\\par\n";
        firstBlock = false;
        body += "\\pard";
        body += AlignmentWord(block.blockFormat().alignment());
        if (block.textList())
            body += "{\\pntext\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnindent360{\\pntxtb\\'B7}}";
        // What follows is a group, "\\par" or the end: no delimiter, which would read as text.
        // Runs that write the same words go in one group and runs that write no text (control
        // characters only) in none: the reader joins the former and cannot keep the latter, so
        // anything else would change the file on its next save.
        QByteArray groupWords;
        QByteArray groupText;
        auto closeGroup = [&] {
            if (!groupText.isEmpty())
                body += "{" + groupWords + ' ' + groupText + '}';
            groupText.clear();
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            QByteArray text;
            AppendEscaped(text, frag.text());
            if (text.isEmpty())
                continue;
            const QTextCharFormat f = frag.charFormat();
            QByteArray words = "\\f" + QByteArray::number(fontIndex(FamilyOf(f, doc)));
            words += "\\fs" + QByteArray::number(std::clamp(qRound(PointsOf(f, doc) * 2), 2, 3276));
            if (HasTextColor(f))
                words += "\\cf" + QByteArray::number(colorIndex(f.foreground().color()));
            if (f.fontWeight() > QFont::Medium)
                words += "\\b";
            if (f.fontItalic())
                words += "\\i";
            if (f.fontUnderline())
                words += "\\ul";
            if (words != groupWords)
                closeGroup();
            groupWords = words;
            groupText += text;
        }
        closeGroup();
    }

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
    for (int k = 0; k < fonts.size(); ++k) {
        out += "{\\f" + QByteArray::number(k) + "\\fnil\\fcharset0 ";
        AppendEscaped(out, fonts[k], true);
        out += ";}";
    }
    out += "}\n{\\colortbl ;";
    for (const QColor& c : colors)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue"
               + QByteArray::number(c.blue()) + ';';
    out += "}\n";
    out += body;
    out += "}";
    return out;
}

RichTextReadResult ReadRichText(const QByteArray& rtf, QTextDocument& doc)
{
    if (!rtf.trimmed().startsWith("{\\rtf")) {
        doc.setPlainText(QString::fromUtf8(rtf));
        if (rtf.isEmpty())
            return {};
        return {false, QStringLiteral("The note was not rich text; it was read as plain text.")};
    }
    const QByteArray text = rtf.trimmed();
    return Reader(text, doc).Run();
}
