/*
 * Keeps attachment points in 16-bit units, lists them by ligature component, and names the classes
 * that pair them. Wider coordinates pass through SetCoord, which clamps; doubles reach it through
 * SetCoordRounded. A list uses NULL entries to keep component positions stable, so deleting marks
 * a slot and Compact later trims the tail. Three binary layouts build on one another: the bare
 * OpenType record, the project record with a NULL flag in front, and the GY14 record with float
 * coordinates. Inherited anchors are dropped in two steps, ClearInternalFlags first and
 * RemoveInheritedAnchors after it.
 */
#include "glyph/anchors/Anchors.h"

#include <algorithm>
#include <atomic>

#include "fontdata/StreamPrimitives.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "fontdata/types/Numbers.h"
#include "layout/featureset/FeatureSetObject.h"
#include "rtl/MathUtils.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// Format word, x and y make 2 + 2 + 2 bytes; the project record adds the NULL flag for 7, and the
// GY14 record takes 1 + 4 + 4 = 9. The list loaders pass these sizes to ReadRecordCount, so a
// change of layout must change them too.
constexpr int64_t kAnchorRecordSize = 6;
constexpr int64_t kProjectAnchorSize = 1 + kAnchorRecordSize;
constexpr int64_t kGY14AnchorSize = 1 + 4 + 4;

// Class names made at creation must not depend on where the object lives, or
// two runs over the same input would name classes differently.
std::atomic<uint32_t> gAnchorClassSerial{0};

}  // namespace

// --- TOTGPOSAnchor

void TOTGPOSAnchor::Assign(const TOTGPOSAnchor& aSource) {
    fIsNULL = aSource.fIsNULL;
    fXCoord = aSource.fXCoord;
    fYCoord = aSource.fYCoord;
}

bool TOTGPOSAnchor::Matches(const TOTGPOSAnchor* aObject) const {
    if (fIsNULL) return aObject != nullptr && aObject->fIsNULL;
    return IsDefined(aObject) && fXCoord == aObject->fXCoord && fYCoord == aObject->fYCoord;
}

bool TOTGPOSAnchor::SameCoord(int32_t aXCoord, int32_t aYCoord) const {
    return !fIsNULL && fXCoord == aXCoord && fYCoord == aYCoord;
}

TPoint TOTGPOSAnchor::Diff(const TOTGPOSAnchor& aAnchor) const {
    // Widened before subtracting: 32767 - (-32768) is 65535, which int16_t cannot hold.
    return {int32_t(fXCoord) - aAnchor.fXCoord, int32_t(fYCoord) - aAnchor.fYCoord};
}

void TOTGPOSAnchor::SetCoord(int64_t aXCoord, int64_t aYCoord) {
    fXCoord = ClampToSmallInt(aXCoord);
    fYCoord = ClampToSmallInt(aYCoord);
}

void TOTGPOSAnchor::SetCoordRounded(double aXCoord, double aYCoord) {
    // Far values saturate before rounding, which would overflow on them.
    auto round = [](double aValue) {
        return Round(std::clamp(aValue, double(INT16_MIN), double(INT16_MAX)));
    };
    SetCoord(round(aXCoord), round(aYCoord));
}

void TOTGPOSAnchor::Move(double aDiffX, double aDiffY) {
    // The lock is tested in Move and TransMatrix alone. SetCoord, SetCoordRounded and Assign write
    // to a locked anchor as well.
    if (Locked()) return;
    SetCoordRounded(fXCoord + aDiffX, fYCoord + aDiffY);
}

void TOTGPOSAnchor::TransMatrix(const TCM& aMatrix) {
    if (Locked()) return;
    const TCoordinatePoint p = TransformCoordinate(aMatrix, {double(fXCoord), double(fYCoord)});
    SetCoordRounded(p.X, p.Y);
}

void TOTGPOSAnchor::Lock(bool aLock) {
    if (aLock)
        fFlags.Include(afLocked);
    else
        fFlags.Exclude(afLocked);
}

void TOTGPOSAnchor::ClearInternalFlags() {
    // Read before the flags are wiped. Just afInherited is carried over, as afWasInherited, so a
    // second call without a new AutoAttached in between clears that memory too.
    const bool inherited = fFlags.Contains(afInherited);
    fFlags = {};
    if (inherited) fFlags.Include(afWasInherited);
}

void TOTGPOSAnchor::SaveToStream(TStream& aStream) const {
    WriteUInt16BE(aStream, 1);
    WriteInt16BE(aStream, fXCoord);
    WriteInt16BE(aStream, fYCoord);
}

void TOTGPOSAnchor::LoadFromStreamInternal(TStream& aStream) {
    CheckAvailable(aStream, kAnchorRecordSize);
    const uint16_t format = ReadUInt16BE(aStream);
    fXCoord = ReadInt16BE(aStream);
    fYCoord = ReadInt16BE(aStream);
    if (format == 2) ReadUInt16BE(aStream);
}

void TOTGPOSAnchor::SaveToStreamProject(TStream& aStream) const {
    WriteBoolean(aStream, fIsNULL);
    // The point is written for a NULL anchor as well, which keeps each record at 7 bytes.
    SaveToStream(aStream);
}

void TOTGPOSAnchor::LoadFromStreamProject(TStream& aStream) {
    fIsNULL = ReadBoolean(aStream);
    LoadFromStreamInternal(aStream);
}

void TOTGPOSAnchor::SaveToStreamGY14(TStream& aStream) const {
    WriteBoolean(aStream, fIsNULL);
    WriteSingle(aStream, float(fXCoord));
    WriteSingle(aStream, float(fYCoord));
}

void TOTGPOSAnchor::LoadFromStreamGY14(TStream& aStream) {
    CheckAvailable(aStream, kGY14AnchorSize);
    fIsNULL = ReadBoolean(aStream);
    const float x = ReadSingle(aStream);
    const float y = ReadSingle(aStream);
    // The floats may hold fractions or values beyond 16 bits: 12.5 becomes 12 and 40000 becomes
    // 32767.
    SetCoordRounded(x, y);
}

// --- TOTGPOSAnchorList

bool TOTGPOSAnchorList::ValidAnchor(qsizetype aIndex, TOTGPOSAnchor*& aAnchor) const {
    aAnchor = FindAnchor(aIndex);
    return TOTGPOSAnchor::IsDefined(aAnchor);
}

bool TOTGPOSAnchorList::ValidAnchor(qsizetype aIndex) const {
    return TOTGPOSAnchor::IsDefined(FindAnchor(aIndex));
}

TOTGPOSAnchor* TOTGPOSAnchorList::FindAnchor(qsizetype aIndex) const {
    return aIndex >= 0 && aIndex < Count() ? Items(aIndex) : nullptr;
}

TOTGPOSAnchor* TOTGPOSAnchorList::ForceAnchor(qsizetype aIndex) {
    // A negative index has to raise here, since the loop below would not run for it. With one
    // entry and index 3, three NULL entries are appended and the last becomes defined. A slot that
    // DeleteAnchor had emptied comes back with its old coordinates.
    if (aIndex < 0) RaiseListIndexError(aIndex);
    while (Count() <= aIndex)
        AddNew<TOTGPOSAnchor>()->fIsNULL = true;
    TOTGPOSAnchor* anchor = Items(aIndex);
    anchor->fIsNULL = false;
    return anchor;
}

void TOTGPOSAnchorList::DeleteAnchor(qsizetype aIndex) {
    // The entry stays in place as NULL, because removing it would shift the anchors of later
    // components.
    if (TOTGPOSAnchor* anchor = FindAnchor(aIndex)) anchor->fIsNULL = true;
}

void TOTGPOSAnchorList::Compact() {
    // Trims the tail only: defined, NULL, defined, NULL becomes defined, NULL, defined.
    while (!IsEmpty() && Last()->fIsNULL)
        Delete(Count() - 1);
}

bool TOTGPOSAnchorList::ContainsExistingAnchors() const {
    for (const TOTGPOSAnchor* anchor : *this)
        if (!anchor->fIsNULL) return true;
    return false;
}

bool TOTGPOSAnchorList::Matches(const TOTGPOSAnchorList* aObject) const {
    // Trailing NULL entries count here, so a list before and after Compact may not match.
    if (aObject == nullptr || aObject->Count() != Count()) return false;
    for (qsizetype i = 0; i < Count(); ++i)
        if (!Items(i)->Matches(aObject->Items(i))) return false;
    return true;
}

void TOTGPOSAnchorList::Assign(const TOTGPOSAnchorList& aSource) {
    // Without this test, Clear would empty the source before it is copied.
    if (&aSource == this) return;
    Clear();
    for (const TOTGPOSAnchor* anchor : aSource)
        AddNew<TOTGPOSAnchor>()->Assign(*anchor);
}

void TOTGPOSAnchorList::LockAnchors(bool aLock) {
    for (TOTGPOSAnchor* anchor : *this)
        anchor->Lock(aLock);
}

void TOTGPOSAnchorList::ClearInternalFlags() {
    for (TOTGPOSAnchor* anchor : *this)
        anchor->ClearInternalFlags();
}

void TOTGPOSAnchorList::ClearReferences() {
    for (TOTGPOSAnchor* anchor : *this)
        anchor->ClearReferences();
}

void TOTGPOSAnchorList::TransMatrix(const TCM& aMatrix) {
    for (TOTGPOSAnchor* anchor : *this)
        anchor->TransMatrix(aMatrix);
}

void TOTGPOSAnchorList::ReferenceAnchor(qsizetype aComponentIndex) {
    TOTGPOSAnchor* anchor = nullptr;
    if (ValidAnchor(aComponentIndex, anchor)) anchor->Ref();
}

void TOTGPOSAnchorList::ReferenceFirstAnchors(qsizetype aCount) {
    const qsizetype count = std::min(aCount, Count());
    for (qsizetype i = 0; i < count; ++i)
        if (TOTGPOSAnchor* anchor = Items(i); TOTGPOSAnchor::IsDefined(anchor)) anchor->Ref();
}

void TOTGPOSAnchorList::RemoveInheritedAnchors() {
    // Tests the flag that ClearInternalFlags leaves behind, not afInherited. An anchor attached
    // since that call therefore stays.
    for (TOTGPOSAnchor* anchor : *this)
        if (anchor->WasInherited()) anchor->fIsNULL = true;
}

void TOTGPOSAnchorList::LoadFromStreamLegacyV1(TStream& aStream) {
    // This layout holds a single anchor with no count, and the anchor is appended.
    AddNew<TOTGPOSAnchor>()->LoadFromStreamInternal(aStream);
}

void TOTGPOSAnchorList::LoadFromStreamLegacyV2(TStream& aStream) {
    Clear();
    const int32_t count = ReadRecordCount(aStream, kAnchorRecordSize);
    for (int32_t i = 0; i < count; ++i)
        AddNew<TOTGPOSAnchor>()->LoadFromStreamInternal(aStream);
}

void TOTGPOSAnchorList::SaveToStream(TStream& aStream) const {
    WriteInteger(aStream, int32_t(Count()));
    for (const TOTGPOSAnchor* anchor : *this)
        anchor->SaveToStreamProject(aStream);
}

void TOTGPOSAnchorList::LoadFromStream(TStream& aStream) {
    Clear();
    const int32_t count = ReadRecordCount(aStream, kProjectAnchorSize);
    for (int32_t i = 0; i < count; ++i)
        AddNew<TOTGPOSAnchor>()->LoadFromStreamProject(aStream);
}

void TOTGPOSAnchorList::SaveToStreamGY14(TStream& aStream) const {
    WriteInteger(aStream, int32_t(Count()));
    for (const TOTGPOSAnchor* anchor : *this)
        anchor->SaveToStreamGY14(aStream);
}

void TOTGPOSAnchorList::LoadFromStreamGY14(TStream& aStream) {
    const int32_t count = ReadRecordCount(aStream, kGY14AnchorSize);
    for (int32_t i = 0; i < count; ++i)
        AddNew<TOTGPOSAnchor>()->LoadFromStreamGY14(aStream);
}

// --- TAnchorClass

TAnchorClass::TAnchorClass()
    : fName(QStringLiteral("Anchor_") +
            QStringLiteral("%1").arg(++gAnchorClassSerial, 8, 16, QLatin1Char('0')).toUpper()) {}

TAnchorClass::TAnchorClass(const QString& aName) : fName(aName) {
    // Takes a serial although the name is given, so default names number classes by creation
    // order: a named class made first leaves Anchor_00000002 for the next unnamed one.
    ++gAnchorClassSerial;
}

void TAnchorClass::ForceValidName() {
    fName = ValidPostScriptName(fName);
}

QString TAnchorClass::TypeName(bool aMark) const {
    if (fIsCursive) return aMark ? QStringLiteral("Entry") : QStringLiteral("Exit");
    return aMark ? QStringLiteral("Mark") : QStringLiteral("Base");
}

TAnchorClassCursive::TAnchorClassCursive() {
    fIsCursive = true;
    // TAnchorClassList::FindClassByIndex answers -1 with this class, so the id works in streams
    // although the class has no place in the list.
    fId = -1;
    fName = QStringLiteral("Cursive");
}

}  // namespace qm
