// The Level II window's file block: any block reads; what one write produces, a read and a second
// write reproduce byte for byte.
#include "fuzz_support.h"

#include "host/lii_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    tq_fuzz::Input in(data, size);
    tq_fuzz::CheckSectionRoundTrip<CLIIDoc>("[LevelII]", in.RestBytes(), "a Level II block changed on its second write");
    return 0;
}
