// The glyph's code points, colour data, usage flags, class calculation and
// whole-glyph copy: the parts the font's lists keep consistent.
#include "fontdata/glyphnames/ComplexGlyphName.h"
#include "fontdata/unicode/UnicodeMapping.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "glyph/container/ColorGlyphs.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/CompositeMember.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "rtl/Streams.h"

namespace qm {

void TGlyphContainer::ClearCodePoints() {
    fFontContainer->DeleteByGlyph(this);
}

bool TGlyphContainer::HasColor() const {
    return fColorGlyphs->Count() > 0 || fColorSVGDocument->Size() > 0;
}

void TGlyphContainer::ClearColor() {
    ClearColorGlyphs();
    fColorSVGDocument->Clear();
}

void TGlyphContainer::ClearColorGlyphs() {
    fColorGlyphs->Clear();
}

bool TGlyphContainer::UsesColor(int32_t aIndex) const {
    for (TColorGlyph* layer : *fColorGlyphs)
        if (layer->PaletteEntryIndex() == aIndex) return true;
    return false;
}

void TGlyphContainer::RemoveDeletedGlyphsFromColor() {
    for (qsizetype i = fColorGlyphs->Count() - 1; i >= 0; --i)
        if (fColorGlyphs->Items(i)->Glyph()->States().Contains(gsDeletePending))
            fColorGlyphs->Delete(i);
}

void TGlyphContainer::UpdateGlyphMemberFlags() {
    if (TOutlineBase* outline = MainOutline())
        for (const TCompositeMember* member : outline->Elements().OutlineComponents())
            if (member->Glyph() != nullptr)
                member->Glyph()->DoFlagChange({gfIsCompositeGlyphMember}, {});
    for (TColorGlyph* layer : *fColorGlyphs)
        layer->Glyph()->DoFlagChange({gfIsColorGlyphMember}, {});
}

bool TGlyphContainer::IsUsed() const {
    if (fFlags.Contains(gfOTLFGSUB) || fFlags.Contains(gfIsCompositeGlyphMember) ||
        fFlags.Contains(gfIsColorGlyphMember) || fFlags.Contains(gfUVS))
        return true;
    if (IsMapped()) {
        for (int32_t cp : *fCodepoints)
            if (cp >= 1) return true;
        return false;
    }
    return fGlyphIndex == 0 && (fName.isEmpty() || fName == QStringLiteral(".notdef"));
}

bool TGlyphContainer::IsAccessible() const {
    return IsMapped() || fFlags.Contains(gfUVS) || fFlags.Contains(gfOTLFGSUB);
}

namespace {

TOpenTypeScriptTag ScriptOf(int32_t aCodepoint) {
    if (aCodepoint < 0 || UnicodeScripts == nullptr) return TOpenTypeScriptTag();
    return UnicodeScripts->GetScript(aCodepoint);
}

}  // namespace

TOpenTypeScriptTag TGlyphContainer::GetScriptEnum() {
    if (fScriptKnown && !fCodepoints->Changed() && !fNameChanged) return fScriptEnum;
    TOpenTypeScriptTag script = ScriptOf(PreferredCodePoint());
    if (script.Signature == kScriptKindNone) {
        const TComplexGlyphName name(fName);
        for (int k = 0; k < name.LigatureParts().size(); ++k) {
            TGlyphContainer* glyph = nullptr;
            TOpenTypeScriptTag part(kScriptKindUnregistered);
            if (fFontContainer->GlyphByName(name.LigatureWithoutSuffix(k), glyph) ||
                fFontContainer->GlyphByName(name.LigatureParts()[k], glyph))
                part = ScriptOf(glyph->PreferredCodePoint());
            script = CombineScriptKind(script, part);
        }
    }
    if (script.Signature == kScriptKindNone) script = TOpenTypeScriptTag(kScriptKindUnregistered);
    // Finding the preferred code point sorts the list, which counts as a change.
    fCodepoints->ResetChanges();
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
    if (info->GeneralCategory <= gcOtherLetter) return gotBase;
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

void TGlyphContainer::InitOTTypeCalc(bool aRecalcOTType) {
    fLigaCompCountCalc = 0;
    if (!aRecalcOTType) return;
    TGlyphOpenTypeType c = CodepointClass(FirstCodePoint());
    if (c == gotUnassigned) {
        const TComplexGlyphName name(fName);
        TGlyphContainer* glyph = nullptr;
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
    fOTTypeCalc = c;
}

void TGlyphContainer::AssignGY14(TGlyphContainer& aSource) {
    fLastChange = aSource.fLastChange;
    SetName(aSource.Name());
    fGlyphNote = aSource.fGlyphNote;
    fTagObject->Assign(*aSource.fTagObject);
    fOTType = aSource.fOTType;
    fLigaCompCount = aSource.fLigaCompCount;
    fAutoAttach = aSource.fAutoAttach;
    fExportOptions = aSource.fExportOptions;
    fExpressions = aSource.fExpressions;
    // The layers come over as their project form would carry them, with
    // components re-linked to this font's glyphs of the same indexes.
    fLayers->AssignGY14(*aSource.fLayers);
    fColorGlyphs->Clear();
    for (TColorGlyph* layer : *aSource.fColorGlyphs)
        fColorGlyphs->Add(fFontContainer->Items(layer->Glyph()->GlyphIndex()),
                          layer->PaletteEntryIndex());
    fColorSVGDocument->Clear();
    if (aSource.fColorSVGDocument->Size() > 0) {
        aSource.fColorSVGDocument->SetPosition(0);
        fColorSVGDocument->CopyFrom(*aSource.fColorSVGDocument, aSource.fColorSVGDocument->Size());
        aSource.fColorSVGDocument->SetPosition(0);
    }
}

}  // namespace qm
