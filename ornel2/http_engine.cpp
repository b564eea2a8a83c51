/*
 * Maps numbered properties onto HTTP request settings held in m_http, and runs GET, POST, HEAD and
 * PUT requests through the transfer library held by m_session. On the caller's thread, beginAction
 * encodes the form variables and copies m_http to m_httpRun. performAction then runs on that copy,
 * so Sets made during a transfer do not reach it. request builds the URL, header list and body,
 * starts the transfer, and turns the library's header, body and trace callbacks into header,
 * start, transfer, status and end events. setUrl splits a URL into scheme, server, port, path and
 * credentials. The form variables are encoded into PostData only when m_postDirty says they
 * changed.
 */
#include "ornel2/http_engine.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace ornel2 {

namespace {

// Position gives the property number: number n is kHttpProps[n - 1]. Inserting or reordering an
// entry renumbers every property after it.
constexpr HttpProp kHttpProps[] = {
    HttpProp::Accept, HttpProp::Action, HttpProp::AllowCookies, HttpProp::AttachedFile,
    HttpProp::ContentType, HttpProp::FormVarCount, HttpProp::FormVarNames,
    HttpProp::FormVarValues, HttpProp::From, HttpProp::Headers, HttpProp::HTTPVersion,
    HttpProp::IfModifiedSince, HttpProp::KeepAlive, HttpProp::LocalFile, HttpProp::OtherHeaders,
    HttpProp::Password, HttpProp::PostData, HttpProp::Pragma, HttpProp::ProxyBypass,
    HttpProp::ProxyPassword, HttpProp::ProxyServer, HttpProp::ProxyUser, HttpProp::ReceivedData,
    HttpProp::ReceivedDataMax, HttpProp::Referer, HttpProp::StatusLine,
    HttpProp::SynchronousEvents, HttpProp::Timeout, HttpProp::URL, HttpProp::URLPath,
    HttpProp::URLPort, HttpProp::URLScheme, HttpProp::URLServer, HttpProp::UseCache,
    HttpProp::User, HttpProp::UserAgent, HttpProp::WinInetVersion,
};
// 37 entries. In the plain engine the numbers run 1 to 37 and 26 is StatusLine; in the secure
// engine 26 is SecurityFlags, 27 maps back to StatusLine, and 38 is WinInetVersion.
constexpr int kHttpPropCount = sizeof kHttpProps / sizeof kHttpProps[0];
constexpr int kSecurityFlagsNumber = 26;   // where the HTTPS family inserts SecurityFlags

// Letters, digits and * - . @ _ pass through form encoding unchanged; percentEncode is given this
// test to decide which other bytes it escapes.
bool keptInFormEncoding(unsigned char c)
{
    return c == '*' || c == '-' || c == '.' || c == '@' || c == '_' || (c >= '0' && c <= '9')
        || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string formEncode(const std::string& s)
{
    return percentEncode(s, keptInFormEncoding);
}

// Takes the text before the first colon, or the whole line when there is none, and drops trailing
// spaces and tabs, so "Accept :x" gives "Accept". Header lines are matched by this name, ignoring
// case.
std::string headerName(const std::string& line)
{
    std::string name = line.substr(0, line.find(':'));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    return name;
}

// Case-insensitive: "HTTPS" gives 4. Unknown schemes give 0, which setProp rejects. request
// accepts only 3, or 4 in the secure engine, so an ftp code set here still fails there.
int schemeCode(const std::string& scheme)
{
    if (strcasecmp(scheme.c_str(), "http") == 0)
        return 3;
    if (strcasecmp(scheme.c_str(), "https") == 0)
        return 4;
    if (strcasecmp(scheme.c_str(), "ftp") == 0)
        return 1;
    return 0;
}

// Any code other than 4 or 1 falls back to 80, including 0 and 3.
int defaultPort(int code)
{
    return code == 4 ? 443 : code == 1 ? 21 : 80;
}

// Reads an optional minus, then digits up to the first other character. "123abc" gives 123, ""
// gives 0, "-5" gives -5.
long parseContentLength(const std::string& v)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < v.size() && v[i] == '-') {
        negative = true;
        ++i;
    }
    long n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
        n = std::min(n * 10 + (v[i] - '0'), 0x7fffffffL);
    return negative ? -n : n;
}

// The server a redirect goes to, as URLServer holds a server (an IPv6 address without its
// brackets); the whole text when the transfer library cannot read it as a URL.
std::string hostOfUrl(const std::string& url)
{
    // Starts as the whole text, so a failed handle or parse returns the URL unchanged.
    std::string host = url;
    if (CURLU* u = curl_url()) {
        char* part = nullptr;
        if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK
            && curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK && part) {
            host = part;
            curl_free(part);
        }
        curl_url_cleanup(u);
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return host;
}

} // namespace

// The User-Agent that reset restores.
const char* const HttpEngine::kAgentText = "ornel2 secure internet kit (TolvaneQuote)";

// The session is given a callback that reports interrupted(), so a running transfer can query the
// engine's interrupt state.
HttpEngine::HttpEngine(bool secure)
    : m_secure(secure), m_session(m_sockets, [this] { return interrupted(); })
{
    // Both tables are sized once to kMaxFormVars. Later code indexes up to kMaxFormVars - 1
    // without checking the size.
    m_formNames.resize(kMaxFormVars);
    m_formValues.resize(kMaxFormVars);
}

HttpEngine::~HttpEngine()
{
    shutdown();
}

// Restores the defaults of a fresh engine: HTTP/1.0, no keep-alive, cookies allowed, no form
// variables and an empty request.
void HttpEngine::reset()
{
    resetEngine();
    m_http.keepAlive = false;
    m_http.userAgent = kAgentText;
    m_http.httpVersion = "HTTP/1.0";
    m_http.allowCookies = true;
    // clearRequest sets the port to 80, so the secure port below must be set after it.
    clearRequest();
    // Scheme code 3 (plain HTTP) even in the secure engine, while the scheme text itself stays
    // empty.
    m_http.schemeCode = 3;
    m_formVarCount = 0;
    for (auto& p : m_formNames)
        p.reset();
    for (auto& p : m_formValues)
        p.reset();
    // The next postData() call rebuilds PostData, which with no variables gives an empty string.
    m_postDirty = true;
    m_contentLength = 0;
    m_http.securityFlags = 0;
    m_http.urlPort = m_secure ? 443 : 80;
}

// Empties the request texts, the received headers and the status line. The scheme code, form
// variables, credentials and proxy settings are left as they are.
void HttpEngine::clearRequest()
{
    HttpSettings& h = m_http;
    for (std::string* s : {&h.url, &h.urlScheme, &h.urlServer, &h.urlPath, &h.postData, &h.contentType,
                           &h.accept, &h.from, &h.ifModifiedSince, &h.referer, &h.pragma, &h.otherHeaders,
                           &h.attachedFile, &h.localFile, &m_headers, &m_statusLine})
        s->clear();
    m_http.urlPort = 80;
}

// Secure example: 26 gives SecurityFlags, 30 is lowered to 29 and gives kHttpProps[28], URL.
// Numbers outside the table give None.
HttpProp HttpEngine::propertyOf(int number) const
{
    if (m_secure) {
        if (number == kSecurityFlagsNumber)
            return HttpProp::SecurityFlags;
        if (number > kSecurityFlagsNumber)
            --number;
    }
    if (number < 1 || number > kHttpPropCount)
        return HttpProp::None;
    return kHttpProps[number - 1];
}

intptr_t HttpEngine::getProperty(int number, int index, int* length)
{
    return getProp(propertyOf(number), index, length);
}

int HttpEngine::setProperty(int number, int index, const char* value, int length)
{
    return setProp(propertyOf(number), index, value, length);
}

// Rebuilds PostData only after a form variable changed. Names "q","page" with values "x","2" give
// "q=x&page=2". An entry never set counts as an empty string.
const std::string& HttpEngine::postData()
{
    if (m_postDirty) {
        m_http.postData.clear();
        for (int i = 0; i < m_formVarCount; ++i) {
            if (i > 0)
                m_http.postData += '&';
            m_http.postData += formEncode(m_formNames[i] ? *m_formNames[i] : std::string());
            m_http.postData += '=';
            m_http.postData += formEncode(m_formValues[i] ? *m_formValues[i] : std::string());
        }
        m_postDirty = false;
    }
    return m_http.postData;
}

intptr_t HttpEngine::getProp(HttpProp prop, int index, int* length)
{
    // Indexes are 1-based and must lie within the current FormVarCount. A missing entry is created
    // empty, so textResult always has a string to return.
    auto formVar = [&](std::vector<std::unique_ptr<std::string>>& table) -> intptr_t {
        if (index < 1 || index > m_formVarCount) {
            setError("VarIndex out of bounds");
            return 0;
        }
        if (!table[index - 1])
            table[index - 1] = std::make_unique<std::string>();
        return textResult(*table[index - 1]);
    };
    switch (prop) {
    case HttpProp::Accept: return textResult(m_http.accept);
    case HttpProp::Action: return 0;
    case HttpProp::AllowCookies: return m_http.allowCookies;
    case HttpProp::AttachedFile: return textResult(m_http.attachedFile);
    case HttpProp::ContentType: return textResult(m_http.contentType);
    case HttpProp::FormVarCount: return m_formVarCount;
    case HttpProp::FormVarNames: return formVar(m_formNames);
    case HttpProp::FormVarValues: return formVar(m_formValues);
    case HttpProp::From: return textResult(m_http.from);
    // No headers give 0 rather than an empty text.
    case HttpProp::Headers: return m_headers.empty() ? 0 : textResult(m_headers);
    case HttpProp::HTTPVersion: return textResult(m_http.httpVersion);
    case HttpProp::IfModifiedSince: return textResult(m_http.ifModifiedSince);
    case HttpProp::KeepAlive: return m_http.keepAlive;
    case HttpProp::LocalFile: return textResult(m_http.localFile);
    case HttpProp::OtherHeaders: return textResult(m_http.otherHeaders);
    case HttpProp::Password: return textResult(m_props.password);
    case HttpProp::PostData:
        // The length is reported separately, since the data may have been assigned with an
        // explicit byte count.
        if (length)
            *length = static_cast<int>(postData().size());
        return textResult(postData());
    case HttpProp::Pragma: return textResult(m_http.pragma);
    case HttpProp::ProxyBypass: return textResult(m_props.proxyBypass);
    case HttpProp::ProxyPassword: return textResult(m_props.proxyPassword);
    case HttpProp::ProxyServer: return textResult(m_props.proxyServer);
    case HttpProp::ProxyUser: return textResult(m_props.proxyUser);
    case HttpProp::ReceivedData:
        if (length)
            *length = static_cast<int>(m_data.size());
        // The length is set even when it is 0. An empty body gives 0 instead of a text.
        return m_data.empty() ? 0 : textResult(m_data);
    case HttpProp::ReceivedDataMax: return m_props.maxDataSize;
    case HttpProp::Referer: return textResult(m_http.referer);
    case HttpProp::SecurityFlags: return m_http.securityFlags;
    case HttpProp::StatusLine: return textResult(m_statusLine);
    case HttpProp::SynchronousEvents: return m_props.eventsThroughWindow;
    case HttpProp::Timeout: return m_timeout;
    case HttpProp::URL: return textResult(m_http.url);
    case HttpProp::URLPath: return textResult(m_http.urlPath);
    case HttpProp::URLPort: return m_http.urlPort;
    case HttpProp::URLScheme: return textResult(m_http.urlScheme);
    case HttpProp::URLServer: return textResult(m_http.urlServer);
    case HttpProp::UseCache: return m_props.useCache;
    case HttpProp::User: return textResult(m_props.user);
    case HttpProp::UserAgent: return textResult(m_http.userAgent);
    case HttpProp::WinInetVersion: return textResult(m_versionText);
    case HttpProp::None: return 0;
    }
    return 0;
}

int HttpEngine::setProp(HttpProp prop, int index, const char* value, int length)
{
    // Read for every property but used only by the numeric ones.
    const int n = intArg(value);
    auto setFormVar = [&](std::vector<std::unique_ptr<std::string>>& table) {
        if (index < 1 || index > m_formVarCount) {
            setError("VarIndex out of bounds");
            return static_cast<int>(kVarIndex);
        }
        table[index - 1] = std::make_unique<std::string>(textArg(value));
        m_postDirty = true;
        return 0;
    };
    switch (prop) {
    case HttpProp::Accept: m_http.accept = textArg(value); return 0;
    case HttpProp::Action: return runAction(n);
    case HttpProp::AllowCookies: m_http.allowCookies = n != 0; return 0;
    case HttpProp::AttachedFile: m_http.attachedFile = textArg(value); return 0;
    case HttpProp::ContentType: m_http.contentType = textArg(value); return 0;
    case HttpProp::FormVarCount:
        // Negative counts become 0. Counts above kMaxFormVars are refused and the current count is
        // kept.
        if (n > kMaxFormVars) {
            setError("value too large");
            return kValueTooLarge;
        }
        m_formVarCount = std::max(n, 0);
        // Entries at or past the new count are dropped: lowering the count from 3 to 1 frees
        // entries 2 and 3, so raising it back to 3 gives them empty.
        for (int i = m_formVarCount; i < kMaxFormVars; ++i) {
            m_formNames[i].reset();
            m_formValues[i].reset();
        }
        m_postDirty = true;
        // Any nonzero count overwrites ContentType with the form type.
        if (m_formVarCount != 0)
            m_http.contentType = "application/x-www-form-urlencoded";
        return 0;
    case HttpProp::FormVarNames: return setFormVar(m_formNames);
    case HttpProp::FormVarValues: return setFormVar(m_formValues);
    case HttpProp::From: m_http.from = textArg(value); return 0;
    case HttpProp::HTTPVersion: m_http.httpVersion = textArg(value); return 0;
    case HttpProp::IfModifiedSince: m_http.ifModifiedSince = textArg(value); return 0;
    case HttpProp::KeepAlive: m_http.keepAlive = n != 0; return 0;
    case HttpProp::LocalFile: m_http.localFile = textArg(value); return 0;
    case HttpProp::OtherHeaders: m_http.otherHeaders = textArg(value); return 0;
    case HttpProp::Password: setFixedText(m_props.password, value, 128); return 0;
    case HttpProp::PostData:
        // A null value clears the data, a negative length takes the text up to its terminator, and
        // otherwise exactly length bytes are taken.
        if (!value)
            m_http.postData.clear();
        else if (length < 0)
            m_http.postData = value;
        else
            m_http.postData.assign(value, static_cast<std::size_t>(length));
        // Raw PostData replaces the form: every variable is dropped, and clearing the dirty flag
        // stops postData() from rebuilding over this text.
        m_formVarCount = 0;
        for (int i = 0; i < kMaxFormVars; ++i) {
            m_formNames[i].reset();
            m_formValues[i].reset();
        }
        m_postDirty = false;
        return 0;
    case HttpProp::Pragma: m_http.pragma = textArg(value); return 0;
    case HttpProp::ProxyBypass: m_props.proxyBypass = textArg(value); return 0;
    case HttpProp::ProxyPassword: m_props.proxyPassword = textArg(value); return 0;
    case HttpProp::ProxyServer: m_props.proxyServer = textArg(value); return 0;
    case HttpProp::ProxyUser: m_props.proxyUser = textArg(value); return 0;
    case HttpProp::ReceivedDataMax: m_props.maxDataSize = n; return 0;
    case HttpProp::Referer: m_http.referer = textArg(value); return 0;
    case HttpProp::SecurityFlags: m_http.securityFlags = static_cast<unsigned>(n); return 0;
    case HttpProp::SynchronousEvents: m_props.eventsThroughWindow = n != 0; return 0;
    case HttpProp::Timeout: m_timeout = n; return 0;
    case HttpProp::URL: return setUrl(textArg(value));
    case HttpProp::URLPath: m_http.urlPath = textArg(value); return 0;
    // Keeps the low 16 bits: 65616 becomes 80.
    case HttpProp::URLPort: m_http.urlPort = n & 0xffff; return 0;
    case HttpProp::URLScheme: {
        const int code = schemeCode(textArg(value));
        // An unknown scheme leaves both the code and the text as they were.
        if (code == 0) {
            setError("Specified URLScheme is invalid.");
            return kBadScheme;
        }
        m_http.schemeCode = code;
        m_http.urlScheme = textArg(value);
        return 0;
    }
    case HttpProp::URLServer: m_http.urlServer = textArg(value); return 0;
    case HttpProp::UseCache: m_props.useCache = n != 0; return 0;
    case HttpProp::User: setFixedText(m_props.user, value, 128); return 0;
    case HttpProp::UserAgent: m_http.userAgent = textArg(value); return 0;
    case HttpProp::Headers:
    case HttpProp::ReceivedData:
    case HttpProp::StatusLine:
    case HttpProp::WinInetVersion:
    case HttpProp::None:
        // Headers, ReceivedData, StatusLine and WinInetVersion are read-only, and unknown numbers
        // are refused the same way.
        return -1;
    }
    return -1;
}

int HttpEngine::setUrl(const std::string& url)
{
    // Every part, the credentials included, comes from this URL alone: a part it does not name,
    // or a URL that cannot be read, leaves that part empty, so nothing of an earlier URL (least
    // of all its user name and password) goes to the server this one names.
    m_http.url = url;
    m_http.urlScheme.clear();
    m_http.urlServer.clear();
    m_http.urlPath.clear();
    m_http.urlPort = 80;
    m_props.user.clear();
    m_props.password.clear();
    // A URL without "://", or with an unknown scheme, returns 0 with every part left cleared.
    const std::size_t sep = url.find("://");
    if (sep == std::string::npos)
        return 0;
    const std::string scheme = url.substr(0, sep);
    const int code = schemeCode(scheme);
    if (code == 0)
        return 0;
    const std::size_t authStart = sep + 3;
    std::size_t authEnd = url.find_first_of("/?#", authStart);
    if (authEnd == std::string::npos)
        authEnd = url.size();
    std::string authority = url.substr(authStart, authEnd - authStart);
    std::string user, password;
    // rfind keeps any earlier '@' in the user part: "u@x:p@h" gives user info "u@x:p" and host
    // "h". A password is taken only after a colon.
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
        const std::string info = authority.substr(0, at);
        authority.erase(0, at + 1);
        const std::size_t colon = info.find(':');
        user = percentDecode(info.substr(0, colon));
        if (colon != std::string::npos)
            password = percentDecode(info.substr(colon + 1));
    }
    std::string host = authority;
    int port = defaultPort(code);
    // A colon counts as a port separator only after the last ']'. So "[::1]" keeps its brackets
    // with the default port, and "[::1]:81" gives host "[::1]" and port 81.
    const std::size_t close = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
        host = authority.substr(0, colon);
        const std::string digits = authority.substr(colon + 1);
        // Allowing at most five digits keeps stoi within range. "99999" then fails the 65535
        // check, and both failures leave the parts cleared.
        if (digits.empty() || digits.size() > 5
            || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return 0;
        port = std::stoi(digits);
        if (port > 65535)
            return 0;
    }
    if (host.empty())
        return 0;
    m_http.urlScheme = scheme;
    m_http.urlServer = host;
    m_http.urlPort = port;
    m_http.schemeCode = code;
    std::string path = url.substr(authEnd);
    if (const std::size_t hash = path.find('#'); hash != std::string::npos)
        path.erase(hash);
    m_http.urlPath = path;
    setFixedText(m_props.user, user.c_str(), 129);
    setFixedText(m_props.password, password.c_str(), 129);
    return 0;
}

int HttpEngine::eventId(int kind) const
{
    // Unknown kinds map to 0.
    switch (kind) {
    case kEvEndTransfer: return 1;
    case kEvError: return 2;
    case kEvHeader: return 3;
    case kEvStartTransfer: return 4;
    case kEvStatus: return 5;
    case kEvTransfer: return 6;
    default: return 0;
    }
}

void HttpEngine::interruptIo()
{
    KitEngine::interruptIo();
}

void HttpEngine::beginAction(int action)
{
    // Runs on the caller's thread before the worker starts.
    KitEngine::beginAction(action);
    // Action 4 only clears properties: it does so here, where the caller's Sets happen.
    if (action == 4)
        clearRequest();
    postData();   // form variables are encoded here, so the worker never touches them
    // The worker reads only this copy, so Sets made while a request runs take effect at the next
    // action.
    m_httpRun = m_http;
}

int HttpEngine::performAction(int action)
{
    // The error and Content-Length of the previous action are cleared first.
    clearError();
    m_contentLength = 0;
    switch (action) {
    // Action 0 ends a kept connection and closes any open local file.
    case 0:
        m_session.close();
        m_file.close();
        return 0;
    case 1: return request("GET", false, false);
    case 2: return request("POST", true, false);
    case 3: return request("HEAD", false, true);
    case 4: return 0;   // done as it started, on the caller's thread (beginAction)
    case 5: return request("PUT", true, false);
    // Unknown actions do nothing and succeed.
    default: return 0;
    }
}

void HttpEngine::flushHeaders()
{
    // Set first, so the header events are raised only once per request.
    m_headersRaised = true;
    for (auto& [name, value] : m_replyHeaders)
        raise(kEvHeader, {EventArg::text(name), EventArg::text(value)});
    // ReceivedData is emptied at the start of the body, so it holds only the final reply's body.
    m_data.clear();
    raise(kEvStartTransfer, {});
}

size_t HttpEngine::onHeader(char* data, size_t size, size_t n, void* self)
{
    auto* e = static_cast<HttpEngine*>(self);
    // Returning size * n tells the library the header was accepted. Every path here does so.
    std::string line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    // With a redirect, "HTTP/1.1 301" and then "HTTP/1.1 200" both arrive. The second resets the
    // lists, so only the final reply's headers are kept and raised.
    if (line.rfind("HTTP/", 0) == 0) {
        // A new reply (after a redirect, an authentication round or an interim reply).
        e->m_statusLine = line;
        e->m_headers.clear();
        e->m_replyHeaders.clear();
        e->m_contentLength = 0;
        return size * n;
    }
    // The blank line ending a header block is skipped.
    if (line.empty())
        return size * n;
    e->m_headers += line + "\r\n";
    std::string name = line, value;
    if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
        name = line.substr(0, colon);
        std::size_t v = colon + 1;
        // Only spaces are skipped before the value. A line without a colon becomes a name with an
        // empty value.
        while (v < line.size() && line[v] == ' ')
            ++v;
        value = line.substr(v);
    }
    if (strcasecmp(name.c_str(), "Content-Length") == 0)
        e->m_contentLength = parseContentLength(value);
    e->m_replyHeaders.emplace_back(std::move(name), std::move(value));
    return size * n;
}

void HttpEngine::finishLocalFile()
{
    // The writer holds small pieces back, so the last of the body may fail only here.
    if (m_file.isOpen() && !m_file.close() && m_bodyResult == 0) {
        setError("Error writing to LocalFile");
        m_bodyResult = kLocalFileError;
        m_skipEnd = true;
    }
}

size_t HttpEngine::onBody(char* data, size_t size, size_t n, void* self)
{
    auto* e = static_cast<HttpEngine*>(self);
    const size_t count = size * n;
    // The first body chunk raises the headers and the start event before any transfer event.
    if (!e->m_headersRaised)
        e->flushHeaders();
    // With maxDataSize 1000, 900 bytes kept and a 200-byte chunk, 1100 exceeds the limit.
    // Returning 0 makes the library stop with a write error. m_skipEnd stays false, so request
    // still raises the end event and returns kOutOfMemory unless the status line sets its own
    // error.
    if (e->m_run.maxDataSize != 0
        && e->m_data.size() + count > static_cast<std::size_t>(e->m_run.maxDataSize)) {
        e->m_bodyResult = kOutOfMemory;
        return 0;
    }
    // The file is opened at the first chunk, so a reply with no body creates no file.
    if (!e->m_httpRun.localFile.empty() && !e->m_file.isOpen()) {
        if (!e->m_file.open(e->m_httpRun.localFile)) {
            e->setError("Can't open local file for writing.");
            e->m_bodyResult = kCantOpenLocalFile;
            e->m_skipEnd = true;
            return 0;
        }
    }
    if (e->m_file.isOpen() && !e->m_file.write(data, count)) {
        e->m_file.close();
        e->setError("Error writing to LocalFile");
        e->m_bodyResult = kLocalFileError;
        e->m_skipEnd = true;
        return 0;
    }
    // The body is kept in ReceivedData only while maxDataSize is nonzero; with 0 it goes only to
    // the events and the local file.
    if (e->m_run.maxDataSize != 0)
        e->m_data.append(data, count);
    e->m_total += static_cast<long>(count);
    // Each transfer event carries the running byte total and the chunk itself.
    e->raise(kEvTransfer, {EventArg::integer(e->m_total), EventArg::block(std::string(data, count))});
    return count;
}

// Every header line of a request, in the order they go out. The properties' headers come
// first, then OtherHeaders line by line; a line naming a header already listed, in any case,
// takes that header's place, so no header goes out twice. A name with nothing after its colon
// keeps out a header the transfer library would add by itself (the library's own Accept,
// Expect and a POST's form type are never asked for); Host stays the library's unless
// OtherHeaders names it.
std::vector<std::string> HttpEngine::requestHeaderLines(const HttpSettings& h)
{
    std::vector<std::string> lines;
    auto put = [&lines](const std::string& line) {
        const std::string name = headerName(line);
        // Replacing a header in place keeps its first position. An OtherHeaders line "accept:
        // text/html" takes the Accept line's slot.
        const auto same = std::find_if(lines.begin(), lines.end(), [&name](const std::string& l) {
            return strcasecmp(headerName(l).c_str(), name.c_str()) == 0;
        });
        if (same != lines.end())
            *same = line;
        else
            lines.push_back(line);
    };
    auto property = [&put](const char* name, const std::string& value) {
        // An empty value gives "Name:" with nothing after the colon, so Accept and Content-Type
        // always appear in the list, even when empty.
        put(value.empty() ? std::string(name) + ":" : std::string(name) + ": " + value);
    };
    property("Accept", h.accept);
    property("User-Agent", h.userAgent);
    if (!h.referer.empty())
        property("Referer", h.referer);
    put("Expect:");
    property("Content-Type", h.contentType);
    if (!h.from.empty())
        property("From", h.from);
    if (!h.ifModifiedSince.empty())
        property("If-Modified-Since", h.ifModifiedSince);
    if (!h.pragma.empty())
        property("Pragma", h.pragma);
    // An HTTP/1.0 server closes after its reply unless asked not to.
    if (h.keepAlive)
        put("Connection: Keep-Alive");
    // Lines are split on LF with a trailing CR removed, and blank lines are skipped. Setting start
    // past the end ends the loop after the last line.
    for (std::size_t start = 0; start < h.otherHeaders.size();) {
        std::size_t end = h.otherHeaders.find('\n', start);
        if (end == std::string::npos)
            end = h.otherHeaders.size();
        std::string line = h.otherHeaders.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            put(line);
        start = end + 1;
    }
    return lines;
}

int HttpEngine::request(const char* verb, bool withBody, bool headOnly)
{
    m_statusLine.clear();
    m_headers.clear();
    // Plain HTTP is always allowed; HTTPS only in the secure engine.
    if (!(m_httpRun.schemeCode == 3 || (m_secure && m_httpRun.schemeCode == 4))) {
        setError("Specified URLScheme is invalid.");
        return kBadScheme;
    }
    if (m_httpRun.urlServer.empty()) {
        setError("No server specified in URL.");
        return kNoServer;
    }
    // The body: PostData, then the attached file.
    std::string body;
    // Only POST and PUT carry a body. The attached file is read whole into memory in 32000-byte
    // pieces after PostData.
    if (withBody) {
        body = m_httpRun.postData;
        if (!m_httpRun.attachedFile.empty()) {
            std::FILE* f = std::fopen(m_httpRun.attachedFile.c_str(), "rb");
            if (!f) {
                setError("Can't open attached file for reading.");
                return kCantOpenLocalFile;
            }
            char chunk[32000];
            size_t got;
            while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
                body.append(chunk, got);
            const bool failed = std::ferror(f) != 0;
            std::fclose(f);
            if (failed) {
                setError("Can't read from attached file.");
                return kLocalFileError;
            }
        }
    }
    // SecurityFlags are passed only by the secure engine.
    if (!m_session.startTransfer(m_secure ? m_httpRun.securityFlags : 0))
        return kOutOfMemory;
    CURL* c = m_session.handle();

    const bool secureScheme = m_httpRun.schemeCode == 4;
    std::string host = m_httpRun.urlServer;
    // "::1" becomes "[::1]", while a server already in brackets is left as it is.
    if (host.find(':') != std::string::npos && host.front() != '[')
        host = "[" + host + "]";
    // An empty path becomes "/", and "a" becomes "/a".
    std::string path = m_httpRun.urlPath.empty() ? "/" : m_httpRun.urlPath;
    if (path.front() != '/')
        path.insert(path.begin(), '/');
    const std::string url = std::string(secureScheme ? "https://" : "http://") + host + ":"
        + std::to_string(m_httpRun.urlPort) + path;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Redirects never leave HTTPS; plain HTTP may move to HTTPS only where the caller allows it.
    // The library checks every request of a transfer, redirects included, against the protocols
    // allowed for the transfer as well as those allowed for redirects, so both lists say it.
    const bool toHttps = m_secure && (m_httpRun.securityFlags & kIgnoreRedirectToHttps);
    // Example: a plain request in the secure engine with kIgnoreRedirectToHttps set allows
    // "http,https". An https request allows only "https".
    const char* const protocols = secureScheme ? "https" : (toHttps ? "http,https" : "http");
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // The server's request takes its agent from the header list below; this one is for a
    // proxy's tunnel request, which never sees that list.
    curl_easy_setopt(c, CURLOPT_USERAGENT, m_httpRun.userAgent.c_str());
    // Any other version text leaves the library's own choice.
    if (m_httpRun.httpVersion == "HTTP/1.0")
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    else if (m_httpRun.httpVersion == "HTTP/1.1")
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    m_session.keepCookies(m_httpRun.allowCookies);
    m_session.setProxy(m_run.proxyServer, m_run.proxyBypass);
    // Proxy credentials are set only when both the user and the password are given.
    if (!m_run.proxyUser.empty() && !m_run.proxyPassword.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, m_run.proxyUser.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, m_run.proxyPassword.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    }
    if (!m_run.user.empty() || !m_run.password.empty()) {
        // Credentials go out only when the server asks for them, never to another host.
        curl_easy_setopt(c, CURLOPT_USERNAME, m_run.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, m_run.password.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }

    curl_slist* headers = nullptr;
    for (const std::string& line : requestHeaderLines(m_httpRun))
        headers = curl_slist_append(headers, line.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

    if (headOnly) {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (withBody) {
        // PUT sends its body the same way as POST, with only the method name changed.
        if (std::strcmp(verb, "POST") != 0)
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, verb);
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        // The library reads these bytes from body during perform, so body must stay alive until
        // after the perform call below.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &HttpEngine::onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &HttpEngine::onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);

    // The transfer library's progress as status events: resolving, connecting, sending, the
    // first reply of every request it makes (redirects and authentication rounds included),
    // a redirect with the new request's look-up, and the closing of a connection it opened.
    int openConnections = 0;
    // Captures openConnections by reference, so the callback must be removed before this function
    // returns.
    m_session.onTraffic = [this, &openConnections](curl_infotype type, const std::string& text) {
        if (type == CURLINFO_TEXT) {
            static const std::string kRedirect = "Issue another request to this URL: '";
            if (text.rfind(kRedirect, 0) == 0) {
                std::string target = text.substr(kRedirect.size());
                if (!target.empty() && target.back() == '\'')
                    target.pop_back();
                raiseStatus(110, "An HTTP request is about to automatically redirect the request to " + target);
                raiseStatus(10, "Looking up the IP address " + hostOfUrl(target));
            } else if (text.rfind("Closing connection", 0) == 0) {
                // Also said of a connection that never opened (a refused connect).
                if (openConnections > 0) {
                    --openConnections;
                    raiseStatus(50, "Closing the connection to the server.");
                    raiseStatus(51, "Successfully closed the connection to the server.");
                }
            } else if (text.rfind("Trying ", 0) == 0) {
                std::string address = text.substr(7);
                if (const std::size_t dots = address.find("..."); dots != std::string::npos)
                    address.erase(dots);
                raiseStatus(11, "Successfully found the IP address " + address);
                raiseStatus(20, "Connecting to the socket address " + address);
            } else if (text.rfind("Re-using existing connection", 0) == 0) {
                // Example: a kept connection is reused, so its later "Closing connection" message
                // is matched and reported.
                ++openConnections;   // kept from an earlier request: its close is this one's
            } else if (text.rfind("Connected to ", 0) == 0) {
                ++openConnections;
                const std::size_t open = text.find('('), close = text.find(')');
                raiseStatus(21, "Successfully connected to "
                                    + (open != std::string::npos && close > open
                                           ? text.substr(open + 1, close - open - 1)
                                           : text.substr(13)));
            }
        } else if (type == CURLINFO_HEADER_OUT) {
            raiseStatus(30, "Sending the information request to the server.");
            raiseStatus(31, "Successfully sent the information request to the server.");
            raiseStatus(40, "Waiting for the server to respond to a request.");
        } else if (type == CURLINFO_HEADER_IN && text.rfind("HTTP/", 0) == 0) {
            raiseStatus(41, "Successfully received a response from the server.");
        }
    };
    // The callbacks read these fields, so they are reset before every transfer.
    m_replyHeaders.clear();
    m_headersRaised = false;
    m_bodyResult = 0;
    m_skipEnd = false;
    m_total = 0;

    // Status 10 for the first server. Lookups after a redirect are raised from the trace callback.
    raiseStatus(10, "Looking up the IP address " + m_httpRun.urlServer);
    const CURLcode rc = m_session.perform();
    // The header list must outlive perform, so it is freed only after it.
    curl_slist_free_all(headers);
    // Cleared here because the callback refers to openConnections, a local variable of this
    // function.
    m_session.onTraffic = nullptr;
    finishLocalFile();
    // The connection goes when the request ends, once its outcome is read, unless KeepAlive
    // asks to keep it; always when the request failed or was interrupted (its sockets shut
    // down). Redirects and authentication rounds inside the request use it all the same. The
    // cookies outlive the handle.
    struct SessionEnd {
        CurlSession& session;
        bool keep;
        ~SessionEnd()
        {
            if (!keep)
                session.close();
        }
    } const sessionEnd{m_session, m_httpRun.keepAlive && rc == CURLE_OK && !interrupted()};
    // A transfer cut off by the caller is no success: the local file or the data holds only part
    // of the reply, and a 0 would hand it on as the whole.
    if (interrupted())
        return kInterrupted;
    // Local file failures return at once, with no end event.
    if (m_bodyResult != 0 && m_skipEnd)
        return m_bodyResult;
    if (rc != CURLE_OK && m_bodyResult == 0) {
        int code = m_session.errorCode(rc);
        // A redirect to a scheme this request may not follow.
        if (rc == CURLE_UNSUPPORTED_PROTOCOL && !m_statusLine.empty())
            code = secureScheme ? 12040 : 12039;
        // The error text is set only when the session has one for the code.
        if (const std::string why = m_session.failureText(code); !why.empty())
            setError(why);
        return code;
    }
    // A reply with no body, such as a HEAD, raises its headers and start event here.
    if (!m_headersRaised)
        flushHeaders();
    raise(kEvEndTransfer, {});
    int result = m_bodyResult;
    // "HTTP/1.1 404 Not Found" sets the error "404 Not Found" and returns kStatusNotOk, replacing
    // any earlier result such as kOutOfMemory. A status line with nothing after its space keeps
    // the body result.
    if (const std::size_t blank = m_statusLine.find(' ');
        blank != std::string::npos && blank + 1 < m_statusLine.size()
        && m_statusLine[blank + 1] != '2') {
        setError(m_statusLine.substr(blank + 1));
        result = kStatusNotOk;
    }
    return result;
}

} // namespace ornel2
