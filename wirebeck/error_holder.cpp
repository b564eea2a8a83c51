/*
 * Keeps one last-error text per engine and turns result codes into it. finish() leaves an
 * operation's own text in place and falls back to the string table only when none was set.
 */
#include "wirebeck/error_holder.h"

#include "wirebeck/error_texts.h"

namespace wb {

ErrorHolder::~ErrorHolder() = default;

int ErrorHolder::Reset()
{
    clearLastError();
    return 1;
}

char* ErrorHolder::GetLastError()
{
    // Returns null, not an empty string, when no text is held.
    return m_hasLastError ? m_lastError.data() : nullptr;
}

void ErrorHolder::clearLastError()
{
    m_hasLastError = false;
    m_lastError.clear();
}

void ErrorHolder::setLastError(const char* text)
{
    m_lastError = text ? text : "";
    m_hasLastError = true;
}

int ErrorHolder::finish(int code)
{
    if (code == 0)
        return 0;
    // The two library codes always replace any text that is already set.
    if (code == kInterrupted)
        setLastError("Interrupted.");
    else if (code == kOutOfMemory)
        setLastError("Out of memory.");
    else if (!m_hasLastError) {
        char buf[kResultTextSize];
        setLastError(lookupErrorText(code, buf, sizeof buf));
    }
    return code;
}

int ErrorHolder::fail(int code, const char* text)
{
    setLastError(text);
    return finish(code);
}

} // namespace wb
