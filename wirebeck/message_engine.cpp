#include "wirebeck/message_engine.h"

#include "wirebeck/error_texts.h"
#include "wirebeck/local_file_reader.h"
#include "wirebeck/mail_text.h"

#include <cstdio>

namespace wb {

namespace {
constexpr int kFileError = 302;
constexpr std::size_t kBlock = 2048;
} // namespace

void MessageEngine::storeHeader(std::string& field, const char* value)
{
    field = mail::foldHeader(value ? value : "", maxHeaderLength);
}

int MessageEngine::OnProgress(std::uint64_t sent)
{
    if (m_inBody)
        OnSendProgress(m_bodyBase + sent);
    return 0;
}

int MessageEngine::sendMessage(const std::string& goAhead, const std::string& headerBlock,
                               const std::string& text, const std::string& attachedFile)
{
    int rc = exchange(goAhead, "");
    if (rc == 0)
        rc = sendMessageContent(headerBlock, text, attachedFile);
    if (rc == 0)
        rc = SendAll("\r\n");
    if (rc == 0)
        rc = exchange(".", "");
    return endMessage(rc);
}

int MessageEngine::endMessage(int code)
{
    m_inBody = false;
    // Only the server's own answer, accepted or refused, leaves the dialogue in step. A send
    // that stops otherwise (broken off, a socket error, an attachment that cannot be read)
    // leaves the server inside the message text, or still owing the reply to the go-ahead or the
    // end mark: the next command would become part of the message, or read a reply that is not
    // its own. Closing the connection makes the server drop the unfinished message, and the next
    // action opens a new session.
    if (code != 0 && code != refusalResult() && socket() != kInvalidSocket)
        Disconnect(0);
    return code;
}

int MessageEngine::sendMessageContent(const std::string& headerBlock, const std::string& text,
                                      const std::string& attachedFile)
{
    if (const int rc = SendAll(headerBlock))
        return rc;
    m_inBody = true;
    m_bodyBase = 0;
    if (!text.empty()) {
        OnSendStart();
        if (const int rc = SendAll(text))
            return rc;
        OnSendProgress(text.size());
        OnSendEnd();
    }
    if (!attachedFile.empty()) {
        OnSendStart();
        std::FILE* file = openFileForReading(attachedFile);
        if (!file)
            return fail(kFileError, "Can't open file for reading.");
        // The file goes on where the text stopped: in the middle of a line unless the text
        // ended its last one.
        mail::DotStuffer stuffer(text.empty() || text.back() == '\n');
        char block[kBlock];
        std::uint64_t count = 0;
        int rc = 0;
        for (;;) {
            const std::size_t n = std::fread(block, 1, sizeof block, file);
            if (n == 0) {
                if (std::ferror(file))
                    rc = fail(kFileError, "Error reading the attached file.");
                break;
            }
            m_bodyBase = count;
            if ((rc = SendAll(stuffer.piece(block, n))) != 0)
                break;
            count += n;
            OnSendProgress(count);
            if (!ServePending()) {
                rc = kInterrupted;
                break;
            }
        }
        std::fclose(file);
        if (rc)
            return rc;
        OnSendEnd();
    }
    m_inBody = false;
    return 0;
}

} // namespace wb
