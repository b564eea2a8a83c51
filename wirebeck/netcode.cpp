#include "wirebeck/netcode.h"

#include "wirebeck/code_sink.h"
#include "wirebeck/code_source.h"
#include "wirebeck/coding_algorithms.h"
#include "wirebeck/error_holder.h"

#include <algorithm>
#include <string>
#include <sys/stat.h>

namespace wb {

namespace {

using namespace coding;

constexpr std::size_t kMaxNameLength = 259;
// A part must hold its frame lines and at least some data lines.
constexpr std::uint64_t kSmallestPart = 1024;

const char* resultText(int code)
{
    switch (code) {
    case 1: return "Short uuencoded file";
    case 2: return "The closing `end' was not found";
    case 3: return "Can't create the file for write (illegal name ?)";
    case 4: return "Can't open the file for read (doesn't exist?)";
    case 5: return "Can't read from file";
    case 6: return "Can't write to file (disk full?)";
    case 7: return "Please supply a filename for uuencoded data";
    case 8: return "File exists and `Overwrite' was set to `False'";
    case 9: return "There's not enough space in output string";
    case 11: return "Please supply a filename for the encoded data";
    case 16: return "The given filename doesn't exist";
    case 17: return "There are no more files where to read from or write to";
    case BeginMissing: return "The starting `begin' was not found. Is it uuencoded data?";
    case InvalidBase64: return "Invalid character in base64 data.";
    case OutOfMemory: return "Out of memory.";
    default: return "";
    }
}

std::uint64_t fileSize(const std::string& name)
{
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::string baseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

class NetCodeEngine final : public ErrorHolder {
public:
    explicit NetCodeEngine(NetCode* owner) : m_owner(owner) {}

    int Reset() override
    {
        progressStep = 1;
        overwrite = false;
        intelligent = true;
        format = 0;
        maxFileSize = 0;
        fileName.clear();
        mode = "755";
        decoded.clear();
        encoded.clear();
        fileCount = 0;
        return ErrorHolder::Reset();
    }

    int action(int which)
    {
        clearLastError();
        if (which < 1 || which > 4)
            return 0;
        fileCount = 0;
        int rc = 0;
        switch (which) {
        case 1: rc = decodeFile(); break;
        case 2: rc = encodeFile(); break;
        case 3: rc = decodeMemory(); break;
        default: rc = encodeMemory(); break;
        }
        if (rc != 0)
            setLastError(resultText(rc));
        return rc;
    }

    unsigned progressStep = 1;
    bool overwrite = false;
    bool intelligent = true;
    int format = 0;
    long maxFileSize = 0;
    std::string fileName;
    std::string mode = "755";
    std::string decoded, encoded;
    unsigned fileCount = 0;

private:
    void watch(CodeSource& in)
    {
        in.setProgress(progressStep, [this](unsigned percent) {
            auto p = static_cast<unsigned short>(percent);
            m_owner->FireProgress(p);
        });
    }

    // Runs the coder of the format in the given direction.
    int code(bool encode, CodeSource& in, CodeSink& out, unsigned uuParts, std::uint64_t partSize,
             const OpenOutput& openOutput)
    {
        switch (format) {
        case 0:
            return encode ? uuencode(in, out, fileName, mode, uuParts, partSize)
                          : uudecode(in, out, intelligent, fileName, mode, openOutput);
        case 1: return encode ? base64Encode(in, out, partSize) : base64Decode(in, out);
        case 2: return encode ? quotedPrintableEncode(in, out, partSize) : quotedPrintableDecode(in, out);
        default: return encode ? urlEncode(in, out) : urlDecode(in, out);
        }
    }

    int finishRun(int rc, CodeSource& in, CodeSink& out)
    {
        const int closed = out.close();
        if (rc == 0)
            rc = closed;
        if (rc == 0)
            in.finishProgress();
        return rc;
    }

    int decodeFile()
    {
        if (encoded.size() > kMaxNameLength)
            return 16;
        CodeSource in;
        if (const int rc = in.openFile(encoded, true, true, format))
            return rc;
        watch(in);
        if (!decoded.empty())
            fileName = decoded.substr(0, kMaxNameLength);
        CodeSink out;
        const bool binary = format == 0 || format == 1;
        int rc = 0;
        if (format == 0) {
            rc = code(false, in, out, 0, 0, [&](const std::string& name) {
                return out.openFile(name, false, false, format, overwrite);
            });
        } else {
            rc = out.openFile(fileName, !binary, false, format, overwrite);
            if (rc == 0)
                rc = code(false, in, out, 0, 0, {});
        }
        fileCount = in.fileCount();
        return finishRun(rc, in, out);
    }

    int encodeFile()
    {
        if (decoded.size() > kMaxNameLength)
            return 16;
        CodeSource in;
        if (const int rc = in.openFile(decoded, format == 2, false, format))
            return rc;
        if (encoded.empty())
            return 11;
        watch(in);
        // The name a uuencoded file carries is the one its receiver writes: the source's own
        // name, never the folders it lay in on this machine.
        if (fileName.empty())
            fileName = baseName(decoded);
        std::uint64_t partSize = 0;
        unsigned uuParts = 0;
        if (maxFileSize > 0 && format != 3) {
            partSize = std::max<std::uint64_t>(static_cast<std::uint64_t>(maxFileSize), kSmallestPart);
            if (format == 0) {
                // The part files are written in text mode: each line ends in CR LF.
                uuParts = uuencodedPartCount(fileSize(decoded), fileName, mode, partSize, 2);
            }
        }
        CodeSink out;
        int rc = out.openFile(encoded, true, true, format, overwrite);
        if (rc == 0)
            rc = code(true, in, out, uuParts, partSize, {});
        fileCount = out.fileCount();
        return finishRun(rc, in, out);
    }

    int decodeMemory()
    {
        const std::string input = encoded;
        CodeSource in;
        in.openMemory(input.data(), input.size(), false);
        watch(in);
        CodeSink out;
        out.openMemory(decoded, format == 2, memoryBlock(decodedEstimate(input)));
        const int rc = code(false, in, out, 0, 0, {});
        return finishRun(rc, in, out);
    }

    int encodeMemory()
    {
        const std::string input = decoded;
        CodeSource in;
        in.openMemory(input.data(), input.size(), format == 2);
        watch(in);
        CodeSink out;
        out.openMemory(encoded, false, memoryBlock(encodedEstimate(input)));
        const int rc = code(true, in, out, 0, 0, {});
        return finishRun(rc, in, out);
    }

    // A memory action writes into one block sized from the input by the format's estimate,
    // reserved whole (growing a large block step by step costs more than the coding itself);
    // output past it is refused.
    static std::size_t memoryBlock(std::uint64_t estimate)
    {
        return static_cast<std::size_t>((estimate / 1024 + 1) * 1024);
    }
    std::uint64_t encodedEstimate(const std::string& input) const
    {
        const std::uint64_t n = input.size();
        switch (format) {
        case 0: {
            // The formula allows for a mode of three digits; one taken from a begin line may
            // be longer.
            const std::size_t modeExcess = mode.size() > 3 ? mode.size() - 3 : 0;
            return uuencodedSize(n, fileName.size() + modeExcess);
        }
        case 1: return base64EncodedSize(n);
        case 2: {
            // Soft breaks and line ends depend on the text: count what the encoder writes for
            // it, read as encodeMemory reads it.
            CodeSource text;
            text.openMemory(input.data(), input.size(), true);
            return escapedEncodedSize(n, quotedPrintableEncodedSize(text));
        }
        default: return escapedEncodedSize(n);
        }
    }
    std::uint64_t decodedEstimate(const std::string& input) const
    {
        const std::uint64_t n = input.size();
        switch (format) {
        case 0: return uudecodedSize(n);
        case 1: return base64DecodedSize(n);
        // Quoted-printable output is text: every LF it writes becomes CR LF.
        case 2: return escapedDecodedSize(n, std::count(input.begin(), input.end(), '\n'));
        default: return escapedDecodedSize(n);
        }
    }

    NetCode* m_owner;
};

} // namespace wb

using wb::NetCodeEngine;

NetCode::NetCode() : m_engine(new NetCodeEngine(this))
{
    attachEngine(m_engine, &NetCode::windowProc);
}

NetCode::~NetCode() = default;

std::intptr_t NetCode::windowProc(BrekCore*, wb::HiddenWindow*, unsigned, std::uintptr_t, std::intptr_t)
{
    return 0;   // no socket: nothing arrives here
}

int NetCode::FireProgress(unsigned short&) { return 0; }

int NetCode::GetAction() { return 0; }
int NetCode::SetAction(int action) { return m_engine->finish(m_engine->action(action)); }

int NetCode::GetDecodedData(char*& data, long& length)
{
    data = m_engine->decoded.data();
    length = static_cast<long>(m_engine->decoded.size());
    return 0;
}
int NetCode::SetDecodedData(char* data, long length)
{
    m_engine->decoded.assign(data ? data : "", data && length > 0 ? static_cast<std::size_t>(length) : 0);
    return 0;
}
int NetCode::GetEncodedData(char*& data, long& length)
{
    data = m_engine->encoded.data();
    length = static_cast<long>(m_engine->encoded.size());
    return 0;
}
int NetCode::SetEncodedData(char* data, long length)
{
    m_engine->encoded.assign(data ? data : "", data && length > 0 ? static_cast<std::size_t>(length) : 0);
    return 0;
}
int NetCode::GetFileCnt() { return static_cast<int>(m_engine->fileCount); }
char* NetCode::GetFileName() { return m_engine->fileName.data(); }
int NetCode::SetFileName(char* name)
{
    return m_engine->run([&] {
        const std::string value = name ? name : "";
        if (value.size() > 259)
            return m_engine->fail(16, "The given filename doesn't exist");
        m_engine->fileName = value;
        return 0;
    });
}
int NetCode::GetFormat() { return m_engine->format; }
int NetCode::SetFormat(int format) { m_engine->format = format; return 0; }
int NetCode::GetIntelliCode() { return m_engine->intelligent ? 1 : 0; }
int NetCode::SetIntelliCode(int on) { m_engine->intelligent = on != 0; return 0; }
long NetCode::GetMaxFileSize() { return m_engine->maxFileSize; }
int NetCode::SetMaxFileSize(long size) { m_engine->maxFileSize = size; return 0; }
int NetCode::GetOverwrite() { return m_engine->overwrite ? 1 : 0; }
int NetCode::SetOverwrite(int on) { m_engine->overwrite = on != 0; return 0; }
int NetCode::GetProgressStep() { return static_cast<int>(m_engine->progressStep); }
int NetCode::SetProgressStep(int step) { m_engine->progressStep = step > 0 ? static_cast<unsigned>(step) : 0; return 0; }
