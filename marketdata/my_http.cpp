/*
 * Collects an HTTP reply body as text: each transfer starts with an empty buffer, each received
 * chunk is appended to it, and a Content-Length header is recorded so ReplyComplete can tell a cut
 * reply.
 */
#include "marketdata/my_http.h"

#include <cstdlib>
#include <strings.h>

int MyHttp::FireStartTransfer()
{
    m_reply.clear();
    return 0;
}

int MyHttp::FireTransfer(long& bytes, char*& text, unsigned short& length)
{
    m_reply.append(text, length);
    return 0;
}

int MyHttp::FireEndTransfer()
{
    return 0;
}

int MyHttp::FireHeader(char*& field, char*& value)
{
    if (field && value && strcasecmp(field, "Content-Length") == 0)
        m_announcedLength = std::atol(value);
    return 0;
}
