#pragma once
// CDravixFeed: the feed over the dravix market-data client library, and the only code of the
// program that calls the library's client object. It forwards the feed operations, wraps every
// set the library creates (dravix_sets.h), and answers a few things itself: the status texts and
// the feed parameters from 20000 up.

#include "marketdata/data_feed.h"

class DravixClient;

class CDravixFeed final : public CDataFeed {
public:
    // The client belongs to the library (the application passes pDravixClient).
    explicit CDravixFeed(DravixClient* client);
    ~CDravixFeed() override = default;

    DravixClient* Client() const { return m_client; }

    const char* GetUserName() override;
    const char* GetUserPswd(bool flag) override;
    void Disconnect() override;
    void NextServer() override;
    void Shutdown() override;
    std::uint32_t GetServerIP() override;
    CFeedTopListSet* CreateTopListSet(const char* expression) override;
    void DeleteTopListSet(CFeedTopListSet* set) override;
    DWORD GetServerDelay() override;
    DWORD GetNBytesReceived() override;
    void PriceToBuff(DWORD price, BYTE priceType, char* buffer, int length) override;
    std::uint16_t GetServerPort() override;
    DWORD GetBytesInRecvMessageQ() override;
    const char* GetLogonResultString() override;
    int GetConnectionStatus() override;
    const char* GetConnectionStatusText(bool bAsk, bool* pKnown) override;
    void SetNotificationWnd(QObject* target) override;
    DWORD GetParam(int id) override;
    void SetParam(int id, DWORD value) override;
    CFeedLevelIISet* CreateLevelIISet(const char* expression) override;
    void DeleteLevelIISet(CFeedLevelIISet* set) override;
    CFeedSymbolSet* CreateSymbolSet(const char* expression) override;
    void DeleteSymbolSet(CFeedSymbolSet* set) override;
    bool Connect(QObject* notificationTarget) override;
    void SendLogon(const char* user, const char* password) override;
    CFeedTRecordSet* CreateTRecordSet(const char* expression) override;
    void DeleteTRecordSet(CFeedTRecordSet* set) override;
    CFeedSnapshotSet* CreateSnapshotSet(const char* expression) override;
    void DeleteSnapshotSet(CFeedSnapshotSet* set) override;
    void GetServerTime(FeedSystemTime* out) override;
    const char* GetServerName() override;

    // The text of a connection status; *pKnown says whether it is one always shown ("Questionable"
    // only when bAsk).
    static const char* StatusText(int status, bool bAsk, bool* pKnown);
    // Feed parameter 20002: 1 for the statuses with a text that is always shown.
    static bool IsKnownStatus(int status);

    // How many times a refused record set is asked for before giving up.
    static constexpr int kRecordSetTries = 3;

private:
    DravixClient* m_client;
};

// The program's feed: the adapter over the library's own client object, pDravixClient. Start-up
// creates it once and keeps it in g_pDataFeed; null when the library has no client object.
CDataFeed* CreateDravixFeed();
