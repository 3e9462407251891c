#pragma once

#include <QByteArray>
#include <cstdint>

namespace qm {

// The glyf and loca tables of an sfnt font as a WOFF2 decoder needs them.
struct TWOFF2GlyfSource {
    QByteArray Glyf;
    QByteArray Loca;
    uint16_t NumGlyphs = 0;
    int16_t IndexFormat = 0;
};

// Builds the transformed glyf table of a WOFF2 file from the font's own glyf
// records, so that the decoded glyf holds the same glyphs point for point:
// contour starts, point order, on-curve flags and instructions as stored, and
// composite members byte for byte. The overlap flags are not carried (older
// decoders have no place for them).
//
// A simple glyph whose stored box is not the box of its points gets an explicit
// box, since a decoder would otherwise compute the points' box; composites
// always carry theirs.
//
// False, with aResult empty, when the tables cannot be carried through the
// transform unchanged: loca of the wrong size or out of order, a record outside
// glyf or cut short, a contour count a decoder cannot rebuild, cubic points.
// The caller then stores glyf and loca as they are; also when a decoder's
// rebuilt glyf would be too long for the font's short loca offsets.
//
// aDecodedGlyfLength receives the length of the glyf table a decoder rebuilds
// (its own record encoding, each record padded to 4 bytes). Decoders take the
// glyf length from the directory, so it must be this one: with the input's
// length the glyphs past it would be cut off.
bool BuildWOFF2TransformedGlyf(const TWOFF2GlyfSource& aSource, QByteArray& aResult,
                               uint32_t* aDecodedGlyfLength = nullptr);

// The triplet entry (0..127) for a point's move (dx, dy), and its 1 to 4 value
// bytes appended to aValues.
uint8_t WOFF2TripletEncode(int32_t aDx, int32_t aDy, QByteArray& aValues);

}  // namespace qm
