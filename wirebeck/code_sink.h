#pragma once

#include "wirebeck/wirebeck_global.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace wb {

// Where the coders write: a memory block (growing, or of a fixed capacity) or a file, possibly
// split into numbered part files ("out??" names out00.UUE, out01.UUE, ...). Text mode writes
// each LF as CR LF.
// Output is buffered; a failure is kept as the pending code and ends the coder's run.
class WIREBECK_EXPORT CodeSink {
public:
    CodeSink() = default;
    ~CodeSink();
    CodeSink(const CodeSink&) = delete;
    CodeSink& operator=(const CodeSink&) = delete;

    // Writes into out (cleared first); the string must outlive the sink. Output past capacity
    // bytes is refused with 9, what fitted kept.
    void openMemory(std::string& out, bool textMode, std::size_t capacity = kUnbounded);
    static constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);
    // Creates the file (or part file 0): 0, 3 (cannot create), 8 (exists, overwrite off), 16.
    int openFile(const std::string& name, bool textMode, bool partsAllowed, int format,
                 bool overwrite);
    // True once the output goes to a file.
    bool isFile() const { return m_isFile; }

    // Each returns non-zero once the sink has failed.
    int put(char c)
    {
        if (m_text && c == '\n') {
            if (m_out->size() >= m_capacity)
                return m_error = kNoSpace;
            m_out->push_back('\r');
        }
        if (m_out->size() >= m_capacity)
            return m_error = kNoSpace;
        m_out->push_back(c);
        if (m_isFile && m_out->size() >= kFlushSize)
            return flush();
        return m_error;
    }
    int write(const char* data, std::size_t n);
    int write(const std::string& s) { return write(s.data(), s.size()); }

    // Flushes and closes the current part and creates the next one; 17 without part naming.
    int beginNextPart();
    // The bytes text takes once written (text mode adds a CR before each LF).
    std::uint64_t bytesFor(const std::string& text) const
    {
        std::uint64_t n = text.size();
        if (m_text)
            for (const char c : text)
                n += c == '\n';
        return n;
    }
    // Bytes written to the current part so far.
    std::uint64_t partBytes() const { return m_partFlushed + m_out->size() - m_partStart; }
    unsigned fileCount() const { return m_fileCount; }
    int error() const { return m_error; }

    // Flushes and closes a file sink; returns the pending code.
    int close();

private:
    static constexpr std::size_t kFlushSize = 64 * 1024;
    static constexpr int kNoSpace = 9;
    int flush();
    int createPart(unsigned n);

    std::string m_fileBuffer;
    std::string* m_out = &m_fileBuffer;
    std::size_t m_capacity = kUnbounded;   // memory sinks only
    std::size_t m_partStart = 0;       // memory sinks: offset where the current part began
    std::uint64_t m_partFlushed = 0;   // file sinks: bytes of this part already on disk
    std::FILE* m_file = nullptr;
    bool m_isFile = false;
    bool m_text = false;
    bool m_parts = false;
    bool m_overwrite = false;
    int m_format = 0;
    std::string m_pattern;
    unsigned m_fileCount = 0;
    int m_error = 0;
};

} // namespace wb
