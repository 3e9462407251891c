/*
 * Interpolates page greys along a span in fixed point, either pixel by pixel or sixteen pixels at
 * a time with SSE2. Greys takes any span because it reads through Level, whereas TurnedGreys reads
 * the page bytes directly and relies on IsTurned having accepted the span and filled the box. Both
 * round positions and weighted sums alike, so a change to the arithmetic of one must be matched in
 * the other.
 */
#include "template/generation/PageResampler.h"

#include <algorithm>
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm {

void TPageResampler::Greys(const TSpan& aSpan, uint8_t* aGreys) const {
    for (int32_t k = 0; k < aSpan.Count; ++k) {
        // The shifts round down, so positions left of the page work too: X = -16384 (-0.25 pixel)
        // gives px = -64, hence column -1 with fx = 192, one quarter paper and three quarters
        // column 0.
        const int64_t px = (aSpan.X + k * aSpan.StepX + 128) >> 8;
        const int64_t py = (aSpan.Y + k * aSpan.StepY + 128) >> 8;
        const int32_t ix = int32_t(px >> 8), iy = int32_t(py >> 8);
        const int32_t fx = int32_t(px & 255), fy = int32_t(py & 255);
        const int32_t above = Level(ix, iy) * (256 - fx) + Level(ix + 1, iy) * fx;
        const int32_t below = Level(ix, iy + 1) * (256 - fx) + Level(ix + 1, iy + 1) * fx;
        aGreys[k] = uint8_t((above * (256 - fy) + below * fy + 32768) >> 16);
    }
}

// Pixel k lies in column Left + k, because 16 even steps cover exactly 16 columns. Loaded bytes
// therefore line up with the pixels, and only the row has to be chosen for each.
bool TPageResampler::TurnedGreys(const TSpan& aSpan, const TSpanBox& aBox, uint8_t* aGreys) const {
#if defined(__SSE2__)
    const uint8_t* row0 = fPage + size_t(aBox.Top) * size_t(fWidth) + size_t(aBox.Left);
    const uint8_t* row1 = row0 + fWidth;
    // When the span stays in one row, row Top + 2 may lie below the page; row1 is loaded instead
    // and the masks never pick it.
    const uint8_t* row2 = aBox.Bottom > aBox.Top ? row1 + fWidth : row1;
    const __m128i zero = _mm_setzero_si128();
    // Bytes k and k + 1 of a row as 16-bit lanes, pixels 0 .. 7 and 8 .. 15.
    const auto widen = [&](const uint8_t* aRow, __m128i& aLow, __m128i& aHigh, __m128i& aLowNext,
                           __m128i& aHighNext) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aRow));
        // Reaches column Left + 16, that is Right + 1, which IsTurned has checked to be inside the
        // row.
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aRow + 1));
        aLow = _mm_unpacklo_epi8(here, zero);
        aHigh = _mm_unpackhi_epi8(here, zero);
        aLowNext = _mm_unpacklo_epi8(next, zero);
        aHighNext = _mm_unpackhi_epi8(next, zero);
    };
    __m128i r0[4], r1[4], r2[4];
    widen(row0, r0[0], r0[1], r0[2], r0[3]);
    widen(row1, r1[0], r1[1], r1[2], r1[3]);
    widen(row2, r2[0], r2[1], r2[2], r2[3]);
    // Positions of pixels 4j .. 4j + 3 in 1/65536 pixel (x, and y from row
    // aBox.Top), a step of four pixels apart.
    const int32_t x = int32_t(aSpan.X) + 128, sx = int32_t(aSpan.StepX);
    // Relative to Top, the row is 0 or 1. With Top = 40, y = 41.25 gives py = 320: above 255, so
    // the lower pair of rows (41 and 42) is used, with fy = 64.
    const int32_t yy = int32_t(aSpan.Y) + 128 - (aBox.Top << 16), sy = int32_t(aSpan.StepY);
    __m128i qx = _mm_setr_epi32(x, x + sx, x + 2 * sx, x + 3 * sx);
    __m128i qy = _mm_setr_epi32(yy, yy + sy, yy + 2 * sy, yy + 3 * sy);
    const __m128i fourX = _mm_set1_epi32(4 * sx), fourY = _mm_set1_epi32(4 * sy);
    const __m128i byte = _mm_set1_epi32(255);
    __m128i fx16[2], fy16[2], lower16[2];
    for (int32_t half = 0; half < 2; ++half) {
        __m128i fx32[2], fy32[2], lower32[2];
        for (int32_t quarter = 0; quarter < 2; ++quarter) {
            const __m128i px = _mm_srai_epi32(qx, 8), py = _mm_srai_epi32(qy, 8);
            fx32[quarter] = _mm_and_si128(px, byte);
            fy32[quarter] = _mm_and_si128(py, byte);
            lower32[quarter] = _mm_cmpgt_epi32(py, byte);
            qx = _mm_add_epi32(qx, fourX);
            qy = _mm_add_epi32(qy, fourY);
        }
        fx16[half] = _mm_packs_epi32(fx32[0], fx32[1]);
        fy16[half] = _mm_packs_epi32(fy32[0], fy32[1]);
        // Signed saturation keeps a mask of all ones intact, as -1 stays -1 in 16 bits.
        lower16[half] = _mm_packs_epi32(lower32[0], lower32[1]);
    }
    const __m128i full = _mm_set1_epi16(256);
    const __m128i round = _mm_set1_epi32(32768);
    const auto pick = [](__m128i aMask, __m128i aIf, __m128i aElse) {
        return _mm_or_si128(_mm_and_si128(aMask, aIf), _mm_andnot_si128(aMask, aElse));
    };
    __m128i grey16[2];
    for (int32_t half = 0; half < 2; ++half) {
        const __m128i m = lower16[half], fx = fx16[half], fy = fy16[half];
        const __m128i gx = _mm_sub_epi16(full, fx), gy = _mm_sub_epi16(full, fy);
        // At most 255 * 256: exact in 16 bits.
        const __m128i above =
            _mm_add_epi16(_mm_mullo_epi16(pick(m, r1[half], r0[half]), gx),
                          _mm_mullo_epi16(pick(m, r1[half + 2], r0[half + 2]), fx));
        const __m128i below =
            _mm_add_epi16(_mm_mullo_epi16(pick(m, r2[half], r1[half]), gx),
                          _mm_mullo_epi16(pick(m, r2[half + 2], r1[half + 2]), fx));
        // above * (256 - fy) + below * fy in 32 bits, then >> 16.
        const __m128i aLow = _mm_mullo_epi16(above, gy), aHigh = _mm_mulhi_epu16(above, gy);
        // The high half must be unsigned: below reaches 65280, which a signed multiply would take
        // as negative.
        const __m128i bLow = _mm_mullo_epi16(below, fy), bHigh = _mm_mulhi_epu16(below, fy);
        const __m128i sum0 = _mm_add_epi32(
            _mm_add_epi32(_mm_unpacklo_epi16(aLow, aHigh), _mm_unpacklo_epi16(bLow, bHigh)), round);
        const __m128i sum1 = _mm_add_epi32(
            _mm_add_epi32(_mm_unpackhi_epi16(aLow, aHigh), _mm_unpackhi_epi16(bLow, bHigh)), round);
        grey16[half] = _mm_packs_epi32(_mm_srli_epi32(sum0, 16), _mm_srli_epi32(sum1, 16));
    }
    const __m128i grey = _mm_packus_epi16(grey16[0], grey16[1]);
    // A shorter span is still computed for 16 pixels, but only Count bytes may be written to
    // aGreys.
    if (aSpan.Count == kSpan) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(aGreys), grey);
    } else {
        alignas(16) uint8_t bytes[kSpan];
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes), grey);
        std::copy(bytes, bytes + aSpan.Count, aGreys);
    }
    return true;
#else
    (void)aSpan, (void)aBox, (void)aGreys;
    return false;
#endif
}

}  // namespace qm
