// The web window's section: any section reads without harm; what one write produces, a read
// and a second write reproduce byte for byte.
#include "fuzz_support.h"

#include "host/web_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    tq_fuzz::QuietMessageBoxes();
    tq_fuzz::Input in(data, size);
    tq_fuzz::CheckSectionRoundTrip<CWebDoc>("[WebBrowser]", in.RestBytes(), "a web section changed on its second write");
    return 0;
}
