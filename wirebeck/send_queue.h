// SendQueue: sending a whole message over a connection that may take only part of it. What the
// socket does not take waits, and goes out before anything newer once the connection can take
// it again (on its ready-to-send event): a message cut short or overtaken would leave the peer's
// framing lost for good.
//
//   send(data, length)  - the component's SetDataToSend: 0, 10035 with part taken, or an error
//   bytesSent()         - its GetBytesSent after a send that took only part
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace wb {

class SendQueue {
public:
    static constexpr int kWouldBlock = 10035;

    // How far the peer may fall behind: bytes that would make more wait are refused.
    explicit SendQueue(std::size_t limit) : m_limit(limit) {}

    // Sends the message, or keeps what the connection does not take behind what already waits.
    // 0: sent or waiting; kWouldBlock: nothing of it was taken or kept, as it would pass the
    // limit (the caller may try again later, or give the peer up); another code: the connection
    // failed, and what waited is dropped with it.
    template <typename SendFn, typename SentFn>
    int Send(const char* data, std::size_t length, SendFn&& send, SentFn&& bytesSent);
    // Sends what waits, as much as the connection takes: 0 once nothing waits, kWouldBlock
    // while some still does, another code when the connection failed (nothing waits then).
    template <typename SendFn, typename SentFn>
    int Flush(SendFn&& send, SentFn&& bytesSent);

    void Clear() { m_bytes.clear(); }
    std::size_t Size() const { return m_bytes.size(); }

private:
    template <typename SendFn, typename SentFn>
    int sendPieces(const char*& data, std::size_t& length, SendFn& send, SentFn& bytesSent);

    std::size_t m_limit;
    std::string m_bytes;
};

template <typename SendFn, typename SentFn>
int SendQueue::sendPieces(const char*& data, std::size_t& length, SendFn& send, SentFn& bytesSent)
{
    while (length > 0) {
        const std::size_t n = std::min<std::size_t>(length, 65535);
        const int rc = send(data, n);
        const std::size_t taken =
            rc == 0 ? n : rc == kWouldBlock ? std::min<std::size_t>(n, std::size_t(std::max(0, int(bytesSent())))) : 0;
        data += taken;
        length -= taken;
        if (rc != 0)
            return rc;
    }
    return 0;
}

template <typename SendFn, typename SentFn>
int SendQueue::Flush(SendFn&& send, SentFn&& bytesSent)
{
    const char* data = m_bytes.data();
    std::size_t length = m_bytes.size();
    const int rc = sendPieces(data, length, send, bytesSent);
    if (rc != 0 && rc != kWouldBlock) {
        m_bytes.clear();
        return rc;
    }
    m_bytes.erase(0, m_bytes.size() - length);
    return rc;
}

template <typename SendFn, typename SentFn>
int SendQueue::Send(const char* data, std::size_t length, SendFn&& send, SentFn&& bytesSent)
{
    if (!m_bytes.empty()) {
        if (const int rc = Flush(send, bytesSent); rc != 0 && rc != kWouldBlock)
            return rc;
    }
    if (!m_bytes.empty()) {
        if (m_bytes.size() + length > m_limit)
            return kWouldBlock;
        m_bytes.append(data, length);
        return 0;
    }
    const std::size_t whole = length;
    const int rc = sendPieces(data, length, send, bytesSent);
    if (rc != kWouldBlock)
        return rc;
    // Once part went out the rest must follow, whatever the limit says.
    if (length == whole && length > m_limit)
        return kWouldBlock;
    m_bytes.assign(data, length);
    return 0;
}

} // namespace wb
