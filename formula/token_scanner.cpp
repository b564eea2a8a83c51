/*
 * Splits formula text into tokens. A table maps each 7-bit character to a class. NextToken first
 * skips blanks and brace comments, then picks the token's kind and scan mode from the class of the
 * current character, and lets the token read its own text from the shared reader. AtEnd does the
 * same skip without making a token, so it also moves the reader forward.
 */
#include "formula/token_scanner.h"

#include <array>

#include "formula/expression_reader.h"
#include "formula/formula_token.h"
#include "formula/parser.h"

namespace {

std::array<unsigned char, 128> MakeClassTable()
{
    std::array<unsigned char, 128> t{};
    t.fill(TTokenScanner::kInvalid);
    for (int c = 'A'; c <= 'Z'; ++c)
        t[size_t(c)] = TTokenScanner::kLetter;
    for (int c = 'a'; c <= 'z'; ++c)
        t[size_t(c)] = TTokenScanner::kLetter;
    for (int c = '0'; c <= '9'; ++c)
        t[size_t(c)] = TTokenScanner::kDigit;
    for (char c : std::string_view("+-*/^=!<>(){}&%,|"))
        t[size_t(c)] = TTokenScanner::kOperator;
    t[size_t('\'')] = TTokenScanner::kQuote;
    t[size_t('"')] = TTokenScanner::kQuote;
    t[size_t(' ')] = TTokenScanner::kBlank;
    t[size_t('\t')] = TTokenScanner::kBlank;
    t[size_t('\n')] = TTokenScanner::kBlank;
    // NUL counts as a blank and 127 is the only end character; every character not set above stays
    // invalid.
    t[0] = TTokenScanner::kBlank;
    t[127] = TTokenScanner::kEnd;
    return t;
}

const std::array<unsigned char, 128> kClassTable = MakeClassTable();

} // namespace

TTokenScanner::TTokenScanner(TExpressionReader& reader, TParser* owner)
    : m_reader(reader), m_owner(owner)
{
}

TTokenScanner::CharClass TTokenScanner::ClassOf(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // Bytes of 128 and above, which are negative as a char, class as invalid.
    return u < 128 ? CharClass(kClassTable[u]) : kInvalid;
}

void TTokenScanner::SkipBlanksAndComments()
{
    // Comments do not nest.
    for (;;) {
        // Alternates between a run of blanks and one comment until the current character opens no
        // comment.
        char c = m_reader.Current();
        while (ClassOf(c) == kBlank)
            c = m_reader.Next();
        if (c != '{')
            break;
        c = m_reader.Next();
        while (c != '}' && c != TExpressionReader::kEndOfInput)
            c = m_reader.Next();
        // An unterminated comment is reported as error 3 to the owning parser, when there is one.
        if (c == TExpressionReader::kEndOfInput) {
            if (m_owner)
                m_owner->AddError(3);
        } else {
            m_reader.Next();
        }
    }
}

bool TTokenScanner::AtEnd()
{
    SkipBlanksAndComments();
    return ClassOf(m_reader.Current()) == kEnd;
}

std::unique_ptr<TFormulaToken> TTokenScanner::NextToken()
{
    SkipBlanksAndComments();
    auto token = std::make_unique<TFormulaToken>(m_owner);
    switch (ClassOf(m_reader.Current())) {
    case kLetter:
        token->m_scanAs = TFormulaToken::ScanAs::Identifier;
        token->m_kind = kTokIdentifier;
        break;
    case kDigit:
        token->m_scanAs = TFormulaToken::ScanAs::Number;
        // Numbers and operators both start with the bad kind; their scan mode is what sets them
        // apart here.
        token->m_kind = kTokBad;
        break;
    case kQuote:
        token->m_scanAs = TFormulaToken::ScanAs::Text;
        token->m_kind = kTokText;
        break;
    case kOperator:
        token->m_scanAs = TFormulaToken::ScanAs::Operator;
        token->m_kind = kTokBad;
        break;
    case kEnd:
        token->m_scanAs = TFormulaToken::ScanAs::End;
        token->m_kind = kTokEnd;
        break;
    default:
        token->m_scanAs = TFormulaToken::ScanAs::Bad;
        token->m_kind = kTokBad;
        break;
    }
    token->Scan(m_reader);
    return token;
}
