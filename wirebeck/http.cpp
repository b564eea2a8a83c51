#include "wirebeck/http.h"

#include "wirebeck/capture_engine.h"
#include "wirebeck/coding_algorithms.h"
#include "wirebeck/error_texts.h"
#include "wirebeck/local_file_reader.h"
#include "wirebeck/local_file_writer.h"
#include "wirebeck/protocol_engine.h"

#include <cstdio>
#include <utility>
#include <string>

namespace wb {

namespace {
constexpr int kStatusNotOk = 151;
constexpr int kNoServer = 152;
constexpr int kBadScheme = 153;
constexpr int kNoStatusLine = 154;
constexpr int kFileError = 302;
constexpr int kLocalWriteError = 7;
constexpr std::size_t kUploadBlock = 2048;

char* text(std::string& s) { return s.data(); }
} // namespace

class HttpEngine final : public ProtocolEngine {
public:
    explicit HttpEngine(HTTP* http) : ProtocolEngine(http), m_http(http) {}
    ~HttpEngine() override { m_file.close(); }

    int Reset() override
    {
        const int ok = ProtocolEngine::Reset();
        m_remotePort = 80;
        // Downloads are bulk transfers: a fixed socket receive buffer (the line clients' 2 KB,
        // or even 64 KB) holds the peer to a small window, where the system's self-tuning
        // buffer grows with the transfer as curl's does. The designed 65535 is what callers
        // read; a size they set is applied as before.
        m_inBufferSize = 65535;
        m_systemInBuffer = true;
        return ok;
    }

    // request properties
    std::string accept, attachedFile, authorization, contentType, from, httpVersion = "HTTP/1.0",
        ifModifiedSince, localFile, otherHeaders, password, postData, pragma, proxyServer,
        referer, statusLine, url, urlPath, urlScheme, urlServer, user,
        userAgent = "Quarlin's HTTP Control";
    std::uint16_t proxyPort = 80;
    std::uint16_t urlPort = 80;

    void splitUrl(const std::string& value)
    {
        url = value;
        urlScheme = "http";
        urlPath.clear();
        urlPort = 80;
        std::string rest = value;
        const auto colon = rest.find(':');
        if (colon != std::string::npos) {
            urlScheme = rest.substr(0, colon);
            rest = rest.substr(colon + 1);
        }
        if (rest.compare(0, 2, "//") == 0) {
            rest = rest.substr(2);
            const auto slash = rest.find('/');
            std::string host = rest.substr(0, slash);
            if (slash != std::string::npos)
                urlPath = rest.substr(slash);
            const auto portColon = host.find(':');
            if (portColon != std::string::npos) {
                unsigned port = 0;
                for (std::size_t i = portColon + 1; i < host.size() && isdigit(static_cast<unsigned char>(host[i])); ++i)
                    port = (port * 10 + unsigned(host[i] - '0')) & 0xFFFF;
                urlPort = static_cast<std::uint16_t>(port);
                host.resize(portColon);
            }
            if (!urlServer.empty() && host != urlServer) {
                user.clear();
                password.clear();
                authorization.clear();
            }
            urlServer = host;
        }
        if (urlPath.empty())
            urlPath = "/";
    }

    void computeAuthorization()
    {
        authorization.clear();
        if (user.empty() || password.empty())
            return;
        authorization = "Basic " + coding::base64(user + ":" + password);
    }

    void resetRequest()
    {
        for (std::string* s : {&url, &urlScheme, &urlServer, &urlPath, &postData, &contentType,
                               &user, &password, &authorization, &accept, &from, &ifModifiedSince,
                               &referer, &pragma, &otherHeaders, &statusLine, &attachedFile,
                               &localFile})
            s->clear();
        urlPort = 80;
    }

    int Action(int action)
    {
        clearLastError();
        statusLine.clear();
        switch (action & 0xFF) {
        case 0:
            Interrupt();
            if (socket() != kInvalidSocket)
                Disconnect(0);
            clearLastError();
            return 0;
        case 1: return request("GET");
        case 2: return request("POST");
        case 3: return request("HEAD");
        case 4: resetRequest(); return 0;
        case 5: return request("PUT");
        default: return 0;
        }
    }

    int OnConnected(int status) override
    {
        ProtocolEngine::OnConnected(status);
        auto code = static_cast<unsigned short>(status);
        std::string description = statusDescription(status);
        char* d = text(description);
        return m_http->FireConnected(code, d);
    }

    int OnDisconnected(int status) override
    {
        ProtocolEngine::OnDisconnected(status);
        closeLocalFile();
        m_http->FireEndTransfer();
        auto code = static_cast<unsigned short>(status);
        std::string description = statusDescription(status);
        char* d = text(description);
        return m_http->FireDisconnected(code, d);
    }

    int OnDataIn(char* data, std::uint16_t length, int eol) override
    {
        // A status or header line longer than the line buffer comes in pieces: the status is
        // its first piece, a header's further pieces are continuation lines, and none of them
        // is the blank line that ends the headers.
        if (m_replyState == 0) {
            if (linePiece(length) == LinePiece::Starts) {
                m_bodyTotal = 0;
                m_holdAfterReply = false;
                m_gotStatusLine = true;
                storeReply(data, length);
            }
            if (!lineGoesOn())
                m_replyState = 1;
            return 0;
        }
        if (m_replyState == 1) {
            const LinePiece piece = linePiece(length);
            if (piece == LinePiece::EndsOnly)
                return 0;
            if (length > 0) {
                std::string field, value;
                if (piece == LinePiece::Continues)
                    value.assign(data, length);
                else
                    CaptureEngine::splitHeader(std::string(data, length), field, value);
                char* f = text(field);
                char* v = text(value);
                return m_http->FireHeader(f, v);
            }
            m_replyState = 2;
            // A blank line whose CR ended a read leaves its LF to come: it ends the headers,
            // it is not the body's first byte.
            m_dropBodyLF = m_buffer.skipPending();
            m_buffer.SetEOL(nullptr, 0);
            m_largeRawPieces = true;   // the body: pieces as large as the reads
            if (!localFile.empty()) {
                closeLocalFile();
                if (!m_file.open(localFile)) {
                    m_localFileResult = kFileError;
                    setLastError("Can't open local file for writing.");
                    return 0;
                }
            }
            return m_http->FireStartTransfer();
        }
        (void)eol;
        if (std::exchange(m_dropBodyLF, false) && length > 0 && data[0] == '\n') {
            ++data;
            if (--length == 0)
                return 0;
        }
        m_bodyTotal += length;
        if (m_file.isOpen() && !m_file.write(data, length))
            localWriteFailed();
        long total = static_cast<long>(m_bodyTotal);
        unsigned short len = length;
        return m_http->FireTransfer(total, data, len);
    }

    int OnProgress(std::uint64_t) override { return m_uploading ? statusCheck() : 0; }

private:
    void closeLocalFile()
    {
        if (m_file.isOpen() && !m_file.close())
            localWriteFailed();
    }

    // The body could not be written in full, whether a write failed while it arrived or only as
    // the file closed (the last of it is held until then): told once, and the request fails.
    // Reception goes on.
    void localWriteFailed()
    {
        m_file.close();
        if (m_localFileResult != 0)
            return;
        m_localFileResult = kLocalWriteError;
        FireError(kLocalWriteError, "Error writing to LocalFile");
    }

    int statusCheck()
    {
        if (!m_gotStatusLine)
            return 0;
        statusLine = m_reply;
        const auto space = statusLine.find(' ');
        const std::string rest = space == std::string::npos ? std::string() : statusLine.substr(space + 1);
        if (rest.empty() || rest[0] != '2') {
            setLastError(rest);
            return kStatusNotOk;
        }
        return 0;
    }

    int refuseLineBreaks()
    {
        for (const std::string* s : {&urlPath, &accept, &from, &userAgent, &ifModifiedSince,
                                     &referer, &pragma, &contentType, &authorization,
                                     &httpVersion, &urlServer})
            if (hasLineBreak(*s))
                return fail(kLineBreakInArgument, kLineBreakInArgumentText);
        return 0;
    }

    int request(const char* method)
    {
        const int rc = runRequest(method);
        closeLocalFile();
        if (socket() != kInvalidSocket)
            Disconnect(0);
        m_uploading = false;
        if (rc == kInterrupted)
            setLastError("Interrupted.");
        return rc;
    }

    int runRequest(const std::string& method)
    {
        if (!useLineMode())
            return kOutOfMemory;
        m_replyState = 0;
        m_dropBodyLF = false;
        m_largeRawPieces = false;
        m_bodyTotal = 0;
        m_gotStatusLine = false;
        m_localFileResult = 0;
        m_holdAfterReply = true;
        m_reply.clear();
        if (urlServer.empty())
            return fail(kNoServer, "No server specified in URL");
        if (const int rc = refuseLineBreaks())
            return rc;
        if (socket() != kInvalidSocket)
            Disconnect(0);
        if (!proxyServer.empty()) {
            if (const int rc = SetRemoteHost(proxyServer.c_str()))
                return rc;
            m_remotePort = proxyPort;
        } else {
            if (urlScheme != "http")
                return fail(kBadScheme, "Specified URLScheme is invalid.");
            if (const int rc = SetRemoteHost(urlServer.c_str()))
                return rc;
            m_remotePort = urlPort;
        }
        if (const int rc = ConnectAndWait())
            return rc;

        std::string target = urlPath;
        if (!proxyServer.empty()) {
            target = urlScheme + "://" + urlServer;
            if (urlPort != 80)
                target += ":" + std::to_string(urlPort);
            target += urlPath;
        }
        std::string head = method + " " + target + " " + httpVersion + "\r\n";
        const std::pair<const char*, const std::string*> headers[] = {
            {"Authorization: ", &authorization}, {"Accept: ", &accept}, {"From: ", &from},
            {"User-Agent: ", &userAgent}, {"If-Modified-Since: ", &ifModifiedSince},
            {"Referer: ", &referer}, {"Pragma: ", &pragma}};
        for (const auto& [name, value] : headers)
            if (!value->empty())
                head += name + *value + "\r\n";
        head += otherHeaders;

        const bool withBody = method == "POST" || method == "PUT";
        if (!withBody) {
            head += "\r\n";
            SetAcceptData(1);
            if (const int rc = SendAll(head))
                return rc;
            return finishReply();
        }

        if (!contentType.empty())
            head += "Content-Type: " + contentType + "\r\n";
        std::uint64_t contentLength = postData.size();
        std::FILE* file = nullptr;
        if (!attachedFile.empty()) {
            std::uint64_t size = 0;
            file = openFileForReading(attachedFile, &size);
            if (!file)
                return fail(kFileError, "Can't open attached file for reading.");
            contentLength += size;
        }
        char lengthLine[64];
        std::snprintf(lengthLine, sizeof lengthLine, "Content-Length: %llu\r\n\r\n",
                      static_cast<unsigned long long>(contentLength));
        head += lengthLine;
        SetAcceptData(1);
        int rc = SendAll(head);
        if (rc == 0 && !postData.empty())
            rc = SendAll(postData);
        if (rc == 0 && file) {
            m_uploading = true;
            char block[kUploadBlock];
            for (;;) {
                const std::size_t n = std::fread(block, 1, sizeof block, file);
                if (n == 0) {
                    if (std::ferror(file))
                        rc = 6;
                    break;
                }
                if ((rc = SendAll(block, n)) != 0)
                    break;
                if ((rc = statusCheck()) != 0)
                    break;
            }
            if (rc != kInterrupted)
                m_uploading = false;
        }
        if (file)
            std::fclose(file);
        if (rc)
            return rc;
        return finishReply();
    }

    int finishReply()
    {
        if (const int rc = WaitDisconnect())
            return rc;
        // A connection closed before any status line is no answer: taken as success, the caller
        // would read an empty page as the server's.
        if (!m_gotStatusLine)
            return fail(kNoStatusLine, "The server closed the connection without a reply.");
        if (const int rc = statusCheck())
            return rc;
        if (m_localFileResult == kFileError)
            return fail(kFileError, "Can't open local file for writing.");
        if (m_localFileResult == kLocalWriteError)
            return fail(kLocalWriteError, "Error writing to LocalFile");
        return 0;
    }

    HTTP* m_http;
    int m_replyState = 0;
    bool m_dropBodyLF = false;
    std::uint64_t m_bodyTotal = 0;
    bool m_gotStatusLine = false;
    bool m_uploading = false;
    int m_localFileResult = 0;
    LocalFileWriter m_file;
};

} // namespace wb

using wb::HttpEngine;

HTTP::HTTP() : m_engine(new HttpEngine(this))
{
    attachEngine(m_engine, &channelWindowProc<wb::kTcpMessage>);
}

HTTP::~HTTP() = default;

int HTTP::FireConnected(unsigned short&, char*&) { return 0; }
int HTTP::FireDisconnected(unsigned short&, char*&) { return 0; }
int HTTP::FireEndTransfer() { return 0; }
int HTTP::FireHeader(char*&, char*&) { return 0; }
int HTTP::FireStartTransfer() { return 0; }
int HTTP::FireTransfer(long&, char*&, unsigned short&) { return 0; }

#define WB_HTTP_TEXT(Name, member)                                                             \
    char* HTTP::Get##Name() { return m_engine->member.data(); }                                \
    int HTTP::Set##Name(char* value)                                                           \
    {                                                                                          \
        return m_engine->run([&] {                                                             \
            m_engine->member = value ? value : "";                                             \
            return 0;                                                                          \
        });                                                                                    \
    }

WB_HTTP_TEXT(Accept, accept)
WB_HTTP_TEXT(AttachedFile, attachedFile)
WB_HTTP_TEXT(Authorization, authorization)
WB_HTTP_TEXT(ContentType, contentType)
WB_HTTP_TEXT(From, from)
WB_HTTP_TEXT(HTTPVersion, httpVersion)
WB_HTTP_TEXT(IfModifiedSince, ifModifiedSince)
WB_HTTP_TEXT(LocalFile, localFile)
WB_HTTP_TEXT(OtherHeaders, otherHeaders)
WB_HTTP_TEXT(PostData, postData)
WB_HTTP_TEXT(Pragma, pragma)
WB_HTTP_TEXT(ProxyServer, proxyServer)
WB_HTTP_TEXT(Referer, referer)
WB_HTTP_TEXT(URLPath, urlPath)
WB_HTTP_TEXT(URLScheme, urlScheme)
WB_HTTP_TEXT(URLServer, urlServer)
WB_HTTP_TEXT(UserAgent, userAgent)
#undef WB_HTTP_TEXT

char* HTTP::GetPassword() { return m_engine->password.data(); }
int HTTP::SetPassword(char* value)
{
    return m_engine->run([&] {
        m_engine->password = value ? value : "";
        m_engine->computeAuthorization();
        return 0;
    });
}
char* HTTP::GetUser() { return m_engine->user.data(); }
int HTTP::SetUser(char* value)
{
    return m_engine->run([&] {
        m_engine->user = value ? value : "";
        m_engine->computeAuthorization();
        return 0;
    });
}
char* HTTP::GetURL() { return m_engine->url.data(); }
int HTTP::SetURL(char* value)
{
    return m_engine->run([&] {
        m_engine->splitUrl(value ? value : "");
        return 0;
    });
}
int HTTP::GetAction() { return 0; }
int HTTP::SetAction(int action) { return m_engine->finish(m_engine->Action(action)); }
char* HTTP::GetLocalHost() { return m_engine->GetLocalHost(); }
unsigned short HTTP::GetProxyPort() { return m_engine->proxyPort; }
int HTTP::SetProxyPort(unsigned short port) { m_engine->proxyPort = port; return 0; }
long HTTP::GetSocketHandle() { return m_engine->GetSocketHandle(); }
char* HTTP::GetStatusLine() { return m_engine->statusLine.data(); }
unsigned short HTTP::GetURLPort() { return m_engine->urlPort; }
int HTTP::SetURLPort(unsigned short port) { m_engine->urlPort = port; return 0; }
