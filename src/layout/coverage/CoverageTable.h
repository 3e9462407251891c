#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

class TByteReader;
class TStream;
class TOpenTypeFeatureSet;

using GlyphID = uint16_t;

// Most glyph indexes one Coverage or ClassDef table can name: a table that
// expands to more is corrupt, however its ranges are laid out.
inline constexpr int64_t kMaxGlyphTableEntries = 65536;

// A plain growable list of glyph indexes.
class TGlyphIdList {
public:
    TGlyphIdList() = default;
    virtual ~TGlyphIdList() = default;

    int32_t Count() const { return int32_t(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }
    GlyphID Items(int32_t aIndex) const;
    GlyphID operator[](int32_t aIndex) const { return Items(aIndex); }
    int32_t Add(GlyphID aGlyph) {
        fItems.push_back(aGlyph);
        return Count() - 1;
    }
    void Delete(int32_t aIndex);
    void Clear() { fItems.clear(); }
    int32_t IndexOf(GlyphID aGlyph) const;
    void Reserve(int32_t aCapacity) { fItems.reserve(size_t(aCapacity > 0 ? aCapacity : 0)); }

    const std::vector<GlyphID>& Glyphs() const { return fItems; }
    std::vector<GlyphID>& Glyphs() { return fItems; }

private:
    std::vector<GlyphID> fItems;
};

// The glyphs of one Coverage table, in list order; the position is the coverage index.
class TOpenTypeCoverageTable : public TGlyphIdList {
public:
    explicit TOpenTypeCoverageTable(TOpenTypeFeatureSet* aFeatureSet = nullptr)
        : fFeatureSet(aFeatureSet) {}

    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }

    // The table at aReader's position, which ends after it.
    void LoadFromBytes(TByteReader& aReader);
    // A format 1 body without its format word, appended. With
    // aStartWithSecondGlyph the count includes an implicit first glyph that
    // is not stored.
    void LoadFormat1FromBytes(TByteReader& aReader, bool aStartWithSecondGlyph);
    // The smaller of the two formats; format 2 on a tie. The caller sorts and
    // removes duplicates first.
    void SaveToStream(TStream& aStream) const;
    void SaveToStreamFormat1(TStream& aStream) const;

    void SortByGlyphIndex();
    void AddUnique(GlyphID aGlyphIndex);

private:
    TOpenTypeFeatureSet* fFeatureSet;
};

// The Coverage table at aOffset of aTable (the structure that names it): the
// one read of a coverage that another structure points to.
void ReadCoverageAt(const TByteReader& aTable, int64_t aOffset, TOpenTypeCoverageTable& aCoverage);

}  // namespace qm
