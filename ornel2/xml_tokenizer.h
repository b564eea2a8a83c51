// A push tokenizer for XML-like markup: text is fed one character at a time and each construct
// is reported to a handler as soon as it is complete. It expands no entities itself (a handler
// may replace a reference's text) and bounds every buffer, so hostile input cannot make it grow
// without limit.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ornel2 {

using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual bool IsKnownName(const std::string&) { return true; }
    virtual bool OnText(const std::string&) { return true; }
    // text starts as "&name;" and may be replaced.
    virtual bool OnEntity(const std::string&, std::string&) { return true; }
    virtual bool OnEmptyElement(const std::string&, const XmlAttributes&) { return true; }
    virtual bool OnStartElement(const std::string&, const XmlAttributes&) { return true; }
    virtual bool OnEndElement(const std::string&) { return true; }
    virtual bool OnProcessingInstruction(const std::string&) { return true; }
    virtual bool OnComment(const std::string&) { return true; }
    virtual bool OnSection(const std::string&, const std::string&) { return true; }
    virtual bool OnDeclaration(const std::string&) { return true; }
};

class XmlTokenizer {
public:
    static constexpr std::size_t kMaxAttributes = 31;
    // Longest name (entity names too), attribute value, markup text or reference replacement.
    static constexpr std::size_t kMaxValue = 1 << 20;
    // Character data is reported in pieces of at most this size.
    static constexpr std::size_t kMaxText = 1 << 20;

    explicit XmlTokenizer(XmlHandler* handler) : m_handler(handler) {}

    // Feeds characters; false when a construct failed (too many attributes, a buffer over its
    // bound, or the handler refused): the rest of the characters is dropped and failure() says
    // why.
    bool feed(const char* data, std::size_t size);
    bool feed(char c);
    // Reports the pending text and starts over.
    bool reset();
    // The end of input: reports the pending text; true when the input ended between constructs.
    bool finish();
    const std::string& failure() const { return m_failure; }

    std::string extraNameChars;
    std::string extraWhitespace;
    bool textByLine = true;
    bool keepLineFeeds = false;

private:
    bool step(char c);
    bool isName(char c) const;
    bool isSpace(char c) const;
    bool raiseText();
    bool append(std::string& buffer, char c);
    bool appendText(char c);
    bool addAttribute();
    bool report(bool empty);
    bool endEntity(char c, int back);
    bool fail(const char* why);
    void clearAll();

    XmlHandler* m_handler;
    int m_state = 0;
    char m_prev = 0, m_prev2 = 0;
    std::string m_pending, m_name, m_attrName, m_value, m_entity, m_keyword;
    XmlAttributes m_attrs;
    std::string m_failure;
};

} // namespace ornel2
