/*
 * Exposes the properties shared by the datagram components by forwarding each one to the attached
 * engine, cast to wb::DatagramEngine. Getters read the engine directly. Each setter goes through
 * the engine's run(), so the last-error text is cleared first and a non-zero code passes through
 * the error finisher before the caller sees it.
 */
#include "wirebeck/datagram_component.h"

#include "wirebeck/datagram_engine.h"

wb::DatagramEngine* DatagramComponent::datagramEngine() const
{
    // The cast is unchecked, so it is correct only while the attached engine derives from
    // wb::DatagramEngine.
    return static_cast<wb::DatagramEngine*>(engine());
}

int DatagramComponent::GetAcceptData() { return datagramEngine()->GetAcceptData(); }
int DatagramComponent::SetAcceptData(int accept)
{
    wb::DatagramEngine* e = datagramEngine();
    return e->run([&] { return e->SetAcceptData(accept); });
}
// Active is derived from whether the engine holds a socket, not from a stored flag.
int DatagramComponent::GetActive() { return datagramEngine()->active() ? 1 : 0; }
int DatagramComponent::SetActive(int active)
{
    wb::DatagramEngine* e = datagramEngine();
    return e->run([&] { return e->SetActive(active); });
}
unsigned short DatagramComponent::GetInBufferSize() { return datagramEngine()->GetInBufferSize(); }
int DatagramComponent::SetInBufferSize(unsigned short size)
{
    wb::DatagramEngine* e = datagramEngine();
    return e->run([&] { return e->SetInBufferSize(size); });
}
unsigned short DatagramComponent::GetOutBufferSize() { return datagramEngine()->GetOutBufferSize(); }
int DatagramComponent::SetOutBufferSize(unsigned short size)
{
    wb::DatagramEngine* e = datagramEngine();
    return e->run([&] { return e->SetOutBufferSize(size); });
}
char* DatagramComponent::GetLocalHost() { return datagramEngine()->GetLocalHost(); }
int DatagramComponent::SetLocalHost(char* host)
{
    wb::DatagramEngine* e = datagramEngine();
    return e->run([&] { return e->SetLocalHost(host); });
}
char* DatagramComponent::GetRemoteHost() { return datagramEngine()->GetRemoteHost(); }
long DatagramComponent::GetSocketHandle() { return datagramEngine()->GetSocketHandle(); }
