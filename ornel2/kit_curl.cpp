/*
 * Wraps a libcurl easy handle for the kit's transfers. A session keeps its handle and connections
 * between requests, and startTransfer builds a new handle when the certificate relaxations change.
 * Every handle gets the same callbacks from setCommonOptions: sockets are recorded in the shared
 * SocketSet so another thread can shut them down, progress polls the abort predicate, and debug
 * splits incoming header lines for onServerLine. verifyCertificate finds its session through an
 * SSL_CTX ex-data slot filled by sslContextCallback, clears the relaxed errors and records the
 * first unrelaxed one, which errorCode and failureText turn into kit numbers and text.
 */
#include "ornel2/kit_curl.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <mutex>

namespace ornel2 {

namespace {

// Runs libcurl's process-wide setup once, however many sessions are constructed and on whichever
// threads they are made.
void initGlobal()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Errors that kIgnoreCertDate relaxes; errorCode also uses them to report 12037 rather than 12045.
bool isDateError(int e)
{
    return e == X509_V_ERR_CERT_HAS_EXPIRED || e == X509_V_ERR_CERT_NOT_YET_VALID;
}

// Chain errors where the issuer is untrusted or cannot be found; kIgnoreUnknownCa relaxes them,
// and failureText uses them to explain a machine with no trusted file.
bool isUnknownCaError(int e)
{
    return e == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT || e == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN
        || e == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY
        || e == X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE
        || e == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT;
}

// One ex-data slot number for the whole process, allocated on the first call; each SSL_CTX stores
// its owning CurlSession under it.
int sessionIndex()
{
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// OpenSSL calls this for each certificate in the chain; a nonzero ok means the certificate already
// passed, so it is accepted unchanged.
int verifyCertificate(int ok, X509_STORE_CTX* store)
{
    if (ok)
        return 1;
    // Walks from the store context to the SSL connection, then to its SSL_CTX, then to the session
    // that sslContextCallback stored there; if either link is missing, the failure stands.
    auto* ssl = static_cast<SSL*>(
        X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* session = ssl ? static_cast<CurlSession*>(
                              SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), sessionIndex()))
                        : nullptr;
    const int error = X509_STORE_CTX_get_error(store);
    if (session) {
        const unsigned flags = session->security();
        // A relaxed error is reset to X509_V_OK and accepted. Example: an expired certificate
        // passes with flags 2, but fails with flags 16 alone.
        if ((isDateError(error) && (flags & kIgnoreCertDate))
            || (isUnknownCaError(error) && (flags & kIgnoreUnknownCa))) {
            X509_STORE_CTX_set_error(store, X509_V_OK);
            return 1;
        }
        // Only the first unrelaxed error is kept; perform resets it to 0 before each transfer.
        if (session->m_verifyError == 0)
            session->m_verifyError = error;
    }
    // Returning 0 fails the handshake, and errorCode later reads the recorded error.
    return 0;
}

// The file of trusted authorities certificates are checked against: the one the caller names in
// SSL_CERT_FILE (as for every OpenSSL program), else the system's bundle that libcurl was built
// to read. Empty when that file is not there (a machine without the system's certificates).
std::string trustedAuthoritiesFile()
{
    std::string file;
    if (const char* own = std::getenv("SSL_CERT_FILE"); own && *own) {
        file = own;
    } else {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        if (info && info->age >= CURLVERSION_SEVENTH && info->cainfo)
            file = info->cainfo;
    }
    // A file that is named but not readable now gives the empty result, the same as no name at
    // all.
    return !file.empty() && ::access(file.c_str(), R_OK) == 0 ? file : std::string();
}

} // namespace

// kept is a plain function pointer, so only capture-less lambdas convert to it. Each refused byte
// becomes three characters in upper-case hex: a space (0x20) becomes "%20".
std::string percentEncode(const std::string& s, bool (*kept)(unsigned char))
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (kept(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string escapePathSegment(const std::string& s)
{
    // Keeps letters, digits and "-._~"; everything else, including '/' and bytes of 0x80 and
    // above, is escaped, so "a b/c" becomes "a%20b%2Fc".
    return percentEncode(s, [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
    });
}

std::string percentDecode(const std::string& s)
{
    auto hexValue = [](char c) {
        return c >= '0' && c <= '9' ? c - '0'
            : c >= 'A' && c <= 'F'  ? c - 'A' + 10
            : c >= 'a' && c <= 'f'  ? c - 'a' + 10
                                    : -1;
    };
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A '%' needs two characters after it, so a trailing "%4" is copied as it is. "%41" gives
        // 'A'; "%4G" stays "%4G" because low is -1.
        const int high = s[i] == '%' && i + 2 < s.size() ? hexValue(s[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(s[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

CurlSession::CurlSession(SocketSet& sockets, std::function<bool()> aborted)
    : m_sockets(sockets), m_aborted(std::move(aborted))
{
    // Only the global setup happens here; the handle itself is made later by reopen.
    initGlobal();
}

CurlSession::~CurlSession()
{
    // The share is cleaned up only after the handle that uses it is gone.
    close();   // the handle first: it holds the cookie store
    if (m_cookies)
        curl_share_cleanup(m_cookies);
}

bool CurlSession::reopen()
{
    close();
    // A new handle has no cookie engine, so keepCookies must start it again.
    m_cookieEngineStarted = false;
    m_curl = curl_easy_init();
    if (m_curl)
        setCommonOptions();
    return m_curl != nullptr;
}

void CurlSession::close()
{
    if (m_curl)
        curl_easy_cleanup(m_curl);
    m_curl = nullptr;
}

void CurlSession::resetOptions()
{
    if (!m_curl)
        return;
    // The handle keeps the cookie file names it was given in a list a reset forgets without
    // freeing: the list is emptied first (the cookies themselves stay in the shared store).
    if (m_cookieEngineStarted) {
        curl_easy_setopt(m_curl, CURLOPT_COOKIEFILE, nullptr);
        m_cookieEngineStarted = false;
    }
    curl_easy_reset(m_curl);
    setCommonOptions();
}

bool CurlSession::startTransfer(unsigned security)
{
    if (m_curl && security == m_security) {
        resetOptions();
        return true;
    }
    // The mask is stored before reopen, so setCommonOptions sets VERIFYHOST for the new
    // relaxations.
    m_security = security;
    return reopen();
}

void CurlSession::keepCookies(bool on)
{
    // Expects an open handle, since it sets options on m_curl without checking. If the new share
    // cannot be set to share cookies, it is dropped, and the handle then gets no share and no
    // cookie engine.
    if (on && !m_cookies) {
        m_cookies = curl_share_init();
        if (m_cookies && curl_share_setopt(m_cookies, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK) {
            curl_share_cleanup(m_cookies);
            m_cookies = nullptr;
        }
    }
    // The handle keeps the store it was given across resets: one that must not use it is
    // parted from it.
    curl_easy_setopt(m_curl, CURLOPT_SHARE, on ? m_cookies : nullptr);
    // Naming the empty cookie file starts the handle's cookie engine over the shared store.
    if (on && m_cookies && !m_cookieEngineStarted) {
        curl_easy_setopt(m_curl, CURLOPT_COOKIEFILE, "");
        m_cookieEngineStarted = true;
    }
}

void CurlSession::setProxy(const std::string& server, const std::string& bypass)
{
    // A bypass list of exactly "*" means a direct connection, whatever the environment says.
    if (bypass == "*") {
        curl_easy_setopt(m_curl, CURLOPT_PROXY, "");
        return;
    }
    // An empty server sets no proxy, which leaves libcurl's own choice, such as its proxy
    // environment variables, in force.
    if (!server.empty())
        curl_easy_setopt(m_curl, CURLOPT_PROXY, server.c_str());
    if (!bypass.empty())
        curl_easy_setopt(m_curl, CURLOPT_NOPROXY, bypass.c_str());
}

void CurlSession::setSecurity(unsigned flags)
{
    m_security = flags;
}

void CurlSession::setCommonOptions()
{
    // Stops libcurl from using signals for timeouts, which matters when transfers run off the main
    // thread.
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(m_curl, CURLOPT_OPENSOCKETFUNCTION, &CurlSession::openSocket);
    curl_easy_setopt(m_curl, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_CLOSESOCKETFUNCTION, &CurlSession::closeSocket);
    curl_easy_setopt(m_curl, CURLOPT_CLOSESOCKETDATA, this);
    // Progress callbacks stay on so progress() can abort the transfer; VERBOSE stays on so debug()
    // receives the lines that feed onTraffic and onServerLine.
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &CurlSession::progress);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(m_curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(m_curl, CURLOPT_DEBUGFUNCTION, &CurlSession::debug);
    curl_easy_setopt(m_curl, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_SSL_CTX_FUNCTION, &CurlSession::sslContextCallback);
    curl_easy_setopt(m_curl, CURLOPT_SSL_CTX_DATA, this);
    // Certificates are checked unless the caller relaxed a check on this object.
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, (m_security & kIgnoreCertName) ? 0L : 2L);
}

CURLcode CurlSession::perform()
{
    // Per-transfer state is cleared so errorCode and failureText describe only this transfer, and
    // a header fragment left by a failed transfer does not start the next one.
    m_verifyError = 0;
    m_errorBuffer[0] = 0;
    m_partialLine.clear();
    // Without a file of authorities none is loaded, rather than failing every secure transfer
    // on the missing file: a check the caller relaxed still passes, and a strict one fails as
    // an unknown authority, with the reason (failureText).
    const std::string authorities = trustedAuthoritiesFile();
    m_noTrustedAuthorities = authorities.empty();
    // Set on every transfer because resetOptions restores libcurl's defaults, and because the
    // environment or the file may have changed since the last transfer.
    curl_easy_setopt(m_curl, CURLOPT_CAINFO, m_noTrustedAuthorities ? nullptr : authorities.c_str());
    if (m_noTrustedAuthorities)
        curl_easy_setopt(m_curl, CURLOPT_CAPATH, nullptr);
    // Set again because setSecurity can change the mask without a new handle.
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, (m_security & kIgnoreCertName) ? 0L : 2L);
    return curl_easy_perform(m_curl);
}

int CurlSession::errorCode(CURLcode rc) const
{
    // Example for CURLE_PEER_FAILED_VERIFICATION: an unrelaxed expired certificate gives 12037, an
    // unknown authority gives 12045, and a failure with no recorded certificate error gives 12038.
    switch (rc) {
    case CURLE_OK:
        return 0;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return 12006;
    case CURLE_URL_MALFORMAT:
        return 12005;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return 12165;
    case CURLE_COULDNT_RESOLVE_HOST:
        return 12007;
    case CURLE_COULDNT_CONNECT:
        return 12029;
    case CURLE_OPERATION_TIMEDOUT:
        return 12002;
    case CURLE_LOGIN_DENIED:
        return 12015;
    case CURLE_TOO_MANY_REDIRECTS:
        return 12156;
    case CURLE_ABORTED_BY_CALLBACK:
        return 12017;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return 12030;
    case CURLE_SEND_ERROR:
        return 12031;
    case CURLE_WEIRD_SERVER_REPLY:
        return 12152;
    case CURLE_PEER_FAILED_VERIFICATION:
        if (isDateError(m_verifyError))
            return 12037;
        if (m_verifyError != 0)
            return 12045;
        return 12038;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED:
        return 12157;
    case CURLE_OUT_OF_MEMORY:
        return kOutOfMemory;
    default:
        // The server refused a command: its reply is the text.
        return 12003;
    }
}

std::string CurlSession::failureText(int code) const
{
    // Only an unknown-authority failure on a machine with no trusted file gets its own advice;
    // 12003 returns the library's error buffer.
    if (code == 12045 && m_noTrustedAuthorities && isUnknownCaError(m_verifyError))
        return "[12045] Invalid Certification Authority. No trusted certificates are installed on "
               "this machine: install the system's certificates (the ca-certificates package), "
               "name a file of trusted certificates in SSL_CERT_FILE, or relax the check with "
               "the SecurityFlags property.";
    if (code == 12003)
        return m_errorBuffer;
    return {};
}

CURLcode CurlSession::sslContextCallback(CURL*, void* sslCtx, void* self)
{
    auto* ctx = static_cast<SSL_CTX*>(sslCtx);
    // Runs for each SSL_CTX that libcurl builds. Storing this session there is what lets
    // verifyCertificate read its flags, and the verify callback is replaced with
    // verifyCertificate.
    SSL_CTX_set_ex_data(ctx, sessionIndex(), self);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, &verifyCertificate);
    return CURLE_OK;
}

curl_socket_t CurlSession::openSocket(void* self, curlsocktype, struct curl_sockaddr* address)
{
    auto* s = static_cast<CurlSession*>(self);
    // SOCK_CLOEXEC keeps the socket out of child processes. The socket is registered so the
    // interrupt can shut it down, and if an abort was already asked for, it is shut down at once.
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0)
        return CURL_SOCKET_BAD;
    s->m_sockets.add(fd);
    if (s->m_aborted())
        ::shutdown(fd, SHUT_RDWR);
    return fd;
}

int CurlSession::closeSocket(void* self, curl_socket_t fd)
{
    // Removed from the set before the close, so the interrupt never shuts down a descriptor number
    // that has been reused elsewhere.
    static_cast<CurlSession*>(self)->m_sockets.remove(fd);
    return ::close(fd);
}

int CurlSession::progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which errorCode maps to
    // 12017.
    return static_cast<CurlSession*>(self)->m_aborted() ? 1 : 0;
}

int CurlSession::debug(CURL*, curl_infotype type, char* data, size_t size, void* self)
{
    auto* s = static_cast<CurlSession*>(self);
    if (s->onTraffic) {
        std::string text;
        // Only library text and incoming headers pass their content to onTraffic; other kinds pass
        // an empty string with their type.
        if (type == CURLINFO_TEXT || type == CURLINFO_HEADER_IN) {
            text.assign(data, size);
            text.erase(0, text.find_first_not_of(' '));
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
        }
        s->onTraffic(type, text);
    }
    if (type != CURLINFO_HEADER_IN || !s->onServerLine)
        return 0;
    // A header may arrive split across calls; the unfinished rest waits in m_partialLine until its
    // newline arrives.
    s->m_partialLine.append(data, size);
    // A line without end is handed on in pieces: the reader bounds what it keeps.
    constexpr std::size_t kMaxLine = 64 * 1024;
    // Example: 150 KiB with no newline is handed on as two 64 KiB pieces, and 22 KiB stays held.
    while (s->m_partialLine.size() > kMaxLine && s->m_partialLine.find('\n') == std::string::npos) {
        s->onServerLine(s->m_partialLine.substr(0, kMaxLine));
        s->m_partialLine.erase(0, kMaxLine);
    }
    std::size_t eol;
    // Each complete line is handed on without its LF or CRLF; the blank line that ends the headers
    // is handed on as an empty string.
    while ((eol = s->m_partialLine.find('\n')) != std::string::npos) {
        std::string line = s->m_partialLine.substr(0, eol);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        s->m_partialLine.erase(0, eol + 1);
        s->onServerLine(line);
    }
    return 0;
}

} // namespace ornel2
