#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "fontdata/glyphnames/ComplexGlyphName.h"

namespace qm {

class TGlyphContainer;

enum TReboundStatus : uint8_t { rsIdle, rsFound, rsDone, rsRebound, rsReboundFound, rsReboundDone };

// One source an unnamed glyph's automatic name can be made from: the glyph a
// single substitution turns into it, or the components a ligature substitution
// joins into it, with the tag of the feature that does so as suffix.
class TGNDSubst {
public:
    explicit TGNDSubst(bool aSingle) : fSingle(aSingle) {}

    std::vector<TGlyphContainer*>& Glyphs() { return fGlyphs; }
    const std::vector<TGlyphContainer*>& Glyphs() const { return fGlyphs; }
    bool Single() const { return fSingle; }
    const QString& Suffix() const { return fSuffix; }
    void SetSuffix(const QString& aSuffix) { fSuffix = aSuffix; }
    // A name from the one source glyph: its base and script, its own suffix or
    // else the feature tag.
    TGlyphNameInfo NameFromSingle() const;
    // A name from two or more component glyphs joined by "_"; positional forms of
    // the first and last component decide the suffix.
    TGlyphNameInfo NameFromLigature() const;

private:
    std::vector<TGlyphContainer*> fGlyphs;
    bool fSingle;
    QString fSuffix;
};

// The naming sources of one glyph that still needs a name, as the layout model
// finds them, and the name generated from them.
class TGlyphNameData {
public:
    explicit TGlyphNameData(TGlyphContainer* aGlyph) : fGlyph(aGlyph) {}

    TGlyphContainer* Glyph() const { return fGlyph; }
    qsizetype Count() const { return qsizetype(fList.size()); }
    TGNDSubst* Items(qsizetype aIndex) const { return fList.at(size_t(aIndex)).get(); }

    // A new source; the caller appends its source glyphs.
    TGNDSubst* AddFromSingle();
    TGNDSubst* AddFromLigature();
    // Gives every source added since the previous call this suffix.
    void SetSuffix(const QString& aSuffix);
    // The sources whose suffix makes the better name first (see PreferredSuffix);
    // equal ranks by suffix.
    void SortByPreferredPrefix();

    bool GlyphNameGenerated() const { return fGlyphNameGenerated; }
    void SetGlyphNameGenerated(bool aValue) { fGlyphNameGenerated = aValue; }
    const QString& GeneratedBase() const { return fGeneratedBase; }
    void SetGeneratedBase(const QString& aValue) { fGeneratedBase = aValue; }
    const QString& GeneratedSuffix() const { return fGeneratedSuffix; }
    void SetGeneratedSuffix(const QString& aValue) { fGeneratedSuffix = aValue; }
    TReboundStatus ReboundStatus() const { return fReboundStatus; }
    void SetReboundStatus(TReboundStatus aValue) { fReboundStatus = aValue; }

private:
    TGNDSubst* Add(bool aSingle);

    TGlyphContainer* fGlyph;
    std::vector<std::unique_ptr<TGNDSubst>> fList;
    qsizetype fLastSuffixIndex = -1;
    bool fGlyphNameGenerated = false;
    QString fGeneratedBase;
    QString fGeneratedSuffix;
    TReboundStatus fReboundStatus = rsIdle;
};

// Of two feature tags (as text) that both name a glyph, the one whose suffix a
// glyph name should carry: the first of a fixed preference list that is either
// (ligatures, small capitals, figure forms, positional forms, then ss00 to
// ss99 and cv01 to cv99), else A.
QString PreferredSuffix(const QString& A, const QString& B);

}  // namespace qm
