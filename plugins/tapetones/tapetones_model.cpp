#include "tapetones_model.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "chart_kit.h"

namespace tapetones {

std::string TapeRequest(const std::string& symbol, bool allSessions, const TapeFilters& f)
{
    std::string r = symbol + ",Tick";
    if (allSessions)
        r += ":255";
    char buf[64];
    if (f.byType) {
        std::snprintf(buf, sizeof buf, "&FilterBid=%d&FilterAsk=%d&FilterTrade=%d&FilterInfo=%d", int(f.bids),
                      int(f.asks), int(f.trades), int(f.info));
        r += buf;
    }
    if (f.byVolume) {
        std::snprintf(buf, sizeof buf, "&FilterVolume=%lu", static_cast<unsigned long>(f.volume));
        r += buf;
    }
    if (f.byPrice) {
        // Four decimals as the feed has always had them, more where four would move the bound.
        r += "&FilterMinPrice=" + tqkit::ExactDecimalText(f.priceMin, 4);
        r += "&FilterMaxPrice=" + tqkit::ExactDecimalText(f.priceMax, 4);
    }
    if (f.byExchange) {
        r += "&FilterExg=";
        for (char c : f.exchange)
            if (c != '&' && c != ':')
                r += c;
    }
    return r;
}

RowStyle StyleOfRow(bool readable, int bas, std::uint32_t flags, std::uint32_t indicator, const TapeColors& c)
{
    if (!readable)
        return {c.empty, c.fg};
    RowStyle s{c.bg, c.fg};
    if (bas == 1 || bas == 2) s.background = c.bid;
    else if (bas == 3 || bas == 4) s.background = c.ask;
    else if (bas == 0 && (flags & 0x80)) {
        if (flags & 0x1000) s.background = c.tradeAtBid;
        else if (flags & 0x2000) s.background = c.tradeAtAsk;
    }
    if (flags & 0x800) s.background = c.filtered;
    else if (flags & 0x400) s.background = c.cancel;
    else if (flags & 0x20) s.background = c.high;
    else if (flags & 0x40) s.background = c.low;
    else if (flags & 0x4000) s.background = c.sequence;
    else if (indicator != 0) s = {c.fg, c.bg};
    return s;
}

std::string BateText(int bas)
{
    static const char* const names[] = {"Trade", "Bid", "Best Bid", "Ask", "Best Ask"};
    return bas >= 0 && bas < 5 ? names[bas] : "";
}

std::string InfoText(std::uint32_t flags)
{
    if (flags & 0x800) return "Filtered";
    if (flags & 0x400) return "Cancelled";
    if (flags & 0x20) return "New High";
    if (flags & 0x40) return "New Low";
    return "";
}

std::string DateText(int year, int month, int day)
{
    int yy = year - 1900;
    if (yy > 99)
        yy = year - 2000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%2.2d/%2.2d/%2.2d", month, day, yy);
    return buf;
}

namespace {

// Each number of a price text starts with a digit or the decimal point: strtod would take a sign
// or blanks of its own and turn "--5" into 5 or "1/-4" into a negative.
bool StartsUnsigned(const char* p) { return std::isdigit(static_cast<unsigned char>(*p)) || *p == '.'; }

} // namespace

bool ParseFraction(const std::string& textIn, double* out)
{
    std::string text = textIn;
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.empty())
        return false;
    const bool negative = text[0] == '-';
    if (negative)
        text.erase(text.begin());
    char* end = nullptr;
    double value = 0;
    const size_t slash = text.find('/');
    if (slash == std::string::npos) {
        if (!StartsUnsigned(text.c_str()))
            return false;
        value = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || *end != '\0')
            return false;
    } else {
        const size_t blank = text.rfind(' ', slash);
        double whole = 0;
        std::string fraction = text;
        if (blank != std::string::npos) {
            if (!StartsUnsigned(text.c_str()))
                return false;
            whole = std::strtod(text.c_str(), &end);
            if (end != text.c_str() + blank)
                return false;
            fraction = text.substr(blank + 1);
        }
        const size_t s2 = fraction.find('/');
        if (!StartsUnsigned(fraction.c_str()) || !StartsUnsigned(fraction.c_str() + s2 + 1))
            return false;
        const double num = std::strtod(fraction.c_str(), &end);
        if (end != fraction.c_str() + s2)
            return false;
        const double den = std::strtod(fraction.c_str() + s2 + 1, &end);
        if (*end != '\0' || den == 0)
            return false;
        value = whole + num / den;
    }
    *out = negative ? -value : value;
    return std::isfinite(*out);
}

bool ReadVolumeThreshold(const std::string& text, std::uint32_t* out)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    if (begin < end && text[begin] == '+')
        ++begin;
    if (begin == end)
        return false;
    std::uint64_t value = 0;
    for (size_t i = begin; i < end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        value = value * 10 + std::uint64_t(text[i] - '0');
        if (value > 0xFFFFFFFFu)
            return false;
    }
    *out = std::uint32_t(value);
    return true;
}

std::string TapePriceText(const std::string& symbol, const std::string& text)
{
    std::string head = symbol.substr(0, 5);
    for (char& ch : head) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    double value = 0;
    if (head != "ISLD:" || text.find('.') != std::string::npos || !ParseFraction(text, &value))
        return text;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", value);
    return buf;
}

const char* SoundChoiceProblem(int device, int instrument, const int noteIndexes[7])
{
    if (device < 0) return "You must select a MIDI device.";
    if (instrument < 0) return "You must select an instrument.";
    for (int i = 0; i < 7; ++i)
        if (noteIndexes[i] < 0) return "You must select a note.";
    return nullptr;
}

int ChooseTone(int bas, std::uint32_t flags, const ToneSettings& s)
{
    int note = -1;
    if (flags & 0x20) note = s.newHighNote;
    else if (flags & 0x40) note = s.newLowNote;
    if (note != -1)
        return note;
    switch (bas) {
    case 0: return (flags & 0x1000) ? s.lowNote : (flags & 0x2000) ? s.highNote : s.tradeNote;
    case 1:
    case 2: return s.bidNote;
    case 3:
    case 4: return s.askNote;
    default: return -1;
    }
}

std::string NoteName(int note)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (note < 0 || note > 127)
        return "";
    return std::string(names[note % 12]) + " " + std::to_string(note / 12 - 2);
}

const std::vector<std::string>& InstrumentNames()
{
    static const std::vector<std::string> names = {
        "Grand Piano", "Bright Piano", "Electric Grand\t", "Honky-Tonk Piano", "Electric Piano 1",
        "Electric Piano 2", "Harpsichord", "Clavinet", "Celesta", "Glockenspiel", "Music Box", "Vibraphone",
        "Marimba", "Xylophone", "Tubular Bells", "Dulcimer", "Drawbar Organ", "Percussive Organ", "Rock Organ",
        "Church Organ", "Reed Organ", "Accordian", "Harmonica", "Tango Accordian", "Nylon Guitar",
        "Steel Guitar", "Jazz Guitar", "Clean Guitar", "Muted Guitar", "Overdrive Guitar", "Distorted Guitar",
        "Guitar Harmonics", "Acoustic Bass", "Fingered Bass", "Picked Bass", "Fretless Bass", "Slap Bass 1",
        "Slap Bass 2", "Synth Bass 1", "Synth Bass 2", "Violin", "Viola", "Cello", "Contrabass",
        "Tremelo Strings", "Pizzicato", "Orchestra", "Timpani", "String Ensemble 1", "String Ensemble 2",
        "Synth Strings 1", "Synth Strings 2", "Choir Aahs", "Voice Oohs", "Synth Voice", "Orchestra Hit",
        "Trumpet", "Trombone", "Tuba", "Muted Trumpet", "French Horn", "Brass Section", "Synth Brass 1",
        "Synth Brass 2", "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax", "Oboe", "English Horn",
        "Bassoon", "Clarinet", "Piccolo", "Flute", "Recorder", "Pan Flute", "Blown Bottle", "Shakuhachi",
        "Whistle", "Ocarina", "Square Lead", "Sawtooth Lead", "Calliope", "Chiff", "Charang", "Voice",
        "Fifths", "Octave", "New Age Pad", "Warm Pad", "Polysynth Pad", "Choir Pad", "Bowed Pad",
        "Metallic Pad", "Halo Pad", "Sweep Pad", "Rain", "Soundtrack", "Crystal", "Atmosphere", "Brightness",
        "Goblins", "Echoes", "Sci-Fi", "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba", "Bagpipe", "Fiddle",
        "Shanai", "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock", "Taiko Drum", "Melodic Toms",
        "Synth Drums", "Reverse Cymbal", "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet",
        "Telephone Ring", "Helicopter", "Applause", "Gunshot"};
    return names;
}

TonePlayer::TonePlayer(std::unique_ptr<MidiPort> port) : m_port(std::move(port)) {}

bool TonePlayer::OpenMidi(int device)
{
    m_open = m_port && m_port->Open(device);
    return m_open;
}

void TonePlayer::SelectInstrument(int instrument)
{
    if (!m_open)
        return;
    m_port->Reset();
    m_sounding = 255;
    m_port->Send({0xC0, std::uint8_t(instrument & 0x7F)});
}

void TonePlayer::CloseMidi()
{
    if (m_open) {
        m_port->Reset();
        m_port->Close();
    }
    m_open = false;
    m_sounding = 255;
}

void TonePlayer::PlayNote(int note)
{
    if (!m_open || note < 0 || note > 127)
        return;
    if (m_sounding != 255)
        m_port->Send({0x80, std::uint8_t(m_sounding), 127});
    m_port->Send({0x90, std::uint8_t(note), 127});
    m_sounding = note;
}

} // namespace tapetones
