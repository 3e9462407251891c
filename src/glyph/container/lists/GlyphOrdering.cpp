// The orders a font's glyphs can be sorted by, and the keys of the recommended
// order: script, kind of character and base letter, with numbers, fractions and
// enclosed numbers in a fixed sequence.
#include "glyph/container/lists/GlyphOrdering.h"

#include <algorithm>

#include "fontdata/glyphnames/ComplexGlyphName.h"
#include "fontdata/glyphnames/GlyphNames.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "rtl/StrUtils.h"

namespace qm {

namespace {

// Keys are compared as text, so numbers are padded to six digits: 0x41 becomes 000041 and sorts
// before 000100, as it would by value.
QString Hex6(int64_t aValue) {
    return IntToHex64(aValue, 6);
}

// Going through UCS-4 gives a code point above U+FFFF its surrogate pair.
QString CharText(int32_t aCodepoint) {
    const char32_t value = char32_t(aCodepoint);
    return QString::fromUcs4(&value, 1);
}

// Takes 64 bits so that the difference of two 32-bit values, widened by the caller, can't
// overflow.
int Sign(int64_t aValue) {
    return aValue < 0 ? -1 : aValue > 0 ? 1 : 0;
}

// --- first glyphs ---------------------------------------------------------------------------

// The place of the glyphs every font starts with; -1 for any other glyph.
int SpecialRank(TGlyphContainer* aGlyph) {
    // Names are tested first and without case, so a glyph named .notdef ranks 0 at any index.
    const QString name = aGlyph->Name().toLower();
    if (name == QLatin1String(".notdef")) return 0;
    if (name == QLatin1String(".null") || name == QLatin1String("null")) return 1;
    if (name == QLatin1String("nonmarkingreturn")) return 2;
    if (name == QLatin1String("space")) return 3;
    // The index is read during the comparison, so glyph indexes must not be renumbered until the
    // sort has ended.
    if (aGlyph->MapCount() == 0 && aGlyph->GlyphIndex() == 0) return 0;
    if (aGlyph->CodePoints().Contains(0)) return 1;
    if (aGlyph->CodePoints().Contains(13)) return 2;
    return -1;
}

// Wraps a comparison so that ranked glyphs go in front and aOwn decides only between two unranked
// ones. Space (3) against a plain letter (-1) gives -1, so space goes first. Two glyphs of one
// rank go by index. The wrapped comparison is copied in, so the result can outlive this call.
TGlyphComparison WithFirstGlyphs(TGlyphComparison aOwn) {
    return [aOwn](TGlyphContainer* a, TGlyphContainer* b) {
        if (a == b) return 0;
        const int rankA = SpecialRank(a);
        const int rankB = SpecialRank(b);
        if (rankA < 0 && rankB < 0) return aOwn(a, b);
        if (rankA < 0) return 1;
        if (rankB < 0) return -1;
        if (rankA != rankB) return Sign(rankA - rankB);
        return Sign(int64_t(a->GlyphIndex()) - b->GlyphIndex());
    };
}

// The last resort of several comparisons below: distinct indexes never tie.
int ByIndex(TGlyphContainer* a, TGlyphContainer* b) {
    return Sign(int64_t(a->GlyphIndex()) - b->GlyphIndex());
}

int ByName(TGlyphContainer* a, TGlyphContainer* b) {
    const bool namedA = !a->Name().isEmpty();
    const bool namedB = !b->Name().isEmpty();
    if (namedA && namedB) {
        // CompareStr heeds case, unlike the name tests for the first glyphs. Equal names, or two
        // empty ones, fall through to the index.
        const int result = CompareStr(a->Name(), b->Name());
        if (result != 0) return Sign(result);
    } else if (namedA != namedB)
        return namedA ? -1 : 1;
    return ByIndex(a, b);
}

int ByCodepoint(TGlyphContainer* a, TGlyphContainer* b) {
    const bool mappedA = a->MapCount() > 0;
    const bool mappedB = b->MapCount() > 0;
    // Decided before any code point is compared, so an unmapped glyph's first code point never
    // takes part.
    if (mappedA != mappedB) return mappedA ? -1 : 1;
    if (mappedA && a->FirstCodePoint() != b->FirstCodePoint())
        return Sign(int64_t(a->FirstCodePoint()) - b->FirstCodePoint());
    return ByIndex(a, b);
}

TGlyphType TypeOf(TGlyphContainer* aGlyph) {
    TGlyphLayerMaster* layer = aGlyph->Layers().DefaultMaster();
    // A glyph without a default master is grouped with the empty ones.
    return layer != nullptr ? layer->Outline()->GlyphType() : gtEmpty;
}

int ByGlyphType(TGlyphContainer* a, TGlyphContainer* b) {
    const TGlyphType typeA = TypeOf(a);
    const TGlyphType typeB = TypeOf(b);
    // The order of the TGlyphType constants is the sort order, so rearranging them rearranges the
    // glyphs.
    if (typeA != typeB) return Sign(int(typeA) - int(typeB));
    return ByName(a, b);
}

// Characters compare as texts, A to Z without case. Two glyphs without a valid
// code point keep their order by index, whatever they map: otherwise each could
// go before the other.
int Alphanumeric(TGlyphContainer* a, TGlyphContainer* b) {
    const int32_t codeA = a->FirstCodePoint();
    const int32_t codeB = b->FirstCodePoint();
    const bool validA = IsValidCodepoint(codeA);
    const bool validB = IsValidCodepoint(codeB);
    // A and a compare as equal and give 0, which leaves their order to the sort that calls this.
    if (validA && validB) return Sign(CompareText(CharText(codeA), CharText(codeB)));
    if (validA != validB) return validA ? -1 : 1;
    return ByIndex(a, b);
}

int ByReorderIndex(TGlyphContainer* a, TGlyphContainer* b) {
    return Sign(int64_t(a->GlyphReorderIndex()) - b->GlyphReorderIndex());
}

// Compares stored texts, so the glyphs need their sort names from RecommendedSortName before this
// order is used. The index in those texts keeps two glyphs from tying.
int BySortName(TGlyphContainer* a, TGlyphContainer* b) {
    return Sign(CompareStr(a->SortName(), b->SortName()));
}

// --- recommended keys ------------------------------------------------------------------------

QString SpecialKey(const QString& aName) {
    // The leading 10 places these ahead of the other groups. An empty result means the name is not
    // special; space gets its 10-4 key in CodepointKey.
    if (aName == QLatin1String(".notdef")) return QStringLiteral("10-1");
    if (aName == QLatin1String(".null") || aName == QLatin1String("null") ||
        aName == QLatin1String("NULL"))
        return QStringLiteral("10-2");
    if (aName == QLatin1String("nonmarkingreturn") || aName == QLatin1String("CR"))
        return QStringLiteral("10-3");
    return QString();
}

// ClassNumber leads the finished key, Group parts the series within a class, and Value orders the
// members of a series.
struct TNumberKey {
    int32_t ClassNumber;
    int32_t Group;
    int32_t Value;
};

// The sequence numbers, fractions and enclosed numbers sort in.
TNumberKey NumberKey(int32_t c) {
    const auto in = [c](int32_t aFirst, int32_t aLast) { return c >= aFirst && c <= aLast; };
    if (in(0x30, 0x39)) return {30, 10, c};
    // Single codes come first, for values that no range below yields by a plain offset.
    switch (c) {
        case 0xB9:
            return {31, 20, 1};
        case 0xB2:
            return {31, 20, 2};
        case 0xB3:
            return {31, 20, 3};
        case 0x2070:
            return {31, 20, 0};
        // Fractions are ordered by denominator times 1000, plus a part for the numerator: one
        // quarter is 4001 and three quarters 4003, so both follow the thirds at 3000 to 3002.
        case 0x215F:
            return {35, 30, 1000};
        case 0xBD:
            return {35, 30, 2000};
        case 0x2189:
            return {35, 30, 3000};
        case 0x2153:
            return {35, 30, 3001};
        case 0x2154:
            return {35, 30, 3002};
        case 0xBC:
            return {35, 30, 4001};
        case 0xBE:
            return {35, 30, 4003};
        case 0x2159:
            return {35, 30, 6001};
        case 0x215A:
            return {35, 30, 6005};
        case 0x2150:
            return {35, 30, 7001};
        case 0x2151:
            return {35, 30, 9001};
        case 0x2152:
            return {35, 30, 10001};
        case 0x24EA:
            return {38, 40, 0};
        case 0x24FF:
            return {38, 42, 0};
        case 0x1F10B:
            return {38, 44, 0};
        case 0x1F10C:
            return {38, 46, 0};
        default:
            break;
    }
    if (in(0x2074, 0x2079)) return {31, 20, c - 0x2070};
    if (in(0x2080, 0x2089)) return {32, 22, c - 0x2080};
    // U+2155 is 8533, and 8533 - 3532 = 5001, so the fifths run from 5001 to 5004.
    if (in(0x2155, 0x2158)) return {35, 30, c - 3532};
    // U+215B is 8539, which gives 8001. The eighths are numbered 8001 to 8004 in code order, not
    // by numerator, and still sort by size.
    if (in(0x215B, 0x215E)) return {35, 30, c - 538};
    // With U+24EA as 0, this range and the next two form one run in group 40: 1 to 20, 21 to 35
    // and 36 to 50.
    if (in(0x2460, 0x2473)) return {38, 40, c - 0x2460 + 1};
    if (in(0x3251, 0x325F)) return {38, 40, c - 0x3251 + 21};
    if (in(0x32B1, 0x32BF)) return {38, 40, c - 0x32B1 + 36};
    // Group 42 is also pieced together: 0 from U+24FF, 1 to 10 from U+2776 on, and 11 to 20 here.
    if (in(0x24EB, 0x24F4)) return {38, 42, c - 0x24EB + 11};
    if (in(0x2776, 0x277F)) return {38, 42, c - 0x2776 + 1};
    if (in(0x2780, 0x2789)) return {38, 44, c - 0x2780 + 1};
    if (in(0x278A, 0x2793)) return {38, 46, c - 0x278A + 1};
    if (in(0x24F5, 0x24FE)) return {38, 48, c - 0x24F5 + 1};
    if (in(0x2474, 0x2487)) return {38, 50, c - 0x2474 + 1};
    if (in(0x2488, 0x249B)) return {38, 52, c - 0x2488 + 1};
    // These stand for tens: U+3248 gives 10 and U+324F gives 80.
    if (in(0x3248, 0x324F)) return {38, 54, (c - 0x3248 + 1) * 10};
    // Other numbers, such as the digits of non-Latin scripts, close the class in code point order.
    return {38, 90, c};
}

// The prefixes are compared as text and so need two digits each. They interleave with those set
// elsewhere: 10 first glyphs, 20 Latin, 25 and 26 marks, 28 and 29 modifiers, 30 to 38 numbers, 40
// to 46 the other named scripts, 60 no script, 70 remaining scripts, 90 fallback.
QString ScriptPrefix(const QString& aTag) {
    if (aTag == QLatin1String("latn")) return QStringLiteral("20");
    if (aTag == QLatin1String("cyrl")) return QStringLiteral("40");
    if (aTag == QLatin1String("grek")) return QStringLiteral("42");
    if (aTag == QLatin1String("hebr")) return QStringLiteral("44");
    if (aTag == QLatin1String("arab")) return QStringLiteral("46");
    return QStringLiteral("70");
}

QString CategoryPart(TGeneralCategory aCategory) {
    switch (aCategory) {
        case gcUppercaseLetter:
            return QStringLiteral("10");
        case gcLowercaseLetter:
            return QStringLiteral("11");
        case gcTitlecaseLetter:
            return QStringLiteral("12");
        case gcOtherLetter:
            return QStringLiteral("13");
        case gcModifierLetter:
            return QStringLiteral("15");
        case gcModifierSymbol:
            return QStringLiteral("16");
        case gcDecimalNumber:
            return QStringLiteral("20");
        case gcLetterNumber:
            return QStringLiteral("21");
        case gcOtherNumber:
            return QStringLiteral("22");
        default:
            // The offset of 30 keeps the remaining categories behind the fixed parts 10 to 22.
            return QString::number(int(aCategory) + 30);
    }
}

// Null when the name table is not loaded, so callers must allow for a missing entry.
const TUnicodeMapping* UnicodeInfo(int32_t aCodepoint) {
    return UnicodeNames != nullptr ? UnicodeNames->GetUnicodeCodePointInfo(aCodepoint) : nullptr;
}

// Gives the first character of a canonical decomposition, so U+00E9 yields U+0065. Compatibility
// decompositions count as none and give -1.
int32_t CanonicalFirst(const TUnicodeMapping* aInfo) {
    if (aInfo == nullptr || aInfo->DecompositionType != dtCanonical) return -1;
    return aInfo->DecompositionMapping1;
}

// Builds the key for one code point, from the strongest rule to the weakest: special name or
// space, mark, then script, category and letter or number. g supplies the name and mark type, and
// aMulti tells that the code point is one part of a ligature.
QString CodepointKey(int32_t c, TGlyphContainer* g, bool aMulti, const QString& aSuffixes) {
    const QString sfx = aSuffixes.isEmpty()
                            ? QStringLiteral("-0")
                            : aSuffixes + (aMulti ? QStringLiteral("-2") : QStringLiteral("-1"));
    QString key = SpecialKey(g->Name());
    // Overrides a special name, so what is mapped to U+0020 sorts as the space.
    if (c == 32) key = QStringLiteral("10-4-") + sfx;
    if (key.isEmpty() && g->OTTypeUsed() == gotMark)
        key = QStringLiteral("25-mark-") + sfx + QLatin1Char('-') + Hex6(c);
    if (!key.isEmpty()) return key;

    const TOpenTypeScriptTag script =
        UnicodeScripts != nullptr ? UnicodeScripts->GetScript(c) : TOpenTypeScriptTag();
    // A smaller signature is taken as no script at all.
    if (script.Signature >= 0x100) {
        const QString tag = ScriptTagToStr(script);
        key = ScriptPrefix(tag) + QLatin1Char('-') + tag;
    } else
        key = QStringLiteral("60-dunno");
    const TUnicodeMapping* info = UnicodeInfo(c);
    // Without Unicode data the key stops here, behind the letters and numbers of the same script.
    if (info == nullptr) return key + QStringLiteral("-85");
    const TGeneralCategory category = info->GeneralCategory;
    key += QLatin1Char('-') + CategoryPart(category) + QLatin1Char('-') + sfx;
    // Modifiers drop the script key built so far and gather in one group across scripts. Returning
    // here also keeps modifier letters out of the letter range tested below.
    if (category == gcModifierLetter)
        return QStringLiteral("28-mod-") + sfx + QLatin1Char('-') + Hex6(c);
    if (category == gcModifierSymbol)
        return QStringLiteral("29-mod-") + sfx + QLatin1Char('-') + Hex6(c);
    if (category >= gcUppercaseLetter && category <= gcOtherLetter) {
        // U+1EBF decomposes to U+00EA and that to U+0065, so its key is 20-latn-11--0-e- and its
        // glyph name. Plain e has 20-latn-11--0-e, a prefix of that, and so sorts right before its
        // accented forms.
        int32_t base = CanonicalFirst(info);
        if (base > 0x20) {
            // Two levels, so a letter with two accents sorts with its plain letter.
            const int32_t deeper = CanonicalFirst(UnicodeInfo(base));
            if (deeper >= 0x21) base = deeper;
            key += QLatin1Char('-') + CharText(base) + QLatin1Char('-') + DefaultGlyphName(c);
        } else if (c <= 0xFFFF)
            key += QLatin1Char('-') + CharText(c);
        // A letter above U+FFFF without a canonical base adds no character; the name and index
        // appended by RecommendedSortName then tell such letters apart.
        return key;
    }
    // Numbers also leave their script: superscript two, U+00B2, becomes 31--0-1-num-20-000002.
    if (category >= gcDecimalNumber && category <= gcOtherNumber) {
        const TNumberKey number = NumberKey(c);
        return QString::number(number.ClassNumber) + QLatin1Char('-') + sfx +
               QStringLiteral("-1-num-") + QString::number(number.Group) + QLatin1Char('-') +
               Hex6(number.Value);
    }
    return key + QStringLiteral("-2-cp-") + Hex6(c);
}

}  // namespace

TGlyphComparison GlyphSortComparison(TGlyphSortBy aSortBy) {
    switch (aSortBy) {
        case gsbRecommended:
            // Not wrapped, because the 10- keys already bring the first glyphs to the front. The
            // reorder index is not wrapped either, so it alone sets the order.
            return BySortName;
        case gsbCodepoint:
            return WithFirstGlyphs(ByCodepoint);
        case gsbName:
            return WithFirstGlyphs(ByName);
        case gsbGlyphType:
            return WithFirstGlyphs(ByGlyphType);
        case gsbAlphanumeric:
            return WithFirstGlyphs(Alphanumeric);
        case gsbGlyphReorderIndex:
            return ByReorderIndex;
    }
    // Reached for a value outside the enumeration.
    return ByIndex;
}

// Takes the key from the glyph's preferred code point. Without one it splits the name into
// ligature parts, looks each up in the font and joins the keys of the mapped parts, so a ligature
// sorts by its components.
QString RecommendedGlyphKey(TFontContainer& aFont, TGlyphContainer* aGlyph) {
    const TComplexGlyphName name(aGlyph->Name());
    const QString suffixes = name.SuffixText();
    const int32_t p = aGlyph->PreferredCodePoint();
    // 90 sorts behind the other prefixes, and the index keeps these glyphs in font order.
    const QString fallback = QStringLiteral("90-") + Hex6(aGlyph->GlyphIndex());
    QString key;
    if (p >= 0)
        key = CodepointKey(p, aGlyph, false, suffixes);
    else {
        const bool multi = name.LigatureParts().size() > 1;
        for (int i = 0; i < name.LigatureParts().size(); ++i) {
            QString part = name.LigatureWithoutSuffix(i);
            if (part == QLatin1String("idotaccent")) part = QStringLiteral("i");
            TGlyphContainer* component = nullptr;
            if (aFont.GlyphByName(part, component)) {
                int32_t c = component->PreferredCodePoint();
                if (c >= 0) {
                    // A component under a cap suffix is keyed as its capital: a goes from U+0061
                    // to U+0041 and so from category part 11 to 10.
                    if (name.HasCapSuffix()) {
                        const TUnicodeMapping* info = UnicodeInfo(c);
                        if (info != nullptr && info->UppercaseMapping > 0)
                            c = info->UppercaseMapping;
                    }
                    // RecommendedSortName puts -1- after a finished key, so f alone sorts before
                    // an unsuffixed ligature that starts with f and goes on with -2-.
                    if (i > 0) key += QStringLiteral("-2-");
                    key += CodepointKey(c, component, multi, suffixes);
                }
            }
            // If the first part can't be resolved, the key starts with the fallback, and parts
            // found later are only appended to it.
            if (key.isEmpty()) key = fallback;
        }
    }
    // Each pass of the loop leaves a key, so this is reached with an empty one only when the name
    // has no parts.
    if (key.isEmpty()) {
        if (aGlyph->OTTypeUsed() == gotMark)
            key = QStringLiteral("26-mark-") + Hex6(aGlyph->GlyphIndex());
        else
            key = SpecialKey(aGlyph->Name());
    }
    if (key.isEmpty()) key = fallback;
    return key;
}

QString RecommendedSortName(TFontContainer& aFont, TGlyphContainer* aGlyph) {
    // Name and index make the text distinct for each glyph of the font, so the index must be
    // current when this is called.
    return RecommendedGlyphKey(aFont, aGlyph) + QStringLiteral("-1-") + aGlyph->Name() +
           QLatin1Char('-') + QString::number(aGlyph->GlyphIndex()) + QLatin1Char('_');
}

namespace {

// Sorts by a number, then by glyph index, so the order the list came in doesn't matter for
// distinct glyphs. aKey runs for each comparison and must give the same value throughout the sort.
template <typename Key>
void SortByKeyThenIndex(std::vector<TGlyphContainer*>& aList, Key aKey) {
    std::stable_sort(aList.begin(), aList.end(), [&](TGlyphContainer* a, TGlyphContainer* b) {
        const int64_t keyA = aKey(a);
        const int64_t keyB = aKey(b);
        if (keyA != keyB) return keyA < keyB;
        return a->GlyphIndex() < b->GlyphIndex();
    });
}

// Missing metrics count as 0, so such a glyph lands behind negative side bearings and among the
// zero values.
int64_t MetricOf(TGlyphContainer* aGlyph, int32_t (TOutlineMetrics::*aValue)() const) {
    const TOutlineMetrics* metrics = aGlyph->DefaultMetrics();
    return metrics != nullptr ? (metrics->*aValue)() : 0;
}

}  // namespace

void SortByGlyphId(std::vector<TGlyphContainer*>& aList) {
    // The constant key makes each comparison a tie, which leaves the index to decide.
    SortByKeyThenIndex(aList, [](TGlyphContainer*) { return int64_t(0); });
}

void SortByCodePoint(std::vector<TGlyphContainer*>& aList) {
    // Unlike ByCodepoint, this has no step for unmapped glyphs and no first glyphs: a negative
    // first code point simply sorts to the front.
    SortByKeyThenIndex(aList, [](TGlyphContainer* aGlyph) { return aGlyph->FirstCodePoint(); });
}

void SortByAdvanceWidth(std::vector<TGlyphContainer*>& aList) {
    SortByKeyThenIndex(aList, [](TGlyphContainer* aGlyph) {
        return MetricOf(aGlyph, &TOutlineMetrics::IntValueAW);
    });
}

void SortByLSB(std::vector<TGlyphContainer*>& aList) {
    SortByKeyThenIndex(aList, [](TGlyphContainer* aGlyph) {
        return MetricOf(aGlyph, &TOutlineMetrics::IntValueLSB);
    });
}

void SortByRSB(std::vector<TGlyphContainer*>& aList) {
    SortByKeyThenIndex(aList, [](TGlyphContainer* aGlyph) {
        return MetricOf(aGlyph, &TOutlineMetrics::IntValueRSB);
    });
}

void SortByGlyphName(std::vector<TGlyphContainer*>& aList, TFontContainer& aFont) {
    // Sort names left from an earlier sort are wiped across the whole font, so afterwards only the
    // listed glyphs carry one.
    for (TGlyphContainer* glyph : aFont)
        glyph->SetSortName(QString());
    // The texts are built once per entry before sorting, since each may take several name lookups.
    // The glyphs must belong to aFont, where their ligature parts are looked up.
    for (TGlyphContainer* glyph : aList)
        glyph->SetSortName(RecommendedSortName(aFont, glyph));
    std::stable_sort(aList.begin(), aList.end(),
                     [](TGlyphContainer* a, TGlyphContainer* b) { return BySortName(a, b) < 0; });
}

}  // namespace qm
