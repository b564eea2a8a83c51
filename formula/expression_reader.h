#pragma once
// TExpressionReader: the character source of the formula scanner. Delivers a formula text line
// by line: a line ends at LF (consumed) or at the end of the text; CR and TAB are dropped while a
// line is built; the end of every line is delivered as a NUL character, so a line break always
// separates tokens; after the last line the character 127 is delivered for good.

#include <string>

class TExpressionReader {
public:
    static constexpr char kEndOfInput = 127;

    explicit TExpressionReader(std::string text);

    char Current() const { return m_current; }
    // Advances and returns the new current character.
    char Next();
    // Steps back one character within the current line (no effect at its start).
    void BackUp();
    int Column() const { return m_column; }

private:
    bool ReadLine();

    std::string m_text;
    size_t m_pos = 0;          // read position in m_text
    std::string m_line;        // the current line, without its end
    char m_current = kEndOfInput;
    int m_column = 0;          // index of the current character in m_line (size() = the NUL)
    bool m_atEnd = false;
};
