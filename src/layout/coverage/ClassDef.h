#pragma once

#include <cstdint>

#include "core/ObjectEx.h"
#include "layout/coverage/CoverageTable.h"
#include "rtl/ObjectList.h"

namespace qm {

class TByteReader;
class TStream;

class TOTGlyphClass : public TGlyphIdList {
public:
    void Assign(const TGlyphIdList& aSource) { Glyphs() = aSource.Glyphs(); }
    void SortClass();
};

class TOTGlyphClassList : public TObjectList<TOTGlyphClass> {
public:
    void Assign(const TOTGlyphClassList& aSource);
    void SortClasses();
};

// A ClassDef table in memory: class k is Classes()[k]. Class 0 holds only the
// glyphs explicitly given class 0; every glyph listed nowhere is class 0 as well.
class TOTClassDef : public TObjectEx {
public:
    TOTClassDef();

    TOTGlyphClassList& Classes() { return fClasses; }
    const TOTGlyphClassList& Classes() const { return fClasses; }
    int32_t ClassCount() const { return int32_t(fClasses.Count()); }

    // Only an empty class 0 remains.
    void Clear();
    // No class at all.
    void ClearFull() { fClasses.Clear(); }
    void Assign(const TOTClassDef& aClass) { fClasses.Assign(aClass.fClasses); }

    // The lowest class whose list holds the glyph; -1 when none does.
    int32_t ClassOf(GlyphID aGlyphId) const;
    TOTGlyphClass* GetClass(int32_t aIndex) const { return fClasses.Items(aIndex); }
    void ForceClass(uint32_t aClassId);
    void AddSingle(uint32_t aClassId, GlyphID aGlyphId);
    void ForceValue(uint32_t aClassId, GlyphID aGlyphId) { AddSingle(aClassId, aGlyphId); }
    void AddRange(uint32_t aClassId, uint32_t aStart, uint32_t aEnd);
    void MoveToClass(GlyphID aGlyphId, uint32_t aOldClass, uint32_t aNewClass);

    // The table at aReader's position, which ends after it.
    void LoadFromBytes(TByteReader& aReader);
    // The smaller possible format; class 0 is never written.
    void SaveToStream(TStream& aStream) const;

private:
    TOTGlyphClassList fClasses;
};

}  // namespace qm
