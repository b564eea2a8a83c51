// The FTP client family: log on and off, download, upload, delete, rename, list, make and
// remove directories, read and change the remote directory; explicit FTPS on request.
#pragma once

#include "ornel2/kit_curl.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace ornel2 {

class FtpEngine final : public KitEngine {
public:
    enum Property {
        kAction = 1, kAltFile, kLastReply, kLocalFile, kPassive, kPassword, kProxyBypass,
        kProxyPassword, kProxyServer, kProxyUser, kReceivedData, kReceivedDataMax, kRemoteFile,
        kRemoteHost, kRemotePath, kRemotePort, kSynchronousEvents, kTimeout, kTransferMode,
        kUseCache, kUser, kWinInetVersion,
        // Explicit TLS on the control and data connections, and its certificate relaxations.
        kSecure, kSecurityFlags,
    };
    enum FtpError : int { kReceivedDataCap = 146 };

    FtpEngine();
    ~FtpEngine() override;
    void reset();
    intptr_t getProperty(int number, int index, int* length) override;
    int setProperty(int number, int index, const char* value, int length) override;

protected:
    void beginAction(int action) override;
    int performAction(int action) override;
    int eventId(int kind) const override;

private:
    void publishRemotePath();
    int logOn();
    int logOff();
    void prepare(const std::string& url);
    int failure(CURLcode rc);
    int dropConnection(int code, const std::string& text);
    bool endedByInterrupt();
    int command(std::initializer_list<std::string> commands);
    int download();
    int upload();
    int listing(bool details);
    std::string resolve(const std::string& name) const;
    std::string baseUrl() const;
    std::string urlFor(const std::string& absolutePath, bool directory) const;

    // The family's own properties. Sets write m_ftp; the worker reads only m_ftpRun.
    struct FtpSettings {
        std::string altFile, localFile, remoteFile, remotePath;
        bool passive = false;
        bool secure = false;
        unsigned securityFlags = 0;
        int transferMode = 0;
    };
    FtpSettings m_ftp;
    FtpSettings m_ftpRun;
    std::atomic<int> m_actionInProgress{0};
    bool m_connected = false;
    std::string m_cwd = "/";
    CurlSession m_session;
    std::string m_replyLines;   // the lines of the reply being read
    bool m_replyTooLong = false;   // the reply passed its bound: the action is abandoned
    // The last 257 reply (to PWD): the transfer library may send its own CWD after the
    // commands it was given, so the last reply need not be the one that names the folder.
    std::string m_folderReply;
};

} // namespace ornel2
