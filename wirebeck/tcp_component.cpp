#include "wirebeck/tcp_component.h"

#include "wirebeck/tcp_engine.h"

wb::TcpEngine* TcpComponent::tcpEngine() const
{
    return static_cast<wb::TcpEngine*>(engine());
}

int TcpComponent::GetAcceptData() { return tcpEngine()->GetAcceptData(); }
int TcpComponent::SetAcceptData(int accept)
{
    wb::TcpEngine* e = tcpEngine();
    return e->run([&] { return e->SetAcceptData(accept); });
}
int TcpComponent::GetBytesSent() { return tcpEngine()->GetBytesSent(); }
int TcpComponent::GetConnected() { return tcpEngine()->GetConnected(); }
int TcpComponent::SetConnected(int connected)
{
    wb::TcpEngine* e = tcpEngine();
    return e->run([&] { return e->SetConnected(connected); });
}
int TcpComponent::GetKeepAlive() { return tcpEngine()->GetKeepAlive(); }
int TcpComponent::SetKeepAlive(int keepAlive)
{
    wb::TcpEngine* e = tcpEngine();
    return e->run([&] { return e->SetKeepAlive(keepAlive); });
}
int TcpComponent::GetLinger() { return tcpEngine()->GetLinger(); }
int TcpComponent::SetLinger(int linger)
{
    wb::TcpEngine* e = tcpEngine();
    return e->run([&] { return e->SetLinger(linger); });
}
char* TcpComponent::GetLocalHost() { return tcpEngine()->GetLocalHost(); }
unsigned short TcpComponent::GetLocalPort() { return tcpEngine()->GetLocalPort(); }
int TcpComponent::SetLocalPort(unsigned short port)
{
    wb::TcpEngine* e = tcpEngine();
    return e->run([&] { return e->SetLocalPort(port); });
}
char* TcpComponent::GetRemoteHost() { return tcpEngine()->GetRemoteHost(); }
int TcpComponent::SetRemoteHost(char* host)
{
    wb::TcpEngine* e = tcpEngine();
    return e->run([&] { return e->SetRemoteHost(host); });
}
unsigned short TcpComponent::GetRemotePort() { return tcpEngine()->GetRemotePort(); }
int TcpComponent::SetRemotePort(unsigned short port)
{
    wb::TcpEngine* e = tcpEngine();
    return e->run([&] { return e->SetRemotePort(port); });
}
long TcpComponent::GetSocketHandle() { return tcpEngine()->GetSocketHandle(); }
