/*
 * Turns an image into the bytes of a GIF89a file with a single frame. The constructor does all the
 * colour work: it fills a palette of at most 256 colours and one index byte per pixel, row by row.
 * Encode only writes these out, as header, colour table, optional comment and LZW data, and
 * changes nothing, so it can be called repeatedly. Images of up to 256 colours keep them exactly;
 * others get a median-cut palette and the nearest entry for each pixel. The size limits are
 * checked in Encode, not at construction.
 */
#include "template/pages/GifWriter.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "rtl/Exceptions.h"

namespace qm {

namespace {

// An index is stored in one byte.
constexpr int kMaxColours = 256;
// Width and height are written as 16-bit words.
constexpr int kMaxSide = 0xFFFF;
// The highest code that fits in 12 bits, the widest a GIF allows.
constexpr int kMaxCode = 4095;

// Codes of variable width, least significant bit first, in sub-blocks of at
// most 255 bytes.
class TCodeStream {
public:
    explicit TCodeStream(QByteArray& aOut) : fOut(aOut) {}

    // Fewer than 8 bits wait between calls and a code has at most 12, so 32 bits suffice. Codes 4,
    // 1 and 5 at width 3 collect to 4 + (1 << 3) + (5 << 6) = 332: the byte 0x4C goes out and one
    // bit, a 1, stays.
    void Put(int aCode, int aWidth) {
        fBits |= uint32_t(aCode) << fCount;
        fCount += aWidth;
        while (fCount >= 8) {
            Byte(uint8_t(fBits & 0xFF));
            fBits >>= 8;
            fCount -= 8;
        }
    }
    // Must come after the last Put: it pads the remaining bits with zeros to a byte, writes the
    // unfinished block and closes the data with a block of length zero.
    void Finish() {
        if (fCount > 0) Byte(uint8_t(fBits & 0xFF));
        fBits = 0;
        fCount = 0;
        Flush();
        fOut.append('\0');
    }

private:
    void Byte(uint8_t aValue) {
        fBlock.append(char(aValue));
        if (fBlock.size() == 255) Flush();
    }
    void Flush() {
        // An empty block would be written as length zero, which a decoder takes for the end of the
        // data.
        if (fBlock.isEmpty()) return;
        fOut.append(char(fBlock.size()));
        fOut.append(fBlock);
        fBlock.clear();
    }

    QByteArray& fOut;
    QByteArray fBlock;
    uint32_t fBits = 0;
    int fCount = 0;
};

// Low byte first, as GIF stores its words: 300 becomes 0x2C 0x01.
void PutWord(QByteArray& aOut, int aValue) {
    aOut.append(char(aValue & 0xFF));
    aOut.append(char((aValue >> 8) & 0xFF));
}

// The LZW data of the pixel indexes: the code table starts again whenever it
// is full.
void CompressIndexes(QByteArray& aOut, const QByteArray& aIndexes, int aMinCodeSize) {
    // The two control codes follow the plain indexes: with a minimum size of 2 the indexes are 0
    // to 3, clear is 4, end is 5 and the first new code is 6.
    const int clear = 1 << aMinCodeSize, end = clear + 1;
    aOut.append(char(aMinCodeSize));
    TCodeStream codes(aOut);
    // (prefix code << 8 | next index) -> code
    std::unordered_map<uint32_t, int> table;
    table.reserve(8192);
    // One bit more than the indexes need, as the clear and end codes lie above them.
    int next = end + 1, width = aMinCodeSize + 1;
    codes.Put(clear, width);
    if (aIndexes.isEmpty()) {
        codes.Put(end, width);
        codes.Finish();
        return;
    }
    // The prefix is the code of the longest known run ending at the current pixel. For indexes 1,
    // 1, 1, 1 and a minimum size of 2 the output is 4 (clear), 1, 6, 1, 5 (end), where 6 stands
    // for the pair 1, 1.
    int prefix = uint8_t(aIndexes[0]);
    for (qsizetype i = 1; i < aIndexes.size(); ++i) {
        const uint8_t k = uint8_t(aIndexes[i]);
        const uint32_t key = uint32_t(prefix) << 8 | k;
        const auto found = table.find(key);
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        codes.Put(prefix, width);
        // The prefix went out at the old width before this entry may widen it: entering code 8 at
        // width 3 makes the codes after it four bits wide.
        table.emplace(key, next);
        // The decoder widens its codes once the new code needs one more bit.
        if (next == (1 << width) && width < 12) ++width;
        if (++next > kMaxCode) {
            // The clear code still goes out at the full width; resetting the width first would put
            // the decoder out of step.
            codes.Put(clear, width);
            table.clear();
            next = end + 1;
            width = aMinCodeSize + 1;
        }
        prefix = k;
    }
    // The run that reaches the last pixel is still pending when the loop ends.
    codes.Put(prefix, width);
    codes.Put(end, width);
    codes.Finish();
}

// Distances are only compared, so no root is needed; the largest, 3 * 255 * 255 = 195075, fits an
// int.
int SquaredDistance(QRgb aA, QRgb aB) {
    const int r = qRed(aA) - qRed(aB), g = qGreen(aA) - qGreen(aB), b = qBlue(aA) - qBlue(aB);
    return r * r + g * g + b * b;
}

}  // namespace

TGifWriter::TGifWriter(const QImage& aImage) {
    // This format makes each scan line an array of QRgb, which BuildPalette relies on when it
    // casts the line pointers.
    const QImage image = aImage.convertToFormat(QImage::Format_RGB32);
    fWidth = image.width();
    fHeight = image.height();
    BuildPalette(image);
}

void TGifWriter::BuildPalette(const QImage& aImage) {
    fIndexes.resize(qsizetype(fWidth) * fHeight);
    std::unordered_map<QRgb, int> exact;
    bool fits = true;
    for (int y = 0; y < fHeight && fits; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(aImage.constScanLine(y));
        for (int x = 0; x < fWidth; ++x) {
            const QRgb colour = line[x] | 0xFF000000u;
            // The size is taken before the insertion, so a new colour gets the next free index,
            // from 0; a known one keeps its own.
            auto [at, added] = exact.emplace(colour, int(exact.size()));
            if (added && exact.size() > size_t(kMaxColours)) {
                // The indexes written so far are of no use then; the last loop of this method
                // overwrites all of them.
                fits = false;
                break;
            }
            fIndexes[qsizetype(y) * fWidth + x] = char(at->second);
        }
    }
    if (fits) {
        fPalette.resize(qsizetype(exact.size()));
        // The map has no order, so each colour is placed by its stored index.
        for (const auto& [colour, index] : exact)
            fPalette[index] = colour;
        return;
    }
    // Too many colours: median cut over a 5-bit-per-channel histogram. The
    // box with the widest channel range is split at its median pixel until
    // there are 256 boxes; each gives the mean colour of its pixels.
    struct TCell {
        // The sums keep the full 8-bit values, so a mean is finer than the 5-bit grid; Channel
        // holds the position in that grid.
        int64_t Count = 0, R = 0, G = 0, B = 0;
        int Channel[3] = {};
    };
    std::vector<TCell> histogram(32 * 32 * 32);
    for (int y = 0; y < fHeight; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(aImage.constScanLine(y));
        for (int x = 0; x < fWidth; ++x) {
            const QRgb c = line[x];
            // Red 255, green 128, blue 0 gives 31 << 10 | 16 << 5 | 0 = 32256; the loop below
            // unpacks it to 31, 16 and 0.
            TCell& cell = histogram[(qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | (qBlue(c) >> 3)];
            ++cell.Count;
            cell.R += qRed(c);
            cell.G += qGreen(c);
            cell.B += qBlue(c);
        }
    }
    // Only occupied cells are taken over, so no box has a pixel count of zero to divide by.
    std::vector<TCell> cells;
    for (int i = 0; i < int(histogram.size()); ++i)
        if (histogram[i].Count > 0) {
            TCell cell = histogram[i];
            cell.Channel[0] = i >> 10;
            cell.Channel[1] = (i >> 5) & 31;
            cell.Channel[2] = i & 31;
            cells.push_back(cell);
        }
    struct TBox {
        size_t First, Last;  // cells[First, Last)
    };
    const auto range = [&](const TBox& aBox, int aChannel) {
        int low = 31, high = 0;
        for (size_t i = aBox.First; i < aBox.Last; ++i) {
            low = std::min(low, cells[i].Channel[aChannel]);
            high = std::max(high, cells[i].Channel[aChannel]);
        }
        return high - low;
    };
    std::vector<TBox> boxes{{0, cells.size()}};
    while (boxes.size() < size_t(kMaxColours)) {
        int bestBox = -1, bestChannel = 0, bestRange = 0;
        for (int b = 0; b < int(boxes.size()); ++b) {
            if (boxes[b].Last - boxes[b].First < 2) continue;
            for (int channel = 0; channel < 3; ++channel)
                if (const int r = range(boxes[b], channel); r > bestRange) {
                    bestRange = r;
                    bestBox = b;
                    bestChannel = channel;
                }
        }
        // No box with two cells is left to split. This happens when many colours share few cells,
        // and the palette then stays below 256.
        if (bestBox < 0) break;
        TBox& box = boxes[bestBox];
        // Only this box's stretch is reordered, so the bounds of the other boxes stay valid.
        std::stable_sort(cells.begin() + box.First, cells.begin() + box.Last,
                         [&](const TCell& aA, const TCell& aB) {
                             return aA.Channel[bestChannel] < aB.Channel[bestChannel];
                         });
        int64_t total = 0, half = 0;
        for (size_t i = box.First; i < box.Last; ++i)
            total += cells[i].Count;
        // The split stays between First + 1 and Last - 1, so neither half is empty. Counts 1, 5,
        // 2, 2 total 10; after the second cell 6 * 2 >= 10, so the halves are 1, 5 and 2, 2.
        size_t split = box.First + 1;
        for (size_t i = box.First; i + 1 < box.Last; ++i) {
            half += cells[i].Count;
            split = i + 1;
            if (half * 2 >= total) break;
        }
        // The lower half is shortened before push_back, which may move the boxes and leave the
        // reference dangling.
        const TBox upper{split, box.Last};
        box.Last = split;
        boxes.push_back(upper);
    }
    fPalette.clear();
    for (const TBox& box : boxes) {
        int64_t n = 0, r = 0, g = 0, b = 0;
        for (size_t i = box.First; i < box.Last; ++i) {
            n += cells[i].Count;
            r += cells[i].R;
            g += cells[i].G;
            b += cells[i].B;
        }
        fPalette.append(qRgb(int(r / n), int(g / n), int(b / n)));
    }
    // Remembers the answer per colour, so the palette is searched once for each distinct colour
    // and not for each pixel.
    std::unordered_map<QRgb, int> nearest;
    for (int y = 0; y < fHeight; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(aImage.constScanLine(y));
        for (int x = 0; x < fWidth; ++x) {
            const QRgb colour = line[x] | 0xFF000000u;
            auto found = nearest.find(colour);
            if (found == nearest.end()) {
                int best = 0;
                for (int i = 1; i < fPalette.size(); ++i)
                    if (SquaredDistance(colour, fPalette[i]) <
                        SquaredDistance(colour, fPalette[best]))
                        best = i;
                found = nearest.emplace(colour, best).first;
            }
            fIndexes[qsizetype(y) * fWidth + x] = char(found->second);
        }
    }
}

QByteArray TGifWriter::Encode() const {
    if (fWidth <= 0 || fHeight <= 0 || fWidth > kMaxSide || fHeight > kMaxSide)
        throw EInvalidGraphic(
            QStringLiteral("A GIF image cannot be %1 x %2 pixels").arg(fWidth).arg(fHeight));
    // The colour table has 2^bits entries, at least 2.
    int bits = 1;
    // Five colours give 3 bits and a table of 8; 256 give 8 bits.
    while ((1 << bits) < fPalette.size())
        ++bits;
    QByteArray out("GIF89a");
    PutWord(out, fWidth);
    PutWord(out, fHeight);
    // Global colour table, 8 bits of colour resolution, its size.
    out.append(char(0x80 | 0x70 | (bits - 1)));
    out.append('\0');  // background colour index
    out.append('\0');  // no aspect ratio
    for (int i = 0; i < (1 << bits); ++i) {
        // The table must have its full 2^bits entries, so those past the palette are filled with
        // black.
        const QRgb colour = i < fPalette.size() ? fPalette[i] : qRgb(0, 0, 0);
        out.append(char(qRed(colour)));
        out.append(char(qGreen(colour)));
        out.append(char(qBlue(colour)));
    }
    if (!fComment.isEmpty()) {
        const QByteArray text = fComment.toLatin1();
        out.append('\x21');
        out.append('\xFE');
        // A text of 600 bytes goes out as blocks of 255, 255 and 90, followed by the closing zero.
        for (qsizetype at = 0; at < text.size(); at += 255) {
            const QByteArray part = text.mid(at, 255);
            out.append(char(part.size()));
            out.append(part);
        }
        out.append('\0');
    }
    out.append('\x2C');
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, fWidth);
    PutWord(out, fHeight);
    out.append('\0');  // no local colour table, not interlaced
    // LZW data in a GIF starts at a code size of 2 even when the colour table has just two
    // entries.
    CompressIndexes(out, fIndexes, std::max(2, bits));
    out.append('\x3B');
    return out;
}

}  // namespace qm
