/*
 * Keeps a lazily sorted set of glyph indexes and lists of font tables held as bytes. A load or an
 * assignment only clears fSorted; the next Items or Find sorts the list, and the lookups and edits
 * by value go through Find's bisection. The table lists copy, search and stream their entries by
 * tag, and a tag is blank-padded to four bytes only in the stream.
 */
#include "glyph/container/lists/SelectedGlyphs.h"

#include "fontdata/StreamPrimitives.h"

namespace qm {

int32_t TSelectedGlyphList::Items(qsizetype aIndex) {
    if (!fSorted) {
        fIntegerList.Sort();
        fSorted = true;
    }
    return fIntegerList.Items(aIndex);
}

void TSelectedGlyphList::Assign(const TSelectedGlyphList& Source) {
    fIntegerList.Clear();
    for (int32_t index : Source.fIntegerList)
        fIntegerList.Add(index);
    // The source may itself still be waiting for its sort, so the copied order can't be relied on.
    fSorted = false;
}

void TSelectedGlyphList::Exclude(TSelectedGlyphList& Source) {
    for (qsizetype i = 0; i < Source.Count(); ++i)
        SetSelected(Source.Items(i), false);
}

void TSelectedGlyphList::SelectSingleGlyph(int32_t aGlyphIndex) {
    Clear();
    SetSelected(aGlyphIndex, true);
}

void TSelectedGlyphList::DeleteLast(qsizetype aCount) {
    if (Count() < aCount) {
        Clear();
        return;
    }
    for (qsizetype i = 0; i < aCount; ++i)
        fIntegerList.Delete(Count() - 1);
}

// Returns true with the position of the value, or false with the position where it has to be
// inserted. In 3, 7, 9 a search for 8 tries 7, then 9, and ends with lo = 2, between them.
bool TSelectedGlyphList::Find(int32_t aGlyphIndex, qsizetype& aIndex) {
    if (!fSorted) {
        fIntegerList.Sort();
        fSorted = true;
    }
    qsizetype lo = 0;
    qsizetype hi = Count() - 1;
    while (lo <= hi) {
        const qsizetype mid = (lo + hi) / 2;
        const int32_t value = fIntegerList.Items(mid);
        if (value == aGlyphIndex) {
            aIndex = mid;
            return true;
        }
        if (value < aGlyphIndex)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    aIndex = lo;
    return false;
}

bool TSelectedGlyphList::GetSelected(int32_t GlyphIndex) {
    qsizetype index = 0;
    return Find(GlyphIndex, index);
}

// Inserting at the position Find reports keeps the list sorted and free of duplicates, so fSorted
// can stay true.
void TSelectedGlyphList::SetSelected(int32_t GlyphIndex, bool Value) {
    qsizetype index = 0;
    const bool present = Find(GlyphIndex, index);
    if (present && !Value)
        fIntegerList.Delete(index);
    else if (!present && Value)
        fIntegerList.Insert(index, GlyphIndex);
}

void TSelectedGlyphList::LoadFromStream(TStream& StreamData) {
    fIntegerList.LoadFromStream(StreamData);
    fSorted = false;
}

template <typename T>
void TKeptTables<T>::Assign(const TKeptTables& aSource) {
    this->Clear();
    for (T* table : aSource) {
        T* copy = this->template AddNew<T>(table->TableTag());
        // The copy starts at the stream's current position, so the source is rewound first;
        // afterwards both streams are left at their start.
        table->Stream().SetPosition(0);
        copy->CopyFrom(table->Stream(), table->Stream().Size());
        table->Stream().SetPosition(0);
        copy->Stream().SetPosition(0);
    }
}

template <typename T>
T* TKeptTables<T>::TableByTag(const TTag& aTag) const {
    for (T* table : *this)
        if (table->TableTag() == aTag) return table;
    return nullptr;
}

template <typename T>
void TKeptTables<T>::RemoveTable(const TTag& aTag) {
    // Runs backwards because a deletion shifts the later entries; every table with the tag goes.
    for (qsizetype i = this->Count() - 1; i >= 0; --i)
        if (this->Items(i)->TableTag() == aTag) this->Delete(i);
}

template <typename T>
void TKeptTables<T>::LoadFromStream(TStream& aStream) {
    this->Clear();
    const int32_t version = ReadInteger(aStream);
    if (version == 1) return;
    const int32_t count = ReadInteger(aStream);
    // Each table needs at least its tag and its byte count.
    if (count < 0) throw EReadError(QString::fromLatin1(SReadError));
    // The product is taken in 64 bits so that a huge count can't wrap: 3 tables need at least 24
    // bytes.
    CheckAvailable(aStream, int64_t(count) * 8);
    for (int32_t i = 0; i < count; ++i) {
        QByteArray tag(4, '\0');
        aStream.ReadBuffer(tag.data(), 4);
        // Tags are held without their padding, so "cvt " becomes "cvt"; SaveToStream pads it
        // again.
        while (tag.endsWith(' '))
            tag.chop(1);
        this->template AddNew<T>(TTag(tag))->LoadFromStreamEx(aStream);
    }
}

template <typename T>
void TKeptTables<T>::SaveToStream(TStream& aStream) {
    WriteInteger(aStream, 2);
    WriteInteger(aStream, int32_t(this->Count()));
    for (T* table : *this) {
        QByteArray tag = table->TableTag().ToByteArray();
        tag = tag.leftJustified(4, ' ', true);
        aStream.WriteBuffer(tag.constData(), 4);
        table->SaveToStreamEx(aStream);
    }
}

// The template bodies are visible only here, so each element type in use needs its instantiation
// in this place.
template class TKeptTables<TTableUnknown>;
template class TKeptTables<TTableHinting>;

}  // namespace qm
