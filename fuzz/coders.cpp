// The data coder: every decoder takes any bytes; every encoder's output decodes to its input.
#include "fuzz_support.h"

#include "wirebeck/code_sink.h"
#include "wirebeck/code_source.h"
#include "wirebeck/coding_algorithms.h"

namespace {

using Coder = int (*)(wb::CodeSource&, wb::CodeSink&);

// Reads input from memory and writes the coder's output into output, with the same text flag on
// both ends; the coder's return code is passed back unchanged.
int Run(Coder coder, const std::string& input, std::string& output, bool text)
{
    wb::CodeSource in;
    in.openMemory(input.data(), input.size(), text);
    wb::CodeSink out;
    out.openMemory(output, text);
    return coder(in, out);
}

// The name and mode written into the header are constants, so the encoded text changes only with
// the input bytes.
int UuEncode(wb::CodeSource& i, wb::CodeSink& o) { return wb::coding::uuencode(i, o, "f.bin", "644", 0, 0); }
int UuDecode(wb::CodeSource& i, wb::CodeSink& o)
{
    std::string name, mode;
    return wb::coding::uudecode(i, o, true, name, mode, nullptr);
}
// Differs from UuDecode only in the flag passed to uudecode, so both decoding paths are fed the
// same encodings.
int UuDecodePlain(wb::CodeSource& i, wb::CodeSink& o)
{
    std::string name, mode;
    return wb::coding::uudecode(i, o, false, name, mode, nullptr);
}
int B64Encode(wb::CodeSource& i, wb::CodeSink& o) { return wb::coding::base64Encode(i, o, 0); }
int QpEncode(wb::CodeSource& i, wb::CodeSink& o) { return wb::coding::quotedPrintableEncode(i, o, 0); }

// For a pair with roundTrips false, only the encoder's success is checked; its decoded output is
// not compared with the input.
struct Pair {
    Coder encode;
    Coder decode;
    bool roundTrips;   // quoted-printable keeps line structure, not every byte sequence
};

// The choice byte modulo the five entries picks the pair; choice 13 gives entry 3, the
// quoted-printable pair.
const Pair kPairs[] = {
    {UuEncode, UuDecode, true},
    {UuEncode, UuDecodePlain, true},
    {B64Encode, wb::coding::base64Decode, true},
    {QpEncode, wb::coding::quotedPrintableDecode, false},
    {wb::coding::urlEncode, wb::coding::urlDecode, false},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::Input in(data, size);
    const std::uint8_t choice = in.Byte();
    const std::string input = in.Rest();
    const Pair& pair = kPairs[choice % (sizeof kPairs / sizeof kPairs[0])];
    // Bit 3 of the choice byte sets text mode, for the raw-input decoding only: choice 13 gives 13
    // / 8 = 1, so text is true.
    const bool text = (choice / 8) % 2 != 0;

    std::string decoded;
    // Decoding the raw bytes only has to finish; its result and output are ignored.
    Run(pair.decode, input, decoded, text);

    std::string encoded, back;
    if (Run(pair.encode, input, encoded, false) != 0)
        tq_fuzz::Finding("an encoder refused its input");
    // The return code matters only for round-tripping pairs; for the others a failed decode goes
    // unreported.
    const int rc = Run(pair.decode, encoded, back, false);
    if (pair.roundTrips && (rc != 0 || back != input))
        tq_fuzz::Finding("an encoding did not decode to its input");
    return 0;
}
