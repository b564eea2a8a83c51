#pragma once
// The MIDI port of the tones over RtMidi (ALSA or JACK). A machine without MIDI output lists no
// device and opens nothing; that is no error.

#include "tapetones_model.h"

#include <memory>

std::unique_ptr<tapetones::MidiPort> MakeRtMidiPort();
