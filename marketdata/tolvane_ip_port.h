#pragma once

// The data service's data connection: carries "DBR" requests out and "DSB"/"DSE" replies,
// "SAN" keep-alives and "SVD" in. Events arrive on the thread that created it; only that thread
// uses it (the request thread hands its sends over, see CRankDataService).

#include "marketdata/data_port_stream.h"
#include "wirebeck/ipport.h"
#include "wirebeck/send_queue.h"

#include <atomic>
#include <cstdint>
#include <string>

class CRankDataService;
class CRankReplyParser;

class TolvaneIpPort : public IPPort, private CDataPortStream::Sink {
public:
    TolvaneIpPort();

    int FireConnected(unsigned short& status, char*& description) override;
    int FireDataIn(char*& data, unsigned short& length, int& eol) override;
    int FireDisconnected(unsigned short& status, char*& description) override;
    int FireError(unsigned short& code, char*& description) override;
    int FireReadyToSend() override;

    // Sends one CR-terminated frame; answers SetDataToSend's code (0 = sent). 10035 (would
    // block) means nothing of the frame went out; a frame the socket took only in part counts
    // as sent and its rest follows before anything else.
    int SendDataFrame(const char* tag, const std::string& payload);
    void SendLogout();

    // Where series blocks go; they are stored whether or not an owner is set.
    void SetReplyParser(CRankReplyParser* parser) { m_parser = parser; }

    std::string m_localHostText;   // the login connection's local address, sent in every frame
    int m_logoutDue = 1;
    CRankDataService* m_owner = nullptr;
    std::atomic<std::uint32_t> m_lastInputTick;

    const CDataPortStream& Stream() const { return m_stream; }

private:
    bool OnSeriesBlock(const std::uint8_t* payload, std::size_t length) override;
    bool OnGroupSectorText(const char* text) override;
    bool OnKeepAlive() override;
    bool OnServerDataValid() override;

    // Sends what waits: 0 once nothing does, 10035 while some still does, another code when the
    // connection failed.
    int flushPendingOutput();

    CDataPortStream m_stream;
    CRankReplyParser* m_parser = nullptr;
    // The rest of a frame the socket took only in part (owner thread only). Nothing more may
    // wait: a frame it takes nothing of is refused with 10035, and its request, still unsent,
    // is tried again on the request thread's next pass.
    wb::SendQueue m_pendingOutput{0};
};
