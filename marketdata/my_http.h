#pragma once

// MyHttp: the HTTP component of the web log-on; collects the reply body as text.

#include "wirebeck/http.h"

#include <string>

class MyHttp : public HTTP {
public:
    int FireStartTransfer() override;
    int FireTransfer(long& bytes, char*& text, unsigned short& length) override;
    int FireEndTransfer() override;
    int FireHeader(char*& field, char*& value) override;

    std::string m_reply;
    // The body length the server announced (-1: none), so a cut reply can be told from a whole one.
    long m_announcedLength = -1;

    bool ReplyComplete() const
    {
        return m_announcedLength < 0 || static_cast<long>(m_reply.size()) >= m_announcedLength;
    }
};
