#include "host/remote_store.h"

#include "util/brand.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimeZone>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>

namespace {

std::atomic<bool> g_sessionOpen{false};
std::once_flag g_curlInit;

const QString kInvalidUrl = QStringLiteral("Please enter a valid FTP URL");

// One connection's target: where, as whom, how protected.
struct Target {
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString root;   // the brand's root, or empty for another server
};

} // namespace

QString InvalidStoreAddressText() { return kInvalidUrl; }

namespace {

StoreResult Off()
{
    StoreResult r;
    r.off = true;
    r.error = QStringLiteral("No publish/subscribe server is configured.");
    return r;
}

// The account and address rules: the caller's server replaces the brand's; the caller's user
// (with its password) replaces the brand's account, which is used only when complete, else the
// configured fallback account.
StoreResult MakeTarget(const QString& server, const QString& user, const QString& password,
                       bool useRoot, Target* target)
{
    if (server.isEmpty() && g_Brand.PubSubServer.isEmpty())
        return Off();
    const QString address = (server.isEmpty() ? g_Brand.PubSubServer : server).trimmed();
    QUrl url(address.contains(QLatin1String("://")) ? address : QStringLiteral("ftp://") + address,
             QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("ftp"), Qt::CaseInsensitive) != 0
        || url.host().isEmpty())
        return StoreResult::Failure(kInvalidUrl);
    target->host = url.host();
    target->port = url.port(-1);
    if (user.isEmpty()) {
        if (!g_Brand.PubSubServerUser.isEmpty() && !g_Brand.PubSubServerPassword.isEmpty()) {
            target->user = g_Brand.PubSubServerUser;
            target->password = g_Brand.PubSubServerPassword;
        } else {
            target->user = GetStoreOptions().fallbackUser;
            target->password = GetStoreOptions().fallbackPassword;
        }
    } else {
        target->user = user;
        target->password = password;
    }
    target->root = useRoot ? g_Brand.PubSubServerRoot : QString();
    return StoreResult::Success();
}

// The URL of a server path; empty components are dropped, so a doubled "/" never becomes an
// empty folder name. Each component is escaped. Under a root written absolute ("/srv/x") the
// path starts at the server's top ("%2F", the URL form of a leading "/"); otherwise it is taken
// from the account's login folder.
QByteArray MakeUrl(const Target& t, const QString& serverPath, const QString& file, bool dir)
{
    QByteArray url = "ftp://";
    const QByteArray host = QUrl::toAce(t.host);
    url += t.host.contains(QLatin1Char(':')) ? "[" + t.host.toUtf8() + "]" : host;
    if (t.port > 0)
        url += ":" + QByteArray::number(t.port);
    url += "/";
    if (t.root.startsWith(QLatin1Char('/')))
        url += "%2F";
    for (const QString& part : serverPath.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts))
        url += QUrl::toPercentEncoding(part) + "/";
    if (!file.isEmpty())
        url += QUrl::toPercentEncoding(file);
    else if (!dir && url.endsWith('/'))
        url.chop(1);
    return url;
}

int OnProgress(void* clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(clientp);
    return cancel && cancel->load() ? 1 : 0;
}

size_t OnWriteBuffer(char* data, size_t size, size_t count, void* user)
{
    static_cast<QByteArray*>(user)->append(data, qsizetype(size * count));
    return size * count;
}

size_t OnWriteFile(char* data, size_t size, size_t count, void* user)
{
    auto* file = static_cast<QIODevice*>(user);
    return file->write(data, qint64(size * count)) == qint64(size * count) ? size * count : 0;
}

size_t OnReadFile(char* data, size_t size, size_t count, void* user)
{
    const qint64 n = static_cast<QIODevice*>(user)->read(data, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

// One easy handle set up for a target: TLS required unless plain FTP is allowed, certificates
// checked, passive mode (an FTPS server cannot be reached in active mode through most
// firewalls, nor can it read the data port from the protected command), binary transfers, the cancel flag and the time-outs.
class Session {
public:
    Session(const Target& t, CancelFlag cancel) : m_target(t), m_curl(curl_easy_init())
    {
        if (!m_curl)
            return;
        const StoreOptions& o = GetStoreOptions();
        m_user = t.user.toUtf8();
        m_password = t.password.toUtf8();
        m_caFile = o.caFile.toLocal8Bit();
        curl_easy_setopt(m_curl, CURLOPT_USERNAME, m_user.constData());
        curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_password.constData());
        curl_easy_setopt(m_curl, CURLOPT_USE_SSL, long(o.allowPlainFtp ? CURLUSESSL_TRY : CURLUSESSL_ALL));
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_caFile.isEmpty())
            curl_easy_setopt(m_curl, CURLOPT_CAINFO, m_caFile.constData());
        curl_easy_setopt(m_curl, CURLOPT_TRANSFERTEXT, 0L);
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, long(o.connectTimeoutSeconds));
        curl_easy_setopt(m_curl, CURLOPT_FTP_RESPONSE_TIMEOUT, long(o.stallTimeoutSeconds));
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, long(o.stallTimeoutSeconds));
        curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
        curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorText);
        m_errorText[0] = 0;
    }
    ~Session()
    {
        if (m_quote)
            curl_slist_free_all(m_quote);
        if (m_curl)
            curl_easy_cleanup(m_curl);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    CURL* Handle() const { return m_curl; }
    void SetUrl(const QByteArray& url)
    {
        m_url = url;
        curl_easy_setopt(m_curl, CURLOPT_URL, m_url.constData());
    }
    // A command sent after the session has entered the URL's folder.
    void SetCommandAfterCwd(const QByteArray& command)
    {
        m_quote = curl_slist_append(m_quote, command.constData());
        curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, m_quote);
        curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    }

    StoreResult Perform(const QString& what)
    {
        if (!m_curl)
            return StoreResult::Failure(QStringLiteral("The FTP library could not be started."));
        const CURLcode code = curl_easy_perform(m_curl);
        if (code == CURLE_OK)
            return StoreResult::Success();
        return StoreResult::Failure(Describe(code, what));
    }

private:
    QString Describe(CURLcode code, const QString& what) const
    {
        const QString server = m_target.port > 0 ? QStringLiteral("%1:%2").arg(m_target.host).arg(m_target.port)
                                                 : m_target.host;
        long response = 0;
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &response);
        switch (code) {
        case CURLE_ABORTED_BY_CALLBACK:
            return QStringLiteral("Cancelled.");
        case CURLE_COULDNT_RESOLVE_HOST:
            return QStringLiteral("The store server \"%1\" is not known.").arg(m_target.host);
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_FTP_ACCEPT_TIMEOUT:
            return QStringLiteral("The store server %1 cannot be reached.").arg(server);
        case CURLE_LOGIN_DENIED:
            return QStringLiteral("The store server %1 refused the account \"%2\": wrong user name "
                                  "or password.").arg(server, m_target.user);
        case CURLE_USE_SSL_FAILED:
            return QStringLiteral("The store server %1 offers no secure (TLS) connection, and plain "
                                  "FTP is not allowed by the configuration.").arg(server);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CONNECT_ERROR:
            return QStringLiteral("The secure connection to %1 failed: the server's certificate "
                                  "could not be verified.").arg(server);
        case CURLE_REMOTE_ACCESS_DENIED:
            return QStringLiteral("%1: the server refused it (missing folder or no permission).").arg(what);
        case CURLE_REMOTE_FILE_NOT_FOUND:
            return QStringLiteral("%1: the file is not on the server.").arg(what);
        case CURLE_UPLOAD_FAILED:
            return QStringLiteral("%1: the server refused the upload (no permission or no room).").arg(what);
        case CURLE_QUOTE_ERROR:
            return QStringLiteral("%1: the server refused it (it exists already, is missing, or "
                                  "there is no permission).").arg(what);
        default:
            break;
        }
        if (response == 550 || response == 553 || response == 532 || response == 450)
            return QStringLiteral("%1: the server refused it (missing folder or no permission).").arg(what);
        if (response == 452 || response == 552)
            return QStringLiteral("%1: the server has no room for it.").arg(what);
        QString detail = QString::fromUtf8(m_errorText);
        if (detail.isEmpty())
            detail = QString::fromUtf8(curl_easy_strerror(code));
        if (response >= 400)
            detail += QStringLiteral(" (server reply %1)").arg(response);
        return QStringLiteral("%1 failed: %2").arg(what, detail);
    }

    Target m_target;
    CURL* m_curl;
    QByteArray m_url, m_user, m_password, m_caFile;
    curl_slist* m_quote = nullptr;
    char m_errorText[CURL_ERROR_SIZE];
};

StoreResult Connect(const QString& server, const QString& user, const QString& password, bool useRoot,
                    Target* target)
{
    StoreResult r = MakeTarget(server, user, password, useRoot, target);
    if (!r)
        return r;
    // The first operation of a process may come before the log-on content download (a window
    // received from another program): it opens the session rather than wait for that download.
    OpenInternetSession();
    return r;
}

// Lines of an MLSD reply: "fact=value;...; name".
struct ListedItem {
    QString name;
    bool directory = false;
    QDateTime modified;
};

std::vector<ListedItem> ParseMlsd(const QByteArray& reply)
{
    std::vector<ListedItem> items;
    for (QByteArray line : reply.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const int space = line.indexOf(' ');
        if (space < 0)
            continue;
        ListedItem item;
        item.name = QString::fromUtf8(line.mid(space + 1));
        for (const QByteArray& fact : line.left(space).split(';')) {
            const int eq = fact.indexOf('=');
            if (eq < 0)
                continue;
            const QByteArray key = fact.left(eq).toLower();
            const QByteArray value = fact.mid(eq + 1);
            if (key == "type") {
                const QByteArray type = value.toLower();
                if (type == "cdir" || type == "pdir")
                    item.name.clear();   // the folder itself and its parent
                item.directory = type == "dir";
            } else if (key == "modify") {
                QDateTime when = QDateTime::fromString(QString::fromLatin1(value.left(14)),
                                                       QStringLiteral("yyyyMMddHHmmss"));
                when.setTimeZone(QTimeZone::utc());
                item.modified = when;
            }
        }
        if (!item.name.isEmpty())
            items.push_back(item);
    }
    return items;
}

StoreResult ListFolder(const QString& folder, std::vector<ListedItem>& items, CancelFlag cancel)
{
    Target t;
    StoreResult r = Connect({}, {}, {}, true, &t);
    if (!r)
        return r;
    Session s(t, cancel);
    QByteArray reply;
    s.SetUrl(MakeUrl(t, RemoteFullPath(folder), {}, true));
    curl_easy_setopt(s.Handle(), CURLOPT_CUSTOMREQUEST, "MLSD");
    curl_easy_setopt(s.Handle(), CURLOPT_WRITEFUNCTION, &OnWriteBuffer);
    curl_easy_setopt(s.Handle(), CURLOPT_WRITEDATA, &reply);
    r = s.Perform(QStringLiteral("Listing \"%1\"").arg(folder));
    if (r)
        items = ParseMlsd(reply);
    return r;
}

StoreResult Upload(const Target& t, const QString& serverPath, const QString& localPath,
                   const QString& name, CancelFlag cancel)
{
    const QString what = QStringLiteral("Publishing \"%1\"").arg(name);
    if (!IsBareRemoteName(name))
        return StoreResult::Failure(QStringLiteral("%1: not a valid file name.").arg(what));
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return StoreResult::Failure(QStringLiteral("%1: %2 cannot be read (%3).")
                                        .arg(what, localPath, file.errorString()));
    Session s(t, cancel);
    s.SetUrl(MakeUrl(t, serverPath, name, false));
    curl_easy_setopt(s.Handle(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(s.Handle(), CURLOPT_READFUNCTION, &OnReadFile);
    curl_easy_setopt(s.Handle(), CURLOPT_READDATA, static_cast<QIODevice*>(&file));
    curl_easy_setopt(s.Handle(), CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    return s.Perform(what);
}

StoreResult FolderCommand(const QString& folder, const QByteArray& verb, const QString& name,
                          const QString& what, CancelFlag cancel)
{
    if (!IsBareRemoteName(name))
        return StoreResult::Failure(QStringLiteral("%1: not a valid name.").arg(what));
    Target t;
    StoreResult r = Connect({}, {}, {}, true, &t);
    if (!r)
        return r;
    Session s(t, cancel);
    s.SetUrl(MakeUrl(t, RemoteFullPath(folder), {}, true));
    s.SetCommandAfterCwd(verb + " " + name.toUtf8());
    return s.Perform(what);
}

} // namespace

namespace {

void ReadStoreOptionsInto(StoreOptions& o)
{
    const QString section = QStringLiteral("PubSub");
    o.fallbackUser = ReadBrandString(section, QStringLiteral("FallbackUser"));
    o.fallbackPassword = ReadBrandString(section, QStringLiteral("FallbackPassword"));
    o.allowPlainFtp = ReadBrandInt(section, QStringLiteral("AllowPlainFtp")) != 0;
    o.caFile = ReadBrandString(section, QStringLiteral("CaFile"));
}

} // namespace

StoreOptions& GetStoreOptions()
{
    // Read by whichever store operation comes first in the process (a receive may come before
    // the log-on content download), on whatever thread it runs.
    static StoreOptions options = [] {
        StoreOptions o;
        ReadStoreOptionsInto(o);
        return o;
    }();
    return options;
}

void ReadStoreOptions() { ReadStoreOptionsInto(GetStoreOptions()); }

void OpenInternetSession()
{
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    g_sessionOpen.store(true);
}

// The library's global state is kept until the process ends: another thread may still be
// finishing a call when the session is closed.
void CloseInternetSession() { g_sessionOpen.store(false); }
bool IsInternetSessionOpen() { return g_sessionOpen.load(); }

QString RemoteFullPath(const QString& folder)
{
    const QString& root = g_Brand.PubSubServerRoot;
    if (root.isEmpty())
        return folder;
    QString path;
    if (!root.startsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += root;
    if (!folder.startsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + folder;
}

RemoteFileEntry MakeRemoteFileEntry(const QString& name, const QString& date)
{
    RemoteFileEntry e;
    e.name = name;
    e.date = date;
    const int tilde = name.indexOf(QLatin1Char('~'));
    e.owner = (tilde < 0 ? name : name.left(tilde)).trimmed();
    e.title = tilde < 0 ? QString() : name.mid(tilde + 1);
    return e;
}

RemoteFolderEntry MakeRemoteFolderEntry(const QString& name)
{
    RemoteFolderEntry e;
    e.serverName = name;
    e.marked = name.size() > 1 && name.startsWith(QLatin1Char('$')) ? 1 : 0;
    e.shownName = e.marked ? name.mid(1) : name;
    return e;
}

StoreResult RemoteListFolders(const QString& folder, std::vector<RemoteFolderEntry>& list, CancelFlag cancel)
{
    list.clear();
    std::vector<ListedItem> items;
    StoreResult r = ListFolder(folder, items, cancel);
    for (const ListedItem& item : items)
        if (item.directory && !item.name.startsWith(QLatin1Char('.')) && item.name != QLatin1String("_vti_cnf"))
            list.push_back(MakeRemoteFolderEntry(item.name));
    return r;
}

StoreResult RemoteListFiles(const QString& folder, std::vector<RemoteFileEntry>& list, int& flags, CancelFlag cancel)
{
    flags = 0;
    list.clear();
    std::vector<ListedItem> items;
    StoreResult r = ListFolder(folder, items, cancel);
    for (const ListedItem& item : items) {
        if (item.name.compare(QLatin1String("NoCreate.inf"), Qt::CaseInsensitive) == 0) {
            flags |= kFolderNoCreate;
        } else if (item.name.compare(QLatin1String("NoSave.inf"), Qt::CaseInsensitive) == 0) {
            flags |= kFolderNoSave;
        } else if (!item.directory) {
            const QDateTime local = item.modified.toLocalTime();
            const QString date = local.isValid()
                ? QString::asprintf("%d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d", local.date().year(),
                                    local.date().month(), local.date().day(), local.time().hour(),
                                    local.time().minute(), local.time().second())
                : QString();
            list.push_back(MakeRemoteFileEntry(item.name, date));
        }
    }
    return r;
}

StoreResult RemoteGetFile(const QString& folder, const QString& name, const QString& localPath, CancelFlag cancel)
{
    const QString what = QStringLiteral("Retrieving \"%1\"").arg(name);
    if (!IsBareRemoteName(name))
        return StoreResult::Failure(QStringLiteral("%1: not a valid file name.").arg(what));
    Target t;
    StoreResult r = Connect({}, {}, {}, true, &t);
    if (!r)
        return r;
    // The local file is replaced only by a complete copy.
    QSaveFile file(localPath);
    if (!file.open(QIODevice::WriteOnly))
        return StoreResult::Failure(QStringLiteral("%1: %2 cannot be written (%3).")
                                        .arg(what, localPath, file.errorString()));
    Session s(t, cancel);
    s.SetUrl(MakeUrl(t, RemoteFullPath(folder), name, false));
    curl_easy_setopt(s.Handle(), CURLOPT_WRITEFUNCTION, &OnWriteFile);
    curl_easy_setopt(s.Handle(), CURLOPT_WRITEDATA, static_cast<QIODevice*>(&file));
    r = s.Perform(what);
    if (!r) {
        file.cancelWriting();
        return r;
    }
    if (!file.commit())
        return StoreResult::Failure(QStringLiteral("%1: %2 cannot be written (%3).")
                                        .arg(what, localPath, file.errorString()));
    return r;
}

StoreResult RemotePutFile(const QString& folder, const QString& localPath, const QString& name, CancelFlag cancel)
{
    Target t;
    StoreResult r = Connect({}, {}, {}, true, &t);
    if (!r)
        return r;
    return Upload(t, RemoteFullPath(folder), localPath, name, cancel);
}

StoreResult RemotePutFileAs(const QString& folder, const QString& localPath, const QString& name,
                            const QString& server, const QString& user, const QString& password,
                            CancelFlag cancel)
{
    Target t;
    StoreResult r = Connect(server, user, password, false, &t);
    if (!r)
        return r;
    return Upload(t, folder, localPath, name, cancel);
}

StoreResult RemoteMakeFolder(const QString& folder, const QString& name, CancelFlag cancel)
{
    return FolderCommand(folder, "MKD", name, QStringLiteral("Creating the folder \"%1\"").arg(name), cancel);
}

StoreResult RemoteRemoveFile(const QString& folder, const QString& name, CancelFlag cancel)
{
    return FolderCommand(folder, "DELE", name, QStringLiteral("Deleting \"%1\"").arg(name), cancel);
}
