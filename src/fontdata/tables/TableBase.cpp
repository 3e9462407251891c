/*
 * Gives font tables copying and comparison through their stream form, so a table class gets both
 * from its own loading and saving. The raw table keeps its bytes in a memory stream it owns. The
 * font summary's setters here trim their text before storing it, and the summary list drops a font
 * when an earlier one agrees in family name, weight and italic value.
 */
#include "fontdata/tables/TableBase.h"

#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "rtl/StrUtils.h"
#include "rtl/Streams.h"

namespace qm {

// ---------------------------------------------------------------------------
// TFontTable

TFontTable::TFontTable(const TTag& aTableTag) : fTableTag(aTableTag) {}

TFontTable::~TFontTable() = default;

void TFontTable::CheckTableTag(const TTag& aGiven, const TTag& aOwn, const char* aClassName) {
    if (aGiven == aOwn) return;
    RaiseFontExceptionFmt(
        QStringLiteral("Creating Fonttable %s with tag %s"),
        {QString::fromLatin1(aClassName), QString::fromLatin1(aGiven.ToByteArray())});
}

void TFontTable::Assign(TFontTable& aSource) {
    TMemoryStream stream;
    aSource.SaveToStream(stream);
    // Loading expects the table at position 0, while saving has left the stream behind the last
    // byte.
    stream.SetPosition(0);
    LoadFromStream(stream);
}

// A null table is never equal. Two different objects are both saved in full, so the cost grows
// with the table size.
bool TFontTable::Equals(TFontTable* aObj) {
    if (aObj == this) return true;
    if (aObj == nullptr) return false;
    TMemoryStream mine;
    TMemoryStream theirs;
    SaveToStream(mine);
    aObj->SaveToStream(theirs);
    return SameMemoryStreams(mine, theirs);
}

// ---------------------------------------------------------------------------
// TStreamTable

TStreamTable::TStreamTable(const TTag& aTableTag)
    : TFontTable(aTableTag), fStream(std::make_unique<TMemoryStream>()) {}

// Defined here because the header only forward-declares TMemoryStream, and the owning pointer
// needs the complete type to delete it.
TStreamTable::~TStreamTable() = default;

void TStreamTable::LoadFromStream(TStream& aStream) {
    // One allocation of the table's size, not a chunked copy that grows the
    // buffer step by step; the position ends after the bytes, as a copy leaves it.
    fStream->LoadFromStream(aStream);
    fStream->SetPosition(fStream->Size());
}

void TStreamTable::SaveToStream(TStream& aStream) {
    const QByteArray& bytes = fStream->Bytes();
    if (!bytes.isEmpty()) aStream.WriteBuffer(bytes.constData(), bytes.size());
}

void TStreamTable::Clear() {
    fStream->Clear();
}

// The old bytes go first, so aStream must not be this table's own memory stream.
void TStreamTable::CopyFrom(TStream& aStream, int64_t aCount) {
    Clear();
    fStream->CopyFrom(aStream, aCount);
}

// ---------------------------------------------------------------------------
// TGeneralFontInfoItem

void TGeneralFontInfoItem::SetPreferredFontFamilyName(const QString& aValue) {
    FPreferredFontFamilyName = Trim(aValue);
}

void TGeneralFontInfoItem::SetFontNameForRegistry(const QString& aValue) {
    FFontNameForRegistry = Trim(aValue);
}

void TGeneralFontInfoItem::SetPreferredFontStyle(const QString& aValue) {
    FPreferredFontStyle = Trim(aValue);
}

void TGeneralFontInfoItem::SetFontStyle(const QString& aValue) {
    FFontStyle = Trim(aValue);
}

void TGeneralFontInfoItem::SetFullFontName(const QString& aValue) {
    FFullFontName = Trim(aValue);
}

// ---------------------------------------------------------------------------
// TGeneralFontInfoList

void TGeneralFontInfoList::RemoveFNTDuplicates() {
    // Runs from the end so that a deletion moves no item still to be checked. For fonts A, B, A
    // the item at 2 matches the one at 0 and goes, leaving A, B.
    for (qsizetype i = Count() - 1; i >= 1; --i) {
        const TGeneralFontInfoItem* item = Items(i);
        for (qsizetype j = 0; j < i; ++j) {
            const TGeneralFontInfoItem* earlier = Items(j);
            if (earlier->FontFamilyName() == item->FontFamilyName() &&
                earlier->Weight == item->Weight && earlier->Italic == item->Italic) {
                Delete(i);
                break;
            }
        }
    }
}

}  // namespace qm
