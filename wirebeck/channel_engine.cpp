#include "wirebeck/channel_engine.h"

#include "wirebeck/hidden_window.h"

#include <cstdio>
#include <utility>

namespace wb {

ChannelEngine::ChannelEngine(BrekCore* owner, unsigned message)
    : SocketEngine(owner), m_message(message)
{
}

ChannelEngine::~ChannelEngine()
{
    m_buffer.Free();
}

int ChannelEngine::Reset()
{
    SocketEngine::Reset();
    m_inBufferSize = m_outBufferSize = 2048;
    m_systemInBuffer = false;
    setSocket(kInvalidSocket);
    m_remoteAddress = 0;
    m_remotePort = 0;
    m_localPort = 0;
    m_buffer.Init();
    if (!m_buffer.SetCapacity(2048))
        return 0;
    setAcceptDataFlag(true);
    m_inReceive = false;
    m_readDuringReceive = false;
    m_closePending = false;
    return 1;
}

int ChannelEngine::OnReadyToSend()
{
    return 0;
}

int ChannelEngine::HandleEvent(std::uintptr_t wParam, std::intptr_t lParam)
{
    if (!ownsNotification(wParam))
        return 0;
    switch (selectEvent(long(lParam))) {
    case FD_READ:
        if (!m_acceptData)
            break;
        if (m_inReceive) {
            // Not read now (the delivery under way holds the buffer), yet the socket announces
            // no data again until it is read: without a second notice the connection goes deaf.
            m_readDuringReceive = true;
            break;
        }
        m_inReceive = true;
        m_readDuringReceive = false;
        ReceiveLoop(ReceiveMode::Read);
        m_inReceive = false;
        if (std::exchange(m_readDuringReceive, false) && m_acceptData && socket() != kInvalidSocket)
            PostReadNotification();
        OnReceiveEnded();
        break;
    case FD_WRITE:
        OnReadyToSend();
        break;
    default:
        break;
    }
    return 0;
}

bool ChannelEngine::prepareClose()
{
    if (m_inReceive) {
        m_closePending = true;
        return false;
    }
    if (m_acceptData)
        ReceiveLoop(ReceiveMode::Close);
    return m_socket != kInvalidSocket;
}

int ChannelEngine::ApplyInBufferSize()
{
    if (m_socket == kInvalidSocket || m_systemInBuffer)
        return 0;
    return setIntOption(m_socket, SOL_SOCKET, SO_RCVBUF, m_inBufferSize);
}

int ChannelEngine::ApplyOutBufferSize()
{
    return m_socket == kInvalidSocket ? 0 : setIntOption(m_socket, SOL_SOCKET, SO_SNDBUF, m_outBufferSize);
}

void ChannelEngine::AdoptBufferSizes(std::uint16_t in, int heldIn, std::uint16_t out, int heldOut)
{
    m_inBufferSize = in;
    m_systemInBuffer = false;
    m_outBufferSize = out;
    if (in != heldIn)
        ApplyInBufferSize();
    if (out != heldOut)
        ApplyOutBufferSize();
}

int ChannelEngine::SetInBufferSize(std::uint16_t size)
{
    m_inBufferSize = size;
    m_systemInBuffer = false;
    return ApplyInBufferSize();
}

int ChannelEngine::SetOutBufferSize(std::uint16_t size)
{
    m_outBufferSize = size;
    return ApplyOutBufferSize();
}

std::uint16_t ChannelEngine::GetLocalPort() const
{
    return m_socket != kInvalidSocket ? boundPort(m_socket) : m_localPort;
}

char* ChannelEngine::GetRemoteHost()
{
    if (m_remoteAddress == 0)
        m_remoteHostText[0] = '\0';
    else
        std::snprintf(m_remoteHostText, sizeof m_remoteHostText, "%s",
                      dottedAddress(m_remoteAddress).c_str());
    return m_remoteHostText;
}

void ChannelEngine::PostReadNotification()
{
    if (HiddenWindow* w = window())
        w->postMessage(m_message, std::uintptr_t(m_socket), makeSelectReply(FD_READ, 0));
}

} // namespace wb
