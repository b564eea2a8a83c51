// What the HTTP and FTP families share over libcurl: one easy handle per session whose sockets
// the creating thread can shut down (the interrupt), certificate checks with the relaxations a
// caller asked for, the server's replies kept as the last response, and the error mapping.
#pragma once

#include "ornel2/kit_engine.h"

#include <curl/curl.h>

#include <functional>
#include <string>

namespace ornel2 {

// Certificate relaxations (SecurityFlags bits); none is set unless the caller sets it.
enum SecurityFlag : unsigned {
    kIgnoreCertName = 1,
    kIgnoreCertDate = 2,
    kIgnoreRedirectToHttp = 4,
    kIgnoreRedirectToHttps = 8,
    kIgnoreUnknownCa = 16,
};

class CurlSession {
public:
    CurlSession(SocketSet& sockets, std::function<bool()> aborted);
    ~CurlSession();
    CurlSession(const CurlSession&) = delete;
    CurlSession& operator=(const CurlSession&) = delete;

    CURL* handle() const { return m_curl; }
    bool open() const { return m_curl != nullptr; }
    // Makes a fresh handle (closing the old one and its connections).
    bool reopen();
    void close();
    // Clears the per-request options but keeps the connections.
    void resetOptions();
    // Readies the handle for a transfer under these certificate relaxations: the handle and the
    // connections it keeps carry over unless the relaxations changed, since a connection whose
    // certificate passed looser checks must never carry a stricter request.
    bool startTransfer(unsigned security);
    // Whether the transfer keeps and sends cookies. They last as long as this session object,
    // through closed handles, and only in memory.
    void keepCookies(bool on);

    void setSecurity(unsigned flags);
    // The proxy of the next transfers (the kit's proxy list rules).
    void setProxy(const std::string& server, const std::string& bypass);
    // Called with each line the server sends on a control connection or as a header.
    std::function<void(const std::string& line)> onServerLine;
    // Called with each piece of traffic and the library's own progress lines (leading blanks
    // and the line end removed).
    std::function<void(curl_infotype type, const std::string& text)> onTraffic;

    CURLcode perform();
    // The kit's number for a failed transfer; the certificate errors name their cause.
    int errorCode(CURLcode rc) const;
    const char* errorText() const { return m_errorBuffer; }
    // The last error text a failed transfer's code needs beyond the kit's table (the library's
    // own text for 12003, the cause of an unknown authority on a machine that trusts none);
    // empty when the table's text serves.
    std::string failureText(int code) const;

private:
    void setCommonOptions();
    static CURLcode sslContextCallback(CURL*, void* sslCtx, void* self);
    static curl_socket_t openSocket(void* self, curlsocktype, struct curl_sockaddr* address);
    static int closeSocket(void* self, curl_socket_t fd);
    static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* self);

    CURL* m_curl = nullptr;
    CURLSH* m_cookies = nullptr;   // made on first use; outlives every handle
    bool m_cookieEngineStarted = false;   // of the current handle
    SocketSet& m_sockets;
    std::function<bool()> m_aborted;
    unsigned m_security = 0;
    bool m_noTrustedAuthorities = false;
public:
    int m_verifyError = 0;   // first certificate error not relaxed (OpenSSL code)
    unsigned security() const { return m_security; }

private:
    std::string m_partialLine;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};

// %-escapes every byte that kept() refuses.
std::string percentEncode(const std::string& s, bool (*kept)(unsigned char));
// %-escapes the bytes of a URL path segment.
std::string escapePathSegment(const std::string& s);
// Undoes %-escapes ("%" and two hexadecimal digits); any other "%" stays as it is.
std::string percentDecode(const std::string& s);

} // namespace ornel2
