// The formula scanner and parser over any text.
#include "fuzz_support.h"

#include "formula/expression_reader.h"
#include "formula/formula_token.h"
#include "formula/parser.h"
#include "formula/token_scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    tq_fuzz::Input in(data, size);
    const std::uint8_t mode = in.Byte();
    const std::string text = in.Rest();
    // An even first byte checks only the scanner; an empty input counts as even, since Byte then
    // gives 0. That branch ends at the loop, by returning or by a finding, so only odd bytes reach
    // the parse below.
    if (mode % 2 == 0) {
        TParser owner("IBM", "D", text, 0);
        TExpressionReader reader(text);
        TTokenScanner scanner(reader, &owner);
        // The loop allows text.size() + 2 calls; for "ab" that is four.
        for (std::size_t guard = 0; guard <= text.size() + 1; ++guard) {
            auto t = scanner.NextToken();
            if (t->m_kind == kTokEnd)
                return 0;
        }
        tq_fuzz::Finding("the scanner gave more tokens than the text has characters");
    }
    TParser parser("IBM", "D", text, 0);
    parser.Parse(0, 0, 0, 0);   // the formula dialogs' check: nothing is bound
    (void)parser.GetErrors();
    return 0;
}
