/*
 * Splits the text into lines only as they are needed and walks them one character at a time. The
 * constructor reads the first line, and Next moves along it, giving NUL at the line's end before
 * it loads the next line. BackUp steps back only within the current line. Once the lines run out,
 * m_atEnd keeps the current character at kEndOfInput.
 */
#include "formula/expression_reader.h"

TExpressionReader::TExpressionReader(std::string text) : m_text(std::move(text))
{
    if (ReadLine()) {
        m_column = 0;
        m_current = m_line.empty() ? '\0' : m_line[0];
    } else {
        m_atEnd = true;
        m_current = kEndOfInput;
    }
}

bool TExpressionReader::ReadLine()
{
    if (m_pos >= m_text.size() && !(m_pos == 0 && m_text.empty()))
        return false;
    m_line.clear();
    while (m_pos < m_text.size()) {
        const char c = m_text[m_pos++];
        if (c == '\n')
            break;
        if (c == '\r' || c == '\t')
            continue;
        m_line.push_back(c);
    }
    if (m_text.empty())
        m_pos = 1;   // the one empty line of an empty text has been read
    return true;
}

char TExpressionReader::Next()
{
    if (m_atEnd)
        return m_current = kEndOfInput;
    // Column size() is the NUL position: for the line "ab", columns 0, 1 and 2 give 'a', 'b' and
    // '\0', and only the step after that reads the next line.
    if (size_t(m_column) < m_line.size()) {
        ++m_column;
        m_current = size_t(m_column) < m_line.size() ? m_line[size_t(m_column)] : '\0';
        return m_current;
    }
    if (!ReadLine()) {
        m_atEnd = true;
        return m_current = kEndOfInput;
    }
    m_column = 0;
    m_current = m_line.empty() ? '\0' : m_line[0];
    return m_current;
}

void TExpressionReader::BackUp()
{
    if (m_atEnd || m_column == 0)
        return;
    --m_column;
    m_current = m_line[size_t(m_column)];
}
