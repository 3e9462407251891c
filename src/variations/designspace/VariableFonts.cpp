/*
 * Stores variable font definitions, each a name, a file name and a list of subsets, and moves them
 * between memory and a binary project stream. Loading and saving run top down: the collection
 * handles a version and a font count, each font its strings and subset count, each subset its
 * values. The format has no field markers, so every load must read in exactly the order its save
 * writes. Copying follows the same nesting and builds new child objects, so two collections never
 * share fonts or subsets.
 */
#include "variations/designspace/VariableFonts.h"

#include "fontdata/StreamPrimitives.h"
#include "fontdata/types/Numbers.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// Name count, four Doubles and the include bits.
constexpr int64_t kSubsetRecordMinSize = 4 + 4 * 8 + 4;
// Name and file name counts and the subset count.
constexpr int64_t kFontRecordMinSize = 4 + 4 + 4;
constexpr int32_t kVariableFontsVersion = 1;

}  // namespace

// Each of the four setters also marks its value as present in fIncludes, so a value that was set
// can be told from one left at its initial state.
void TVFSubset::SetUserValue(double aValue) {
    fUserValue = aValue;
    fIncludes.Include(siUserValue);
}

void TVFSubset::SetUserMinimum(double aValue) {
    fUserMinimum = aValue;
    fIncludes.Include(siUserMinimum);
}

void TVFSubset::SetUserMaximum(double aValue) {
    fUserMaximum = aValue;
    fIncludes.Include(siUserMaximum);
}

void TVFSubset::SetUserDefault(double aValue) {
    fUserDefault = aValue;
    fIncludes.Include(siUserDefault);
}

void TVFSubset::Assign(const TVFSubset& aSource) {
    fName = aSource.fName;
    fUserValue = aSource.fUserValue;
    fUserMinimum = aSource.fUserMinimum;
    fUserMaximum = aSource.fUserMaximum;
    fUserDefault = aSource.fUserDefault;
    fIncludes = aSource.fIncludes;
}

void TVFSubset::LoadFromStream(TStream& aStream) {
    fName = ReadUnicodeString(aStream);
    fUserValue = ReadDouble(aStream);
    fUserMinimum = ReadDouble(aStream);
    fUserMaximum = ReadDouble(aStream);
    fUserDefault = ReadDouble(aStream);
    // The enumerator's value selects the bit, so renumbering TVFSubsetInclude would change the
    // meaning of stored data. Bits outside the four listed are dropped.
    const int32_t bits = ReadInteger(aStream);
    fIncludes = TVFSubsetIncludes();
    for (TVFSubsetInclude include : {siUserValue, siUserMinimum, siUserMaximum, siUserDefault})
        if (IsBitSet(uint32_t(bits), include)) fIncludes.Include(include);
}

void TVFSubset::SaveToStream(TStream& aStream) const {
    WriteUnicodeString(aStream, fName);
    WriteDouble(aStream, fUserValue);
    WriteDouble(aStream, fUserMinimum);
    WriteDouble(aStream, fUserMaximum);
    WriteDouble(aStream, fUserDefault);
    uint32_t bits = 0;
    for (TVFSubsetInclude include : {siUserValue, siUserMinimum, siUserMaximum, siUserDefault})
        bits = ChangeBit(bits, include, fIncludes.Contains(include));
    WriteInteger(aStream, int32_t(bits));
}

TVFSubset* TVFVariableFont::FindSubset(const QString& aName) const {
    // Searches from the end, so among subsets with equal names the last one added is found.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->Name() == aName) return Items(i);
    return nullptr;
}

void TVFVariableFont::Assign(const TVFVariableFont& aSource) {
    // Without this guard, Clear would destroy the subsets about to be copied.
    if (&aSource == this) return;
    Clear();
    fName = aSource.fName;
    fFileName = aSource.fFileName;
    for (const TVFSubset* subset : aSource)
        AddSubset()->Assign(*subset);
}

void TVFVariableFont::LoadFromStream(TStream& aStream) {
    Clear();
    fName = ReadUnicodeString(aStream);
    fFileName = ReadUnicodeString(aStream);
    const int32_t count = ReadInteger(aStream);
    if (count <= 0) return;
    // Checks the count against the smallest possible record before creating objects: 3 subsets
    // need at least 3 * 40 = 120 bytes. The product is 64-bit because a large count would overflow
    // 32 bits.
    CheckAvailable(aStream, int64_t(count) * kSubsetRecordMinSize);
    for (int32_t i = 0; i < count; ++i)
        AddSubset()->LoadFromStream(aStream);
}

void TVFVariableFont::SaveToStream(TStream& aStream) const {
    WriteUnicodeString(aStream, fName);
    WriteUnicodeString(aStream, fFileName);
    WriteInteger(aStream, int32_t(Count()));
    for (const TVFSubset* subset : *this)
        subset->SaveToStream(aStream);
}

void TVFVariableFonts::Assign(const TVFVariableFonts& aSource) {
    if (&aSource == this) return;
    Clear();
    for (const TVFVariableFont* font : aSource)
        AddNew<TVFVariableFont>()->Assign(*font);
}

void TVFVariableFonts::LoadFromStream(TStream& aStream) {
    const int32_t version = ReadInteger(aStream);
    // A newer version returns before Clear, so the fonts already held stay in place.
    if (version > kVariableFontsVersion) return;
    Clear();
    const int32_t count = ReadInteger(aStream);
    if (count <= 0) return;
    CheckAvailable(aStream, int64_t(count) * kFontRecordMinSize);
    for (int32_t i = 0; i < count; ++i)
        AddNew<TVFVariableFont>()->LoadFromStream(aStream);
}

void TVFVariableFonts::SaveToStream(TStream& aStream) const {
    WriteInteger(aStream, kVariableFontsVersion);
    WriteInteger(aStream, int32_t(Count()));
    for (const TVFVariableFont* font : *this)
        font->SaveToStream(aStream);
}

}  // namespace qm
