#include "ornel2/ftp_engine.h"

#include "wirebeck/local_file_writer.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>
#include <strings.h>
#include <vector>

namespace ornel2 {

namespace {

enum FtpEvent { kDirList = 1, kEndTransfer, kFtpError, kPITrail, kStartTransfer, kTransfer };

struct ListEntry {
    std::string name;
    bool directory = false;
    unsigned long size = 0;
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
};

int monthNumber(const std::string& m)
{
    static const char* names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                  "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int i = 0; i < 12; ++i)
        if (strncasecmp(m.c_str(), names[i], 3) == 0 && m.size() == 3)
            return i + 1;
    return 0;
}

// One line of a Unix-style detailed listing ("drwxr-xr-x 2 u g 4096 Jan 02 10:20 name").
bool parseListLine(const std::string& line, ListEntry& e)
{
    std::istringstream in(line);
    std::string perms, links, owner, group, size, month, day, timeOrYear;
    if (!(in >> perms >> links >> owner >> group >> size >> month >> day >> timeOrYear))
        return false;
    const int mon = monthNumber(month);
    if (mon == 0 || perms.size() < 10)
        return false;
    std::string name;
    std::getline(in, name);
    const std::size_t start = name.find_first_not_of(' ');
    if (start == std::string::npos)
        return false;
    name.erase(0, start);
    if (perms[0] == 'l') {
        if (const std::size_t arrow = name.find(" -> "); arrow != std::string::npos)
            name.erase(arrow);
    }
    e.name = name;
    e.directory = perms[0] == 'd';
    e.size = std::strtoul(size.c_str(), nullptr, 10);
    e.month = mon;
    e.day = std::atoi(day.c_str());
    if (const std::size_t colon = timeOrYear.find(':'); colon != std::string::npos) {
        // Recent entries show a time instead of the year.
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&now, &tm);
        e.year = tm.tm_year + 1900;
        if (mon > tm.tm_mon + 1 + 1)
            --e.year;
        e.hour = std::atoi(timeOrYear.substr(0, colon).c_str());
        e.minute = std::atoi(timeOrYear.substr(colon + 1).c_str());
    } else {
        e.year = std::atoi(timeOrYear.c_str());
    }
    return true;
}

std::string format(const char* fmt, int a, int b, int c)
{
    char text[32];
    std::snprintf(text, sizeof text, fmt, a, b, c);
    return text;
}

int replyCode(const std::string& reply)
{
    return reply.size() >= 3 ? std::atoi(reply.substr(0, 3).c_str()) : 0;
}

} // namespace

FtpEngine::FtpEngine() : m_session(m_sockets, [this] { return interrupted() || m_replyTooLong; })
{
    m_session.onServerLine = [this](const std::string& line) {
        // No sound server's reply comes near the bound; a hostile one could stream "250-" lines
        // until memory runs out.
        constexpr std::size_t kMaxReply = 1024 * 1024;
        if (m_replyTooLong)
            return;
        if (m_replyLines.size() + line.size() > kMaxReply) {
            m_replyTooLong = true;
            m_replyLines.clear();
            return;
        }
        // The last response is the last reply's text (its final line closes it).
        m_replyLines += line;
        if (line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) && line[3] == ' ') {
            m_lastResponse = m_replyLines;
            if (line.compare(0, 4, "257 ") == 0)
                m_folderReply = m_replyLines;
            m_replyLines.clear();
        } else {
            m_replyLines += "\r\n";
        }
    };
}

FtpEngine::~FtpEngine()
{
    shutdown();
}

void FtpEngine::reset()
{
    resetEngine();
    m_connected = false;
    m_props.remotePort = 21;
    m_ftp.altFile.clear();
    m_ftp.localFile.clear();
    m_ftp.remoteFile.clear();
    m_ftp.remotePath.clear();
    m_actionInProgress = 0;
    m_ftp.transferMode = 0;
    m_ftp.passive = false;
    m_props.useCache = false;
    m_ftp.secure = false;
    m_ftp.securityFlags = 0;
}

intptr_t FtpEngine::getProperty(int number, int, int* length)
{
    switch (number) {
    case kAction: return m_actionInProgress.load();
    case kAltFile: return textResult(m_ftp.altFile);
    case kLastReply: return textResult(m_lastResponse);
    case kLocalFile: return textResult(m_ftp.localFile);
    case kPassive: return m_ftp.passive;
    case kPassword: return textResult(m_props.password);
    case kProxyBypass: return textResult(m_props.proxyBypass);
    case kProxyPassword: return textResult(m_props.proxyPassword);
    case kProxyServer: return textResult(m_props.proxyServer);
    case kProxyUser: return textResult(m_props.proxyUser);
    case kReceivedData:
        if (length)
            *length = static_cast<int>(m_data.size());
        return m_data.empty() ? 0 : textResult(m_data);
    case kReceivedDataMax: return m_props.maxDataSize;
    case kRemoteFile: return textResult(m_ftp.remoteFile);
    case kRemoteHost: return textResult(m_props.remoteHost);
    case kRemotePath:
        if (!actionRunning() && m_connected)
            mapError(runAction(12));
        return textResult(m_ftp.remotePath);
    case kRemotePort: return m_props.remotePort;
    case kSynchronousEvents: return m_props.eventsThroughWindow;
    case kTimeout: return m_timeout;
    case kTransferMode: return m_ftp.transferMode;
    case kUseCache: return m_props.useCache;
    case kUser: return textResult(m_props.user);
    case kWinInetVersion: return textResult(m_versionText);
    case kSecure: return m_ftp.secure;
    case kSecurityFlags: return m_ftp.securityFlags;
    default: return 0;
    }
}

int FtpEngine::setProperty(int number, int, const char* value, int)
{
    const int n = intArg(value);
    switch (number) {
    case kAction: return runAction(n);
    case kAltFile: setFixedText(m_ftp.altFile, value, 260); return 0;
    case kLocalFile: setFixedText(m_ftp.localFile, value, 260); return 0;
    case kPassive: m_ftp.passive = n != 0; return 0;
    case kPassword: setFixedText(m_props.password, value, 128); return 0;
    case kProxyBypass: m_props.proxyBypass = textArg(value); return 0;
    case kProxyPassword: m_props.proxyPassword = textArg(value); return 0;
    case kProxyServer: m_props.proxyServer = textArg(value); return 0;
    case kProxyUser: m_props.proxyUser = textArg(value); return 0;
    case kReceivedDataMax: m_props.maxDataSize = n; return 0;
    case kRemoteFile: setFixedText(m_ftp.remoteFile, value, 260); return 0;
    case kRemoteHost: setFixedText(m_props.remoteHost, value, 256); return 0;
    case kRemotePath:
        if (m_actionInProgress.load() != 0 || actionRunning()) {
            setError("Busy performing current action.");
            return kBusy;
        }
        setFixedText(m_ftp.remotePath, value, 2048);
        return m_connected ? runAction(13) : 0;
    case kRemotePort: m_props.remotePort = n & 0xffff; return 0;
    case kSynchronousEvents: m_props.eventsThroughWindow = n != 0; return 0;
    case kTimeout: m_timeout = n; return 0;
    case kTransferMode: m_ftp.transferMode = (n == 1 || n == 2) ? n : 0; return 0;
    case kUseCache: m_props.useCache = n != 0; return 0;
    case kUser: setFixedText(m_props.user, value, 128); return 0;
    case kSecure: m_ftp.secure = n != 0; return 0;
    case kSecurityFlags: m_ftp.securityFlags = static_cast<unsigned>(n); return 0;
    default: return -1;
    }
}

void FtpEngine::beginAction(int action)
{
    KitEngine::beginAction(action);
    m_ftpRun = m_ftp;
}

// The caller reads RemotePath on its own thread, so the worker hands the folder over there.
void FtpEngine::publishRemotePath()
{
    runOnOwner([this, cwd = m_cwd] { m_ftp.remotePath = cwd; });
}

int FtpEngine::eventId(int kind) const
{
    switch (kind) {
    case kEvDirList: return kDirList;
    case kEvEndTransfer: return kEndTransfer;
    case kEvError: return kFtpError;
    case kEvStatus: return kPITrail;
    case kEvStartTransfer: return kStartTransfer;
    case kEvTransfer: return kTransfer;
    default: return 0;
    }
}

std::string FtpEngine::resolve(const std::string& name) const
{
    if (!name.empty() && name.front() == '/')
        return name;
    std::string path = m_cwd;
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + name;
}

std::string FtpEngine::baseUrl() const
{
    std::string host = m_run.remoteHost;
    if (host.find(':') != std::string::npos && host.front() != '[')
        host = "[" + host + "]";
    return "ftp://" + host + ":" + std::to_string(m_run.remotePort) + "/";
}

std::string FtpEngine::urlFor(const std::string& absolutePath, bool directory) const
{
    // "%2F" makes the path absolute; then one escaped segment per folder.
    std::string url = baseUrl() + "%2F";
    const std::size_t skip = absolutePath.find_first_not_of('/');
    const std::string rest = skip == std::string::npos ? std::string() : absolutePath.substr(skip);
    std::size_t start = 0;
    bool first = true;
    while (start < rest.size()) {
        std::size_t end = rest.find('/', start);
        if (end == std::string::npos)
            end = rest.size();
        if (end > start) {
            url += (first ? "" : "/") + escapePathSegment(rest.substr(start, end - start));
            first = false;
        }
        start = end + 1;
    }
    if (directory)
        url += '/';
    return url;
}

void FtpEngine::prepare(const std::string& url)
{
    m_session.resetOptions();
    m_session.setSecurity(m_ftpRun.secure ? m_ftpRun.securityFlags : 0);
    CURL* c = m_session.handle();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    if (!m_run.user.empty())
        curl_easy_setopt(c, CURLOPT_USERNAME, m_run.user.c_str());
    if (!m_run.password.empty())
        curl_easy_setopt(c, CURLOPT_PASSWORD, m_run.password.c_str());
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, CURLFTPMETHOD_SINGLECWD);
    if (!m_ftpRun.passive)
        curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
    if (m_ftpRun.secure)
        curl_easy_setopt(c, CURLOPT_USE_SSL, CURLUSESSL_ALL);
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, m_ftpRun.transferMode == 1 ? 1L : 0L);
    m_session.setProxy(m_run.proxyServer, m_run.proxyBypass);
    m_replyLines.clear();
    m_replyTooLong = false;
    m_folderReply.clear();
}

int FtpEngine::failure(CURLcode rc)
{
    if (m_replyTooLong)
        return dropConnection(12152, "The server's reply is longer than 1 MB.");
    if (interrupted()) {
        m_session.close();
        m_connected = false;
        return kInterrupted;
    }
    const int code = m_session.errorCode(rc);
    if (!m_lastResponse.empty() && replyCode(m_lastResponse) >= 400)
        setError(m_lastResponse);
    else if (const std::string why = m_session.failureText(code); !why.empty())
        setError(why);
    if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_LOGIN_DENIED || rc == CURLE_RECV_ERROR
        || rc == CURLE_SEND_ERROR || rc == CURLE_USE_SSL_FAILED || rc == CURLE_SSL_CONNECT_ERROR
        || rc == CURLE_PEER_FAILED_VERIFICATION) {
        m_session.close();
        m_connected = false;
    }
    return code;
}

// An interrupt closes the connection under a transfer: the transfer ends quietly with what it
// has, and the next action logs on afresh.
bool FtpEngine::endedByInterrupt()
{
    if (!interrupted() || m_replyTooLong)
        return false;
    m_session.close();
    m_connected = false;
    return true;
}

// A transfer abandoned mid-way leaves the control connection in an unknown state.
int FtpEngine::dropConnection(int code, const std::string& text)
{
    setError(text);
    m_session.close();
    m_connected = false;
    return code;
}

int FtpEngine::logOn()
{
    if (m_run.remoteHost.empty()) {
        setError("The RemoteHost address is invalid");
        return kBadHost;
    }
    if (!m_session.open() && !m_session.reopen())
        return kOutOfMemory;
    raiseStatus(20, "Connecting to server");
    prepare(baseUrl());
    curl_easy_setopt(m_session.handle(), CURLOPT_NOBODY, 1L);
    m_lastResponse.clear();
    const CURLcode rc = m_session.perform();
    if (rc != CURLE_OK)
        return failure(rc);
    char* entry = nullptr;
    curl_easy_getinfo(m_session.handle(), CURLINFO_FTP_ENTRY_PATH, &entry);
    m_cwd = entry && *entry ? entry : "/";
    m_connected = true;
    raiseStatus(21, "Connected to server");
    return 0;
}

int FtpEngine::logOff()
{
    if (m_connected) {
        m_session.close();
        m_connected = false;
        raiseStatus(51, "Closed the connection to the server.");
    }
    return 0;
}

int FtpEngine::command(std::initializer_list<std::string> commands)
{
    prepare(baseUrl());
    curl_slist* list = nullptr;
    for (const std::string& cmd : commands)
        list = curl_slist_append(list, cmd.c_str());
    curl_easy_setopt(m_session.handle(), CURLOPT_QUOTE, list);
    curl_easy_setopt(m_session.handle(), CURLOPT_NOBODY, 1L);
    const CURLcode rc = m_session.perform();
    curl_easy_setopt(m_session.handle(), CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(list);
    if (rc != CURLE_OK)
        return failure(rc);
    raiseStatus(31, "Successfully sent the information request to the server.");
    return 0;
}

int FtpEngine::performAction(int action)
{
    clearError();
    if (m_actionInProgress.load() != 0 && action != 0 && action != 1) {
        setError("Busy performing current action.");
        return kBusy;
    }
    if (!m_connected && action != 0 && action != 2 && action != 3) {
        const int rc = logOn();
        if (rc != 0)
            return rc;
    }
    if (action > 13 || action < 0) {
        setError("Invalid Action value");
        return kInvalidAction;
    }
    m_actionInProgress = action;
    int result = 0;
    switch (action) {
    case 0: break;
    case 1:
    case 3: result = logOff(); break;
    case 2: result = logOn(); break;
    case 4: result = download(); break;
    case 5: result = upload(); break;
    case 6: result = command({"DELE " + resolve(m_ftpRun.remoteFile)}); break;
    case 7:
        result = command({"RNFR " + resolve(m_ftpRun.remoteFile), "RNTO " + resolve(m_ftpRun.altFile)});
        break;
    case 8: result = listing(false); break;
    case 9: result = listing(true); break;
    case 10: result = command({"MKD " + resolve(m_ftpRun.remoteFile)}); break;
    case 11: result = command({"RMD " + resolve(m_ftpRun.remoteFile)}); break;
    case 12:
        publishRemotePath();
        raiseStatus(31, "Successfully sent the information request to the server.");
        break;
    case 13: {
        const std::string target = resolve(m_ftpRun.remotePath);
        result = command({"CWD " + target, "PWD"});
        if (result == 0) {
            // The server's own spelling of the folder: 257 "/path" ...
            const std::size_t open = m_folderReply.find('"');
            const std::size_t close = open == std::string::npos ? open : m_folderReply.find('"', open + 1);
            m_cwd = close != std::string::npos ? m_folderReply.substr(open + 1, close - open - 1) : target;
            publishRemotePath();
        }
        break;
    }
    }
    m_actionInProgress = 0;
    return result;
}

int FtpEngine::download()
{
    m_data.clear();
    wb::LocalFileWriter writer;
    // The local file is made only once the server gives the remote file (its first data, or a
    // transfer that ends well with none): a name the server does not have must not empty a local
    // file the user already has.
    struct State {
        FtpEngine* e;
        wb::LocalFileWriter* file;
        long total = 0;
        bool started = false;
        bool capped = false;
        bool writeFailed = false;
        bool openFailed = false;
        bool made = false;   // this download made (or emptied) the local file
    } st{this, m_ftpRun.localFile.empty() ? nullptr : &writer};
    prepare(urlFor(resolve(m_ftpRun.remoteFile), false));
    CURL* c = m_session.handle();
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &st);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* p) -> size_t {
        auto* s = static_cast<State*>(p);
        const size_t count = size * n;
        // Over the cap from its first piece, a download leaves a file the user already has as
        // it was: the local file is made only for a piece under the cap.
        const bool overCap = s->e->m_run.maxDataSize != 0
            && s->e->m_data.size() + count > static_cast<size_t>(s->e->m_run.maxDataSize);
        if (!overCap && s->file && !s->file->isOpen()) {
            if (!s->file->open(s->e->m_ftpRun.localFile)) {
                s->openFailed = true;
                return 0;
            }
            s->made = true;
        }
        if (!s->started) {
            s->started = true;
            s->e->raise(kEvStartTransfer, {});
        }
        s->total += static_cast<long>(count);
        if (overCap) {
            s->capped = true;
            return 0;
        }
        if (s->e->m_run.maxDataSize != 0)
            s->e->m_data.append(data, count);
        if (!s->file) {
            s->e->raise(kEvTransfer, {EventArg::integer(s->total), EventArg::block(std::string(data, count))});
        } else {
            s->e->raise(kEvTransfer, {EventArg::integer(s->total), EventArg::block({})});
            if (!s->file->write(data, count)) {
                s->writeFailed = true;
                return 0;
            }
        }
        return count;
    });
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 4096L);
    const CURLcode rc = m_session.perform();
    if (rc == CURLE_OK && st.file && !writer.isOpen() && !writer.open(m_ftpRun.localFile))
        st.openFailed = true;   // an empty remote file still gives its empty local file
    if (st.openFailed) {
        if (rc == CURLE_OK) {
            setError("Can't open LocalFile");
            return kCantOpenLocalFile;
        }
        // Cut off mid-transfer: the dialogue starts afresh with the next action.
        return dropConnection(kCantOpenLocalFile, "Can't open LocalFile");
    }
    // The writer holds small pieces back: the last of the file may fail only as it closes.
    if (writer.isOpen() && !writer.close())
        st.writeFailed = true;
    int result = 0;
    if (st.capped) {
        // Nothing half-received is kept: the local file is made only for pieces under the cap,
        // and what of them it holds goes. Only the transfer
        // ends: the log-on and its folder stay for the next action (the transfer library opens
        // a fresh control connection by itself should it have given this one up).
        m_data.clear();
        if (st.made)
            std::remove(m_ftpRun.localFile.c_str());
        setError("The download is larger than ReceivedDataMax.");
        result = kReceivedDataCap;
    } else if (st.writeFailed) {
        result = dropConnection(kLocalFileError, "Local file error.");
    } else if (rc != CURLE_OK && endedByInterrupt()) {
        result = 0;
    } else if (rc != CURLE_OK) {
        result = failure(rc);
    }
    raise(kEvEndTransfer, {});
    return result;
}

int FtpEngine::upload()
{
    if (m_ftpRun.localFile.empty()) {
        setError("Please specify a local file for upload.");
        return kNoUploadFile;
    }
    std::FILE* file = std::fopen(m_ftpRun.localFile.c_str(), "rb");
    if (!file) {
        setError("Can't open LocalFile");
        return kCantOpenLocalFile;
    }
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    struct State {
        FtpEngine* e;
        std::FILE* file;
        long total = 0;
        bool readFailed = false;
    } st{this, file};
    const std::string& target = m_ftpRun.remoteFile.empty() ? m_ftpRun.localFile : m_ftpRun.remoteFile;
    prepare(urlFor(resolve(target), false));
    CURL* c = m_session.handle();
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(c, CURLOPT_READDATA, &st);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, +[](char* buffer, size_t size, size_t n, void* p) -> size_t {
        auto* s = static_cast<State*>(p);
        const size_t got = std::fread(buffer, 1, std::min<size_t>(size * n, 4096), s->file);
        if (got == 0 && std::ferror(s->file)) {
            s->readFailed = true;
            return CURL_READFUNC_ABORT;
        }
        s->total += static_cast<long>(got);
        if (got > 0)
            s->e->raise(kEvTransfer, {EventArg::integer(s->total), EventArg::block({})});
        return got;
    });
    raise(kEvStartTransfer, {});
    const CURLcode rc = m_session.perform();
    int result = 0;
    if (st.readFailed) {
        setError("Local file error.");
        result = kLocalFileError;
    } else if (rc != CURLE_OK && endedByInterrupt()) {
        result = 0;
    } else if (rc == CURLE_SEND_ERROR || rc == CURLE_PARTIAL_FILE || rc == CURLE_RECV_ERROR) {
        result = dropConnection(kLocalFileError, "Error writing to the remote file."
                                    + (m_lastResponse.empty() ? std::string() : " " + m_lastResponse));
    } else if (rc != CURLE_OK) {
        result = failure(rc);
    }
    raise(kEvEndTransfer, {});
    std::fclose(file);
    return result;
}

int FtpEngine::listing(bool details)
{
    m_data.clear();
    std::string text;
    prepare(urlFor(m_cwd, true));
    CURL* c = m_session.handle();
    if (!m_ftpRun.remoteFile.empty())
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST,
                         ((details ? "LIST " : "NLST ") + m_ftpRun.remoteFile).c_str());
    else if (!details)
        curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &text);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* p) -> size_t {
        auto* t = static_cast<std::string*>(p);
        if (t->size() > (64u << 20))
            return 0;
        t->append(data, size * n);
        return size * n;
    });
    const CURLcode rc = m_session.perform();
    if (rc != CURLE_OK) {
        if (!interrupted() && !m_ftpRun.remoteFile.empty()
            && (replyCode(m_lastResponse) == 450 || replyCode(m_lastResponse) == 550)) {
            // No file matched the pattern: an empty listing.
            raise(kEvStartTransfer, {});
            raise(kEvEndTransfer, {});
            return 0;
        }
        return failure(rc);
    }
    raise(kEvStartTransfer, {});
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (!details) {
            if (line == "." || line == "..")
                continue;
            if (m_run.maxDataSize != 0)
                m_data += line + "\r\n";
            raise(kEvDirList, {EventArg::text(line), EventArg::integer(0), EventArg::integer(0),
                               EventArg::text({}), EventArg::text({})});
            continue;
        }
        ListEntry e;
        if (!parseListLine(line, e) || e.name == "." || e.name == "..")
            continue;   // "total 12" and other lines that name no entry
        const std::string date = format("%02d/%02d/%04d", e.day, e.month, e.year);
        const std::string time = format("%02d:%02d:%02d", e.hour, e.minute, e.second);
        if (m_run.maxDataSize != 0) {
            char sizeText[32];
            std::snprintf(sizeText, sizeof sizeText, "%lu", e.size);
            m_data += e.name + "\t" + (e.directory ? "d" : " ") + "\t" + sizeText + "\t" + date + "\t"
                + time + "\n";
        }
        raise(kEvDirList, {EventArg::text(e.name), EventArg::integer(e.directory ? 16 : 0),
                           EventArg::integer(static_cast<intptr_t>(e.size & 0xffffffffUL)),
                           EventArg::text(date), EventArg::text(time)});
    }
    raise(kEvEndTransfer, {});
    return 0;
}

} // namespace ornel2
