#include "ornel2/xml_engine.h"

#include <cstring>

namespace ornel2 {

namespace {
enum XmlEvent {
    kStartElement = 1, kComment, kEndElement, kEmptyElement, kError, kEntityReference,
    kDeclaration, kProcessingInstruction, kSection, kCharacters,
};
} // namespace

XmlEngine::XmlEngine() : m_tokenizer(this) {}

XmlEngine::~XmlEngine()
{
    shutdown();
}

void XmlEngine::reset()
{
    clearError();
    m_attrView = nullptr;
}

// The one text a caller is given for a failed write, whatever failed (memory, the attribute
// table, a bound against an endless peer): callers know 200 only as "Out of memory.".
int XmlEngine::mapError(int code)
{
    if (code == kOutOfMemory)
        setError("Out of memory.");
    return code;
}

// Straight to the receiver on the writing thread, whichever thread that is: the parser has no
// window, and a creating thread that is not pumping would leave a write from elsewhere waiting
// for ever.
bool XmlEngine::emit(int id, EventArgs args)
{
    deliver(id, args);
    return true;
}

bool XmlEngine::elementEvent(int id, const std::string& name, const XmlAttributes& attrs)
{
    m_attrView = &attrs;
    emit(id, {EventArg::text(name)});
    m_attrView = nullptr;
    return true;
}

bool XmlEngine::OnText(const std::string& text) { return emit(kCharacters, {EventArg::text(text)}); }

bool XmlEngine::OnEntity(const std::string& name, std::string& text)
{
    EventArgs args{EventArg::text(name), EventArg::text(text)};
    deliver(kEntityReference, args);
    text = args[1].bytes;
    return true;
}

bool XmlEngine::OnEmptyElement(const std::string& name, const XmlAttributes& attrs)
{
    return elementEvent(kEmptyElement, name, attrs);
}

bool XmlEngine::OnStartElement(const std::string& name, const XmlAttributes& attrs)
{
    return elementEvent(kStartElement, name, attrs);
}

bool XmlEngine::OnEndElement(const std::string& name) { return emit(kEndElement, {EventArg::text(name)}); }

bool XmlEngine::OnProcessingInstruction(const std::string& text)
{
    return emit(kProcessingInstruction, {EventArg::text(text)});
}

bool XmlEngine::OnComment(const std::string& text) { return emit(kComment, {EventArg::text(text)}); }

bool XmlEngine::OnSection(const std::string& keyword, const std::string& content)
{
    return emit(kSection, {EventArg::text(keyword), EventArg::text(content)});
}

bool XmlEngine::OnDeclaration(const std::string& text)
{
    return emit(kDeclaration, {EventArg::text(text)});
}

intptr_t XmlEngine::getProperty(int number, int index, int*)
{
    switch (number) {
    case kAttrCount:
        return m_attrView ? static_cast<intptr_t>(m_attrView->size()) : 0;
    case kAttrName:
    case kAttrValue:
        if (!m_attrView || m_attrView->empty()) {
            setError("No attributes available.");
            return 0;
        }
        if (index < 1 || index > static_cast<int>(m_attrView->size())) {
            setError("Invalid attribute index.");
            return 0;
        }
        return textResult(number == kAttrName ? (*m_attrView)[index - 1].first
                                              : (*m_attrView)[index - 1].second);
    case kExtraNameChars: return textResult(m_tokenizer.extraNameChars);
    case kExtraWhitespace: return textResult(m_tokenizer.extraWhitespace);
    case kTextByLine: return m_tokenizer.textByLine;
    case kKeepLineFeeds: return m_tokenizer.keepLineFeeds;
    default: return 0;
    }
}

int XmlEngine::setProperty(int number, int, const char* value, int)
{
    switch (number) {
    case kExtraNameChars: m_tokenizer.extraNameChars = textArg(value); return 0;
    case kExtraWhitespace: m_tokenizer.extraWhitespace = textArg(value); return 0;
    case kTextByLine: m_tokenizer.textByLine = intArg(value) != 0; return 0;
    case kKeepLineFeeds: m_tokenizer.keepLineFeeds = intArg(value) != 0; return 0;
    case kInput:
        if (value && !m_tokenizer.feed(value, std::strlen(value)))
            return kOutOfMemory;
        return 0;
    case kReset:
        if (intArg(value) != 0)
            m_tokenizer.reset();
        return 0;
    default:
        return -1;
    }
}

} // namespace ornel2
