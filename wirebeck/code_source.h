#pragma once

#include "wirebeck/wirebeck_global.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace wb {

// Where the coders read their input: a memory block or a file, possibly spread over numbered
// part files ("msg??" names msg00.UUE, msg01.UUE, ...). Counts the bytes it hands out so the
// data coder can report progress. Text mode turns a line's final CR LF into LF and drops a
// Ctrl-Z that ends the input (files written by old DOS tools end that way).
class WIREBECK_EXPORT CodeSource {
public:
    CodeSource() = default;
    ~CodeSource();
    CodeSource(const CodeSource&) = delete;
    CodeSource& operator=(const CodeSource&) = delete;

    // Reads from data[0, length); the block must outlive the source.
    void openMemory(const char* data, std::size_t length, bool textMode);
    // Opens a file; with partsAllowed a name holding a run of '?' names part files whose
    // extension follows the format (0 ".UUE", 1 ".B64", others ".Q_P"). Returns 0, 4 or 16.
    int openFile(const std::string& name, bool textMode, bool partsAllowed, int format);

    // Reads one line, LF included when there is one, into line (replacing its contents).
    // Returns the number of bytes in line; 0 at the end of the input (see error()).
    std::size_t readLine(std::string& line);
    // Reads up to n bytes; returns how many (0 at the end).
    std::size_t readRaw(char* buffer, std::size_t n);

    // 0, 5 (read failure) or 17 (the part files ran out, which the decoders take as the end).
    int error() const { return m_error; }
    // Number of the part file being read.
    unsigned fileCount() const { return m_fileCount; }
    // Sum of the sizes of the input (all parts).
    std::uint64_t totalSize() const { return m_total; }

    // FireProgress(percent) for every step-th percent mark the bytes handed out pass.
    void setProgress(unsigned step, std::function<void(unsigned)> report);
    // Completes the progress marks up to 100 after a run that went through.
    void finishProgress();

    // The name of part file number n for a '?' pattern, or the name itself when it holds none.
    static std::string partName(const std::string& pattern, unsigned n, int format);

private:
    bool fill();              // refills m_buffer from the current file; false at the end
    bool openPart(unsigned n);
    void count(std::size_t n);

    // memory input
    const char* m_data = nullptr;
    std::size_t m_length = 0;
    std::size_t m_pos = 0;
    // file input (m_data/m_length/m_pos then walk m_buffer)
    std::FILE* m_file = nullptr;
    std::string m_buffer;
    std::string m_pattern;
    bool m_parts = false;
    int m_format = 0;
    bool m_isFile = false;

    bool m_text = false;
    int m_error = 0;
    unsigned m_fileCount = 0;
    std::uint64_t m_total = 0;
    std::uint64_t m_handed = 0;

    unsigned m_step = 0;
    unsigned m_nextMark = 0;
    unsigned m_lastMark = 0;
    bool m_anyMark = false;
    std::function<void(unsigned)> m_report;
};

} // namespace wb
