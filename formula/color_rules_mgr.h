#pragma once
// CColorRulesMgr: the library of named colour-rule sets ("ColorRules.inf") that quote-sheet
// columns and snapshot cells colour their values by. A rule compares the value with a
// threshold and chooses a text colour, a background colour and blinking.
//
// File (fixed order, read by position; only the first line is compared):
//   [ColorRulesMgr]
//   Version=1.0
//   Count=<sets>
//   Name=<name>                      per set
//   ColorRulesUseDefault=Yes|No
//   ColorRulesDefaultFG=<%lu>
//   ColorRulesDefaultBG=<%lu>
//   NumColorRules=<rules>
//   <operator name>,<text %lu>,<background %lu>,<threshold>,<blink>   per rule
//   (the threshold as FormatRecordPrice writes a price: "%.4f" where that reads back as it)

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CColorRule {
    // Comparison operators 0-6 and their names, as files and pages store them.
    enum Operator {
        kNone = 0, kGreater = 1, kGreaterOrEqual = 2, kLess = 3, kLessOrEqual = 4, kEqual = 5,
        kNotEqual = 6
    };
    static const char* OperatorName(int op);   // "None", "Greater Than", ...; "" out of range
    // The code whose name equals text exactly (case included); 0 when none.
    static int OperatorFromName(const std::string& text);

    int m_operator = kNone;
    double m_threshold = 0.0;
    std::uint32_t m_textColor = 0;
    std::uint32_t m_backColor = 0;
    int m_blink = 0;

    // The comparison of value with the threshold: 1 value > threshold, 2 >=, 3 <, 4 <=,
    // 5 equal (the doubles compare exactly), 6 not equal; operator None never holds.
    bool Holds(double value) const;
    // The rule line "%s,%lu,%lu,%s,%d": operator name, text, background, threshold (as
    // FormatRecordPrice writes it), blink.
    std::string FormatLine() const;
    // Missing fields read as 0; an unknown name reads as None.
    static CColorRule ParseLine(const std::string& line);
};

struct CColorRuleSet {
    std::vector<CColorRule> m_rules;
    std::string m_name;
    std::uint32_t m_defaultBackColor = 0xFFFFFF;
    std::uint32_t m_defaultTextColor = 0;
    int m_useDefault = 1;   // set: the owner ignores the rules and keeps its own colouring

    // Appends copies of source's rules that have operator op; an op outside the six
    // comparisons (None included) appends nothing.
    static void AppendRulesWithOperator(CColorRuleSet& target, int op, const CColorRuleSet& source);
    // A copy with the source's defaults and its rules in evaluation order: Equal, >=, >, <=, <,
    // Not Equal, source order within each operator; rules without an operator are dropped.
    static CColorRuleSet CopyInEvaluationOrder(const CColorRuleSet& source);
    // Whether the set gives anything of its own: a rule, or its own default colours in force. A
    // set as a colour page opens for a new owner (default colouring, no rules) gives nothing.
    bool HasRulesOrOwnColours() const { return !m_rules.empty() || !m_useDefault; }
    // The first rule in stored order that holds for value; null when none does.
    const CColorRule* FirstMatch(double value) const;

    // The set's body as library and grid files store it: "ColorRulesUseDefault",
    // "ColorRulesDefaultFG", "ColorRulesDefaultBG", "NumColorRules" and the rule lines. The
    // reader takes the four lines by position and stops at the end of the file.
    void WriteBody(class QIODevice& file) const;
    void ReadBody(class QIODevice& file);
};

class CColorRulesMgr {
public:
    static CColorRulesMgr& Instance();
    static QString DefaultPath();   // "ColorRules.inf" in the program's home folder

    // Appends every set of the file; a missing, unreadable or foreign file reads nothing.
    void Load(const QString& path = DefaultPath());
    // Writes the whole library; false when the file could not be written (the old file stays).
    bool Save(const QString& path = DefaultPath()) const;

    // The set of that name, or null: the one spelled exactly so, else the first whose name
    // differs only in case (tq_formula_files::FindLibraryName). Replace and remove mean that set.
    CColorRuleSet* FindRuleSet(const std::string& name);
    // Replaces the defaults and rules of the named set (or adds a new set) with a copy of set,
    // its rules in evaluation order: Equal, >=, >, <=, <, Not Equal.
    void ReplaceRuleSet(const std::string& name, const CColorRuleSet& set);
    // Deletes the named set; false when no set has that name.
    bool RemoveRuleSet(const std::string& name);

    const std::vector<std::unique_ptr<CColorRuleSet>>& Sets() const { return m_sets; }
    void Clear() { m_sets.clear(); }

private:
    int IndexOf(const std::string& name) const;

    std::vector<std::unique_ptr<CColorRuleSet>> m_sets;
};
