// The kit's XML tokenizer over any characters, fed in any pieces with any options: every
// construct it reports stays within its bounds, and it reports no more than it was fed.
#include "fuzz_support.h"

#include "ornel2/xml_tokenizer.h"

#include <string>

namespace {

using ornel2::XmlAttributes;
using ornel2::XmlTokenizer;

// Checks each reported string against the tokenizer's bound for its kind and adds its length to
// reported; every callback returns Take's answer, so a refusal can reach the tokenizer from any
// construct.
class CheckingHandler : public ornel2::XmlHandler {
public:
    explicit CheckingHandler(std::uint8_t refuseAt) : m_refuseAt(refuseAt) {}
    // Accepts every name, so no name is refused here; only its length is checked against
    // kMaxValue.
    bool IsKnownName(const std::string& name) override
    {
        if (name.size() > XmlTokenizer::kMaxValue)
            tq_fuzz::Finding("a name over its bound");
        return true;
    }
    bool OnText(const std::string& text) override { return Take(text, XmlTokenizer::kMaxText); }
    bool OnEntity(const std::string& name, std::string&) override { return Take(name, XmlTokenizer::kMaxValue); }
    bool OnEmptyElement(const std::string& name, const XmlAttributes& attrs) override { return Element(name, attrs); }
    bool OnStartElement(const std::string& name, const XmlAttributes& attrs) override { return Element(name, attrs); }
    bool OnEndElement(const std::string& name) override { return Take(name, XmlTokenizer::kMaxValue); }
    bool OnProcessingInstruction(const std::string& text) override { return Take(text, XmlTokenizer::kMaxValue); }
    bool OnComment(const std::string& text) override { return Take(text, XmlTokenizer::kMaxValue); }
    bool OnSection(const std::string& keyword, const std::string& text) override
    {
        // Take on the keyword runs first; when it refuses, the text is neither checked nor
        // counted.
        return Take(keyword, XmlTokenizer::kMaxValue) && Take(text, XmlTokenizer::kMaxValue);
    }
    bool OnDeclaration(const std::string& text) override { return Take(text, XmlTokenizer::kMaxValue); }

    std::size_t reported = 0;

private:
    bool Element(const std::string& name, const XmlAttributes& attrs)
    {
        if (attrs.size() > XmlTokenizer::kMaxAttributes)
            tq_fuzz::Finding("more attributes than the bound");
        bool ok = Take(name, XmlTokenizer::kMaxValue);
        for (const auto& [key, value] : attrs)
            ok = Take(key, XmlTokenizer::kMaxValue) && Take(value, XmlTokenizer::kMaxValue) && ok;
        return ok;
    }
    // Counts what was reported; refuses one call in a while so the failure paths run too.
    bool Take(const std::string& s, std::size_t bound)
    {
        if (s.size() > bound)
            tq_fuzz::Finding("a reported string over its bound");
        reported += s.size();
        // A refuseAt of 0 never refuses; with 3, the third, sixth and ninth calls return false,
        // counted across all callbacks.
        return m_refuseAt == 0 || ++m_calls % m_refuseAt != 0;
    }
    std::uint8_t m_refuseAt;
    unsigned m_calls = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::Input in(data, size);
    // Each of the five low bits of options switches one tokenizer setting below.
    const std::uint8_t options = in.Byte();
    // Taken modulo 16, so refusals come every 1 to 15 calls, or never at 0.
    const std::uint8_t refuseAt = in.Byte() % 16;
    const std::uint8_t piece = in.Byte();
    const std::string text = in.Rest();
    CheckingHandler handler(refuseAt);
    XmlTokenizer tokenizer(&handler);
    tokenizer.textByLine = options & 1;
    tokenizer.keepLineFeeds = options & 2;
    if (options & 4)
        tokenizer.extraNameChars = ":-_.";
    if (options & 8)
        tokenizer.extraWhitespace = "\x1f";
    // A piece of 0 feeds the text in one call; otherwise, for example, a piece of 5 over 12
    // characters feeds 5, 5 and 2.
    const std::size_t step = piece == 0 ? text.size() + 1 : piece;
    for (std::size_t at = 0; at < text.size(); at += step) {
        tokenizer.feed(text.data() + at, std::min(step, text.size() - at));
        // The reset comes after the piece fed at that offset; with a step of 3, after the pieces
        // at 0, 21 and 42.
        if ((options & 16) && at % 7 == 0)
            tokenizer.reset();
    }
    tokenizer.finish();
    // Every reported character comes from the input; names may repeat in an end tag's check.
    if (handler.reported > 4 * text.size() + 16)
        tq_fuzz::Finding("more reported than fed");
    return 0;
}
