// The glyph's code points, colour data, usage flags, class calculation and
// whole-glyph copy: the parts the font's lists keep consistent.
#include "fontdata/glyphnames/ComplexGlyphName.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "fontdata/unicode/UnicodeMapping.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "glyph/container/ColorGlyphs.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/container/lists/CharacterList.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/CompositeMember.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "layout/featureset/FeatureSet.h"
#include "rtl/Streams.h"

namespace qm {

// The container's DeleteByGlyph does the removal, since mappings from code point to glyph are kept
// by the font container as well as in this glyph's own list.
void TGlyphContainer::ClearCodePoints() {
    fFontContainer->DeleteByGlyph(this);
}

// Either kind of colour is enough. Both questions go through the IfMade accessors, so asking does
// not create colour parts for a plain glyph.
bool TGlyphContainer::HasColor() const {
    return ColorLayerCount() > 0 || HasSVGDocument();
}

qsizetype TGlyphContainer::ColorLayerCount() const {
    const TColorGlyphs* colors = ColorGlyphsIfMade();
    return colors != nullptr ? colors->Count() : 0;
}

// A stream that exists but is empty counts as no document, which is the state ClearColor leaves
// behind: it empties the stream and keeps the object.
bool TGlyphContainer::HasSVGDocument() const {
    TMemoryStream* svg = ColorSVGDocumentIfMade();
    return svg != nullptr && svg->Size() > 0;
}

bool TGlyphContainer::ColorMembersChanged() const {
    const TColorGlyphs* colors = ColorGlyphsIfMade();
    return colors != nullptr && colors->HasMemberChanges();
}

void TGlyphContainer::ClearColor() {
    ClearColorGlyphs();
    if (TMemoryStream* svg = ColorSVGDocumentIfMade()) svg->Clear();
}

void TGlyphContainer::ClearColorGlyphs() {
    // Colour parts never made hold no layers: of clearing them only the
    // announcement is left.
    if (TColorGlyphs* colors = ColorGlyphsIfMade())
        colors->Clear();
    else
        PropertyChanged();
}

// Compares palette entry indexes only, and a glyph whose colour parts were never made uses none.
bool TGlyphContainer::UsesColor(int32_t aIndex) const {
    const TColorGlyphs* colors = ColorGlyphsIfMade();
    if (colors == nullptr) return false;
    for (TColorGlyph* layer : *colors)
        if (layer->PaletteEntryIndex() == aIndex) return true;
    return false;
}

void TGlyphContainer::RemoveDeletedGlyphsFromColor() {
    TColorGlyphs* colors = ColorGlyphsIfMade();
    if (colors == nullptr) return;
    // Runs from the last layer down, because Delete shifts the later layers: removing layer 2 on
    // an upward pass would move layer 3 into its place and skip it.
    for (qsizetype i = colors->Count() - 1; i >= 0; --i)
        if (colors->Items(i)->Glyph()->States().Contains(gsDeletePending)) colors->Delete(i);
}

// The flags go on the glyphs this one refers to, not on this glyph, and IsUsed of those glyphs
// later reads them. The second set passed is empty, so a flag left by a component that has since
// been removed is not withdrawn here. Components without a linked glyph are skipped.
void TGlyphContainer::UpdateGlyphMemberFlags() {
    if (TOutlineBase* outline = MainOutline())
        for (const TCompositeMember* member : outline->Components())
            if (member->Glyph() != nullptr)
                member->Glyph()->DoFlagChange({gfIsCompositeGlyphMember}, {});
    if (const TColorGlyphs* colors = ColorGlyphsIfMade())
        for (TColorGlyph* layer : *colors)
            layer->Glyph()->DoFlagChange({gfIsColorGlyphMember}, {});
}

// Being reached through GSUB, a composite, a colour layer or a variation sequence is enough on its
// own. The member flags come from UpdateGlyphMemberFlags, so the answer is only as current as its
// last run.
bool TGlyphContainer::IsUsed() const {
    if (fFlags.Contains(gfOTLFGSUB) || fFlags.Contains(gfIsCompositeGlyphMember) ||
        fFlags.Contains(gfIsColorGlyphMember) || fFlags.Contains(gfUVS))
        return true;
    // A mapped glyph is decided here alone: one code point of 1 or more makes it used, while a
    // glyph mapped only to 0 is not, even at glyph index 0.
    if (IsMapped()) {
        for (int32_t cp : fCodepoints)
            if (cp >= 1) return true;
        return false;
    }
    // Without mappings or flags, only the glyph at index 0 is still used, provided that it has no
    // name or is called .notdef.
    return fGlyphIndex == 0 && (fName.isEmpty() || fName == QStringLiteral(".notdef"));
}

// Narrower than IsUsed: being a component or a colour layer does not count, because text cannot
// reach the glyph that way.
bool TGlyphContainer::IsAccessible() const {
    return IsMapped() || fFlags.Contains(gfUVS) || fFlags.Contains(gfOTLFGSUB);
}

namespace {

// A negative code point stands for none. It gives the default tag, as does a script table that has
// not been set up.
TOpenTypeScriptTag ScriptOf(int32_t aCodepoint) {
    if (aCodepoint < 0 || UnicodeScripts == nullptr) return TOpenTypeScriptTag();
    return UnicodeScripts->GetScript(aCodepoint);
}

}  // namespace

// The result is cached until the code points or the name change. The preferred code point decides
// first; only when it yields kScriptKindNone is the name split into ligature parts, and the
// scripts of the glyphs named by those parts are combined.
TOpenTypeScriptTag TGlyphContainer::GetScriptEnum() {
    if (fScriptKnown && !fCodepoints.Changed() && !fNameChanged) return fScriptEnum;
    TOpenTypeScriptTag script = ScriptOf(PreferredCodePoint());
    if (script.Signature == kScriptKindNone) {
        const TComplexGlyphName name(fName);
        for (int k = 0; k < name.LigatureParts().size(); ++k) {
            TGlyphContainer* glyph = nullptr;
            TOpenTypeScriptTag part(kScriptKindUnregistered);
            // The name built by LigatureWithoutSuffix is tried before the bare part. If neither
            // names a glyph, the part stays kScriptKindUnregistered and still takes part in the
            // combination.
            if (fFontContainer->GlyphByName(name.LigatureWithoutSuffix(k), glyph) ||
                fFontContainer->GlyphByName(name.LigatureParts()[k], glyph))
                part = ScriptOf(glyph->PreferredCodePoint());
            script = CombineScriptKind(script, part);
        }
    }
    // Callers never receive kScriptKindNone: a glyph that neither its code points nor its name can
    // place is reported and cached as unregistered.
    if (script.Signature == kScriptKindNone) script = TOpenTypeScriptTag(kScriptKindUnregistered);
    // Finding the preferred code point sorts the list, which counts as a change.
    fCodepoints.ResetChanges();
    fNameChanged = false;
    fScriptKnown = true;
    fScriptEnum = script;
    return script;
}

namespace {

// The class a code point suggests: marks, letters and strong directional characters.
TGlyphOpenTypeType CodepointClass(int32_t aCodepoint) {
    if (aCodepoint < 0 || UnicodeNames == nullptr) return gotUnassigned;
    const TUnicodeMapping* info = UnicodeNames->GetUnicodeCodePointInfo(aCodepoint);
    if (info == nullptr) return gotUnassigned;
    if (info->GeneralCategory == gcNonspacingMark) return gotMark;
    // Depends on the order of the enum: every category up to gcOtherLetter counts as a base, so
    // inserting or moving values there changes the classes of glyphs.
    if (info->GeneralCategory <= gcOtherLetter) return gotBase;
    // Characters that are not letters are judged by direction. The digit 1 is a European number
    // and becomes a base, while a space has a neutral direction and stays unassigned, leaving
    // callers to try the glyph name.
    switch (info->BidiClass) {
        case bcLeftToRight:
        case bcRightToLeft:
        case bcArabicLetter:
        case bcEuropeanNumber:
        case bcArabicNumber:
            return gotBase;
        default:
            return gotUnassigned;
    }
}

}  // namespace

namespace {

TGeneralCategory CategoryOf(int32_t aCodepoint) {
    if (aCodepoint < 0 || UnicodeNames == nullptr) return gcUnassigned;
    const TUnicodeMapping* info = UnicodeNames->GetUnicodeCodePointInfo(aCodepoint);
    return info != nullptr ? info->GeneralCategory : gcUnassigned;
}

bool IsMarkOrModifierCategory(TGeneralCategory aCategory) {
    return aCategory == gcNonspacingMark || aCategory == gcModifierSymbol;
}

// Blocks whose characters a script uses besides its own.
struct TScriptBlock {
    TOpenTypeScriptTag Script;
    int32_t First;
    int32_t Last;
};

// U+0301, for example, has the inherited script in Unicode rather than Latin, Greek or Cyrillic,
// yet its range is listed for all three, so UsedWithScript accepts it for each of them.
constexpr TScriptBlock kScriptBlocks[] = {
    {TOpenTypeScriptTag("latn"), 0x0300, 0x036F}, {TOpenTypeScriptTag("latn"), 0x1AB0, 0x1AFF},
    {TOpenTypeScriptTag("grek"), 0x0300, 0x036F}, {TOpenTypeScriptTag("grek"), 0x1AB0, 0x1AFF},
    {TOpenTypeScriptTag("cyrl"), 0x0300, 0x036F}, {TOpenTypeScriptTag("cyrl"), 0x1AB0, 0x1AFF},
    {TOpenTypeScriptTag("cyrl"), 0x0400, 0x052F}, {TOpenTypeScriptTag("hebr"), 0x0590, 0x05FF},
    {TOpenTypeScriptTag("arab"), 0x0600, 0x06FF}, {TOpenTypeScriptTag("syrc"), 0x0700, 0x074F},
    {TOpenTypeScriptTag("thaa"), 0x0780, 0x07BF}, {TOpenTypeScriptTag("nko "), 0x07C0, 0x07FF},
    {TOpenTypeScriptTag("samr"), 0x0800, 0x083F},
};

}  // namespace

TGeneralCategory TGlyphContainer::GeneralCategory() {
    return CategoryOf(PreferredCodePoint());
}

// Looks at the first code point, whereas GeneralCategory looks at the preferred one, so the two
// can disagree on a glyph with several mappings.
bool TGlyphContainer::IsMark() {
    return FirstCodePoint() > 0 && CategoryOf(FirstCodePoint()) == gcNonspacingMark;
}

// Adds the OpenType class in use to the Unicode test, so an unmapped glyph classed as a mark is
// found too.
bool TGlyphContainer::IsMarkEx() {
    return OTTypeUsed() == gotMark || IsMark();
}

bool TGlyphContainer::IsMarkOrModifer() {
    return OTTypeUsed() == gotMark || IsMarkOrModifierCategory(CategoryOf(PreferredCodePoint()));
}

bool TGlyphContainer::GlyphIsMark(const TGlyphContainer* aGlyph) {
    return aGlyph->OTTypeUsed() == gotMark ||
           fFontContainer->FeatureSet().Anchors().GlyphHasMarkAnchors(this) ||
           IsMarkOrModifierCategory(CategoryOf(PreferredCodePoint()));
}

// The character's own script is tried first, then the shared blocks. An unmapped glyph belongs to
// no script here, whatever its name suggests.
bool TGlyphContainer::UsedWithScript(const TOpenTypeScriptTag& aScript) {
    const int32_t codepoint = PreferredCodePoint();
    if (codepoint < 0) return false;
    if (ScriptOf(codepoint) == aScript) return true;
    for (const TScriptBlock& block : kScriptBlocks)
        if (block.Script == aScript && codepoint >= block.First && codepoint <= block.Last)
            return true;
    return false;
}

// Besides answering, this sets fFallbackCodePoint. It is -1 for a mapped glyph, whose character
// mappings are asked instead; for an unmapped one it is the code point derived from the base part
// of the name, or -1 if there is none. Such a glyph counts as missing outlines only if that code
// point is above 0 and visible.
bool TGlyphContainer::MissingOutlines() {
    fFallbackCodePoint = -1;
    if (IsMapped()) {
        for (int32_t codepoint : fCodepoints)
            if (TCharacterContainer* mapping = fFontContainer->FindCharacter(codepoint);
                mapping != nullptr && mapping->Glyph() == this && mapping->MissingOutlines())
                return true;
        return false;
    }
    TGlyphNameBaseSuffix parts;
    parts.FromGlyphName(fName);
    fFallbackCodePoint = GlyphNameToCodepoint(parts.Base);
    if (fFallbackCodePoint < 0) fFallbackCodePoint = -1;
    return fFallbackCodePoint > 0 && !IsInvisibleCodepoint(fFallbackCodePoint);
}

// A mapping is heeded only if it points back to this glyph, so a character that now belongs to
// another glyph does not mark this one.
bool TGlyphContainer::IsIncomplete() {
    for (int32_t codepoint : fCodepoints)
        if (TCharacterContainer* mapping = fFontContainer->FindCharacter(codepoint);
            mapping != nullptr && mapping->Glyph() == this && mapping->IsIncomplete())
            return true;
    return false;
}

bool TGlyphContainer::HasOutlineMetricsIssues() {
    if (!IsUsed()) return false;
    for (TGlyphLayerMaster* layer : fLayers)
        if (layer->HasOutlineMetricsIssues()) return true;
    // A no-break space that is wider or narrower than the space jumps when
    // text is justified or wrapped.
    if (!fCodepoints.Contains(0xA0)) return false;
    const TCharacterContainer* mapping = fFontContainer->FindCharacter(0x20);
    const TGlyphContainer* space = mapping != nullptr ? mapping->Glyph() : nullptr;
    // Nothing is compared when the font has no space, or when one glyph serves both characters and
    // the widths cannot differ. Otherwise a space of 500 and a no-break space of 510 are reported.
    if (space == nullptr || space == this) return false;
    const TOutlineMetrics* own = DefaultMetrics();
    const TOutlineMetrics* other = space->DefaultMetrics();
    return own != nullptr && other != nullptr && own->IntValueAW() != other->IntValueAW();
}

bool TGlyphContainer::HasColorMetricsIssues() const {
    // Asked of every glyph: one without COLR layers never makes its colour parts.
    if (ColorLayerCount() == 0) return false;
    for (const TGlyphLayerMaster* layer : fLayers)
        if (layer->HasColorMetricsIssues()) return true;
    return false;
}

// Appends to the caller's list without clearing it, so the characters of several glyphs can be
// gathered by repeated calls.
void TGlyphContainer::AddCharactersToRange(std::vector<TCharacterContainer*>& aList) const {
    for (int32_t codepoint : fCodepoints)
        if (TCharacterContainer* mapping = fFontContainer->FindCharacter(codepoint))
            aList.push_back(mapping);
}

void TGlyphContainer::MarkAnchors() {
    DoStateChange({gsProcessedAnchors}, {});
}

// Marks this glyph and, recursively, everything its components refer to at the given location. The
// state is set before descending, and members already carrying it are skipped, so shared
// components are walked once and a circular reference ends.
void TGlyphContainer::MarkGeneric(const TBaseLayer* aLayer) {
    DoStateChange({gsGeneric}, {});
    // The outline at a location between the masters is a temporary instance.
    const std::unique_ptr<TLayerInstance> instance = fLayers.InstanceNeededEx(aLayer);
    if (instance == nullptr || instance->Layer() == nullptr) return;
    for (const TCompositeMember* member : instance->Layer()->Outline()->Components())
        if (TGlyphContainer* glyph = member->Glyph();
            glyph != nullptr && !glyph->States().Contains(gsGeneric))
            glyph->MarkGeneric(aLayer);
}

bool TGlyphContainer::CanAutoAttach() const {
    const TOutlineBase* outline = MainOutline();
    return outline != nullptr && fAutoAttach && outline->Components().Count() > 0;
}

// An explicit base, ligature or mark class wins, then the class of the first code point. After
// that, a name with at least two ligature parts borrows the class of its first part's glyph.
TGlyphOpenTypeType TGlyphContainer::OTTypeComplex() {
    if (fOTType == gotBase || fOTType == gotLigature || fOTType == gotMark) return fOTType;
    TGlyphOpenTypeType result = CodepointClass(FirstCodePoint());
    if (result != gotUnassigned) return result;
    const TComplexGlyphName name(fName);
    if (name.LigatureParts().size() < 2) return result;
    TGlyphContainer* glyph = nullptr;
    if (fFontContainer->GlyphByName(name.LigatureWithSuffix(0), glyph) && glyph != this)
        result = glyph->OTTypeComplex();
    // When both lookups succeed, this one overrides the one above. Comparing with this keeps a
    // glyph from asking itself without end.
    if (fFontContainer->GlyphByName(name.LigatureWithoutSuffix(0), glyph) && glyph != this)
        result = glyph->OTTypeComplex();
    return result;
}

// Rebuilds the class and the component count from the main outline. Components base, mark, base,
// base give base, no change, ligature with 2, then ligature with 3. If the first component is not
// a base, the class stays automatic whatever follows. Without components nothing is touched.
void TGlyphContainer::SetOTType2BasedOnCompositeMembers() {
    TOutlineBase* outline = MainOutline();
    if (outline == nullptr || outline->Components().Count() == 0) return;
    SetOTType(gotAuto);
    SetLigaCompCount(0);
    qsizetype index = 0;
    for (const TCompositeMember* member : outline->Components()) {
        TGlyphContainer* glyph = member->Glyph();
        const bool first = index++ == 0;
        if (glyph == nullptr || glyph->OTTypeComplex() != gotBase) continue;
        if (first) {
            SetOTType(gotBase);
        } else if (fOTType == gotBase) {
            SetOTType(gotLigature);
            SetLigaCompCount(2);
        } else if (fOTType == gotLigature) {
            const int32_t parts = glyph->LigaCompCountUsed();
            // A component that is itself a ligature of two or more adds all its parts; any other
            // base adds one.
            SetLigaCompCount(fLigaCompCount + (parts >= 2 ? parts : 1));
        }
    }
}

// Always resets the calculated component count, but works out the class only on request. The
// explicit fOTType is not consulted, as this is the automatic value.
void TGlyphContainer::InitOTTypeCalc(bool aRecalcOTType) {
    fLigaCompCountCalc = 0;
    if (!aRecalcOTType) return;
    TGlyphOpenTypeType c = CodepointClass(FirstCodePoint());
    if (c == gotUnassigned) {
        const TComplexGlyphName name(fName);
        TGlyphContainer* glyph = nullptr;
        // The name is put together again without suffixes, so f_i.alt first asks for f_i. Only if
        // that leaves the class unassigned is the first part, f, tried below.
        const QString withoutSuffixes = TGlyphNameBaseSuffix::ToGlyphName(
            name.LigatureParts().join(u'_'), name.Script(), QString());
        if (!name.Suffixes().isEmpty() && fFontContainer->GlyphByName(withoutSuffixes, glyph))
            c = glyph->OTTypeCalc();
        if (c == gotUnassigned && !name.LigatureParts().isEmpty()) {
            const QString first = name.LigatureWithoutSuffix(0);
            if (fFontContainer->GlyphByName(first, glyph) ||
                fFontContainer->GlyphByName(name.LigatureParts().first(), glyph))
                c = glyph->OTTypeCalc();
        }
    }
    // Unmapped and carrying mark anchors, the glyph is one of the marks.
    if (c == gotUnassigned && !IsMapped() &&
        fFontContainer->FeatureSet().Anchors().GlyphHasMarkAnchors(this))
        c = gotMark;
    fOTTypeCalc = c;
}

// Takes over names, notes, options, layers and colour from a glyph of another font, but leaves
// this glyph's code points alone.
void TGlyphContainer::AssignGY14(TGlyphContainer& aSource) {
    fLastChange = aSource.fLastChange;
    SetName(aSource.Name());
    fGlyphNote = aSource.fGlyphNote;
    TagObject().Assign(aSource.TagObject());
    fOTType = aSource.fOTType;
    fLigaCompCount = aSource.fLigaCompCount;
    fAutoAttach = aSource.fAutoAttach;
    fExportOptions = aSource.fExportOptions;
    // The expressions are copied into an object of this glyph's own, and a source without any
    // removes those held here.
    if (aSource.fExpressions)
        fExpressions = std::make_unique<TExpressions>(*aSource.fExpressions);
    else
        fExpressions.reset();
    // The layers come over as their project form would carry them, with
    // components re-linked to this font's glyphs of the same indexes.
    fLayers.AssignGY14(aSource.fLayers);
    // Layers are linked by glyph index rather than by pointer, which would lead into the source
    // font. This font's glyph list must therefore already be filled, in the same order.
    ColorGlyphs().Clear();
    for (TColorGlyph* layer : aSource.ColorGlyphs())
        ColorGlyphs().Add(fFontContainer->Items(layer->Glyph()->GlyphIndex()),
                          layer->PaletteEntryIndex());
    TMemoryStream& svg = ColorSVGDocument();
    TMemoryStream& sourceSvg = aSource.ColorSVGDocument();
    svg.Clear();
    if (sourceSvg.Size() > 0) {
        // Copying reads from the current position, so the source is rewound first, and again
        // afterwards for its next reader.
        sourceSvg.SetPosition(0);
        svg.CopyFrom(sourceSvg, sourceSvg.Size());
        sourceSvg.SetPosition(0);
    }
}

}  // namespace qm
