#pragma once
// Fields of consecutive records stored a row of fields per record, copied into one column per
// field with a mark per record (0 where the value is missing, NaN): the block reads of the record
// sets.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace dravix::detail {

// The most fields one pass over the rows copies: their row offsets and column pointers stay in
// registers. More fields take further passes.
inline constexpr int kFieldsPerPass = 6;

// Rows ahead of the copy that a walk for several fields asks the memory for, where the rows come
// from memory. Such a walk stores several values a row, so fewer rows fit the core's store queue
// than in a one-field walk, and without this it waits on memory for most rows. Rows in the caches
// gain nothing and the requests cost a quarter more time, so only sets whose rows are larger
// than the caches hold ask for them.
inline constexpr std::size_t kRowsAhead = 48;
inline constexpr std::size_t kCachedBytes = std::size_t(16) << 20;

// count rows from row on, stride values apart: field[j] of each into out[j]. True when no value
// copied is NaN. end: null, or the end of the rows held when rows ahead are to be asked for.
template <std::size_t... J>
bool CopyRowFields(const double* row, std::size_t stride, long count, const double* end,
                   const std::size_t* field, double* const* out, std::index_sequence<J...>)
{
    // Each field's offset and column in a register of its own.
    const std::size_t f[] = {field[J]...};
    double* const o[] = {out[J]...};
    // Four records a turn, their values summed as they are copied: a NaN makes its sum NaN, so a
    // block with no missing value (the usual case) is marked all at once. Infinities of opposite
    // signs also give NaN; such a block, like one with a gap, is marked value by value.
    const auto copyRow = [&](const double* r, long k) {
        return ((o[J][k] = r[f[J]]) + ...);
    };
    long k = 0;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    const std::size_t ahead = sizeof...(J) > 1 && end ? kRowsAhead * stride : 0;
    for (; k + 4 <= count; k += 4, row += 4 * stride) {
        if (ahead != 0 && static_cast<std::size_t>(end - row) >= ahead + 4 * stride) {
            for (std::size_t at = 0; at < 4 * stride; at += 8)
                __builtin_prefetch(row + ahead + at);
        }
        s0 += copyRow(row, k);
        s1 += copyRow(row + stride, k + 1);
        s2 += copyRow(row + 2 * stride, k + 2);
        s3 += copyRow(row + 3 * stride, k + 3);
    }
    for (; k < count; ++k, row += stride)
        s0 += copyRow(row, k);
    return !std::isnan((s0 + s1) + (s2 + s3));
}

// count records from row on, stride values apart: for each of fieldCount fields (row offsets
// below stride) out[j][k] and ok[j][k]. The rows are walked once for every kFieldsPerPass fields.
// end as CopyRowFields takes it.
inline void CopyFieldsBlock(const double* row, std::size_t stride, long count, const double* end,
                            const std::size_t* field, int fieldCount, double* const* out,
                            unsigned char* const* ok)
{
    for (int at = 0; at < fieldCount; at += kFieldsPerPass) {
        const int n = std::min(kFieldsPerPass, fieldCount - at);
        const std::size_t* f = field + at;
        double* const* o = out + at;
        const auto pass = [&](auto fields) {
            return CopyRowFields(row, stride, count, end, f, o, fields);
        };
        bool clean = false;
        switch (n) {
        case 1: clean = pass(std::make_index_sequence<1>()); break;
        case 2: clean = pass(std::make_index_sequence<2>()); break;
        case 3: clean = pass(std::make_index_sequence<3>()); break;
        case 4: clean = pass(std::make_index_sequence<4>()); break;
        case 5: clean = pass(std::make_index_sequence<5>()); break;
        default: clean = pass(std::make_index_sequence<kFieldsPerPass>()); break;
        }
        for (int j = at; j < at + n; ++j) {
            if (clean) {
                std::fill(ok[j], ok[j] + count, static_cast<unsigned char>(1));
                continue;
            }
            for (long k = 0; k < count; ++k)
                ok[j][k] = static_cast<unsigned char>(!std::isnan(out[j][k]));
        }
    }
}

// The rows a record set holds: `held` records of `stride` values, the first of them record
// number `firstHeld`.
struct HeldRows {
    const double* rows;
    std::size_t stride;
    long firstHeld;
    long held;
};

// Records first..first+count-1 of fields[0..fieldCount-1] in one walk over the rows:
// out[j][k] and ok[j][k], ok 0 where the record is not held, the field does not exist or the
// value is missing.
inline void ReadFieldsBlock(const HeldRows& set, long first, long count, const short* fields,
                            int fieldCount, double* const* out, unsigned char* const* ok)
{
    if (count <= 0)
        return;
    // The records held, clipped once for every field.
    const long lo = std::clamp(set.firstHeld - first, 0L, count);
    const long hi = std::clamp(set.firstHeld + set.held - first, lo, count);
    const double* end = set.rows + std::size_t(set.held) * set.stride;
    const bool fromMemory = std::size_t(set.held) * set.stride * sizeof(double) > kCachedBytes;
    constexpr int kChunk = 4 * kFieldsPerPass;
    std::size_t field[kChunk];
    double* to[kChunk];
    unsigned char* marks[kChunk];
    int n = 0;
    const auto copy = [&] {
        if (n > 0)
            CopyFieldsBlock(set.rows + std::size_t(first + lo - set.firstHeld) * set.stride,
                            set.stride, hi - lo, fromMemory ? end : nullptr, field, n, to, marks);
        n = 0;
    };
    for (int j = 0; j < fieldCount; ++j) {
        const bool exists = fields[j] >= 0 && static_cast<std::size_t>(fields[j]) < set.stride;
        unsigned char* mark = ok[j];
        if (!exists || lo == hi) {
            std::fill(mark, mark + count, static_cast<unsigned char>(0));
            continue;
        }
        std::fill(mark, mark + lo, static_cast<unsigned char>(0));
        std::fill(mark + hi, mark + count, static_cast<unsigned char>(0));
        field[n] = static_cast<std::size_t>(fields[j]);
        to[n] = out[j] + lo;
        marks[n] = mark + lo;
        if (++n == kChunk)
            copy();
    }
    copy();
}

} // namespace dravix::detail
