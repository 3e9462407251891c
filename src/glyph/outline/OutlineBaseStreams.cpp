// The stream forms of outlines outside the sfnt tables: the project's precise and older
// forms, the universal stream and the hinting data.

#include <cmath>

#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "rtl/StrUtils.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"

namespace qm {

namespace {

// The smallest records, to check a count against the bytes left before
// anything is read or allocated for it.
constexpr int64_t kMinProjectContourBytes = 2 + 1 + 4;
constexpr int64_t kMinPlainContourBytes = 2 + 1 + 2;
constexpr int64_t kLegacyMemberBytes = 62;

// A negative count is refused before the multiplication, because its negative product would not
// describe a need for bytes. The product is taken in 64 bits: even the largest 32-bit count times
// 62 is about 2.7e11 and cannot overflow.
void CheckCount(TStream& aStream, int64_t aCount, int64_t aMinBytes) {
    if (aCount < 0) throw EReadError(QString::fromLatin1(SReadError));
    CheckAvailable(aStream, aCount * aMinBytes);
}

// The length comes from the stream, so it is checked before memory is taken for it. The array may
// start uninitialized because the read covers its whole length; a zero length gives an empty array
// without touching the stream.
QByteArray ReadBytes(TStream& aStream, int64_t aLength) {
    CheckAvailable(aStream, aLength);
    QByteArray bytes(qsizetype(aLength), Qt::Uninitialized);
    if (aLength > 0) aStream.ReadBuffer(bytes.data(), aLength);
    return bytes;
}

QByteArray ReadBytesBE32(TStream& aStream) {
    return ReadBytes(aStream, ReadUInt32BE(aStream));
}

QByteArray ReadBytesBE16(TStream& aStream) {
    return ReadBytes(aStream, ReadUInt16BE(aStream));
}

void WriteBytesBE32(TStream& aStream, const QByteArray& aBytes) {
    WriteUInt32BE(aStream, uint32_t(aBytes.size()));
    if (!aBytes.isEmpty()) aStream.WriteBuffer(aBytes.constData(), aBytes.size());
}

}  // namespace

// Elements go first, then the instructions with a 32-bit length. The branch for versions above 8
// in PreciseLoadFromStreamEx() reads in the same order, so the two must change together.
void TOutlineBase::PreciseSaveToStreamEx(TStream& aStream) const {
    Loaded().SaveToStreamEx(aStream);
    WriteBytesBE32(aStream, fInstructions);
}

// Versions above 8 hold the element list directly; older ones start with a kind byte, 1 for
// contours and 2 for components. Another kind leaves the outline as Clear() left it.
void TOutlineBase::PreciseLoadFromStreamEx(TStream& aStream, uint32_t aVersion) {
    Clear();
    if (aVersion > 8) {
        Loaded().LoadFromStreamEx(aStream);
        fInstructions = ReadBytesBE32(aStream);
        Changed();
        return;
    }
    const uint8_t kind = ReadByte(aStream);
    if (kind == 1)
        LoadPreciseSimpleOld(aStream, aVersion);
    else if (kind == 2)
        LoadPreciseCompositeOld(aStream);
}

void TOutlineBase::AssignPrecise(const TOutlineBase& aSource) {
    Clear();
    Loaded().AssignPrecise(aSource.Loaded());
    fInstructions = aSource.fInstructions;
    Changed();
}

// Versions 7 and 8 store four boxes, an overlap byte and an outdated byte ahead of the contour
// count. Earlier ones store the count first and then one box, which is read only to move past it.
void TOutlineBase::LoadPreciseSimpleOld(TStream& aStream, uint32_t aVersion) {
    TDoubleRect boxes[4];
    THasOverlap overlap = hoUnknown;
    bool outdated = false;
    int16_t count = 0;
    if (aVersion >= 7) {
        for (TDoubleRect& box : boxes)
            box = ReadDoubleRect(aStream);
        const uint8_t storedOverlap = ReadByte(aStream);
        overlap = storedOverlap <= uint8_t(hoNo) ? THasOverlap(storedOverlap) : hoUnknown;
        outdated = ReadByte(aStream) != 0;
        count = ReadInt16BE(aStream);
    } else {
        count = ReadInt16BE(aStream);
        ReadDoubleRect(aStream);
    }
    if (count <= 0)
        RaiseFontExceptionFmt(QStringLiteral("Simple Glyph with %d number of contours"),
                              {int32_t(count)});
    CheckCount(aStream, count, kMinPlainContourBytes);
    for (int16_t i = 0; i < count; ++i)
        Loaded().AddPath(bcQuadraticTTF)->Contour()->LoadFromStream(aStream);
    fInstructions = aVersion >= 7 ? ReadBytesBE32(aStream) : ReadBytesBE16(aStream);
    Loaded().DeleteInvalidElements();
    Changed();
    // The stored values are put back after Changed(), so that nothing it does to these fields can
    // replace them. Older versions have no such values and keep the state Changed() leaves.
    if (aVersion >= 7) {
        // The boxes stand as the stream stored them.
        fBoundingBoxPoint = boxes[0];
        fBoundingBoxInk = boxes[1];
        fBoundingBoxOn = boxes[2];
        fBoundingBoxRevSlanted = boxes[3];
        fHasOverlap2 = overlap;
        fBoundingBoxesOutdated = outdated;
        fPointBoxOutdated = outdated;
    }
}

void TOutlineBase::LoadPreciseCompositeOld(TStream& aStream) {
    // The count field of a composite holds -1, as in the glyf table, and the real number of
    // members follows after the box.
    const int16_t marker = ReadInt16BE(aStream);
    if (marker != -1)
        RaiseFontExceptionFmt(QStringLiteral("Composite Glyph with %d number of contours"),
                              {int32_t(marker)});
    ReadDoubleRect(aStream);
    const uint16_t count = ReadUInt16BE(aStream);
    CheckCount(aStream, count, kLegacyMemberBytes);
    for (uint16_t i = 0; i < count; ++i)
        Loaded().AddComponent()->CompositeMember()->LoadFromStream(aStream);
    fInstructions = ReadBytesBE16(aStream);
    // Members arrive with glyph indices only. Connecting them compares against the owner's own
    // index, so an outline without a glyph skips the step.
    if (Glyph() != nullptr) InitCompositeConnections();
    Changed();
}

void TOutlineBase::LoadFromProjectStream(TStream& aStream, uint32_t aVersion) {
    Clear();
    const uint16_t kind = ReadUInt16BE(aStream);
    if (kind == 1) {
        ReadDoubleRect(aStream);
        // The cast turns counts above 2147483647 negative, so the test below refuses them along
        // with zero.
        const int32_t count = int32_t(ReadUInt32BE(aStream));
        if (count <= 0)
            RaiseFontExceptionFmt(QStringLiteral("Simple Glyph with %d number of contours"),
                                  {count});
        CheckCount(aStream, count, kMinProjectContourBytes - (aVersion > 2 ? 0 : 1));
        for (int32_t i = 0; i < count; ++i)
            Loaded().AddPath(bcQuadraticTTF)->Contour()->LoadFromProjectStream(aStream, aVersion);
        fInstructions = ReadBytesBE32(aStream);
        if (aVersion > 3) ReadByte(aStream);
    } else if (kind == 2) {
        ReadDoubleRect(aStream);
        const uint32_t count = ReadUInt32BE(aStream);
        CheckCount(aStream, count, kLegacyMemberBytes);
        for (uint32_t i = 0; i < count; ++i)
            Loaded().AddComponent()->CompositeMember()->LoadFromStream(aStream);
        fInstructions = ReadBytesBE32(aStream);
    }
    Changed();
}

void TOutlineBase::LoadFromUniversalStream(TStream& aStream, double aScale) {
    Clear();
    Loaded().LoadFromStreamUniversal(aStream);
    // A scale within 0.0001 of 1, such as 1.00005, counts as no scaling and leaves the coordinates
    // exactly as read.
    if (std::abs(aScale - 1) > 1e-4) ScaleOutline(aScale);
    fInstructions = ReadBytesBE32(aStream);
    Changed();
}

void TOutlineBase::SaveToUniversalStream(TStream& aStream) const {
    Loaded().SaveToStreamUniversal(aStream);
    WriteBytesBE32(aStream, fInstructions);
}

void TOutlineBase::LoadHintingDataFromStream(TStream& StreamData) {
    // Called for its effect alone, ahead of the assignment, so that loading the outline cannot
    // come later and replace the new instructions.
    Loaded();
    fInstructions = ReadBytesBE32(StreamData);
}

void TOutlineBase::SaveHintingDataToStream(TStream& StreamData) const {
    WriteBytesBE32(StreamData, Instructions());
}

// Appends to the instructions, so repeated calls build them up piece by piece. ReadBytes()
// finishes before the append, so a read that throws leaves the instructions as they were.
int64_t TOutlineBase::HintingDataCopyFrom(TStream& Source, int64_t Count) {
    if (Count <= 0) return 0;
    Loaded();
    fInstructions += ReadBytes(Source, Count);
    return Count;
}

}  // namespace qm
