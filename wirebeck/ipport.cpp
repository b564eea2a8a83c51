#include "wirebeck/ipport.h"

#include "wirebeck/error_texts.h"
#include "wirebeck/tcp_engine.h"

#include <string>

namespace {

// The engine of IPPort: its event operations raise the component's events.
class IPPortEngine final : public wb::TcpEngine {
public:
    explicit IPPortEngine(IPPort* port) : TcpEngine(port), m_port(port) {}

    int OnConnected(int status) override
    {
        auto code = static_cast<unsigned short>(status);
        std::string text = wb::statusDescription(status);
        char* description = text.data();
        return m_port->FireConnected(code, description);
    }
    int OnDisconnected(int status) override
    {
        auto code = static_cast<unsigned short>(status);
        std::string text = wb::statusDescription(status);
        char* description = text.data();
        return m_port->FireDisconnected(code, description);
    }
    int OnDataIn(char* data, std::uint16_t length, int eol) override { return fireDataIn(m_port, data, length, eol); }
    bool deliverStagedLines() override
    {
        return cutStagedLines([port = m_port](char* line, std::uint16_t length) { fireDataIn(port, line, length, 1); });
    }
    int OnReadyToSend() override { return m_port->FireReadyToSend(); }

private:
    static int fireDataIn(IPPort* port, char* data, std::uint16_t length, int eol)
    {
        unsigned short len = length;
        int flag = eol;
        return port->FireDataIn(data, len, flag);
    }

    IPPort* m_port;
};

} // namespace

IPPort::IPPort() : m_tcp(new IPPortEngine(this))
{
    attachEngine(m_tcp, &channelWindowProc<wb::kTcpMessage>);
}

IPPort::~IPPort() = default;

int IPPort::FireConnected(unsigned short&, char*&) { return 0; }
int IPPort::FireDataIn(char*&, unsigned short&, int&) { return 0; }
int IPPort::FireDisconnected(unsigned short&, char*&) { return 0; }
int IPPort::FireReadyToSend() { return 0; }

int IPPort::SetDataToSend(char* data, unsigned short length)
{
    return m_tcp->run([&] { return m_tcp->SetDataToSend(data, length); });
}
int IPPort::GetEOL(char*& text, unsigned short& length) { return m_tcp->GetEOL(text, length); }
int IPPort::SetEOL(char* data, unsigned short length) { return m_tcp->run([&] { return m_tcp->SetEOL(data, length); }); }
unsigned short IPPort::GetInBufferSize() { return m_tcp->GetInBufferSize(); }
int IPPort::SetInBufferSize(unsigned short size) { return m_tcp->run([&] { return m_tcp->SetInBufferSize(size); }); }
unsigned short IPPort::GetMaxLineLength() { return m_tcp->GetMaxLineLength(); }
int IPPort::SetMaxLineLength(unsigned short length)
{
    return m_tcp->run([&] { return m_tcp->SetMaxLineLength(length); });
}
unsigned short IPPort::GetOutBufferSize() { return m_tcp->GetOutBufferSize(); }
int IPPort::SetOutBufferSize(unsigned short size) { return m_tcp->run([&] { return m_tcp->SetOutBufferSize(size); }); }
