// The tape's request, row colours and texts, and the tones with the MIDI messages they send.
#include <gtest/gtest.h>

#include "tapetones_model.h"

using namespace tapetones;

// Each case builds the feed request from a symbol, the all-sessions flag and a filter set. The
// expected texts put the four type clauses first, and only when byType is set. Volume, price and
// exchange clauses follow in that order. ":255" goes after Tick only when sessions is true.
TEST(TapeRequest, FilterClausesInTheirOrder)
{
    TapeFilters onlyTrades;
    onlyTrades.byType = true;
    onlyTrades.trades = true;
    // byType with no kind checked still writes all four type clauses as 0 rather than leaving them
    // out.
    TapeFilters none;
    none.byType = true;
    TapeFilters all;
    // The exchange "NY&SE:X" is expected to reach the feed as NYSEX: its '&', which separates the
    // request's clauses, and its ':' are dropped.
    all.byType = all.byVolume = all.byPrice = all.byExchange = true;
    all.bids = all.asks = true;
    all.volume = 500;
    // A zero lower bound is still written (FilterMinPrice=0.0000), so 0 is a bound and not
    // "unset"; bounds of four decimals or fewer are written with exactly four.
    all.priceMin = 0;
    all.priceMax = 45.25;
    all.exchange = "NY&SE:X";
    // Filters finer than four decimals reach the feed whole.
    TapeFilters fine;
    // Only byPrice is set, so this request carries the two price clauses and no type clauses.
    fine.byPrice = true;
    fine.priceMin = 0.00005;
    fine.priceMax = 12.34567;
    // An empty symbol still keeps its comma, so that request begins with ",Tick".
    const struct { const char* symbol; bool sessions; const TapeFilters* f; const char* expected; } cases[] = {
        {"ABC", true, &onlyTrades, "ABC,Tick:255&FilterBid=0&FilterAsk=0&FilterTrade=1&FilterInfo=0"},
        {"", false, &none, ",Tick&FilterBid=0&FilterAsk=0&FilterTrade=0&FilterInfo=0"},
        {"IBM", false, &all,
         "IBM,Tick&FilterBid=1&FilterAsk=1&FilterTrade=0&FilterInfo=0&FilterVolume=500"
         "&FilterMinPrice=0.0000&FilterMaxPrice=45.2500&FilterExg=NYSEX"},
        {"EUR/USD", false, &fine, "EUR/USD,Tick&FilterMinPrice=0.00005&FilterMaxPrice=12.34567"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TapeRequest(c.symbol, c.sessions, *c.f), c.expected);
}

// StyleOfRow picks a background and a text colour from readability, the bid/ask value, the flags
// and the indicator. InfoText names the flags alone.
TEST(TapeRows, ColoursAndTexts)
{
    // A default TapeColors: every expectation names one of its fields, so the cases hold whatever
    // its defaults are.
    const TapeColors c;
    // Per the cases, bas 1 takes the bid colour and 4 the ask colour. A non-zero indicator swaps
    // fg and bg. An unreadable row takes the empty colour whatever its flags.
    const struct { bool readable; int bas; std::uint32_t flags, indicator; RowStyle style; const char* info; } cases[] = {
        {true, 1, 0, 0, {c.bid, c.fg}, ""},
        {true, 4, 0, 0, {c.ask, c.fg}, ""},
        {true, 0, 0x80 | 0x1000, 0, {c.tradeAtBid, c.fg}, ""},
        {true, 0, 0x80 | 0x2000, 0, {c.tradeAtAsk, c.fg}, ""},
        {true, 0, 0x1000, 0, {c.bg, c.fg}, ""},                      // no comparison: base colour
        {true, 0, 0x400 | 0x20, 0, {c.cancel, c.fg}, "Cancelled"},    // cancelled wins over new high
        {true, 0, 0x800 | 0x400, 0, {c.filtered, c.fg}, "Filtered"},
        {true, 0, 0x40, 0, {c.low, c.fg}, "New Low"},
        {true, 0, 0x4000, 0, {c.sequence, c.fg}, ""},
        {true, 0, 0, 3, {c.fg, c.bg}, ""},                            // indicator: inverse
        {false, 0, 0x20, 0, {c.empty, c.fg}, "New High"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const RowStyle s = StyleOfRow(cases[i].readable, cases[i].bas, cases[i].flags, cases[i].indicator, c);
        EXPECT_EQ(s.background, cases[i].style.background);
        EXPECT_EQ(s.text, cases[i].style.text);
        // InfoText gets the flags only, so the unreadable row still reads "New High".
        EXPECT_EQ(InfoText(cases[i].flags), cases[i].info);
    }
    // A value with no name gives an empty text rather than a failure.
    EXPECT_EQ(BateText(2), "Best Bid");
    EXPECT_EQ(BateText(5), "");
    // Month first, then day, then the year modulo 100: 1999 gives "99" and 2000 gives "00".
    EXPECT_EQ(DateText(2000, 3, 2), "03/02/00");
    EXPECT_EQ(DateText(1999, 12, 31), "12/31/99");
    EXPECT_EQ(DateText(2026, 1, 5), "01/05/26");
    // With the exchange prefix shown, in either case, a fraction or whole number is written with
    // three decimals ("45 1/4" to "45.250"). Text already in decimals, a symbol without the prefix
    // and text that is no number all come back unchanged.
    EXPECT_EQ(TapePriceText("ISLD:MSFT", "45 1/4"), "45.250");
    EXPECT_EQ(TapePriceText("isld:msft", "45"), "45.000");
    EXPECT_EQ(TapePriceText("ISLD:MSFT", "45.25"), "45.25");
    EXPECT_EQ(TapePriceText("MSFT", "45 1/4"), "45 1/4");
    EXPECT_EQ(TapePriceText("ISLD:MSFT", "n/a"), "n/a");
}

// The filters dialog's texts: a price bound is a number with one sign at most, in decimals or as
// a fraction, below 0 too; the volume is a whole number of shares that fits the feed's unsigned
// threshold.
TEST(TapeFilterTexts, PricesAndVolumesAsTyped)
{
    // Accepted forms: a whole part and fraction, one leading sign, a bare fraction, a leading '.',
    // and surrounding spaces. Refused: two signs, a space after the sign, a sign inside the
    // fraction, a zero denominator and trailing characters.
    const struct { const char* text; bool ok; double value; } prices[] = {
        {"45 1/4", true, 45.25}, {"-1 1/4", true, -1.25}, {"-2.5", true, -2.5}, {" 12.34 ", true, 12.34},
        {"-1/4", true, -0.25}, {"-.5", true, -0.5}, {"0", true, 0},
        {"", false, 0}, {"abc", false, 0}, {"--5", false, 0}, {"-+5", false, 0}, {"- 5", false, 0},
        {"1 -1/4", false, 0}, {"1/-4", false, 0}, {"-1/-4", false, 0}, {"1/0", false, 0}, {"1.5x", false, 0},
    };
    for (const auto& c : prices) {
        SCOPED_TRACE(c.text);
        // The value is checked only on success: what ParseFraction leaves there after a refusal is
        // not part of these cases.
        double value = 0;
        EXPECT_EQ(ParseFraction(c.text, &value), c.ok);
        if (c.ok) {
            // Exact comparison holds because each expected value is the same double the literal
            // gives, e.g. 45.25 and -0.25 are exact in binary.
            EXPECT_EQ(value, c.value);
        }
    }
    // 4294967295 is the largest uint32_t and is accepted, even with leading zeros, while
    // 4294967296 is refused. Any minus sign, even "-0", is refused, as are a decimal point and an
    // inner space. A leading '+' is accepted.
    const struct { const char* text; bool ok; std::uint32_t value; } volumes[] = {
        {"0", true, 0}, {"500", true, 500}, {" 500 ", true, 500}, {"+7", true, 7}, {"4294967295", true, 4294967295u},
        {"004294967295", true, 4294967295u}, {"4294967296", false, 0}, {"99999999999999999999", false, 0},
        {"-5", false, 0}, {"-0", false, 0}, {"", false, 0}, {"many", false, 0}, {"5.5", false, 0}, {"1 2", false, 0},
    };
    for (const auto& c : volumes) {
        SCOPED_TRACE(c.text);
        // The value is seeded with 12345 so that a refused text which still wrote into it would
        // show.
        std::uint32_t value = 12345;
        EXPECT_EQ(ReadVolumeThreshold(c.text, &value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 12345u) << "a refused text leaves the value as it was";
    }
}

// ChooseTone gives a MIDI note or -1 for none. With the defaults, flags 0x20 win over 0x2000
// (108). With newHighNote at -1 the same flags fall through to 84. A bas of 7 gives no note, and
// so does 0x20 alone once its note is -1.
TEST(TapeTones, NoteChoiceAndSoundDialogChecks)
{
    ToneSettings s;
    ToneSettings noNewHigh;
    noNewHigh.newHighNote = -1;
    const struct { const ToneSettings* s; int bas; std::uint32_t flags; int note; } cases[] = {
        {&s, 0, 0x20 | 0x2000, 108}, {&noNewHigh, 0, 0x20 | 0x2000, 84}, {&s, 0, 0x40, 36},
        {&s, 0, 0x1000, 60}, {&s, 0, 0x2000, 84}, {&s, 0, 0, 72}, {&s, 2, 0, 60}, {&s, 3, 0, 84},
        {&s, 7, 0, -1}, {&noNewHigh, 9, 0x20, -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ChooseTone(cases[i].bas, cases[i].flags, *cases[i].s), cases[i].note) << i;
    // The octave is note / 12 - 2: 127 is 10 × 12 + 7, so G in octave 8; 60 is C 3.
    EXPECT_EQ(NoteName(0), "C -2");
    EXPECT_EQ(NoteName(60), "C 3");
    EXPECT_EQ(NoteName(61), "C# 3");
    EXPECT_EQ(NoteName(127), "G 8");
    ASSERT_EQ(InstrumentNames().size(), 128u);
    // The stored name keeps its trailing tab.
    EXPECT_EQ(InstrumentNames()[2], "Electric Grand\t");
    EXPECT_EQ(InstrumentNames()[127], "Gunshot");
    // Checks run device, then instrument, then notes. With a device and an instrument chosen, the
    // -1 in missing is what fails; ok has no -1 and gets nullptr.
    const int ok[7] = {0, 1, 2, 3, 4, 5, 6}, missing[7] = {0, 1, 2, -1, 4, 5, 6};
    EXPECT_STREQ(SoundChoiceProblem(-1, -1, missing), "You must select a MIDI device.");
    EXPECT_STREQ(SoundChoiceProblem(0, -1, missing), "You must select an instrument.");
    EXPECT_STREQ(SoundChoiceProblem(0, 3, missing), "You must select a note.");
    EXPECT_EQ(SoundChoiceProblem(0, 3, ok), nullptr);
}

namespace {

// sent keeps each MIDI message as its bytes, and calls keeps open, close and reset in the order
// they happened.
struct Log {
    std::vector<std::vector<std::uint8_t>> sent;
    std::vector<std::string> calls;
};

// A MidiPort that records instead of sounding. With present false it lists no devices and its Open
// fails, though the attempt is still logged.
class RecordingPort final : public MidiPort {
public:
    explicit RecordingPort(Log* log, bool present = true) : m_log(log), m_present(present) {}
    std::vector<std::string> DeviceNames() override { return m_present ? std::vector<std::string>{"Synth"} : std::vector<std::string>{}; }
    bool Open(int device) override { m_log->calls.push_back("open " + std::to_string(device)); return m_present; }
    void Close() override { m_log->calls.push_back("close"); }
    void Send(const std::vector<std::uint8_t>& m) override { m_log->sent.push_back(m); }
    void Reset() override { m_log->calls.push_back("reset"); }

private:
    Log* m_log;
    bool m_present;
};

using Bytes = std::vector<std::vector<std::uint8_t>>;

} // namespace

TEST(TapeTones, MidiMessagesOfTheNotes)
{
    Log log;
    TonePlayer player(std::make_unique<RecordingPort>(&log));
    ASSERT_TRUE(player.OpenMidi(0));
    player.SelectInstrument(80);
    player.PlayNote(60);
    // -1 plays nothing but turns the sounding note off: 0x80 with note 60 and the same 127.
    player.PlayNote(-1);
    player.PlayNote(72);
    EXPECT_EQ(log.sent, (Bytes{{0xC0, 80}, {0x90, 60, 127}, {0x80, 60, 127}, {0x90, 72, 127}}));
    // Closed and opened again: the next note sends no note off.
    player.CloseMidi();
    log.sent.clear();
    ASSERT_TRUE(player.OpenMidi(0));
    player.PlayNote(84);
    EXPECT_EQ(log.sent, (Bytes{{0x90, 84, 127}}));
    // Two resets come between the first open and the close; the second open adds no reset.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open 0", "reset", "reset", "close", "open 0"}));

    // No MIDI output: nothing is sent, and that is no error.
    Log none;
    TonePlayer silent(std::make_unique<RecordingPort>(&none, false));
    EXPECT_FALSE(silent.OpenMidi(0));
    silent.SelectInstrument(1);
    silent.PlayNote(60);
    EXPECT_TRUE(none.sent.empty());
}
