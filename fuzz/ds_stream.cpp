// The data service's stream: any bytes, cut at any point, parse like the whole; each series
// block's payload goes through the block decoder.
#include "fuzz_support.h"

#include "marketdata/data_port_stream.h"
#include "marketdata/series_block_decoder.h"

#include <vector>

namespace {

// Turns each stream callback into a short event string, so two runs over the same bytes can be
// compared by their event lists.
struct DecodingSink : CDataPortStream::Sink {
    std::vector<std::string> events;
    bool OnSeriesBlock(const std::uint8_t* payload, std::size_t length) override
    {
        std::vector<std::uint8_t> copy(payload, payload + length);   // exact size for the sanitizer
        SeriesBlockHeader header;
        // The header result is not used; the call only exercises ReadHeader on the payload.
        CSeriesBlockDecoder::ReadHeader(copy.data(), copy.size(), header);
        CSeriesBlockDecoder decoder(copy.data(), copy.size());
        SeriesDate date;
        double value = 0;
        std::size_t records = 0;
        // Two records per payload byte plus one is the limit checked: a 4-byte payload may give at
        // most 9 records.
        while (decoder.Next(date, value))
            if (++records > length * 2 + 1)
                tq_fuzz::Finding("the block decoder gave more records than its nibbles allow");
        // Each block's event holds its length and record count, so a split feed must decode every
        // block the same way to match.
        events.push_back("B" + std::to_string(length) + ":" + std::to_string(records));
        return true;
    }
    // The comma expression pushes the event and then returns true, as every handler here does.
    bool OnGroupSectorText(const char* text) override { return events.push_back(std::string("E") + text), true; }
    bool OnKeepAlive() override { return events.push_back("A"), true; }
    bool OnServerDataValid() override { return events.push_back("V"), true; }
};

// An empty piece is skipped, so a cut of 0 or at the end makes one Feed call; any result other
// than Ok gives an empty list, which matches only if the whole feed also failed.
std::vector<std::string> Run(const std::string& bytes, std::size_t cut)
{
    DecodingSink sink;
    CDataPortStream port(sink);
    for (const std::string& piece : {bytes.substr(0, cut), bytes.substr(cut)}) {
        if (piece.empty())
            continue;
        std::vector<char> exact(piece.begin(), piece.end());
        if (port.Feed(exact.data(), exact.size()) != CDataPortStream::FeedResult::Ok)
            return {};
    }
    return sink.events;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::Input in(data, size);
    const std::uint8_t split = in.Byte();
    const std::string bytes = in.Rest();
    // The cut runs from 0 to the full size: 10 bytes with a split byte of 200 give 200 % 11 = 2.
    const std::size_t cut = bytes.empty() ? 0 : split % (bytes.size() + 1);
    // Run(bytes, 0) has an empty first piece, so the whole stream goes through one Feed call as
    // the reference.
    if (Run(bytes, cut) != Run(bytes, 0))
        tq_fuzz::Finding("a stream cut in two parsed differently from the whole");
    // the block decoder on the bare bytes as well
    std::vector<std::uint8_t> raw(bytes.begin(), bytes.end());
    // Runs the block decoder over the bare bytes and discards every record; only that the loop
    // ends is checked.
    CSeriesBlockDecoder decoder(raw.data(), raw.size());
    SeriesDate date;
    double value = 0;
    while (decoder.Next(date, value)) {
    }
    return 0;
}
