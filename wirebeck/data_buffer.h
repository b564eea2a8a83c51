// DataBuffer: the receive buffer of the TCP, datagram and ICMP engines. It holds received bytes
// (capacity = the line length limit) and cuts them into lines at the end-of-line bytes.
//
//   FreeSpace / Commit   - receive straight into the free area behind the held bytes
//   TakeLine             - the next line without its terminator (pointer into the buffer,
//                          valid until the next buffer operation); without an EOL, all held bytes
//   TakeAll              - all held bytes as one piece
//
// Modes: sequence mode (a line ends at the whole EOL sequence) and any-byte mode (a line ends
// at any byte of the EOL, so with CR LF a lone CR, a lone LF and CR LF all end a line; a
// terminator split between two chunks is recognised and its rest dropped).
// The storage has one spare byte behind the capacity so a handed-out piece can be terminated.
#pragma once

#include "wirebeck/wirebeck_global.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace wb {

class WIREBECK_EXPORT DataBuffer {
public:
    DataBuffer();
    ~DataBuffer();
    DataBuffer(const DataBuffer&) = delete;
    DataBuffer& operator=(const DataBuffer&) = delete;

    void Init();
    void Free();
    // Discards held data; reallocates unless n equals the present capacity. False on failure.
    bool SetCapacity(std::uint16_t n);
    // n = 0 removes the EOL. False when the copy cannot be allocated.
    bool SetEOL(const char* bytes, std::uint16_t n);
    void SetAnyByteMode(bool anyByte) { m_anyByte = anyByte; ++m_settingsVersion; }
    void Compact();
    bool FreeSpace(char*& area, std::uint16_t& length);
    bool Commit(std::uint16_t n);
    bool TakeLine(char*& line, std::uint16_t& length);
    bool TakeAll(char*& data, std::uint16_t& length);
    // The buffer is full and holds no line end: the held bytes as one piece of a line longer
    // than the buffer. A trailing part of the EOL (the CR of a CR LF that the next data
    // completes) stays held, so the line end is still seen as one; the piece is then shorter
    // than the capacity. False when nothing is held.
    bool TakeLongLinePiece(char*& data, std::uint16_t& length);
    // Sequence mode: where a line ends. A line ends at the first whole EOL within the capacity
    // from its start; a line with none there is longer than the buffer (it goes out in pieces)
    // or not yet whole. TakeLine cuts by it, and so does a caller cutting lines out of bytes it
    // holds itself (the TCP engine's receive stage), so that both cut every line alike. A copy
    // of the settings, valid while settingsVersion() stays the same.
    class LineCutter {
    public:
        // The first byte of the terminator of the line starting at `line`, among the n bytes
        // held there, or nullptr.
        char* lineEnd(char* line, std::size_t n) const
        {
            const std::size_t room = n < m_capacity ? n : m_capacity;
            if (m_eolLength == 1)
                return static_cast<char*>(std::memchr(line, m_eolByte, room));
            return findSequence(line, room);
        }
        // Cuts the lines lying whole in [p, end) as this buffer cuts them when it is filled from
        // there: it takes at most its capacity at a time (`window` is where the present fill
        // ends) and cuts the lines of each fill by lineEnd's rule. Before a line that ends past
        // the fill it calls `nextFill()`, which may stop the cutting (false); each line goes to
        // `take(line, terminator, next)` (next: where the line after it starts), which may stop it
        // too (false). Returns where the first line not taken starts: one longer than the buffer,
        // one not yet whole, or the one the cutting stopped before. For a stream of many lines:
        // one scan of a block of bytes finds every line end in it, where a search per line pays a
        // call and its set-up for each.
        template <typename NextFill, typename Take>
        char* cutLines(char* p, char* end, const char*& window, NextFill&& nextFill, Take&& take) const
        {
#if defined(__x86_64__)
            if (m_wide)
                return cutLinesWide(p, end, window, nextFill, take);
#endif
            return cutLinesOneByOne(p, end, window, nextFill, take);
        }
        std::size_t eolLength() const { return m_eolLength; }
        std::size_t capacity() const { return m_capacity; }

    private:
        friend class DataBuffer;
        char* findSequence(char* line, std::size_t room) const;

        // Before the line from `p` to `next`, which ends past the present fill: the buffer is
        // filled again from the line's start, if nextFill lets it. False when the cutting stops
        // there: nextFill said so, or the line is longer than the buffer.
        template <typename NextFill>
        bool startFill(char* p, char* end, char* next, const char*& window, NextFill& nextFill) const
        {
            if (!nextFill())
                return false;
            window = p + std::min(m_capacity, std::size_t(end - p));
            return next <= window;
        }

        // The line from `p`, its terminator at `hit`, the next line from `next`: handed to `take`
        // within a fill. False when the cutting stops, `p` then where the first line not taken
        // starts.
        template <typename NextFill, typename Take>
        bool cutLine(char*& p, char* hit, char* next, char* end, const char*& window, NextFill& nextFill,
                     Take& take) const
        {
            if (next > window) [[unlikely]] {
                if (!startFill(p, end, next, window, nextFill))
                    return false;
            }
            const bool goOn = take(p, hit, next);
            p = next;
            return goOn;
        }

        template <typename NextFill, typename Take>
        char* cutLinesOneByOne(char* p, char* end, const char*& window, NextFill& nextFill, Take& take) const
        {
            while (char* const hit = lineEnd(p, std::size_t(end - p))) {
                if (!cutLine(p, hit, hit + m_eolLength, end, window, nextFill, take))
                    return p;
            }
            return p;
        }

#if defined(__x86_64__)
        // A one-byte EOL, 64 bytes compared at once. Each end found lies within the present
        // fill or starts the next one, whose bound is the capacity from its line's start: so
        // the fill's bound is the capacity's too, and a line longer than the buffer is seen
        // where a new fill would have to take it (startFill). The last bytes, less than a
        // block, are cut one by one: nothing is read past `end`.
        template <typename NextFill, typename Take>
        __attribute__((target("avx2,bmi"))) char* cutLinesWide(char* p, char* end, const char*& window,
                                                                 NextFill& nextFill, Take& take) const
        {
            const __m256i wanted = _mm256_set1_epi8(m_eolByte);
            char* block = p;
            for (; end - block >= 64; block += 64) {
                const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
                const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
                std::uint64_t mask =
                    std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted))) |
                    std::uint64_t(std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)))) << 32;
                for (; mask != 0; mask = _blsr_u64(mask)) {
                    char* const hit = block + _tzcnt_u64(mask);
                    if (!cutLine(p, hit, hit + 1, end, window, nextFill, take))
                        return p;
                }
            }
            return cutLinesOneByOne(p, end, window, nextFill, take);
        }
#endif

        const char* m_eol = nullptr;
        std::size_t m_eolLength = 0;
        std::size_t m_capacity = 0;
        char m_eolByte = 0;
        // Lines are cut by the 64-byte scan: a one-byte EOL on a processor that has it.
        bool m_wide = false;
    };
    LineCutter lineCutter() const;
    // True when lines are cut at a whole EOL sequence (not any-byte mode, an EOL set).
    bool CutsAtSequence() const { return m_storage && m_eol && m_eolLength > 0 && !m_anyByte; }
    // Start and held back to 0 (the data is dropped).
    void Empty() { m_start = m_held = 0; m_skipFrom = 0; }

    std::uint16_t capacity() const { return m_capacity; }
    std::uint16_t start() const { return m_start; }
    std::uint16_t held() const { return m_held; }
    const char* heldData() const { return m_storage ? m_storage.get() + m_start : ""; }
    const char* eol() const { return m_eol.get(); }
    std::uint16_t eolLength() const { return m_eolLength; }
    bool anyByteMode() const { return m_anyByte; }
    bool skipPending() const { return m_skipFrom != 0; }
    bool hasStorage() const { return bool(m_storage); }
    // Changes whenever the capacity, the EOL or the mode may have changed, so a caller cutting
    // lines itself can keep them in locals while it hands lines out.
    std::uint32_t settingsVersion() const { return m_settingsVersion; }

private:
    // Any-byte mode: drops the run of held bytes at the start that match the EOL bytes from
    // index `from` on; returns the EOL index where the run stopped.
    std::size_t dropTerminatorRun(std::size_t from);

    std::unique_ptr<char[]> m_storage;
    std::uint16_t m_capacity = 0;
    std::uint16_t m_start = 0;
    std::uint16_t m_held = 0;
    std::unique_ptr<char[]> m_eol;
    std::uint16_t m_eolLength = 0;
    bool m_anyByte = false;
    // Any-byte mode: when a line's terminator ran to the end of the held bytes part-way through
    // the EOL, the EOL index where the next data may continue it (0 = none).
    std::uint16_t m_skipFrom = 0;
    std::uint32_t m_settingsVersion = 0;
};

} // namespace wb
