// The chart section of chart and workspace files: any section reads; what one write produces,
// a read and a second write reproduce byte for byte.
#include "fuzz_support.h"

#include "chart/chart_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    tq_fuzz::Input in(data, size);
    tq_fuzz::CheckSectionRoundTrip<CChartDoc>("[Chart]", in.RestBytes(), "a chart section changed on its second write");
    return 0;
}
