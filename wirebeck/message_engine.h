// MessageEngine: the command dialogue of the clients that send a composed message (SMTP, NNTP):
// header values stored folded at maxHeaderLength, and the message body sent behind its header
// block with start, progress and end events.
#pragma once

#include "wirebeck/command_engine.h"
#include "wirebeck/wirebeck_global.h"

#include <cstdint>
#include <string>

namespace wb {

class WIREBECK_EXPORT MessageEngine : public CommandEngine {
public:
    using CommandEngine::CommandEngine;

    // Stores a header value (null as the empty text) folded at maxHeaderLength (0 = never).
    void storeHeader(std::string& field, const char* value);
    // While a message body is sent: its progress in bytes.
    int OnProgress(std::uint64_t sent) override;

    unsigned maxHeaderLength = 80;

protected:
    // The transfer events of an outgoing message body.
    virtual int OnSendStart() = 0;
    virtual int OnSendProgress(std::uint64_t bytes) = 0;
    virtual int OnSendEnd() = 0;
    // Sends a composed message once its recipients are named: the go-ahead command (DATA,
    // POST), the header block, the body (text, dot-stuffed already, then the attached file
    // dot-stuffed piece by piece, 302 when it cannot be opened or read), each body part between
    // a start and an end event, then the closing "." line and its reply. A send that ends other
    // than by the server's answer to the go-ahead or the end mark closes the connection
    // (endMessage).
    int sendMessage(const std::string& goAhead, const std::string& headerBlock,
                    const std::string& text, const std::string& attachedFile);

private:
    int sendMessageContent(const std::string& headerBlock, const std::string& text,
                           const std::string& attachedFile);
    int endMessage(int code);

    bool m_inBody = false;
    std::uint64_t m_bodyBase = 0;
};

} // namespace wb

// Defines Class::GetName and Class::SetName over the text member of the component's engine
// (m_engine): TEXT stores the value as given, HEADER folded.
#define WB_MESSAGE_TEXT_PROPERTY(Class, Name, member)                                          \
    char* Class::Get##Name() { return m_engine->member.data(); }                               \
    int Class::Set##Name(char* value)                                                          \
    {                                                                                          \
        m_engine->member = value ? value : "";                                                 \
        return 0;                                                                              \
    }
#define WB_MESSAGE_HEADER_PROPERTY(Class, Name, member)                                        \
    char* Class::Get##Name() { return m_engine->member.data(); }                               \
    int Class::Set##Name(char* value)                                                          \
    {                                                                                          \
        m_engine->storeHeader(m_engine->member, value);                                        \
        return 0;                                                                              \
    }
