#include "formula/color_rules_mgr.h"
#include "util/record_line_report.h"

#include <cmath>

#include <QFile>
#include <cstdio>

#include "util/text_record.h"
#include "formula/library_file.h"

using namespace tq_formula_files;

namespace {

const char* const kOperatorNames[] = {
    "None", "Greater Than", "Greater Than or Equal", "Less Than", "Less Than or Equal", "Equal",
    "Not Equal",
};

// The text after the first comma (empty when none).
std::string_view AfterComma(std::string_view s)
{
    const size_t comma = s.find(',');
    return comma == std::string_view::npos ? std::string_view() : s.substr(comma + 1);
}

} // namespace

const char* CColorRule::OperatorName(int op)
{
    return (op >= 0 && op <= kNotEqual) ? kOperatorNames[op] : "";
}

int CColorRule::OperatorFromName(const std::string& text)
{
    for (int op = 0; op <= kNotEqual; ++op)
        if (text == kOperatorNames[op])
            return op;
    return 0;
}

void CColorRuleSet::AppendRulesWithOperator(CColorRuleSet& target, int op,
                                            const CColorRuleSet& source)
{
    if (op < CColorRule::kGreater || op > CColorRule::kNotEqual)
        return;
    for (const CColorRule& r : source.m_rules)
        if (r.m_operator == op)
            target.m_rules.push_back(r);
}

bool CColorRule::Holds(double value) const
{
    switch (m_operator) {
    case kGreater: return value > m_threshold;
    case kGreaterOrEqual: return value >= m_threshold;
    case kLess: return value < m_threshold;
    case kLessOrEqual: return value <= m_threshold;
    case kEqual: return value == m_threshold;
    case kNotEqual: return value != m_threshold;
    default: return false;
    }
}

std::string CColorRule::FormatLine() const
{
    // A threshold as files hold a price: four decimals, as stored files have them, wherever
    // those read back as the value, else as many as it needs (a five-decimal pair's 1.08595
    // stays 1.08595); larger ones (and infinities) go in the exponent form with every digit,
    // which any reader of these files takes, so the line stays short and reads back as written.
    char value[40];
    if (std::fabs(m_threshold) < 1e15)
        snprintf(value, sizeof value, "%s", FormatRecordPrice(m_threshold).c_str());
    else
        snprintf(value, sizeof value, "%.17g", m_threshold);
    char buffer[160];
    snprintf(buffer, sizeof buffer, "%s,%lu,%lu,%s,%d", OperatorName(m_operator),
             (unsigned long)m_textColor, (unsigned long)m_backColor, value, m_blink);
    return buffer;
}

CColorRule CColorRule::ParseLine(const std::string& line)
{
    CColorRule rule;
    const size_t comma = line.find(',');
    rule.m_operator = OperatorFromName(line.substr(0, comma));
    std::string_view rest =
        comma == std::string::npos ? std::string_view() : std::string_view(line).substr(comma + 1);
    rule.m_textColor = ParseWord32(rest);
    rest = AfterComma(rest);
    rule.m_backColor = ParseWord32(rest);
    rest = AfterComma(rest);
    rule.m_threshold = RecordAtof(rest);
    rest = AfterComma(rest);
    rule.m_blink = RecordAtoi(rest);
    return rule;
}

CColorRuleSet CColorRuleSet::CopyInEvaluationOrder(const CColorRuleSet& source)
{
    CColorRuleSet copy;
    copy.m_defaultBackColor = source.m_defaultBackColor;
    copy.m_defaultTextColor = source.m_defaultTextColor;
    copy.m_useDefault = source.m_useDefault;
    for (int op : {CColorRule::kEqual, CColorRule::kGreaterOrEqual, CColorRule::kGreater,
                   CColorRule::kLessOrEqual, CColorRule::kLess, CColorRule::kNotEqual})
        AppendRulesWithOperator(copy, op, source);
    return copy;
}

const CColorRule* CColorRuleSet::FirstMatch(double value) const
{
    for (const CColorRule& r : m_rules)
        if (r.Holds(value))
            return &r;
    return nullptr;
}

void CColorRuleSet::WriteBody(QIODevice& file) const
{
    WriteYesNoLine(file, "ColorRulesUseDefault", m_useDefault != 0);
    WriteRecordLine(file, "ColorRulesDefaultFG=%lu\n", (unsigned long)m_defaultTextColor);
    WriteRecordLine(file, "ColorRulesDefaultBG=%lu\n", (unsigned long)m_defaultBackColor);
    WriteRecordLine(file, "NumColorRules=%d\n", int(m_rules.size()));
    for (const CColorRule& r : m_rules)
        WriteRecordLine(file, "%s\n", r.FormatLine());
}

void CColorRuleSet::ReadBody(QIODevice& file)
{
    m_useDefault = IsYesText(TextAfterEquals(ReadRecordLine(file))) ? 1 : 0;
    m_defaultTextColor = ParseWord32(TextAfterEquals(ReadRecordLine(file)));
    m_defaultBackColor = ParseWord32(TextAfterEquals(ReadRecordLine(file)));
    const int rules = ValueAfterEqualsInt(ReadRecordLine(file));
    // Each rule takes a line: a count larger than what is left ends with the file.
    for (int r = 0; r < rules && !file.atEnd(); ++r)
        m_rules.push_back(CColorRule::ParseLine(ReadRecordLine(file)));
}

CColorRulesMgr& CColorRulesMgr::Instance()
{
    static CColorRulesMgr mgr;
    return mgr;
}

QString CColorRulesMgr::DefaultPath() { return LibraryPath("ColorRules.inf"); }

void CColorRulesMgr::Load(const QString& path)
{
    QFile file;
    if (!OpenLibraryFile(file, path))
        return;
    const CRecordLineErrorTeller teller(file);
    if (ReadRecordLine(file) != "[ColorRulesMgr]")
        return;
    ReadRecordLine(file);   // version
    const int count = ValueAfterEqualsInt(ReadRecordLine(file));
    for (int i = 0; i < count && !file.atEnd(); ++i) {
        auto set = std::make_unique<CColorRuleSet>();
        set->m_name = TextAfterEquals(ReadRecordLine(file));
        set->ReadBody(file);
        if (!set->m_name.empty())
            m_sets.push_back(std::move(set));
    }
}

bool CColorRulesMgr::Save(const QString& path) const
{
    return SaveLibraryFile(path, [this](QIODevice& file) {
        WriteRecordLine(file, "[ColorRulesMgr]\n");
        WriteRecordLine(file, "Version=1.0\n");
        WriteRecordLine(file, "Count=%d\n", int(m_sets.size()));
        for (const auto& s : m_sets) {
            WriteRecordLine(file, "Name=%s\n", s->m_name);
            s->WriteBody(file);
        }
    });
}

CColorRuleSet* CColorRulesMgr::FindRuleSet(const std::string& name)
{
    const int index = IndexOf(name);
    return index < 0 ? nullptr : m_sets[size_t(index)].get();
}

int CColorRulesMgr::IndexOf(const std::string& name) const
{
    return FindLibraryName(int(m_sets.size()), [this](int i) { return m_sets[size_t(i)]->m_name; }, name);
}

void CColorRulesMgr::ReplaceRuleSet(const std::string& name, const CColorRuleSet& set)
{
    CColorRuleSet* target = FindRuleSet(name);
    if (!target) {
        m_sets.push_back(std::make_unique<CColorRuleSet>());
        target = m_sets.back().get();
        target->m_name = name;
    }
    CColorRuleSet copy = CColorRuleSet::CopyInEvaluationOrder(set);
    copy.m_name = target->m_name;
    *target = std::move(copy);
}

bool CColorRulesMgr::RemoveRuleSet(const std::string& name)
{
    const int index = IndexOf(name);
    if (index < 0)
        return false;
    m_sets.erase(m_sets.begin() + index);
    return true;
}
