#pragma once

// potrace as the tracing benchmarks' reference: a page image as potrace's
// bitmap and the traced state, freed with its owner. Only the benchmark
// programs that link potrace include this.

#include <QImage>
#include <vector>

#include "support/GlyphCells.h"

extern "C" {
#include <potracelib.h>
}

namespace qm::bench {

// Ink (darker than aThreshold) as potrace's set bits, most significant bit first.
struct TPotraceBitmap {
    TPotraceBitmap(const QImage& aImage, int aThreshold) {
        constexpr int bits = int(sizeof(potrace_word) * 8);
        Bitmap.w = aImage.width();
        Bitmap.h = aImage.height();
        Bitmap.dy = (Bitmap.w + bits - 1) / bits;
        Words.assign(size_t(Bitmap.dy) * size_t(Bitmap.h), 0);
        Bitmap.map = Words.data();
        for (int y = 0; y < Bitmap.h; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(aImage.constScanLine(y));
            potrace_word* row = Words.data() + size_t(y) * size_t(Bitmap.dy);
            for (int x = 0; x < Bitmap.w; ++x)
                if (test::InkPixel(line[x], aThreshold))
                    row[x / bits] |= potrace_word(1) << (bits - 1 - x % bits);
        }
    }
    potrace_bitmap_t Bitmap{};
    std::vector<potrace_word> Words;
};

struct TPotraceState {
    TPotraceState() = default;
    TPotraceState(const TPotraceState&) = delete;
    TPotraceState& operator=(const TPotraceState&) = delete;
    ~TPotraceState() {
        if (State) potrace_state_free(State);
        potrace_param_free(Params);
    }
    potrace_param_t* Params = potrace_param_default();
    potrace_state_t* State = nullptr;
};

}  // namespace qm::bench
