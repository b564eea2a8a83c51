// ErrorHolder: the root of every component engine. It keeps the last-error text that the
// components' GetLastError() returns and the result finisher every Set member and action
// passes its code through:
//   finish(0)    -> 0, the text left as the operation left it
//   finish(301)  -> "Interrupted."       finish(200) -> "Out of memory."
//   finish(code) -> the operation's own text, else the string-table text (70 characters)
#pragma once

#include "wirebeck/wirebeck_global.h"

#include <string>

namespace wb {

class WIREBECK_EXPORT ErrorHolder {
public:
    ErrorHolder() = default;
    virtual ~ErrorHolder();
    ErrorHolder(const ErrorHolder&) = delete;
    ErrorHolder& operator=(const ErrorHolder&) = delete;

    // Clears the last-error text; returns 1. Engines set their defaults here.
    virtual int Reset();

    // The last-error text, null when the last operation set none.
    char* GetLastError();
    bool hasLastError() const { return m_hasLastError; }
    void clearLastError();
    void setLastError(const char* text);
    void setLastError(const std::string& text) { setLastError(text.c_str()); }

    int finish(int code);
    // Sets the operation's own text and finishes with code.
    int fail(int code, const char* text);

    // Runs one operation the way every Set member and action does: the last-error text is
    // cleared, then the operation's code goes through the finisher.
    template <typename Operation>
    int run(Operation&& operation)
    {
        clearLastError();
        return finish(operation());
    }

private:
    std::string m_lastError;
    bool m_hasLastError = false;
};

} // namespace wb
