#include "ornel2/xml_tokenizer.h"

namespace ornel2 {

namespace {
bool isAsciiName(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
} // namespace

bool XmlTokenizer::isName(char c) const
{
    return isAsciiName(c) || (c != 0 && extraNameChars.find(c) != std::string::npos);
}

bool XmlTokenizer::isSpace(char c) const
{
    return (c >= 9 && c <= 13) || c == ' ' || (c != 0 && extraWhitespace.find(c) != std::string::npos);
}

bool XmlTokenizer::fail(const char* why)
{
    if (m_failure.empty())
        m_failure = why;
    clearAll();
    return false;
}

void XmlTokenizer::clearAll()
{
    m_state = 0;
    m_pending.clear();
    m_name.clear();
    m_attrName.clear();
    m_value.clear();
    m_entity.clear();
    m_keyword.clear();
    m_attrs.clear();
}

bool XmlTokenizer::raiseText()
{
    if (m_pending.empty())
        return true;
    std::string text;
    text.swap(m_pending);
    return m_handler->OnText(text) || fail("The text handler failed.");
}

bool XmlTokenizer::append(std::string& buffer, char c)
{
    if (buffer.size() >= kMaxValue)
        return fail("A name, value or markup text is too long.");
    buffer += c;
    return true;
}

bool XmlTokenizer::appendText(char c)
{
    // Long character data is reported in pieces instead of growing without bound.
    if (m_pending.size() >= kMaxText && !raiseText())
        return false;
    m_pending += c;
    return true;
}

bool XmlTokenizer::addAttribute()
{
    if (m_attrs.size() >= kMaxAttributes)
        return fail("Too many attributes.");
    m_attrs.emplace_back(std::move(m_attrName), std::move(m_value));
    m_attrName.clear();
    m_value.clear();
    return true;
}

bool XmlTokenizer::report(bool empty)
{
    const bool ok = empty ? m_handler->OnEmptyElement(m_name, m_attrs)
                          : m_handler->OnStartElement(m_name, m_attrs);
    m_attrs.clear();
    m_name.clear();
    m_state = 8;
    return ok || fail("The element handler failed.");
}

// Ends an entity reference; back is the state to return to.
bool XmlTokenizer::endEntity(char c, int back)
{
    if (!raiseText())
        return false;
    std::string text = "&" + m_entity + (c == ';' ? ";" : "");
    if (!m_handler->OnEntity(m_entity, text))
        return fail("The entity handler failed.");
    m_entity.clear();
    if (text.size() > kMaxValue)
        return fail("A name, value or markup text is too long.");
    if (back == 0) {
        for (char t : text)
            if (!appendText(t))
                return false;
    } else {
        if (m_value.size() + text.size() > kMaxValue)
            return fail("A name, value or markup text is too long.");
        m_value += text;
    }
    m_state = back;
    return true;
}

bool XmlTokenizer::feed(const char* data, std::size_t size)
{
    // A failed construct fails the whole write: the rest of it is dropped.
    m_failure.clear();
    for (std::size_t i = 0; i < size; ++i)
        if (!feed(data[i]))
            return false;
    return true;
}

bool XmlTokenizer::feed(char c)
{
    const bool ok = step(c);
    m_prev2 = m_prev;
    m_prev = c;
    return ok;
}

bool XmlTokenizer::reset()
{
    const bool ok = raiseText();
    clearAll();
    m_prev = m_prev2 = 0;
    return ok;
}

bool XmlTokenizer::finish()
{
    const bool between = m_state == 0 || m_state == 8 || m_state == 9 || m_state == 10;
    const bool ok = raiseText();
    clearAll();
    return ok && between;
}

bool XmlTokenizer::step(char c)
{
    for (;;) {
        switch (m_state) {
        case 0:   // text
            if (c == '\n') {
                m_state = 9;
            } else if (c == '&') {
                m_entity.clear();
                m_state = 14;
            } else if (c == '<') {
                m_name.clear();
                m_state = 2;
            } else {
                return appendText(c);
            }
            return true;
        case 1:   // element name
            if (isName(c))
                return append(m_name, c);
            if (c == '!') {
                m_value.clear();
                m_state = 22;
                return raiseText();
            }
            if (c == '?') {
                m_value.clear();
                m_state = 21;
                return raiseText();
            }
            if (c == '/' && m_prev == '<') {
                m_state = 13;
                return true;
            }
            if (!m_handler->IsKnownName(m_name)) {
                for (char t : "<" + m_name)
                    if (!appendText(t))
                        return false;
                m_name.clear();
                m_state = 0;
                continue;
            }
            if (!raiseText())
                return false;
            m_attrs.clear();
            if (c == '>')
                return report(m_prev == '/');
            m_state = 3;
            return true;
        case 2:   // after "<"
            if (isName(c) || c == '!' || c == '/' || c == '?') {
                m_state = 1;
                continue;
            }
            if (!appendText('<'))
                return false;
            m_state = 0;
            continue;
        case 3:   // inside a tag
            if (isSpace(c) || c == '/')
                return true;
            if (c == '>')
                return report(m_prev == '/');
            m_attrName.assign(1, c);
            m_state = 4;
            return true;
        case 4:   // attribute name
            if (isSpace(c)) {
                m_state = 5;
                return true;
            }
            if (c == '=') {
                m_value.clear();
                m_state = 6;
                return true;
            }
            if (c == '/' || c == '>') {
                if (!addAttribute())
                    return false;
                if (c == '>')
                    return report(m_prev == '/');
                m_state = 3;
                return true;
            }
            return append(m_attrName, c);
        case 5:   // after an attribute name
            if (isSpace(c))
                return true;
            if (c == '=') {
                m_value.clear();
                m_state = 6;
                return true;
            }
            if (!addAttribute())
                return false;
            if (c == '>')
                return report(m_prev == '/');
            // "/" closes the tag as it does right after a name ("<a x />"), not a new attribute.
            if (c == '/') {
                m_state = 3;
                return true;
            }
            m_attrName.assign(1, c);
            m_state = 4;
            return true;
        case 6:   // before a value
            if (isSpace(c))
                return true;
            if (c == '"') {
                m_state = 12;
                return true;
            }
            if (c == '\'') {
                m_state = 11;
                return true;
            }
            if (c == '&') {
                m_entity.clear();
                m_state = 15;
                return true;
            }
            if (c == '>') {
                if (!addAttribute())
                    return false;
                return report(m_prev == '/');
            }
            m_value.assign(1, c);
            m_state = 7;
            return true;
        case 7:   // unquoted value
            if (c == '&') {
                m_entity.clear();
                m_state = 15;
                return true;
            }
            if (isSpace(c) || c == '>') {
                bool empty = false;
                if (c == '>' && !m_value.empty() && m_value.back() == '/') {
                    m_value.pop_back();
                    empty = true;
                }
                if (!addAttribute())
                    return false;
                if (c == '>')
                    return report(empty);
                m_state = 3;
                return true;
            }
            return append(m_value, c);
        case 8:   // after a tag's ">"
            if (c == '\n') {
                if (keepLineFeeds) {
                    m_state = 0;
                    continue;
                }
                m_state = 0;
                return true;
            }
            m_state = 0;
            continue;
        case 9:   // after a line feed
            if (c == '<') {
                m_state = 10;
                return true;
            }
            if (!appendText('\n'))
                return false;
            if (textByLine && !raiseText())
                return false;
            m_state = 0;
            continue;
        case 10:  // a line feed, then "<"
            if (!(c == '/' && !keepLineFeeds)) {
                if (!appendText('\n'))
                    return false;
                if (textByLine && !raiseText())
                    return false;
            }
            m_name.clear();
            m_state = 2;
            continue;
        case 11:
        case 12:  // quoted value
            if (c == (m_state == 11 ? '\'' : '"')) {
                if (!addAttribute())
                    return false;
                m_state = 3;
                return true;
            }
            if (c == '&') {
                m_entity.clear();
                m_state = m_state == 11 ? 16 : 17;
                return true;
            }
            return append(m_value, c);
        case 13:  // end tag name
            if (isName(c))
                return append(m_name, c);
            if (m_handler->IsKnownName(m_name)) {
                if (!raiseText())
                    return false;
                const std::string name = std::move(m_name);
                m_name.clear();
                m_state = c == '>' ? 0 : 18;
                return m_handler->OnEndElement(name) || fail("The element handler failed.");
            }
            for (char t : "</" + m_name)
                if (!appendText(t))
                    return false;
            m_name.clear();
            m_state = 0;
            continue;
        case 14:
        case 15:
        case 16:
        case 17: {  // entity name in text, unquoted, single- and double-quoted values
            if (isName(c) || c == '#')
                return append(m_entity, c);
            static constexpr int back[] = {0, 7, 11, 12};
            if (!endEntity(c, back[m_state - 14]))
                return false;
            if (c == ';')
                return true;
            continue;
        }
        case 18:  // after an end tag name
            if (c == '>')
                m_state = 0;
            return true;
        case 19:  // "<!-"
            if (c == '-') {
                m_value.clear();
                m_state = 20;
                return true;
            }
            m_state = 23;
            return append(m_value, c);
        case 20:  // comment
            if (c == '>' && m_prev == '-' && m_prev2 == '-') {
                m_value.resize(m_value.size() >= 2 ? m_value.size() - 2 : 0);
                std::string text = std::move(m_value);
                m_value.clear();
                m_state = 8;
                return m_handler->OnComment(text) || fail("The comment handler failed.");
            }
            return append(m_value, c);
        case 21:  // processing instruction
            if (c == '>' && m_prev == '?') {
                if (!m_value.empty())
                    m_value.pop_back();
                std::string text = std::move(m_value);
                m_value.clear();
                m_state = 8;
                return m_handler->OnProcessingInstruction(text)
                    || fail("The processing instruction handler failed.");
            }
            return append(m_value, c);
        case 22:  // "<!"
            if (c == '[') {
                m_keyword.clear();
                m_state = 25;
                return true;
            }
            m_state = c == '-' ? 19 : 23;
            return append(m_value, c);
        case 23:  // declaration
            if (c == '>') {
                std::string text = std::move(m_value);
                m_value.clear();
                m_state = 8;
                return m_handler->OnDeclaration(text) || fail("The declaration handler failed.");
            }
            if (c == '[')
                m_state = 28;
            else if (c == '"')
                m_state = 27;
            else if (c == '\'')
                m_state = 26;
            return append(m_value, c);
        case 24:  // section content
            if (c == '>' && m_prev == ']' && m_prev2 == ']') {
                m_value.resize(m_value.size() >= 2 ? m_value.size() - 2 : 0);
                std::string content = std::move(m_value);
                std::string keyword = std::move(m_keyword);
                m_value.clear();
                m_keyword.clear();
                m_state = 0;
                return m_handler->OnSection(keyword, content) || fail("The section handler failed.");
            }
            return append(m_value, c);
        case 25:  // section keyword
            if (c == '[') {
                m_value.clear();
                m_state = 24;
                return true;
            }
            if (isSpace(c))
                return true;
            return append(m_keyword, c);
        case 26:
        case 27:
        case 28:  // quotes and brackets inside a declaration
            if (c == (m_state == 26 ? '\'' : m_state == 27 ? '"' : ']'))
                m_state = 23;
            return append(m_value, c);
        default:
            m_state = 0;
            continue;
        }
    }
}

} // namespace ornel2
