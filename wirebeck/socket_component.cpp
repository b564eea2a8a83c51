/*
 * Hands each Winsock property of a socket component straight to its engine, seen as a
 * wb::SocketEngine, and gives the channel window procedure one routine that passes a socket
 * notification on to the engine.
 */
#include "wirebeck/socket_component.h"

#include "wirebeck/channel_engine.h"

int SocketComponent::GetWinsockLoaded() { return socketEngine()->GetWinsockLoaded(); }
int SocketComponent::SetWinsockLoaded(int loaded) { return socketEngine()->SetWinsockLoaded(loaded); }
char* SocketComponent::GetWinsockInfo() { return socketEngine()->GetWinsockInfo(); }
char* SocketComponent::GetWinsockStatus() { return socketEngine()->GetWinsockStatus(); }
char* SocketComponent::GetWinsockPath() { return socketEngine()->GetWinsockPath(); }
int SocketComponent::SetWinsockPath(const char* path) { return socketEngine()->SetWinsockPath(path); }
unsigned short SocketComponent::GetWinsockMaxSockets() { return socketEngine()->GetWinsockMaxSockets(); }
unsigned short SocketComponent::GetWinsockMaxDatagramSize()
{
    return socketEngine()->GetWinsockMaxDatagramSize();
}

// Reached only for the selected message; the static_cast assumes the component's engine is a
// wb::ChannelEngine, and HandleEvent's result becomes the window procedure's.
std::intptr_t SocketComponent::serveChannel(BrekCore* object, std::uintptr_t wParam, std::intptr_t lParam)
{
    auto* component = static_cast<SocketComponent*>(object);
    return static_cast<wb::ChannelEngine*>(component->engine())->HandleEvent(wParam, lParam);
}
