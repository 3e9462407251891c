/*
 * Reads and writes single outline points in two record layouts, and applies the composite
 * transform to them. The plain layout puts the coordinates first and the on-curve byte last; the
 * project layout starts with the on-curve word. Both loaders take coordinates through one checked
 * reader, so a value outside the outline bound raises an error in either form.
 */
#include "outline/TrueTypePoint.h"

#include "fontdata/StreamPrimitives.h"
#include "rtl/Exceptions.h"

namespace qm {

namespace {

// A stored coordinate that is no number or lies beyond the outline bound is
// damage, refused like a record that ends too early.
double ReadCoordinate(TStream& aStream) {
    const double value = ReadDouble(aStream);
    if (!IsValidOutlineCoordinate(value))
        throw EReadError(QStringLiteral("Point coordinate out of range"));
    return value;
}

}  // namespace

void TTrueTypePoint::LoadFromStream(TStream& StreamData) {
    Coordinate.X = ReadCoordinate(StreamData);
    Coordinate.Y = ReadCoordinate(StreamData);
    // Any nonzero byte means on-curve here, unlike the project form.
    OnCurve = ReadByte(StreamData) != 0;
}

void TTrueTypePoint::SaveToStream(TStream& StreamData) const {
    WriteDouble(StreamData, Coordinate.X);
    WriteDouble(StreamData, Coordinate.Y);
    WriteByte(StreamData, OnCurve ? 1 : 0);
}

void TTrueTypePoint::LoadFromProjectStream(TStream& StreamData) {
    // Only the word 1 marks an on-curve point here.
    OnCurve = ReadUInt16BE(StreamData) == 1;
    Coordinate.X = ReadCoordinate(StreamData);
    Coordinate.Y = ReadCoordinate(StreamData);
}

void TTrueTypePoint::SaveToProjectStream(TStream& StreamData) const {
    WriteUInt16BE(StreamData, OnCurve ? 1 : 0);
    WriteDouble(StreamData, Coordinate.X);
    WriteDouble(StreamData, Coordinate.Y);
}

void TTrueTypePoint::Transform(double CompOffsetX, double CompOffsetY, double Compxscale,
                               double Compyscale, double Compscale01, double Compscale10,
                               bool CompIs2By2) {
    (void)CompIs2By2;
    // Both old values are needed: (10, 20) with scales 1 and both cross terms 0.5 gives (20, 25),
    // while reusing the new X would give Y 30.
    const double x = Coordinate.X;
    const double y = Coordinate.Y;
    Coordinate.X = x * Compxscale + y * Compscale10 + CompOffsetX;
    Coordinate.Y = y * Compyscale + x * Compscale01 + CompOffsetY;
}

void RaisePointListIndexError(qsizetype aIndex) {
    // Must not return, because RealIndex would go on to divide by a zero count.
    throw EArgumentOutOfRangeException(
        QStringLiteral("Argument out of range (index %1)").arg(aIndex));
}

}  // namespace qm
