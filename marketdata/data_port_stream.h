#pragma once

// Stream reassembly and record splitting of the data connection.
//
// The server sends binary "DSB" blocks ("DSB" "," f1 "," f2 "," L payload, L a 16-bit big-endian
// byte count) and CR-terminated text lines ("DSE ...", "SAN", "SVD"). Records may arrive split at
// any byte; the stream keeps the unconsumed tail until the rest arrives. Whole records are parsed
// in place; held bytes are capped so a peer cannot make the buffer grow without end.

#include <cstddef>
#include <cstdint>
#include <vector>

class CDataPortStream {
public:
    // Receives the records. Each answer says whether the peer still behaves; false ends the
    // parse and makes Feed report a protocol violation.
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual bool OnSeriesBlock(const std::uint8_t* payload, std::size_t length) = 0;
        virtual bool OnGroupSectorText(const char* text) = 0;   // the text after "DSE,f1,f2,"
        virtual bool OnKeepAlive() = 0;                          // "SAN"
        virtual bool OnServerDataValid() = 0;                    // "SVD"
    };

    // A single record can never legitimately need this much: a block's payload is at most
    // 64 KB, and text lines are far shorter.
    static constexpr std::size_t kMaxHeldBytes = 1 << 20;

    enum class FeedResult { Ok, Overflow, Violation };

    explicit CDataPortStream(Sink& sink, std::size_t maxHeldBytes = kMaxHeldBytes);

    // One received chunk (FireDataIn). Whole records are parsed where they lie, so the chunk
    // may be written into (text lines are terminated in place).
    FeedResult Feed(char* data, std::size_t length);
    // A new connection starts with an empty buffer (FireConnected).
    void Reset() { m_held = 0; }
    std::size_t HeldBytes() const { return m_held; }

    // Parses as many whole records as [buffer, buffer + length) holds and answers the number of
    // bytes consumed. Text lines are terminated in place (CR replaced by NUL). `violation` is set
    // when the sink refused a record.
    std::size_t ParseDataRecords(char* buffer, std::size_t length, bool& violation);

private:
    Sink& m_sink;
    std::size_t m_maxHeld;
    std::vector<char> m_buffer;   // reassembly buffer; m_held bytes of it are in use
    std::size_t m_held = 0;
};
