// The HTTP and HTTPS client: GET, POST, HEAD and PUT of one URL per action, with form
// variables, an attached file, custom headers and proxy settings; reply headers and body arrive
// as events, in memory and in a local file.
#pragma once

#include "ornel2/kit_curl.h"
#include "wirebeck/local_file_writer.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace ornel2 {

// Properties by name; each family maps its own numbers onto these.
enum class HttpProp {
    None, Accept, Action, AllowCookies, AttachedFile, ContentType, FormVarCount, FormVarNames,
    FormVarValues, From, Headers, HTTPVersion, IfModifiedSince, KeepAlive, LocalFile,
    OtherHeaders, Password, PostData, Pragma, ProxyBypass, ProxyPassword, ProxyServer, ProxyUser,
    ReceivedData, ReceivedDataMax, Referer, SecurityFlags, StatusLine, SynchronousEvents,
    Timeout, URL, URLPath, URLPort, URLScheme, URLServer, UseCache, User, UserAgent,
    WinInetVersion,
};

enum HttpError : int {
    kStatusNotOk = 151,
    kNoServer = 152,
    kBadScheme = 153,
    kValueTooLarge = 154,
    kVarIndex = 155,
};

class HttpEngine : public KitEngine {
public:
    explicit HttpEngine(bool secure);
    ~HttpEngine() override;

    void reset();
    intptr_t getProperty(int number, int index, int* length) override;
    int setProperty(int number, int index, const char* value, int length) override;

    intptr_t getProp(HttpProp prop, int index, int* length);
    int setProp(HttpProp prop, int index, const char* value, int length);
    HttpProp propertyOf(int number) const;

    static constexpr int kMaxFormVars = 1024;
    static const char* const kAgentText;

protected:
    int performAction(int action) override;
    int eventId(int kind) const override;
    void interruptIo() override;

    void beginAction(int action) override;
    int request(const char* verb, bool withBody, bool headOnly);
    void clearRequest();
    const std::string& postData();
    int setUrl(const std::string& url);
    long contentLength() const { return m_contentLength; }

    // The request properties. Sets write m_http; the worker reads only m_httpRun.
    struct HttpSettings {
        bool allowCookies = true;
        bool keepAlive = false;
        unsigned securityFlags = 0;
        std::string url, urlScheme, urlServer, urlPath;
        int urlPort = 80;
        int schemeCode = 3;
        std::string postData;
        std::string contentType, accept, from, ifModifiedSince, referer, pragma;
        std::string httpVersion, otherHeaders, attachedFile, localFile, userAgent;
    };
    bool m_secure;
    HttpSettings m_http;
    HttpSettings m_httpRun;

private:
    static std::vector<std::string> requestHeaderLines(const HttpSettings& h);
    void flushHeaders();
    static size_t onHeader(char* data, size_t size, size_t n, void* self);
    static size_t onBody(char* data, size_t size, size_t n, void* self);

    bool m_postDirty = true;
    std::string m_statusLine, m_headers;
    int m_formVarCount = 0;
    std::vector<std::unique_ptr<std::string>> m_formNames, m_formValues;
    long m_contentLength = 0;

    // One request's transfer state.
    CurlSession m_session;
    std::vector<std::pair<std::string, std::string>> m_replyHeaders;
    bool m_headersRaised = false;
    int m_bodyResult = 0;
    bool m_skipEnd = false;
    long m_total = 0;
    wb::LocalFileWriter m_file;
    // The last write of the body (held data and the close); a failure fails the request.
    void finishLocalFile();
};

} // namespace ornel2
