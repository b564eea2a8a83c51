#pragma once
// A blocking, single-connection SMTP client: greeting, EHLO/HELO, STARTTLS when the server offers
// it (certificate and host name checked), AUTH (CRAM-MD5, LOGIN, PLAIN, NTLM), the envelope,
// DATA and QUIT. Every failure is a CSMTPException carrying a code and the server's last reply.

#include "smtp_message.h"

#include <cstdint>
#include <string>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

// Codes: 0x80040000 | string id for protocol errors (texts in SmtpErrorText), 0x80070000 | the
// Windows Sockets number for socket errors (0x8007274D refused, 0x80072AF9 host not found).
class CSMTPException {
public:
    CSMTPException(uint32_t code, std::string lastReply, std::string systemText = {})
        : m_hr(code), m_sLastResponse(std::move(lastReply)), m_sSystemText(std::move(systemText))
    {
    }
    static CSMTPException Protocol(int stringId, const std::string& lastReply)
    {
        return CSMTPException(0x80040000u | uint32_t(stringId), lastReply);
    }
    static uint32_t SocketCode(int winsockError);
    static CSMTPException FromErrno(int error);

    uint32_t m_hr;
    std::string m_sLastResponse;
    // The readable description: a protocol error's text with the last reply in place of "%1",
    // else the system's text for the error.
    std::string GetErrorMessage() const;

private:
    std::string m_sSystemText;
};

// The text of a protocol error string id ("%1" stands for the last reply); empty for unknown ids.
std::string SmtpErrorText(int stringId);

enum SmtpAuthMethod { AUTH_NONE = 0, AUTH_CRAM_MD5 = 1, AUTH_LOGIN = 2, AUTH_PLAIN = 3, AUTH_NTLM = 4 };

// What protects the conversation. STARTTLS is always used when offered, with the peer's
// certificate checked against caFile (or the system's trusted roots when empty) and the server's
// name. With requireTls a server that offers no STARTTLS is refused before anything is sent (an
// attacker on the path could strip the offer); without it the conversation goes on in the clear
// and a password is sent only when allowPlainAuth is set.
struct SmtpSecurity {
    std::string caFile;
    bool requireTls = true;
    bool allowPlainAuth = false;
};

// The CRAM-MD5 answer: user, a space and the HMAC-MD5 of the challenge as 32 hex digits.
std::string CramMd5Response(const std::string& user, const std::string& password,
                            const std::string& challenge);

class CSMTPSocket {
public:
    CSMTPSocket() = default;
    ~CSMTPSocket() { Close(); }
    CSMTPSocket(const CSMTPSocket&) = delete;
    CSMTPSocket& operator=(const CSMTPSocket&) = delete;

    // Resolves and connects (bound to bindAddress first when not empty); waits at most timeoutMs.
    void Connect(const std::string& host, int port, const std::string& bindAddress, int timeoutMs);
    void Send(const char* data, size_t length);
    // Bytes received; 0 when the peer has closed.
    int Receive(char* buffer, int length);
    bool IsReadable(int timeoutMs);
    // Wraps the connection in TLS, checking the certificate against host; throws on failure.
    void StartTls(const std::string& host, const std::string& caFile, int timeoutMs);
    bool IsEncrypted() const { return m_ssl != nullptr; }
    void Close();

private:
    int m_fd = -1;
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
};

class CZorvikSMTPConnection {
public:
    CZorvikSMTPConnection();
    virtual ~CZorvikSMTPConnection();
    CZorvikSMTPConnection(const CZorvikSMTPConnection&) = delete;
    CZorvikSMTPConnection& operator=(const CZorvikSMTPConnection&) = delete;

    void SetHeloHostName(const std::string& name);
    void SetTimeout(int milliseconds) { m_dwTimeout = milliseconds; }
    void SetSecurity(const SmtpSecurity& security) { m_security = security; }

    void Connect(const std::string& server, int authMethod, const std::string& user,
                 const std::string& password, int port = 25, const std::string& bindAddress = {});
    void Disconnect(bool graceful);
    void SendMessage(const CSMTPMessage& message);

    bool IsConnected() const { return m_bConnected; }
    bool IsEncrypted() const { return m_socket.IsEncrypted(); }
    std::string GetLastCommandResponse() const { return m_sLastCommandResponse; }
    int GetLastCommandResponseCode() const { return m_nLastCommandResponseCode; }

protected:
    virtual bool ReadCommandResponse(int expectedCode);

private:
    void SendText(const std::string& text);
    void Command(const std::string& text, int expectedCode, int failureStringId);
    void Greet(const std::string& server, int authMethod);
    void StartTlsIfOffered(const std::string& server);
    void AuthLogin(const std::string& user, const std::string& password);
    void AuthPlain(const std::string& user, const std::string& password);
    void AuthCramMd5(const std::string& user, const std::string& password);
    void AuthNtlm(const std::string& user, const std::string& password);

    CSMTPSocket m_socket;
    bool m_bConnected = false;
    std::string m_sLastCommandResponse;
    std::string m_sHeloHostName;
    int m_dwTimeout = 60000;
    int m_nLastCommandResponseCode = 0;
    SmtpSecurity m_security;
};
