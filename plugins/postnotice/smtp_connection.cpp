#include "smtp_connection.h"

#include "wirebeck/error_texts.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <ntlm.h>
#include <openssl/err.h>
#include <openssl/hmac.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

namespace {

// String ids beyond the classic table are this client's own (STARTTLS and plain-text refusal).
const std::map<int, const char*> kErrorTexts = {
    {512, "Unexpected SMTP Login response, Last Response: %1"},
    {513, "Failed to get header of body part"},
    {514, "Failed to get body of body part"},
    {515, "Failed to ger footer of body part"},
    {516, "Unexpected EHLO response, Last Response: %1"},
    {517, "Unexpected HELO response, Last Response: %1"},
    {518, "Unexpected QUIT response, Last Response: %1"},
    {519, "Unexpected MAIL FROM response, Last Response: %1"},
    {520, "Unexpected DATA response, Last Response: %1"},
    {521, "Unexpected End of Message response, Last Response: %1"},
    {524, "Unexpected RCPT TO response, Last Response: %1"},
    {525, "Unexpected AUTH LOGIN response, Last Response: %1"},
    {526, "Unexpected AUTH LOGIN username request, Last Response: %1"},
    {527, "Unexpected AUTH LOGIN username response, Last Response: %1"},
    {528, "Unexpected AUTH LOGIN password request, Last Response: %1"},
    {529, "Unexpected AUTH LOGIN password response, Last Response: %1"},
    {530, "Unexpected AUTH PLAIN response, Last Response: %1"},
    {531, "Unexpected AUTH PLAIN username request, Last Response: %1"},
    {532, "Unexpected AUTH PLAIN username response, Last Response: %1"},
    {533, "Unexpected AUTH PLAIN password request, Last Response: %1"},
    {534, "Unexpected AUTH PLAIN password response, Last Response: %1"},
    {535, "Unexpected CRAM-MD5 response, Last Response: %1"},
    {536, "Unexpected CRAM-MD5 digest response, Last Response: %1"},
    {538, "Unexpected AUTH NTLM response, Last Response: %1"},
    {539, "Unexpected STARTTLS response, Last Response: %1"},
    {540, "The secure connection to the server failed: %1"},
    {541, "The server offers no encryption; the password is not sent in the clear. Last Response: %1"},
    {542, "The server offers no encryption, which is required; nothing was sent. Last Response: %1"},
    {543, "The server's reply is longer than 1 MB, Last Response begins: %1"},
};

// No reply of a sound server comes near this; a hostile one could otherwise stream "250-" lines
// until memory runs out.
constexpr size_t kMaxReply = 1024 * 1024;

std::string ToLower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string OpenSslErrors()
{
    std::string text;
    while (unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.empty())
            text += "; ";
        text += buf;
    }
    return text;
}

// The reply text behind "334 ", where the server puts its challenge.
std::string ChallengeOf(const std::string& reply)
{
    return reply.size() > 4 ? reply.substr(4) : std::string();
}

bool IsDottedIPv4(const std::string& host)
{
    in_addr a{};
    return inet_pton(AF_INET, host.c_str(), &a) == 1;
}

// OpenSSL's own socket BIO writes with write(), which raises SIGPIPE once the server has gone
// (a QUIT or close_notify after "421 closing"); this one sends with MSG_NOSIGNAL and otherwise
// behaves as the stock socket BIO.
int NoSignalSocketWrite(BIO* bio, const char* data, int length)
{
    int fd = -1;
    BIO_get_fd(bio, &fd);
    errno = 0;
    const ssize_t n = ::send(fd, data, size_t(length), MSG_NOSIGNAL);
    BIO_clear_retry_flags(bio);
    if (n <= 0 && BIO_sock_should_retry(int(n)))
        BIO_set_retry_write(bio);
    return int(n);
}

int NoSignalSocketPuts(BIO* bio, const char* text) { return NoSignalSocketWrite(bio, text, int(std::strlen(text))); }

const BIO_METHOD* NoSignalSocketMethod()
{
    static BIO_METHOD* const method = [] {
        const BIO_METHOD* stock = BIO_s_socket();
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                     "socket without SIGPIPE");
        BIO_meth_set_write(m, NoSignalSocketWrite);
        BIO_meth_set_puts(m, NoSignalSocketPuts);
        BIO_meth_set_read(m, BIO_meth_get_read(stock));
        BIO_meth_set_ctrl(m, BIO_meth_get_ctrl(stock));
        BIO_meth_set_create(m, BIO_meth_get_create(stock));
        BIO_meth_set_destroy(m, BIO_meth_get_destroy(stock));
        return m;
    }();
    return method;
}

sockaddr_in Resolve(const std::string& host, int port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, host.c_str(), &sa.sin_addr) == 1)
        return sa;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (rc != 0 || !list)
        throw CSMTPException(CSMTPException::SocketCode(wb::winsockErrorFromResolver(list ? rc : EAI_NONAME)), {},
                             std::string("Host not found: ") + host + " (" + gai_strerror(rc) + ")");
    sa.sin_addr = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr;
    freeaddrinfo(list);
    return sa;
}

} // namespace

uint32_t CSMTPException::SocketCode(int winsockError)
{
    return 0x80070000u | (uint32_t(winsockError) & 0xFFFF);
}

CSMTPException CSMTPException::FromErrno(int error)
{
    // Callers and logs know socket failures by their Windows Sockets numbers (10061 for a refused
    // connection), as the room plug-in reports them.
    return CSMTPException(SocketCode(wb::winsockErrorFromErrno(error)), {}, std::strerror(error));
}

std::string SmtpErrorText(int stringId)
{
    const auto it = kErrorTexts.find(stringId);
    return it == kErrorTexts.end() ? std::string() : it->second;
}

std::string CSMTPException::GetErrorMessage() const
{
    if (((m_hr >> 16) & 0x1FFF) == 4) {
        std::string text = SmtpErrorText(int(m_hr & 0xFFFF));
        const size_t at = text.find("%1");
        if (at != std::string::npos)
            text.replace(at, 2, m_sLastResponse);
        return text;
    }
    if (!m_sSystemText.empty())
        return m_sSystemText;
    if (((m_hr >> 16) & 0x1FFF) == 7) {
        const char* text = wb::stringTableText(int(m_hr & 0xFFFF));
        return text ? text : std::string();
    }
    return {};
}

std::string CramMd5Response(const std::string& user, const std::string& password,
                            const std::string& challenge)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // HMAC itself reduces a key longer than the block to its digest.
    HMAC(EVP_md5(), password.data(), int(password.size()),
         reinterpret_cast<const unsigned char*>(challenge.data()), challenge.size(), digest, &length);
    std::string out = user + " ";
    char hex[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        out += hex;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

void CSMTPSocket::Connect(const std::string& host, int port, const std::string& bindAddress, int timeoutMs)
{
    Close();
    const sockaddr_in target = Resolve(host, port);
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        throw CSMTPException::FromErrno(errno);
    if (!bindAddress.empty()) {
        const sockaddr_in local = Resolve(bindAddress, 0);
        if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            const int e = errno;
            Close();
            throw CSMTPException::FromErrno(e);
        }
    }
    // Connect without blocking so an unreachable server costs at most the reply time-out.
    const int flags = fcntl(m_fd, F_GETFL, 0);
    fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{m_fd, POLLOUT, 0};
        rc = ::poll(&p, 1, timeoutMs);
        if (rc == 0) {
            Close();
            throw CSMTPException::FromErrno(ETIMEDOUT);
        }
        int error = 0;
        socklen_t len = sizeof error;
        getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len);
        if (rc < 0)
            error = errno;
        if (error != 0) {
            Close();
            throw CSMTPException::FromErrno(error);
        }
    } else if (rc != 0) {
        const int e = errno;
        Close();
        throw CSMTPException::FromErrno(e);
    }
    fcntl(m_fd, F_SETFL, flags);
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void CSMTPSocket::Send(const char* data, size_t length)
{
    if (m_fd < 0)
        throw CSMTPException::FromErrno(ENOTCONN);
    while (length > 0) {
        ssize_t n;
        if (m_ssl) {
            n = SSL_write(m_ssl, data, int(length));
            if (n <= 0)
                throw CSMTPException(CSMTPException::SocketCode(wb::winsockErrorFromErrno(EPIPE)), {}, "The secure connection failed while sending: " + OpenSslErrors());
        } else {
            n = ::send(m_fd, data, length, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw CSMTPException::FromErrno(errno);
            }
        }
        data += n;
        length -= size_t(n);
    }
}

int CSMTPSocket::Receive(char* buffer, int length)
{
    if (m_fd < 0)
        throw CSMTPException::FromErrno(ENOTCONN);
    if (m_ssl) {
        const int n = SSL_read(m_ssl, buffer, length);
        return n > 0 ? n : 0;
    }
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, size_t(length), 0);
        if (n >= 0)
            return int(n);
        if (errno == EINTR)
            continue;
        if (errno == ECONNRESET)
            return 0;
        throw CSMTPException::FromErrno(errno);
    }
}

bool CSMTPSocket::IsReadable(int timeoutMs)
{
    if (m_fd < 0)
        return false;
    if (m_ssl && SSL_pending(m_ssl) > 0)
        return true;
    pollfd p{m_fd, POLLIN, 0};
    const int rc = ::poll(&p, 1, timeoutMs);
    if (rc < 0)
        throw CSMTPException::FromErrno(errno);
    return rc > 0;
}

void CSMTPSocket::StartTls(const std::string& host, const std::string& caFile, int timeoutMs)
{
    ERR_clear_error();
    m_ctx = SSL_CTX_new(TLS_client_method());
    if (!m_ctx)
        throw CSMTPException::Protocol(540, OpenSslErrors());
    SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
    const bool loaded = caFile.empty() ? SSL_CTX_set_default_verify_paths(m_ctx) == 1
                                       : SSL_CTX_load_verify_locations(m_ctx, caFile.c_str(), nullptr) == 1;
    if (!loaded)
        throw CSMTPException::Protocol(540, "cannot load the trusted certificates " + caFile + ": " + OpenSslErrors());
    m_ssl = SSL_new(m_ctx);
    BIO* bio = BIO_new(NoSignalSocketMethod());
    if (!m_ssl || !bio) {
        BIO_free(bio);
        SSL_free(m_ssl);
        m_ssl = nullptr;
        throw CSMTPException::Protocol(540, OpenSslErrors());
    }
    BIO_set_fd(bio, m_fd, BIO_NOCLOSE);
    SSL_set_bio(m_ssl, bio, bio);
    X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl);
    if (IsDottedIPv4(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
        SSL_set_tlsext_host_name(m_ssl, host.c_str());
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
    }
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (SSL_connect(m_ssl) != 1) {
        std::string why = OpenSslErrors();
        const long verify = SSL_get_verify_result(m_ssl);
        if (verify != X509_V_OK)
            why = std::string("certificate not trusted (") + X509_verify_cert_error_string(verify) + ")";
        SSL_free(m_ssl);
        m_ssl = nullptr;
        throw CSMTPException::Protocol(540, why.empty() ? "handshake failed" : why);
    }
}

void CSMTPSocket::Close()
{
    if (m_ssl) {
        SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    if (m_ctx) {
        SSL_CTX_free(m_ctx);
        m_ctx = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// ---------------------------------------------------------------------------------------------

CZorvikSMTPConnection::CZorvikSMTPConnection() { SetHeloHostName("auto"); }

CZorvikSMTPConnection::~CZorvikSMTPConnection()
{
    if (m_bConnected) {
        try {
            Disconnect(true);
        } catch (const CSMTPException&) {
        }
    }
    m_socket.Close();
}

void CZorvikSMTPConnection::SetHeloHostName(const std::string& name)
{
    if (name != "auto") {
        m_sHeloHostName = name;
        return;
    }
    char host[261] = {};
    if (gethostname(host, sizeof host - 1) != 0 || !host[0])
        std::strcpy(host, "localhost");
    m_sHeloHostName = host;
}

bool CZorvikSMTPConnection::ReadCommandResponse(int expectedCode)
{
    std::string data;
    char buf[4096];
    while (m_socket.IsReadable(m_dwTimeout)) {
        const int n = m_socket.Receive(buf, int(sizeof buf));
        if (n <= 0) {
            m_sLastCommandResponse = data;
            return false;
        }
        data.append(buf, size_t(n));
        if (data.size() > kMaxReply) {
            m_sLastCommandResponse = data.substr(0, 512);
            throw CSMTPException::Protocol(543, m_sLastCommandResponse);
        }
        if (data.size() < 5 || data.compare(data.size() - 2, 2, "\r\n") != 0)
            continue;
        const size_t prev = data.rfind("\r\n", data.size() - 3);
        const size_t start = prev == std::string::npos ? 0 : prev + 2;
        const size_t lineLength = data.size() - 2 - start;
        // The final line is the code and a space, or the bare code. What stands in the code's place
        // is not checked: a line that is no reply at all still ends the wait, and its code (not the
        // expected one) fails the step at once instead of after the whole reply time-out.
        if (lineLength < 3 || (lineLength > 3 && data[start + 3] != ' '))
            continue;
        data.resize(data.size() - 2);
        m_nLastCommandResponseCode = std::atoi(data.substr(start, 3).c_str());
        m_sLastCommandResponse = data;
        return m_nLastCommandResponseCode == expectedCode;
    }
    m_sLastCommandResponse = data;
    return false;
}

void CZorvikSMTPConnection::SendText(const std::string& text) { m_socket.Send(text.data(), text.size()); }

void CZorvikSMTPConnection::Command(const std::string& text, int expectedCode, int failureStringId)
{
    SendText(text);
    if (!ReadCommandResponse(expectedCode))
        throw CSMTPException::Protocol(failureStringId, m_sLastCommandResponse);
}

void CZorvikSMTPConnection::Connect(const std::string& server, int authMethod, const std::string& user,
                                    const std::string& password, int port, const std::string& bindAddress)
{
    m_socket.Connect(server, port, bindAddress, m_dwTimeout);
    m_bConnected = true;
    try {
        Greet(server, authMethod);
        switch (authMethod) {
        case AUTH_CRAM_MD5: AuthCramMd5(user, password); break;
        case AUTH_LOGIN: AuthLogin(user, password); break;
        case AUTH_PLAIN: AuthPlain(user, password); break;
        case AUTH_NTLM: AuthNtlm(user, password); break;
        default: break;
        }
    } catch (const CSMTPException& e) {
        const CSMTPException first = e;
        try {
            Disconnect(true);
        } catch (const CSMTPException&) {
        }
        throw first;
    }
}

void CZorvikSMTPConnection::Greet(const std::string& server, int authMethod)
{
    if (!ReadCommandResponse(220))
        throw CSMTPException::Protocol(512, m_sLastCommandResponse);
    // EHLO first so STARTTLS can be seen; a server that only knows HELO still serves a
    // mail without authentication.
    SendText("EHLO " + m_sHeloHostName + "\r\n");
    if (!ReadCommandResponse(250)) {
        if (authMethod != AUTH_NONE)
            throw CSMTPException::Protocol(516, m_sLastCommandResponse);
        // A server that knows only HELO cannot offer STARTTLS.
        if (m_security.requireTls)
            throw CSMTPException::Protocol(542, m_sLastCommandResponse);
        Command("HELO " + m_sHeloHostName + "\r\n", 250, 517);
        return;
    }
    StartTlsIfOffered(server);
    if (m_security.requireTls && !m_socket.IsEncrypted())
        throw CSMTPException::Protocol(542, m_sLastCommandResponse);
    if (authMethod >= AUTH_CRAM_MD5 && authMethod <= AUTH_NTLM && !m_socket.IsEncrypted() &&
        !m_security.allowPlainAuth)
        throw CSMTPException::Protocol(541, m_sLastCommandResponse);
}

void CZorvikSMTPConnection::StartTlsIfOffered(const std::string& server)
{
    bool offered = false;
    size_t pos = 0;
    const std::string& reply = m_sLastCommandResponse;
    while (pos < reply.size()) {
        size_t end = reply.find("\r\n", pos);
        if (end == std::string::npos)
            end = reply.size();
        if (end - pos >= 4 && ToLower(reply.substr(pos + 4, end - pos - 4)) == "starttls")
            offered = true;
        pos = end + 2;
    }
    if (!offered)
        return;
    Command("STARTTLS\r\n", 220, 539);
    m_socket.StartTls(server, m_security.caFile, m_dwTimeout);
    Command("EHLO " + m_sHeloHostName + "\r\n", 250, 516);
}

void CZorvikSMTPConnection::AuthLogin(const std::string& user, const std::string& password)
{
    Command("AUTH LOGIN\r\n", 334, 525);
    if (ToLower(CBase64Coder::Decode(ChallengeOf(m_sLastCommandResponse))) != "username:")
        throw CSMTPException::Protocol(526, m_sLastCommandResponse);
    Command(CBase64Coder::Encode(user) + "\r\n", 334, 527);
    if (ToLower(CBase64Coder::Decode(ChallengeOf(m_sLastCommandResponse))) != "password:")
        throw CSMTPException::Protocol(528, m_sLastCommandResponse);
    Command(CBase64Coder::Encode(password) + "\r\n", 235, 529);
}

void CZorvikSMTPConnection::AuthPlain(const std::string& user, const std::string& password)
{
    // RFC 4616: authorisation identity (empty), NUL, user, NUL, password, in base64.
    Command("AUTH PLAIN\r\n", 334, 530);
    std::string token;
    token += '\0';
    token += user;
    token += '\0';
    token += password;
    Command(CBase64Coder::Encode(token) + "\r\n", 235, 534);
}

void CZorvikSMTPConnection::AuthCramMd5(const std::string& user, const std::string& password)
{
    Command("AUTH CRAM-MD5\r\n", 334, 535);
    const std::string challenge = CBase64Coder::Decode(ChallengeOf(m_sLastCommandResponse));
    Command(CBase64Coder::Encode(CramMd5Response(user, password, challenge)) + "\r\n", 235, 536);
}

void CZorvikSMTPConnection::AuthNtlm(const std::string& user, const std::string& password)
{
    // "DOMAIN\user" names the domain; "user@domain" is split by the library.
    std::string name = user, domain;
    if (const size_t slash = user.find('\\'); slash != std::string::npos) {
        domain = user.substr(0, slash);
        name = user.substr(slash + 1);
    }
    tSmbNtlmAuthRequest request{};
    buildSmbNtlmAuthRequest(&request, name.c_str(), domain.empty() ? nullptr : domain.c_str());
    Command("AUTH NTLM " + CBase64Coder::Encode(&request, size_t(SmbLength(&request))) + "\r\n", 334, 538);
    const std::string challengeBytes = CBase64Coder::Decode(ChallengeOf(m_sLastCommandResponse));
    tSmbNtlmAuthChallenge challenge{};
    if (challengeBytes.size() > sizeof challenge)
        throw CSMTPException(0x80090300u, m_sLastCommandResponse, "The NTLM challenge is too large");
    std::memcpy(&challenge, challengeBytes.data(), challengeBytes.size());
    tSmbNtlmAuthResponse response{};
    buildSmbNtlmAuthResponse(&challenge, &response, name.c_str(), password.c_str());
    Command(CBase64Coder::Encode(&response, size_t(SmbLength(&response))) + "\r\n", 235, 538);
}

void CZorvikSMTPConnection::SendMessage(const CSMTPMessage& message)
{
    const auto envelope = [](const std::string& address) {
        std::string clean;
        for (char c : address)
            if (c != '\r' && c != '\n')
                clean += c;
        return clean;
    };
    Command("MAIL FROM:<" + envelope(message.m_From.m_sEmailAddress) + ">\r\n", 250, 519);
    for (int kind : {CSMTPMessage::TO, CSMTPMessage::CC, CSMTPMessage::BCC})
        for (int i = 0; i < message.RecipientCount(kind); ++i)
            Command("RCPT TO:<" + envelope(message.Recipient(i, kind)->m_sEmailAddress) + ">\r\n", 250, 524);
    std::string data;
    int failed = 0;
    // Built before DATA: a part that cannot be read must not leave a cut-off mail behind.
    if (!SerialiseMessageData(message, data, failed))
        throw CSMTPException::Protocol(failed, {});
    Command("DATA\r\n", 354, 520);
    SendText(data);
    // The end of data always follows the body with a line break of its own, so a body whose last
    // line is ended arrives with the empty line after it.
    Command("\r\n.\r\n", 250, 521);
}

void CZorvikSMTPConnection::Disconnect(bool graceful)
{
    uint32_t code = 0;
    if (m_bConnected && graceful) {
        try {
            SendText("QUIT\r\n");
        } catch (const CSMTPException& e) {
            code = e.m_hr;
        }
        // The connection is closed below whatever the reply.
        try {
            if (!ReadCommandResponse(221))
                code = 0x80040000u | 518;
        } catch (const CSMTPException& e) {
            code = e.m_hr;
        }
    }
    m_bConnected = false;
    m_socket.Close();
    if (code)
        throw CSMTPException(code, m_sLastCommandResponse);
}
