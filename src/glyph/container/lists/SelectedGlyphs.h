#pragma once

#include <cstdint>

#include "core/ObjectEx.h"
#include "fontdata/NumericLists.h"
#include "fontdata/tables/TableStream.h"
#include "rtl/ObjectList.h"

namespace qm {

class TStream;

// An ordered set of selected glyph indexes; it sorts itself lazily after a
// load or an assignment.
class TSelectedGlyphList : public TObjectEx {
public:
    qsizetype Count() const { return fIntegerList.Count(); }
    int32_t Items(qsizetype aIndex);
    void Clear() { fIntegerList.Clear(); }
    void Assign(const TSelectedGlyphList& Source);
    void Exclude(TSelectedGlyphList& Source);
    void SelectSingleGlyph(int32_t aGlyphIndex);
    void DeleteLast(qsizetype aCount);
    bool GetSelected(int32_t GlyphIndex);
    void SetSelected(int32_t GlyphIndex, bool Value);
    // 32-bit count, then the indexes, little-endian; the count is checked
    // against the bytes left before anything is allocated.
    void LoadFromStream(TStream& StreamData);
    void SaveToStream(TStream& StreamData) const { fIntegerList.SaveToStream(StreamData); }

private:
    bool Find(int32_t aGlyphIndex, qsizetype& aIndex);

    bool fSorted = true;
    TIntegerList fIntegerList;
};

class TTableUnknown : public TTableStream {
public:
    using TTableStream::TTableStream;
};

class TTableHinting : public TTableStream {
public:
    using TTableStream::TTableStream;
};

// sfnt tables the model keeps as bytes and writes back unchanged.
template <typename T>
class TKeptTables : public TObjectList<T> {
public:
    void Assign(const TKeptTables& aSource);
    T* TableByTag(const TTag& aTag) const;
    void RemoveTable(const TTag& aTag);
    // Version 2: the count, then per table its blank-padded tag and its bytes
    // after a 32-bit byte count. A version-1 block holds nothing.
    void LoadFromStream(TStream& aStream);
    void SaveToStream(TStream& aStream);
};

using TUnknownTables = TKeptTables<TTableUnknown>;
using THintingTables = TKeptTables<TTableHinting>;

extern template class TKeptTables<TTableUnknown>;
extern template class TKeptTables<TTableHinting>;

}  // namespace qm
