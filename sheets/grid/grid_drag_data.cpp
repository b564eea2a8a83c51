#include "sheets/grid/grid_drag_data.h"

#include <QUuid>
#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "sheets/grid/grid_model.h"

namespace {

class Writer {
public:
    void Int(std::int32_t v)
    {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    }
    void Double(double v)
    {
        char b[8];
        qToLittleEndian(v, b);
        out.append(b, 8);
    }
    void Text(const std::string& s)
    {
        Int(std::int32_t(s.size()));
        out.append(s.data(), qsizetype(s.size()));
    }
    QByteArray out;
};

// Every read is checked against what is left of the block; a failed read poisons the reader.
class Reader {
public:
    explicit Reader(const QByteArray& in) : m_in(in) {}
    bool ok = true;
    std::int32_t Int()
    {
        if (!Has(4))
            return 0;
        const auto v = qFromLittleEndian<std::int32_t>(m_in.constData() + m_pos);
        m_pos += 4;
        return v;
    }
    double Double()
    {
        if (!Has(8))
            return 0;
        const auto v = qFromLittleEndian<double>(m_in.constData() + m_pos);
        m_pos += 8;
        return v;
    }
    std::string Text()
    {
        const std::int32_t n = Int();
        if (n < 0 || !Has(n)) {
            ok = false;
            return {};
        }
        std::string s(m_in.constData() + m_pos, size_t(n));
        m_pos += n;
        return s;
    }
    // A count of items each at least minBytes long that the block can still hold.
    bool CountFits(std::int32_t count, int minBytes)
    {
        if (count < 0 || qint64(count) * minBytes > m_in.size() - m_pos)
            ok = false;
        return ok;
    }

private:
    bool Has(qint64 n)
    {
        if (!ok || n > m_in.size() - m_pos) {
            ok = false;
            return false;
        }
        return true;
    }
    const QByteArray& m_in;
    qint64 m_pos = 0;
};

// The rows whose cells a column record carries: those below the heading rows. The writer sends
// only these and the reader takes only these, so a record can neither rename a heading nor bind
// a formula to a heading cell or an alert link's row.
bool IsCarriedRow(const CGridModel& g, int r) { return r >= g.GetFixedRowCount() && r < g.GetRowCount(); }

} // namespace

QByteArray BuildColumnRecord(const CGridModel& g, int c)
{
    const CGridColumn* col = g.GetColumnRecord(c);
    if (!col)
        return {};
    Writer w;
    w.Int(col->m_kind);
    w.Int(col->m_align);
    w.Int(col->m_numberFormat);
    w.Int(col->m_decimals);
    w.Int(std::int32_t(col->m_alertTrueBG));
    w.Int(std::int32_t(col->m_alertTrueFG));
    w.Int(std::int32_t(col->m_alertFalseBG));
    w.Int(std::int32_t(col->m_alertFalseFG));
    w.Int(col->m_customAlerts);
    w.Int(col->m_autoReset);
    w.Text(g.GetItemText(0, c));
    w.Text(col->m_expression);
    w.Text(col->m_alertFalseText);
    w.Text(col->m_alertTrueText);
    std::string guid = col->m_placeholderGuid, parms = col->m_placeholderParms;
    if (col->m_plugin && col->m_pluginColumn) {
        guid = col->m_plugin->GetGuidText();
        parms = col->m_plugin->GetColumnSaveText(col->m_pluginColumn);
    }
    w.Text(guid);
    w.Text(parms);
    if (col->m_colorRules) {
        const CColorRuleSet& set = *col->m_colorRules;
        w.Int(1);
        w.Int(set.m_useDefault);
        w.Int(std::int32_t(set.m_defaultTextColor));
        w.Int(std::int32_t(set.m_defaultBackColor));
        w.Int(std::int32_t(set.m_rules.size()));
        for (const CColorRule& r : set.m_rules) {
            w.Int(r.m_operator);
            w.Double(r.m_threshold);
            w.Int(std::int32_t(r.m_textColor));
            w.Int(std::int32_t(r.m_backColor));
            w.Int(r.m_blink);
        }
    } else {
        w.Int(0);
    }
    std::vector<std::pair<int, std::string>> cells;
    for (int r = 0; r < g.GetRowCount(); ++r)
        if (std::string t = IsCarriedRow(g, r) ? g.GetItemText(r, c) : std::string(); !t.empty())
            cells.emplace_back(r, std::move(t));
    w.Int(std::int32_t(cells.size()));
    for (const auto& [r, t] : cells) {
        w.Int(r);
        w.Text(t);
    }
    return w.out;
}

int PasteColumnData(CGridModel& g, int dropColumn, const QByteArray& record)
{
    Reader rd(record);
    const int kind = rd.Int();
    const int align = rd.Int();
    const int format = rd.Int();
    const int decimals = rd.Int();
    const GridColor trueBG = GridColor(rd.Int()), trueFG = GridColor(rd.Int());
    const GridColor falseBG = GridColor(rd.Int()), falseFG = GridColor(rd.Int());
    const int custom = rd.Int();
    const int autoReset = rd.Int();
    const std::string heading = rd.Text();
    const std::string expression = rd.Text();
    const std::string falseText = rd.Text();
    const std::string trueText = rd.Text();
    const std::string plugin = rd.Text();
    const std::string parms = rd.Text();
    std::unique_ptr<CColorRuleSet> rules;
    if (rd.Int() == 1) {
        rules = std::make_unique<CColorRuleSet>();
        rules->m_useDefault = rd.Int();
        rules->m_defaultTextColor = GridColor(rd.Int());
        rules->m_defaultBackColor = GridColor(rd.Int());
        const int n = rd.Int();
        if (rd.CountFits(n, 24))
            for (int i = 0; i < n && rd.ok; ++i) {
                CColorRule r;
                r.m_operator = rd.Int();
                r.m_threshold = rd.Double();
                r.m_textColor = GridColor(rd.Int());
                r.m_backColor = GridColor(rd.Int());
                r.m_blink = rd.Int();
                rules->m_rules.push_back(r);
            }
    }
    const int m = rd.Int();
    std::vector<std::pair<int, std::string>> cells;
    if (rd.CountFits(m, 8))
        for (int i = 0; i < m && rd.ok; ++i) {
            const int r = rd.Int();
            cells.emplace_back(r, rd.Text());
        }
    if (!rd.ok)
        return -1;

    int c = -1;
    switch (kind) {
    case kColFormula:
        c = g.InsertFormulaColumn(dropColumn, heading, expression, align, format, decimals);
        if (CGridColumn* col = g.GetColumnRecord(c)) {
            col->m_colorRules = std::move(rules);
            col->m_customAlerts = custom;
            col->m_alertTrueBG = trueBG;
            col->m_alertTrueFG = trueFG;
            col->m_alertFalseBG = falseBG;
            col->m_alertFalseFG = falseFG;
            col->m_alertTrueText = trueText;
            col->m_alertFalseText = falseText;
            col->m_autoReset = autoReset;
        }
        break;
    case kColPlugin: {
        // Only a GUID names a plug-in: a record that names a library path is refused, so a
        // dropped record can never make the program load a library of the sender's choosing.
        if (QUuid(QString::fromStdString(plugin)).isNull())
            return -1;
        const QString path = GetGridPluginServices().pathForGuid
                                 ? GetGridPluginServices().pathForGuid(QUuid(QString::fromStdString(plugin)))
                                 : QString();
        if (path.isEmpty())
            return -1;
        c = g.InsertPluginColumn(dropColumn, path, parms);
        break;
    }
    case kColUser:
        c = g.InsertUserColumn(dropColumn, heading, -1, align);
        break;
    default:
        return -1;
    }
    if (c < 0)
        return -1;
    for (const auto& [r, text] : cells) {
        CGridCell* cell = IsCarriedRow(g, r) ? g.GetCell(r, c) : nullptr;
        if (!cell)
            continue;
        if (!text.empty() && text[0] == '=') {
            cell->m_text = text;
            g.SetCellFormula(cell, text, false);
        } else {
            cell->m_text = text;
        }
    }
    g.AutoSizeColumn(c);
    return c;
}

std::vector<std::string> SymbolsOfDropText(const std::string& text)
{
    std::vector<std::string> symbols;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t end = std::min(text.find_first_of("\r\n", from), text.size());
        const std::string line = text.substr(from, end - from);
        std::string symbol = TrimBlanks(line.substr(0, line.find(',')));
        if (!symbol.empty())
            symbols.push_back(std::move(symbol));
        from = end + 1;
    }
    return symbols;
}
