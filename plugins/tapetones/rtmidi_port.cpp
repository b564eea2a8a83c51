#include "rtmidi_port.h"

#include <RtMidi.h>
#include <alsa/asoundlib.h>

namespace {

// The MIDI system's library keeps its parsed configuration for the life of the process. This
// library, and that one with it, can be unloaded while the program runs on (the window's
// library is freed with it): the configuration is freed as this library goes, or it would be
// left behind, unreachable, in memory no library owns any more.
struct AlsaConfigurationRelease {
    ~AlsaConfigurationRelease() { snd_config_update_free_global(); }
} g_alsaConfigurationRelease;

class RtMidiPort final : public tapetones::MidiPort {
public:
    std::vector<std::string> DeviceNames() override
    {
        std::vector<std::string> names;
        if (!Ensure())
            return names;
        try {
            const unsigned n = m_out->getPortCount();
            for (unsigned i = 0; i < n; ++i)
                names.push_back(m_out->getPortName(i));
        } catch (const RtMidiError&) {
        }
        return names;
    }

    bool Open(int device) override
    {
        if (!Ensure() || device < 0)
            return false;
        try {
            if (m_out->isPortOpen())
                m_out->closePort();
            if (unsigned(device) >= m_out->getPortCount())
                return false;
            m_out->openPort(unsigned(device), "TolvaneQuote tones");
            return m_out->isPortOpen();
        } catch (const RtMidiError&) {
            return false;
        }
    }

    void Close() override
    {
        if (m_out && m_out->isPortOpen())
            m_out->closePort();
    }

    void Send(const std::vector<std::uint8_t>& message) override
    {
        if (!m_out || !m_out->isPortOpen())
            return;
        try {
            m_out->sendMessage(&message);
        } catch (const RtMidiError&) {
        }
    }

    void Reset() override
    {
        for (std::uint8_t channel = 0; channel < 16; ++channel)
            Send({std::uint8_t(0xB0 | channel), 123, 0});   // all notes off
    }

private:
    // The client is made on first use: without a MIDI system it stays null.
    bool Ensure()
    {
        if (m_out)
            return true;
        if (m_failed)
            return false;
        try {
            m_out = std::make_unique<RtMidiOut>(RtMidi::UNSPECIFIED, "TolvaneQuote");
        } catch (const RtMidiError&) {
            m_failed = true;
        }
        return m_out != nullptr;
    }

    std::unique_ptr<RtMidiOut> m_out;
    bool m_failed = false;
};

} // namespace

std::unique_ptr<tapetones::MidiPort> MakeRtMidiPort()
{
    return std::make_unique<RtMidiPort>();
}
