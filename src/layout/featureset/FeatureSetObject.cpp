/*
 * Gives feature set items their shared behaviour: naming, checked copying between items, and the
 * stream records that the list templates also build on. Public entry points such as Assign do the
 * checks and then hand over to virtual hooks that subclasses extend. Names change through SetName,
 * so the NameChanged hook hears of each real change. Reading and writing are paired, and fields
 * must keep the same order on both sides.
 */
#include "layout/featureset/FeatureSetObject.h"

#include <QtEndian>
#include <typeinfo>
#include <utility>

#include "core/streams/StreamUtils.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "layout/LayoutExceptions.h"
#include "rtl/Streams.h"

namespace qm {

void TObjectExData::SetName(const QString& aName) {
    if (fName == aName) return;
    // The new name is already in place when NameChanged runs, so an override sees both: the old
    // one as its argument, the new one through Name().
    const QString old = std::exchange(fName, aName);
    NameChanged(old);
}

void TObjectExData::ForceValidName() {
    SetName(ValidPostScriptName(fName));
}

void TAbstractFeatureSetObject::RaiseException(const QString& aMessage) const {
    throw EFeatureSetException(aMessage);
}

void TAbstractFeatureSetObject::Assign(const TAbstractFeatureSetObject* aObject) {
    if (aObject == nullptr)
        RaiseError(QStringLiteral("Cannot assign \"nil\" to \"%s\""), {ClassName()});
    // No class or set check happens on this path, so a DoAssign override must itself cope with a
    // source of another class.
    DoAssign(*aObject);
}

void TAbstractFeatureSetObject::AssignByRef(const TAbstractFeatureSetObject* aObject) {
    if (aObject == nullptr)
        RaiseError(QStringLiteral("Cannot assign \"nil\" to \"%s\""), {ClassName()});
    if (!AcceptsAssign(*aObject))
        RaiseError(QStringLiteral("Cannot assign \"%s\" to \"%s\""),
                   {aObject->ClassName(), ClassName()});
    if (aObject->FeatureSet() != FeatureSet())
        RaiseError(QStringLiteral("Cannot assign \"%s\" by reference to \"%s\" because they are "
                                  "not part of the same featureset!"),
                   {aObject->ClassName(), ClassName()});
    DoAssignByRef(*aObject);
}

bool TAbstractFeatureSetObject::AcceptsAssign(const TAbstractFeatureSetObject& aObject) const {
    // The exact class, or a descendant of it when this class is a leaf of the
    // hierarchy: classes that accept descendants override this.
    return typeid(aObject) == typeid(*this);
}

void TAbstractFeatureSetObject::DoAssign(const TAbstractFeatureSetObject& aObject) {
    SetName(aObject.Name());
    fComment = aObject.fComment;
}

void TAbstractFeatureSetObject::DoAssignByRef(const TAbstractFeatureSetObject& aObject) {
    SetName(aObject.Name());
    fComment = aObject.fComment;
}

void TAbstractFeatureSetObject::AssignGY14(const TAbstractFeatureSetObject& aSource) {
    Clear();
    SetName(aSource.Name());
    fComment = aSource.fComment;
}

void TAbstractFeatureSetObject::LoadFromProjectStreamGY13(TStream& aStream, int32_t) {
    Clear();
    ReadObjectRecord(aStream);
}

void TAbstractFeatureSetObject::SaveToProjectStreamGY14(TStream& aStream) const {
    WriteObjectRecord(aStream);
}

void TAbstractFeatureSetObject::ReadObjectRecord(TStream& aStream) {
    SetName(ReadUnicodeString(aStream));
    fComment = ReadUnicodeString(aStream);
}

void TAbstractFeatureSetObject::WriteObjectRecord(TStream& aStream) const {
    WriteUnicodeString(aStream, Name());
    WriteUnicodeString(aStream, fComment);
}

void WriteListCount(TStream& aStream, qsizetype aCount) {
    WriteInteger(aStream, int32_t(aCount));
}

void WriteItemId(TStream& aStream, int32_t aId) {
    WriteInteger(aStream, aId);
}

int32_t ReadRecordCount(TStream& aStream, int64_t aMinRecordSize) {
    const int32_t count = ReadInteger(aStream);
    // The product is taken in 64 bits so a huge count cannot wrap past the check. With 8-byte
    // records, a count of 5 needs 40 bytes: 39 remaining raises, 40 passes.
    if (count < 0 || int64_t(count) * aMinRecordSize > aStream.Remaining())
        throw EFeatureSetException(
            Format(QStringLiteral("Feature set data corrupted: %d records announced"), {count}));
    return count;
}

void WriteCountedRecord(TStream& aStream, const std::function<int32_t()>& aWrite) {
    // Taken before the placeholder is written, since the real count is known only once aWrite
    // returns.
    const int64_t start = aStream.Position();
    WriteInteger(aStream, 0);
    // The count is patched in as raw bytes, so its byte order is fixed here.
    const int32_t count = qToLittleEndian(aWrite());
    WriteBufferAt(aStream, &count, sizeof count, start);
}

}  // namespace qm
