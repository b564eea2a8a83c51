#pragma once
// TTokenScanner: classifies the current character of a TExpressionReader and creates the
// matching token, which then scans itself. Blanks and comments in braces are skipped.

#include <memory>

class TExpressionReader;
class TFormulaToken;
class TParser;

class TTokenScanner {
public:
    // Character classes.
    enum CharClass : unsigned char {
        kLetter = 0, kDigit = 1, kOperator = 2, kQuote = 3, kBlank = 4, kEnd = 5, kInvalid = 6
    };

    TTokenScanner(TExpressionReader& reader, TParser* owner);

    // The next token (already scanned); the caller owns it.
    std::unique_ptr<TFormulaToken> NextToken();
    // True when only blanks and comments remain (NextToken would give the end token): a caller
    // that only needs to know makes no token for it.
    bool AtEnd();

    static CharClass ClassOf(char c);

private:
    // Skips blanks and comments (an unterminated comment is reported once; a second call at
    // the same place skips nothing).
    void SkipBlanksAndComments();

    TExpressionReader& m_reader;
    TParser* m_owner;
};
