#pragma once

#include "wirebeck/wirebeck_global.h"

#include <cstdint>
#include <functional>
#include <string>

namespace wb {

class CodeSink;
class CodeSource;

// The encoders and decoders of the data coder. Each reads a source and writes a sink and
// returns one of the data coder's result codes. Line ends inside are single LF characters;
// the streams translate CR LF in text mode. Lines have no length limit.
namespace coding {

enum Result : int {
    Ok = 0,
    ShortUuencoded = 1,      // input ended inside the uuencoded data
    EndMissing = 2,          // the closing "end" line is missing
    CannotCreate = 3,
    CannotOpen = 4,
    ReadFailed = 5,
    WriteFailed = 6,
    NoUuName = 7,            // no name for the "begin" line
    FileExists = 8,
    NoSpace = 9,
    NoEncodedName = 11,
    NameTooLong = 16,
    NoMoreFiles = 17,        // the part files ran out (the decoders take it as the end)
    BeginMissing = 18,       // no "begin" line: not uuencoded data
    InvalidBase64 = 19,      // a character outside the base64 alphabet inside a line
    OutOfMemory = 200,
};

// Opens the output of a uudecode once the "begin" line has named it.
using OpenOutput = std::function<int(const std::string& name)>;

// Uuencodes under name with the mode text ("755" when empty). With parts > 0 the output is
// split into parts of about partSize bytes, each framed by "Part n of N" lines.
WIREBECK_EXPORT int uuencode(CodeSource& in, CodeSink& out, const std::string& name, const std::string& mode,
             unsigned parts, std::uint64_t partSize);
// The number of parts uuencode writes for size bytes with these arguments, each LF written as
// lineEndBytes bytes: the count its part headers announce.
WIREBECK_EXPORT unsigned uuencodedPartCount(std::uint64_t size, const std::string& name, const std::string& mode,
                                            std::uint64_t partSize, std::size_t lineEndBytes);
// Decodes the first uuencoded file in the input. fileName is completed from the "begin" line
// (taken when empty, appended when it ends with a path separator) and mode receives its mode.
// Only the base name of the "begin" line is used, and only where it completes fileName: there
// a name that would leave the folder is refused.
WIREBECK_EXPORT int uudecode(CodeSource& in, CodeSink& out, bool intelligent, std::string& fileName,
             std::string& mode, const OpenOutput& open);

WIREBECK_EXPORT int base64Encode(CodeSource& in, CodeSink& out, std::uint64_t partSize);
WIREBECK_EXPORT int base64Decode(CodeSource& in, CodeSink& out);
WIREBECK_EXPORT int quotedPrintableEncode(CodeSource& in, CodeSink& out, std::uint64_t partSize);
WIREBECK_EXPORT int quotedPrintableDecode(CodeSource& in, CodeSink& out);
WIREBECK_EXPORT int urlEncode(CodeSource& in, CodeSink& out);
WIREBECK_EXPORT int urlDecode(CodeSource& in, CodeSink& out);

// Base64 of a text in memory (used for the HTTP Basic authorization header).
WIREBECK_EXPORT std::string base64(const std::string& data);

// Size estimates (unsigned integer arithmetic), for part counts and output sizing.
WIREBECK_EXPORT std::uint64_t uudecodedSize(std::uint64_t n);
WIREBECK_EXPORT std::uint64_t uuencodedSize(std::uint64_t n);
WIREBECK_EXPORT std::uint64_t uuencodedSize(std::uint64_t n, std::size_t nameLength);
WIREBECK_EXPORT std::uint64_t base64DecodedSize(std::uint64_t n);
WIREBECK_EXPORT std::uint64_t base64EncodedSize(std::uint64_t n);
WIREBECK_EXPORT std::uint64_t escapedEncodedSize(std::uint64_t n);   // quoted-printable and URL
// The same where the encoder writes `written` bytes for the input: 3n + 3 leaves out
// quoted-printable's soft breaks, so the estimate is at least what is written (still within
// one 64 KB block below 65 535 input bytes).
WIREBECK_EXPORT std::uint64_t escapedEncodedSize(std::uint64_t n, std::uint64_t written);
// The bytes quotedPrintableEncode writes for the input without parts, each LF as one byte.
WIREBECK_EXPORT std::uint64_t quotedPrintableEncodedSize(CodeSource& in);
WIREBECK_EXPORT std::uint64_t escapedDecodedSize(std::uint64_t n);
// The same for output that writes each line end as CR LF, lineEnds being the LFs in the input.
WIREBECK_EXPORT std::uint64_t escapedDecodedSize(std::uint64_t n, std::uint64_t lineEnds);

} // namespace coding
} // namespace wb
