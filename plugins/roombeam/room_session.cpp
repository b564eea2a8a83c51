#include "room_session.h"

#include <algorithm>
#include <cctype>

namespace roombeam {

namespace {

std::string Trimmed(const std::string& text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
    const auto last = std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) { return std::isspace(c); }).base();
    return first < last ? std::string(first, last) : std::string();
}

} // namespace

bool NamesARoom(const std::string& name) { return !Trimmed(name).empty(); }

RoomSession::RoomSession(RoomView* view) : m_view(view)
{
    m_host.SetOwner(this);
    m_host.SetWinsockLoaded(1);
    m_host.SetInBufferSize(32000);
    m_host.SetOutBufferSize(32000);
    m_host.SetOwnMemberCheck([this](unsigned short id) {
        if (!m_member.GetConnected())
            return false;
        const char* remote = m_host.GetRemoteHost(id);
        const char* local = m_host.GetLocalHost();
        return m_host.GetRemotePort(id) == m_member.GetLocalPort() && remote && local
            && std::string(remote) == local;
    });
}

RoomSession::~RoomSession()
{
    m_view = nullptr;
    CloseAll();
}

void RoomSession::CloseAll()
{
    m_host.SetOwner(nullptr);
    m_host.Shutdown();
    m_host.SetOwner(this);
    m_hosting = false;
    m_member.Close();
    m_directory.Close();
}

void RoomSession::SetDirectoryAddress(const std::string& address)
{
    if (address.empty())
        return;
    // Only one colon marks a port; anything else (an IPv6 address) is a host as it stands.
    const auto colon = address.find(':');
    if (colon == std::string::npos || address.find(':', colon + 1) != std::string::npos) {
        directoryHost = address;
        directoryServerPort = kDirectoryServerPort;
        return;
    }
    const std::string host = address.substr(0, colon), digits = address.substr(colon + 1);
    const bool numeric = !digits.empty() && digits.size() <= 5
        && std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); });
    const unsigned long port = numeric ? std::stoul(digits) : 0;
    if (host.empty() || port == 0 || port > 65535)
        return;   // a malformed address keeps the one the window has
    directoryHost = host;
    directoryServerPort = static_cast<unsigned short>(port);
}

bool RoomSession::CanSend(const std::string& text)
{
    if (m_member.GetConnected())
        return true;
    if (m_view && !text.empty())
        m_view->AddChatLine(roomName, "SYSTEM", "Not connected to a Room", TextFormat::Default);
    return false;
}

bool RoomSession::OnSend(const std::string& typed)
{
    const std::string text = Trimmed(typed);
    if (!CanSend(text))
        return false;
    if (m_view) {
        m_view->AddChatLine(roomName, userName, text, TextFormat::MsgSent);
        m_view->PlaySound(RoomSound::Send);
    }
    if (IsSymbolCast(text))
        CallSetSymbolSIS(SymbolOfCast(text));
    m_member.SendMessage(userName, text);
    return true;
}

bool RoomSession::StartSkellanCast(const std::string& hostText)
{
    const CastText cast = SplitCastText(hostText);
    if (!CanSend(hostText))
        return false;
    if (m_view) {
        m_view->AddChatLine(roomName, userName, "SkellanCasting: " + cast.description, TextFormat::Object);
        m_view->PlaySound(RoomSound::SkellanCast);
    }
    m_member.SendSkellanCast(userName, cast.description, cast.identifier);
    return true;
}

void RoomSession::ShowReceivedCast(const std::string& room, const std::string& sender, const std::string& identifier,
                                   const std::string& description)
{
    if (m_view)
        m_view->AddChatLine(room, sender, "Receiving SkellanCast: " + description, TextFormat::Object);
    if (!allowSkellanCasts)
        return;
    if (m_view)
        m_view->PlaySound(RoomSound::SkellanCast);
    CallReceiveSkellanCast(identifier);
}

void RoomSession::ReceivedMessage(const std::string& sender, const std::string& text)
{
    if (IsSymbolCast(text)) {
        const std::string symbol = SymbolOfCast(text);
        if (m_view) {
            m_view->PlaySound(RoomSound::SymbolCast);
            m_view->AddChatLine(roomName, sender, "SymbolCast: " + symbol, TextFormat::Symbol);
        }
        CallSetSymbolSIS(symbol);
    } else if (m_view) {
        m_view->PlaySound(RoomSound::Receive);
        m_view->AddChatLine(roomName, sender, text, TextFormat::MsgReceived);
    }
    if (m_view)
        m_view->MarkForFlashing();
}

void RoomSession::ConnectionEnded(const std::string& room, bool wasInRoom)
{
    // The listed users are the connection's: they go with it.
    if (m_view)
        m_view->ClearUsers();
    if (!wasInRoom)
        return;
    if (m_view)
        m_view->AddChatLine(room, "SYSTEM", "Room has disconnected, connection no longer available.",
                            TextFormat::Default);
    // A member is in no room now and stands as a new window does, free to join again; a hosting
    // window still holds its room.
    if (!m_hosting) {
        m_returning = false;
        roomName.clear();
        roomOwner = 0;
    }
    if (m_view)
        m_view->RoomStateChanged();
}

void RoomSession::NoticeRefused(const char* what, const std::string& name)
{
    if (m_view)
        m_view->AddChatLine(roomName, name, what + name, TextFormat::EnterRoom);
}

void RoomSession::LeaveRoom()
{
    if (m_view)
        m_view->ClearRoom();
    m_member.Leave();
}

void RoomSession::JoinRoom(const std::string& name, const std::string& host, unsigned short port)
{
    m_returning = false;
    LeaveRoom();
    roomName = name;
    m_member.Connect(this, roomName, host, 0, port);
    modified = true;
    if (m_view)
        m_view->RoomStateChanged();
}

void RoomSession::CreateRoom(const std::string& name)
{
    m_returning = false;
    roomName = name;
    RegisterRoom();
    modified = true;
    roomOwner = 1;
    if (m_view)
        m_view->RoomStateChanged();
}

void RoomSession::RegisterRoom()
{
    // A nameless room would be listed by the directory and greet its host, yet no one could
    // tell it from another.
    if (NamesARoom(roomName))
        m_directory.Register(this, roomName);
}

bool RoomSession::ReturnToSavedRoom(const std::string& name, int owner)
{
    if (!NamesARoom(name)) {
        roomName.clear();
        roomOwner = 0;
        return false;
    }
    roomName = name;
    m_returning = true;
    RegisterRoom();
    roomOwner = owner;
    return true;
}

void RoomSession::NameTaken()
{
    if (m_view)
        m_view->AddChatLine({}, "SYSTEM", "Room Name Already Exists.", TextFormat::Default);
    if (!m_returning)
        return;
    // The room a saved window came back to is hosted by another window (the saved window was
    // its member, or its host is another program now): the window stands as a new one does,
    // free to join it.
    m_returning = false;
    roomName.clear();
    roomOwner = 0;
    if (m_view)
        m_view->RoomStateChanged();
}

void RoomSession::DirectoryUnreachable(const char* why)
{
    // Told as a failed listen is; the room's state stays as Create Room left it.
    if (m_view)
        m_view->ShowInfo(DirectoryUnreachableText(directoryHost, directoryServerPort, why));
}

void RoomSession::StartListening(unsigned short port)
{
    if (port == 0)
        return;
    m_host.SetListening(0);
    // Members reach the room where they reach the directory: listen on the address this side
    // uses towards the directory server.
    if (m_directory.GetConnected()) {
        const std::string local = m_directory.GetLocalHost() ? m_directory.GetLocalHost() : "";
        m_host.SetLocalHost(const_cast<char*>(local.c_str()));
    }
    m_host.SetLocalPort(port);
    if (m_host.SetListening(1) != 0) {
        if (m_view)
            m_view->ShowInfo(m_host.GetLastError() ? m_host.GetLastError() : "");
        return;
    }
    m_hosting = true;
    m_returning = false;
    const std::string localHost = m_host.GetLocalHost() ? m_host.GetLocalHost() : "";
    if (!m_member.IsJoinedTo(roomName, localHost)) {
        LeaveRoom();
        m_member.Connect(this, roomName, localHost, 1, port);
    }
    if (m_view)
        m_view->RoomStateChanged();
}

void RoomSession::CallSetSymbolSIS(const std::string& symbol)
{
    // The symbol may come from a peer: only a plain symbol reaches the host, and the user is
    // told when a cast shows nothing.
    if (!IsValidSymbol(symbol)) {
        if (m_view)
            m_view->AddChatLine(roomName, "SYSTEM", "SymbolCast not shown: \"" + symbol + "\" is not a symbol.",
                                TextFormat::Default);
        return;
    }
    if (!m_automation)
        return;
    m_automation->lpVtbl->AddRef(m_automation);
    m_automation->lpVtbl->SetSymbolSIS(m_automation, symbol.c_str(), linkValue);
    m_automation->lpVtbl->Release(m_automation);
}

void RoomSession::CallReceiveSkellanCast(const std::string& identifier)
{
    if (!m_automation || !IsValidCastIdentifier(identifier))
        return;
    m_automation->lpVtbl->AddRef(m_automation);
    m_automation->lpVtbl->ReceiveSkellanCast(m_automation, identifier.c_str());
    m_automation->lpVtbl->Release(m_automation);
}

} // namespace roombeam
