#pragma once
// The time-and-sales tape's rules, free of any window: the request with its filter clauses, the
// colours and texts of a row, and the tones with the MIDI messages they send through a port.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tapetones {

struct TapeFilters {
    bool byType = false, byVolume = false, byExchange = false, byPrice = false;
    bool trades = false, bids = false, asks = false, info = false;
    std::uint32_t volume = 0;
    std::string exchange;
    double priceMin = 0, priceMax = 0;
};

// symbol + ",Tick" [+ ":255"] + the filter clauses in their order. The exchange text loses any
// '&' and ':' so it cannot add clauses or end the request early.
std::string TapeRequest(const std::string& symbol, bool allSessions, const TapeFilters& f);

struct TapeColors {
    std::uint32_t bg = 0xFFFFFF, fg = 0x000000, grid = 0x000000, filtered = 0x00FFFF, cancel = 0x0000FF,
                  high = 0x00FF00, low = 0x0000FF, sequence = 0x008080, bid = 0x808080, ask = 0xC0C0C0,
                  tradeAtBid = 0xF0CAA6, tradeAtAsk = 0xC0DCC0, empty = 0x808080;
};

struct RowStyle {
    std::uint32_t background, text;
};
RowStyle StyleOfRow(bool readable, int bas, std::uint32_t flags, std::uint32_t indicator, const TapeColors& c);

std::string BateText(int bas);                  // "Trade", "Bid", "Best Bid", "Ask", "Best Ask"
std::string InfoText(std::uint32_t flags);      // "Filtered", "Cancelled", "New High", "New Low"
std::string DateText(int year, int month, int day);   // mm/dd/yy
// "45 1/4", "-1/4", "45", "45.25"; false for anything else. One leading '-' is the only sign: a
// sign inside ("1/-4", "1 -1/4") or a second one ("--5") makes no number.
bool ParseFraction(const std::string& text, double* out);
// The volume threshold as typed in the filters dialog: a whole number of shares, 0 to 4294967295.
// The feed reads the threshold unsigned, so a negative number would reach it as a huge one (-5 as
// 4294967291). False, and *out unchanged, for anything else.
bool ReadVolumeThreshold(const std::string& text, std::uint32_t* out);
// ISLD: prices as fractions ("45 1/4") shown with three decimals; other texts unchanged.
std::string TapePriceText(const std::string& symbol, const std::string& text);

// --- tones -------------------------------------------------------------------------------------

struct ToneSettings {
    bool playing = false;
    int bidNote = 60, askNote = 84, lowNote = 60, tradeNote = 72, highNote = 84, newHighNote = 108,
        newLowNote = 36, instrument = 80, soundDevice = 0;
};

// The first thing missing in the "Sound" dialog (a combo index below 0), or null.
const char* SoundChoiceProblem(int device, int instrument, const int noteIndexes[7]);

// The note for a record of the given side and flags; -1 for none.
int ChooseTone(int bas, std::uint32_t flags, const ToneSettings& s);

// "C -2" .. "G 8".
std::string NoteName(int note);
// The General MIDI level 1 programme names, 0..127.
const std::vector<std::string>& InstrumentNames();

// One MIDI output. Short messages as the bytes on the wire.
class MidiPort {
public:
    virtual ~MidiPort() = default;
    virtual std::vector<std::string> DeviceNames() = 0;
    virtual bool Open(int device) = 0;
    virtual void Close() = 0;
    virtual void Send(const std::vector<std::uint8_t>& message) = 0;
    // Every note off on every channel.
    virtual void Reset() = 0;
};

// The tones' MIDI state: a port open or not, and the note sounding (255 none).
class TonePlayer {
public:
    explicit TonePlayer(std::unique_ptr<MidiPort> port);
    bool OpenMidi(int device);
    void SelectInstrument(int instrument);
    void CloseMidi();
    void PlayNote(int note);
    bool IsOpen() const { return m_open; }
    int Sounding() const { return m_sounding; }
    MidiPort& Port() { return *m_port; }

private:
    std::unique_ptr<MidiPort> m_port;
    bool m_open = false;
    int m_sounding = 255;
};

} // namespace tapetones
