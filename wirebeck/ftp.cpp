#include "wirebeck/ftp.h"

#include "wirebeck/command_engine.h"
#include "wirebeck/error_texts.h"
#include "wirebeck/listen_channel.h"
#include "wirebeck/local_file_reader.h"
#include "wirebeck/local_file_writer.h"

#include <cstdio>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

namespace wb {

namespace {
constexpr int kRefused = 141;
constexpr int kConnectionError = 142;
constexpr int kBusy = 143;
constexpr int kUploadPump = 144;
constexpr int kNoLocalFile = 145;
constexpr int kLocalWrite = 7;
constexpr std::size_t kBlock = 2048;
constexpr std::size_t kListLineLimit = 120;

enum DataKind { DownloadEvents = 1, Upload = 2, DownloadFile = 3, Listing = 4 };

char* text(std::string& s) { return s.data(); }
} // namespace

class FtpEngine;

// The data connection: a listening channel (active mode) or a client connection (passive).
class FtpDataChannel final : public ListenChannel {
public:
    FtpDataChannel(BrekCore* owner, FtpEngine* ftp) : ListenChannel(owner), m_ftp(ftp) {}
    int Reset() override
    {
        const int rc = ListenChannel::Reset();
        // File data are a bulk transfer: a fixed 2 KB receive buffer would hold the server to a
        // window of a few KB, where the system's own buffer grows with the transfer. Nothing
        // outside sets this connection's buffer sizes.
        m_systemInBuffer = true;
        return rc;
    }
    int OnConnected(int status) override;
    int OnDisconnected(int status) override;
    int OnDataIn(char* data, std::uint16_t length, int eol) override;
    int OnReadyToSend() override;
    int FireError(int code, const char* text) override;
    // Downloads take their data in pieces as large as the reads; a listing keeps its lines.
    void setBulk(bool on) { m_largeRawPieces = on; }

private:
    FtpEngine* m_ftp;
};

class FtpEngine final : public CommandEngine {
public:
    explicit FtpEngine(FTP* ftp)
        : CommandEngine(ftp, {kConnectionError, kRefused, "FTP server", 15, 21, 256}), m_ftp(ftp),
          m_data(ftp, this)
    {
    }
    ~FtpEngine() override { closeFile(); }

    int Reset() override
    {
        const int ok = CommandEngine::Reset();
        m_data.Reset();
        return ok;
    }

    int PITrail(int direction, const std::string& t) override
    {
        // The upload may start once the server has taken the transfer command (its 1xx reply):
        // data sent earlier reaches a server that is not yet reading the data connection,
        // which may drop it and leave the command waiting for data that never comes.
        if (direction == 1 && m_awaitingTransferReply && !t.empty() && t[0] == '1')
            allowUpload();
        return firePITrail(m_ftp, direction, t);
    }

    std::string user, password, localFile, remotePath, remoteFile, altFile;
    int transferMode = 0;
    bool passive = false;
    long startByte = 0;

    FtpDataChannel& data() { return m_data; }

    int Action(int action) override
    {
        clearLastError();
        if (action == 0) {
            Interrupt();
            clearLastError();
            return 0;
        }
        // An abort is taken while another action runs: it goes out on that action's connection.
        if (action == 1 && currentAction != 0)
            return abort();
        if (currentAction != 0)
            return fail(kBusy, "Busy performing current action.");
        if (action < 1 || action > 15)
            return 0;
        currentAction = action;
        int rc = runAction(action);
        currentAction = 0;
        if (rc != 0) {
            if (passive)
                m_data.CloseWithoutEvents();
            else
                m_data.StopListening();
            closeFile();
        }
        if (rc == kInterrupted)
            setLastError("Interrupted");
        return rc;
    }

    char* remotePathText()
    {
        if (m_connected && currentAction == 0) {
            currentAction = 14;
            const int rc = exchange("PWD", "");
            currentAction = 0;
            if (rc == 0 && m_reply.size() > 5) {
                const auto quote = m_reply.find('"', 5);
                remotePath = m_reply.substr(5, quote == std::string::npos ? std::string::npos : quote - 5);
            }
        }
        return remotePath.data();
    }

    int setRemotePath(const char* value)
    {
        clearLastError();
        if (currentAction != 0)
            return fail(kBusy, "Busy performing current action.");
        remotePath = value ? value : "";
        if (!m_connected)
            return 0;
        currentAction = 14;
        const int rc = remotePath == ".." ? exchange("CDUP", "")
                                          : exchange("CWD", remotePath);
        currentAction = 0;
        return rc;
    }

    int setTransferMode(int mode)
    {
        clearLastError();
        if (currentAction != 0)
            return fail(kBusy, "Busy performing current action.");
        if (!m_connected || (mode != 1 && mode != 2)) {
            transferMode = mode;
            return 0;
        }
        currentAction = mode == 1 ? 12 : 13;
        const int rc = exchange("TYPE", mode == 1 ? "A" : "I");
        currentAction = 0;
        if (rc == 0)
            transferMode = mode;
        return rc;
    }

    // data connection events
    int dataConnected(int status)
    {
        if (status != 0)
            return 0;
        // Only the server we talk to may open the data connection.
        sockaddr_in peer {};
        socklen_t len = sizeof peer;
        if (ws().getpeername(static_cast<Socket>(m_data.GetSocketHandle()),
                             reinterpret_cast<sockaddr*>(&peer), &len) == 0
            && peer.sin_addr.s_addr != m_remoteAddress) {
            m_data.CloseWithoutEvents();
            FireError(kRefused, "Data connection from a foreign address refused.");
            return 0;
        }
        m_dataCount = startByte;
        m_dataOpen = true;
        if (m_kind == Upload) {
            std::uint64_t size = 0;
            m_file = openFileForReading(localFile, &size);
            if (!m_file) {
                failLocalFile(3, "Error opening local file.");
            } else if (startByte && std::fseek(m_file, startByte, SEEK_SET) != 0) {
                closeFile();
                failLocalFile(8, "Error opening local file.");
            }
            m_fileSize = static_cast<long>(size);
        } else if (m_kind == DownloadFile) {
            bool seekFailed = false;
            if (!m_download.open(localFile, startByte != 0, startByte, &seekFailed))
                failLocalFile(seekFailed ? 8 : 4, "Error opening local file.");
        }
        return m_ftp->FireStartTransfer();
    }

    int dataIn(char* bytes, std::uint16_t length, int)
    {
        if (m_kind == Listing) {
            // A listing line is cut to 120 characters; what follows up to its end is dropped as
            // it arrives, so a listing without line ends cannot grow one line without bound.
            if (m_listLine.size() < kListLineLimit)
                m_listLine.append(bytes, std::min<std::size_t>(length, kListLineLimit - m_listLine.size()));
            if (m_data.lineGoesOn())
                return 0;
            std::string line;
            line.swap(m_listLine);
            char* p = text(line);
            return m_ftp->FireDirList(p);
        }
        m_dataCount += length;
        long count = m_dataCount;
        if (m_kind == DownloadFile) {
            if (m_download.isOpen() && !m_download.write(bytes, length))
                downloadWriteFailed();
            std::string empty;
            char* p = text(empty);
            unsigned short zero = 0;
            return m_ftp->FireTransfer(count, p, zero);
        }
        unsigned short len = length;
        return m_ftp->FireTransfer(count, bytes, len);
    }

    int dataReadyToSend()
    {
        if (m_kind != Upload || !m_dataOpen || !m_uploadAllowed)
            return 0;
        char block[kBlock];
        while (m_dataOpen) {
            if (!m_file || m_dataCount >= m_fileSize) {
                closeFile();
                m_data.Disconnect(0);
                return 0;
            }
            const long want = std::min<long>(m_fileSize - m_dataCount, kBlock);
            const std::size_t got = std::fread(block, 1, static_cast<std::size_t>(want), m_file);
            if (got == 0) {
                closeFile();
                m_pumpError = kUploadPump;
                m_pumpErrorText = "Error reading from local file.";
                m_data.Disconnect(0);
                return 0;
            }
            const int rc = m_data.Send(block, static_cast<std::uint16_t>(got));
            std::size_t taken = got;
            if (rc == WSAEWOULDBLOCK) {
                taken = m_data.GetBytesSent();
                if (std::fseek(m_file, -static_cast<long>(got - taken), SEEK_CUR) != 0) {
                    closeFile();
                    m_pumpError = kUploadPump;
                    m_pumpErrorText = "Error seeking in local file.";
                    m_data.Disconnect(0);
                    return 0;
                }
            } else if (rc != 0) {
                closeFile();
                m_pumpError = rc;
                m_data.Disconnect(0);
                return 0;
            }
            m_dataCount += static_cast<long>(taken);
            long count = m_dataCount;
            std::string empty;
            char* p = text(empty);
            unsigned short zero = 0;
            m_ftp->FireTransfer(count, p, zero);
            if (rc == WSAEWOULDBLOCK)
                return 0;   // the next ready-to-send goes on
        }
        return 0;
    }

    int dataDisconnected()
    {
        m_dataOpen = false;
        // The last of a download is written here: failing to is a failed write too.
        if (m_download.isOpen() && !m_download.close())
            downloadWriteFailed();
        closeFile();
        if (!m_listLine.empty()) {
            std::string line;
            line.swap(m_listLine);
            char* p = text(line);
            m_ftp->FireDirList(p);
        }
        return m_ftp->FireEndTransfer();
    }

private:
    void allowUpload()
    {
        m_awaitingTransferReply = false;
        if (m_uploadAllowed)
            return;
        m_uploadAllowed = true;
        // The ready-to-send notice of the data connection may already have passed: repeat it.
        if (m_dataOpen && m_data.GetConnected())
            window()->postMessage(kTcpMessage, static_cast<std::uintptr_t>(m_data.GetSocketHandle()),
                                  makeSelectReply(FD_WRITE, 0));
    }

    // A download whose file could not be written in full fails, though its data kept coming.
    void downloadWriteFailed()
    {
        m_download.close();
        failLocalFile(kLocalWrite, "Error writing to local file.");
    }

    // A transfer whose local file cannot be opened, made or written is reported once and fails
    // its action; the data connection still runs to its end, so the dialogue stays in step.
    void failLocalFile(int code, const char* description)
    {
        FireError(code, description);
        if (m_pumpError == 0) {
            m_pumpError = code;
            m_pumpErrorText = description;
        }
    }

    void closeFile()
    {
        m_download.close();
        if (m_file) {
            std::fclose(m_file);
            m_file = nullptr;
        }
    }

    int logOn()
    {
        if (const int rc = openSession())
            return rc;
        if (!user.empty())
            if (const int rc = exchange("USER", user))
                return rc;
        if (!password.empty())
            if (const int rc = exchange("PASS", password))
                return rc;
        if (transferMode == 1 || transferMode == 2)
            return exchange("TYPE", transferMode == 1 ? "A" : "I");
        return 0;
    }

    int runAction(int action)
    {
        if (action == 2)
            return logOn();
        if (action == 3)
            return closeSession();
        // An upload of a file that cannot be read is refused before anything goes out, the
        // implicit log-on included.
        if (action == 5)
            if (const int rc = checkUploadFile())
                return rc;
        if (!m_connected)
            if (const int rc = logOn())
                return rc;
        switch (action) {
        case 1: return abort();
        case 4: return transfer(localFile.empty() ? DownloadEvents : DownloadFile, "RETR");
        case 5: return transfer(Upload, "STOR");
        case 6: return exchange("DELE", remoteFile);
        case 7:
            if (const int rc = exchange("RNFR", remoteFile))
                return rc;
            return exchange("RNTO", altFile);
        case 8: return transfer(Listing, "NLST");
        case 9: return transfer(Listing, "LIST");
        case 10: return exchange("MKD", remoteFile);
        case 11: return exchange("RMD", remoteFile);
        case 12: return exchange("TYPE", "A");
        case 13: return exchange("TYPE", "I");
        case 14: return remotePath == ".." ? exchange("CDUP", "")
                                           : exchange("CWD", remotePath);
        case 15: return runFreeCommand();
        default: return 0;
        }
    }

    int checkUploadFile()
    {
        if (localFile.empty())
            return fail(kNoLocalFile, "Please specify a local file for upload.");
        std::FILE* f = openFileForReading(localFile);
        if (!f)
            return fail(kNoLocalFile, "Can't open LocalFile for reading.");
        std::fclose(f);
        return 0;
    }

    int openDataConnection(int kind)
    {
        m_kind = kind;
        m_listLine.clear();
        m_pumpError = 0;
        m_dataOpen = false;
        m_uploadAllowed = false;
        m_awaitingTransferReply = false;
        // Servers end listing lines with CR LF, a lone LF or a lone CR: each ends a line.
        if (kind == Listing)
            m_data.buffer().SetEOL("\r\n", 2), m_data.buffer().SetAnyByteMode(true);
        else
            m_data.buffer().SetEOL(nullptr, 0);
        m_data.setBulk(kind != Listing);
        if (passive) {
            m_data.CloseWithoutEvents();
            if (const int rc = exchange("PASV", ""))
                return rc;
            int numbers[6];
            if (!parsePassiveReply(m_reply, numbers)) {
                FireError(kRefused, "Unexpected server reply.");
                return fail(kRefused, "Unexpected server reply.");
            }
            // The data connection goes to the server we are talking to, whatever the reply
            // names: a reply pointing elsewhere would make us connect to a third party.
            m_data.setRemoteAddress(m_remoteAddress);
            m_data.SetRemotePort(static_cast<std::uint16_t>(numbers[4] * 256 + numbers[5]));
            return m_data.Connect();
        }
        if (const int rc = m_data.Listen(0))
            return rc;
        char argument[64];
        if (const int rc = m_data.PortArgument(argument, sizeof argument, socket()))
            return rc;
        return exchange("PORT", argument);
    }

    static bool parsePassiveReply(const std::string& reply, int numbers[6])
    {
        if (reply.compare(0, 3, "227") != 0)
            return false;
        auto pos = reply.find('(');
        if (pos == std::string::npos)
            return false;
        ++pos;
        for (int i = 0; i < 6; ++i) {
            if (pos >= reply.size() || !isdigit(static_cast<unsigned char>(reply[pos])))
                return false;
            int value = 0;
            while (pos < reply.size() && isdigit(static_cast<unsigned char>(reply[pos]))) {
                value = value * 10 + (reply[pos] - '0');
                if (value > 255)
                    return false;
                ++pos;
            }
            numbers[i] = value;
            if (pos >= reply.size())
                return false;
            ++pos;   // the separator
        }
        return true;
    }

    int transfer(int kind, const char* verb)
    {
        if (const int rc = openDataConnection(kind))
            return rc;
        if (kind != Listing && startByte != 0)
            if (const int rc = exchange("REST", std::to_string(startByte)))
                return rc;
        m_awaitingTransferReply = kind == Upload;
        const int rc = exchange(verb, remoteFile);
        m_awaitingTransferReply = false;
        if (rc != 0)
            return rc;
        if (kind == Upload)
            allowUpload();   // a server that answers 2xx without a preliminary reply
        // The reply may come before the last data: the action ends with the data connection.
        {
            HiddenWindow::WaitScope scope(window());
            while (m_data.GetConnected() || m_data.listenSocket() != kInvalidSocket) {
                if (!m_dataOpen && m_data.listenSocket() != kInvalidSocket && !m_data.GetConnected())
                    break;   // active mode and the server never connected
                if (!PumpOne())
                    return kInterrupted;
            }
        }
        if (m_pumpError) {
            if (!m_pumpErrorText.empty())
                return fail(m_pumpError, m_pumpErrorText.c_str());
            return m_pumpError;
        }
        return 0;
    }

    int abort()
    {
        if (!m_connected)
            return 0;
        setIntOption(socket(), SOL_SOCKET, SO_OOBINLINE, 1);
        const char urgent[4] = {char(255), char(244), char(255), char(242)};
        ws().send(socket(), urgent, 4, MSG_OOB);
        return commandReply("ABOR", "", kRefused, true);
    }

    FTP* m_ftp;
    FtpDataChannel m_data;
    int m_kind = 0;
    long m_dataCount = 0;
    long m_fileSize = 0;
    bool m_dataOpen = false;
    bool m_uploadAllowed = false;          // the server took the transfer command
    bool m_awaitingTransferReply = false;  // the transfer command's replies are being read
    std::FILE* m_file = nullptr;   // an upload's
    LocalFileWriter m_download;
    std::string m_listLine;
    int m_pumpError = 0;
    std::string m_pumpErrorText;
};

int FtpDataChannel::OnConnected(int status) { return m_ftp->dataConnected(status); }
int FtpDataChannel::OnDisconnected(int) { return m_ftp->dataDisconnected(); }
int FtpDataChannel::OnDataIn(char* data, std::uint16_t length, int eol) { return m_ftp->dataIn(data, length, eol); }
int FtpDataChannel::OnReadyToSend() { return m_ftp->dataReadyToSend(); }
int FtpDataChannel::FireError(int code, const char* t) { return m_ftp->FireError(code, t); }

} // namespace wb

using wb::FtpEngine;

FTP::FTP() : m_engine(new FtpEngine(this))
{
    attachEngine(m_engine, &FTP::windowProc);
}

FTP::~FTP() = default;

std::intptr_t FTP::windowProc(BrekCore* object, wb::HiddenWindow*, unsigned msg,
                              std::uintptr_t wParam, std::intptr_t lParam)
{
    if (msg != wb::kTcpMessage)
        return 0;
    FtpEngine* engine = static_cast<FTP*>(object)->m_engine;
    engine->HandleEvent(wParam, lParam);
    engine->data().HandleEvent(wParam, lParam);
    return 0;
}

int FTP::FireDirList(char*&) { return 0; }
int FTP::FireEndTransfer() { return 0; }
int FTP::FirePITrail(unsigned short&, char*&) { return 0; }
int FTP::FireStartTransfer() { return 0; }
int FTP::FireTransfer(long&, char*&, unsigned short&) { return 0; }

// The texts are kept whole: a path or file name cut to a fixed width would name another file
// (a transfer to the wrong place), and a cut password or user would fail the log-on unexplained.
#define WB_FTP_TEXT(Name, member)                                                              \
    char* FTP::Get##Name() { return m_engine->member.data(); }                                 \
    int FTP::Set##Name(char* value)                                                            \
    {                                                                                          \
        return m_engine->run([&] {                                                             \
            m_engine->member = value ? value : "";                                             \
            return 0;                                                                          \
        });                                                                                    \
    }
WB_FTP_TEXT(AltFile, altFile)
WB_FTP_TEXT(LocalFile, localFile)
WB_FTP_TEXT(Password, password)
WB_FTP_TEXT(RemoteFile, remoteFile)
WB_FTP_TEXT(User, user)
#undef WB_FTP_TEXT

int FTP::GetPassive() { return m_engine->passive ? 1 : 0; }
int FTP::SetPassive(int passive) { m_engine->passive = passive != 0; return 0; }
char* FTP::GetRemoteHost() { return m_engine->GetRemoteHost(); }
int FTP::SetRemoteHost(char* value) { return m_engine->run([&] { return m_engine->SetRemoteHost(value); }); }
char* FTP::GetRemotePath() { return m_engine->remotePathText(); }
int FTP::SetRemotePath(char* value) { return m_engine->finish(m_engine->setRemotePath(value)); }
unsigned short FTP::GetRemotePort() { return m_engine->GetRemotePort(); }
int FTP::SetRemotePort(unsigned short port) { return m_engine->run([&] { return m_engine->SetRemotePort(port); }); }
long FTP::GetStartByte() { return m_engine->startByte; }
int FTP::SetStartByte(long start) { m_engine->startByte = start; return 0; }
int FTP::GetTransferMode() { return m_engine->transferMode; }
int FTP::SetTransferMode(int mode) { return m_engine->finish(m_engine->setTransferMode(mode)); }
