#pragma once
// The text a component's char* getter hands out. Each text property shows through a buffer of
// its own, so that a caller holding one getter's answer (a host name beside its address in one
// printf, say) never sees it overwritten by the next getter's.

#include <cstddef>
#include <cstdio>
#include <string>

namespace wb {

template <std::size_t Characters>
class TextProperty {
public:
    // Copies text (cut at the property's size) and returns the property's own buffer.
    char* Show(const char* text)
    {
        std::snprintf(m_text, sizeof m_text, "%s", text ? text : "");
        return m_text;
    }
    char* Show(const std::string& text) { return Show(text.c_str()); }

private:
    char m_text[Characters + 1] = {};
};

} // namespace wb
