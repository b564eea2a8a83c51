#pragma once
// One field of consecutive records stored a row of fields per record, copied into a column with
// a mark per record (0 where the value is missing, NaN): the block read of the record sets.

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace dravix::detail {

// count records from the field value at v, stride values apart: out[k] and ok[k].
inline void CopyFieldBlock(const double* v, std::size_t stride, long count, double* out,
                           unsigned char* ok)
{
    // Four records a turn, summed as they are copied: a NaN makes its sum NaN, so a block with
    // no missing value (the usual case) is marked all at once. Infinities of both signs also
    // give NaN; such a block, like one with a gap, is marked value by value.
    long k = 0;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (; k + 4 <= count; k += 4, v += 4 * stride) {
        const double a = v[0], b = v[stride], c = v[2 * stride], d = v[3 * stride];
        out[k] = a;
        out[k + 1] = b;
        out[k + 2] = c;
        out[k + 3] = d;
        s0 += a;
        s1 += b;
        s2 += c;
        s3 += d;
    }
    for (; k < count; ++k, v += stride) {
        out[k] = *v;
        s0 += *v;
    }
    if (!std::isnan((s0 + s1) + (s2 + s3))) {
        std::fill(ok, ok + count, static_cast<unsigned char>(1));
        return;
    }
    for (k = 0; k < count; ++k)
        ok[k] = static_cast<unsigned char>(!std::isnan(out[k]));
}

} // namespace dravix::detail
