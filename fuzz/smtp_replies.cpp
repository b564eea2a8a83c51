// The mail plug-in's SMTP reply reader, fed by a scripted peer on 127.0.0.1: the input's pieces
// (split at 0xFF bytes) are the greeting and the answers to each command that follows; the peer
// closes once the pieces are spent. A whole session (greeting, EHLO, maybe STARTTLS or AUTH,
// MAIL, RCPT, DATA, QUIT) runs against them.
#include "fuzz_support.h"

#include "plugins/postnotice/smtp_connection.h"
#include "plugins/postnotice/smtp_message.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

std::vector<std::string> Pieces(const std::string& script)
{
    std::vector<std::string> pieces(1);
    for (char c : script) {
        if (static_cast<unsigned char>(c) == 0xFF)
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}

// Serves one connection: a piece at once, then one more each time the client has sent something.
void Serve(int listener, std::vector<std::string> pieces)
{
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0)
        return;
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0)
        return;
    char buf[4096];
    for (const std::string& piece : pieces) {
        if (!piece.empty() && send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) < 0)
            break;
        pollfd c{fd, POLLIN, 0};
        if (poll(&c, 1, 2000) <= 0 || recv(fd, buf, sizeof buf, 0) <= 0)
            break;
    }
    close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::Input in(data, size);
    const int auth = in.Byte() % 5;
    const std::string script = in.Rest();

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        if (listener >= 0)
            close(listener);
        return 0;
    }
    std::thread peer(Serve, listener, Pieces(script));

    CZorvikSMTPConnection c;
    c.SetTimeout(100);
    c.SetHeloHostName("client.example.test");
    SmtpSecurity security;
    // The opportunistic form, so sessions without STARTTLS go on to the commands that follow.
    security.requireTls = false;
    security.allowPlainAuth = true;
    c.SetSecurity(security);
    try {
        c.Connect("127.0.0.1", auth, "user", "secret", ntohs(sa.sin_port));
        CSMTPMessage message;
        message.m_From = ParseAddress("from@example.test");
        message.AddRecipient(ParseAddress("to@example.test"));
        message.m_sSubject = "subject";
        message.AddTextBody("body\r\n.line\r\n");
        c.SendMessage(message);
        c.Disconnect(true);
    } catch (const CSMTPException&) {
    }
    if (c.GetLastCommandResponse().size() > script.size())
        tq_fuzz::Finding("a reply longer than what the peer sent");
    c.Disconnect(false);
    peer.join();
    close(listener);
    return 0;
}
