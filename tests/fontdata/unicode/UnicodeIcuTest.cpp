// The carried Unicode data, loaded as the program loads it, against ICU (built on
// the same Unicode version) for every code point.
#include <gtest/gtest.h>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <QStringList>
#include <map>
#include <memory>

#include "fontdata/ProgramFontData.h"
#include "fontdata/unicode/ArabicJoiningAndMirroring.h"
#include "fontdata/unicode/UnicodeBlocks.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodePlanes.h"
#include "fontdata/unicode/UnicodeResources.h"
#include "rtl/Streams.h"

using namespace qm;

namespace {

// Parses one of the program's built-in data files into a fresh object owned by the caller. The
// tests assert a non-zero Count right after it, because an empty list could let parts of the
// comparison pass without comparing anything.
template <typename T>
std::unique_ptr<T> LoadResource(const char* aFileName) {
    auto data = std::make_unique<T>();
    TBytesStream stream(UnicodeResourceBytes(QString::fromLatin1(aFileName)));
    data->LoadFromStream(stream);
    return data;
}

// Collects disagreements so that one broken property reports a few examples
// instead of a million failures.
class Mismatches {
public:
    // Every disagreement is counted, but only the first twelve are kept as text. The last two
    // texts go into one arg call so that a percent sign in the first cannot be taken for a
    // placeholder of the second.
    void Add(const QString& aWhat, UChar32 aCodePoint, const QString& aOurs, const QString& aIcu) {
        ++fCount;
        if (fExamples.size() < 12)
            fExamples << QStringLiteral("%1 U+%2: ours '%3', ICU '%4'")
                             .arg(aWhat)
                             .arg(aCodePoint, 4, 16, QLatin1Char('0'))
                             .arg(aOurs, aIcu);
    }
    // Uses EXPECT, so one bad property does not hide the reports of those checked after it.
    void Check() const { EXPECT_EQ(fCount, 0) << fExamples.join(QLatin1Char('\n')).toStdString(); }

private:
    int fCount = 0;
    QStringList fExamples;
};

QString IcuName(UChar32 c) {
    char buffer[256];
    UErrorCode error = U_ZERO_ERROR;
    // The returned length leaves out the terminating zero. Characters without a name give length
    // 0, and an ICU error gives an empty string too, so callers see both as "no name".
    const int32_t length = u_charName(c, U_UNICODE_CHAR_NAME, buffer, sizeof buffer, &error);
    return U_SUCCESS(error) ? QString::fromLatin1(buffer, length) : QString();
}

QString IcuShortValueName(UProperty aProperty, int32_t aValue) {
    // ICU returns null for a value it has no name for; that becomes an empty string. Short names
    // are codes such as "Lu", the form our own code functions return.
    const char* name = u_getPropertyValueName(aProperty, aValue, U_SHORT_PROPERTY_NAME);
    return name ? QString::fromLatin1(name) : QString();
}

// Recognises the pair of records that stand for a whole range, such as "<Hangul Syllable, First>".
// The ending has to be checked as well, because "<control>" also starts with an angle bracket but
// describes a single character.
bool IsRangeLine(const TUnicodeMapping& aMapping) {
    return aMapping.UnicodeName.startsWith(QLatin1Char('<')) &&
           (aMapping.UnicodeName.endsWith(QLatin1String(", First>")) ||
            aMapping.UnicodeName.endsWith(QLatin1String(", Last>")));
}

// Translates our decomposition types to ICU's so that they can be compared as numbers. There is no
// default branch, so a compiler that warns about unhandled enumerators can point out a newly added
// type.
UDecompositionType IcuDecompositionType(TDecompositionType aType) {
    switch (aType) {
        case dtNone:
            return U_DT_NONE;
        case dtCanonical:
            return U_DT_CANONICAL;
        case dtFont:
            return U_DT_FONT;
        case dtNoBreak:
            return U_DT_NOBREAK;
        case dtInitial:
            return U_DT_INITIAL;
        case dtMedial:
            return U_DT_MEDIAL;
        case dtFinal:
            return U_DT_FINAL;
        case dtIsolated:
            return U_DT_ISOLATED;
        case dtCircle:
            return U_DT_CIRCLE;
        case dtSuperscript:
            return U_DT_SUPER;
        case dtSubscript:
            return U_DT_SUB;
        case dtVertical:
            return U_DT_VERTICAL;
        case dtWide:
            return U_DT_WIDE;
        case dtNarrow:
            return U_DT_NARROW;
        case dtSmall:
            return U_DT_SMALL;
        case dtSquare:
            return U_DT_SQUARE;
        case dtFraction:
            return U_DT_FRACTION;
        case dtCompatibility:
            return U_DT_COMPAT;
    }
    return U_DT_NONE;
}

QString Hex(int32_t aValue) {
    return QString::number(aValue, 16).toUpper();
}

// The first four code points of ICU's raw decomposition mapping, -1 for missing ones.
QString IcuMapping(const icu::Normalizer2& aNormalizer, UChar32 c) {
    // The raw mapping is a single step, not the full expansion: U+01D5 gives 00DC 0304, with 00DC
    // left composed. That matches how the data file lists mappings. A character without a mapping
    // gives an empty string.
    icu::UnicodeString raw;
    if (!aNormalizer.getRawDecomposition(c, raw)) return QString();
    QStringList codes;
    // Moves by code point, not by UTF-16 unit, so a surrogate pair counts as one of the four.
    for (int32_t i = 0; i < raw.length() && codes.size() < 4; i = raw.moveIndex32(i, 1))
        codes << Hex(raw.char32At(i));
    // Padding makes the text comparable with OurMapping, which prints four fields: U+00C5 becomes
    // "41 30A -1 -1".
    while (codes.size() < 4)
        codes << QStringLiteral("-1");
    return codes.join(QLatin1Char(' '));
}

QString OurMapping(const TUnicodeMapping& m) {
    // A first field of 0 means there is no mapping. It gives the same empty string as IcuMapping,
    // so the two can be compared directly.
    if (m.DecompositionMapping1 == 0) return QString();
    QStringList codes;
    for (const int32_t code : {m.DecompositionMapping1, m.DecompositionMapping2,
                               m.DecompositionMapping3, m.DecompositionMapping4})
        codes << (code < 0 ? QStringLiteral("-1") : Hex(code));
    return codes.join(QLatin1Char(' '));
}

// Decides for which types a record is expected to carry its mapping. For the others, such as font
// or wide variants, the test wants the mapping fields empty even though ICU has a mapping.
bool KeepsMapping(TDecompositionType aType) {
    return aType == dtCanonical || aType == dtInitial || aType == dtMedial || aType == dtFinal ||
           aType == dtIsolated || aType == dtCompatibility;
}

}  // namespace

TEST(UnicodeDataAgainstIcu, CharacterProperties) {
    // Names and assignments change between Unicode versions, so against another ICU the
    // differences below would say nothing about our data.
    ASSERT_EQ(QString::fromLatin1(U_UNICODE_VERSION), "15.0");
    const auto names = LoadResource<TUnicodeNames>("UnicodeData.txt");
    ASSERT_GT(names->Count(), 0);
    UErrorCode error = U_ZERO_ERROR;
    // The NFKC instance knows compatibility mappings as well as canonical ones; the NFC instance
    // would lack the former. ICU owns the object, so it must not be deleted.
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(error);
    ASSERT_TRUE(U_SUCCESS(error));

    Mismatches missing, extra, name, category, combining, bidi, decomposition, mapping, caseMap;
    // Non-null while the loop is between a First and a Last line. Code points there have no record
    // of their own, and this is what tells them from ones missing by mistake.
    const TUnicodeMapping* rangeFirst = nullptr;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        const TUnicodeMapping* m = names->GetUnicodeCodePointInfo(c);
        if (!m) {
            // Inside a range given by its First and Last lines, or unassigned.
            const bool inRange = rangeFirst != nullptr;
            // A missing record is an error only outside a range and only if ICU has the character
            // assigned. Characters inside a range are skipped, so their properties are compared at
            // the two range ends only.
            if (!inRange && u_charType(c) != U_UNASSIGNED)
                missing.Add("record", c, "none", IcuName(c));
            continue;
        }
        if (IsRangeLine(*m)) {
            // For Hangul, AC00 opens the range, AC01 to D7A2 pass without records, and D7A3 closes
            // it again. The Last record sets null before the next code point is looked at.
            rangeFirst = m->UnicodeName.endsWith(QLatin1String(", First>")) ? m : nullptr;
        } else {
            // An ordinary record also ends a range, so a First line without its Last cannot hide
            // missing records from here on.
            rangeFirst = nullptr;
            if (m->GeneralCategory == gcControl) {
                // ICU gives controls no name; the data gives "<control>" and the old name.
                if (!m->UnicodeName.startsWith(QLatin1String("<control>")) || !IcuName(c).isEmpty())
                    name.Add("control name", c, m->UnicodeName, IcuName(c));
            } else if (m->UnicodeName != IcuName(c)) {
                name.Add("name", c, m->UnicodeName, IcuName(c));
            }
            // Range lines leave the decomposition (Hangul syllables) to an algorithm.
            if (IcuDecompositionType(m->DecompositionType) !=
                u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE))
                decomposition.Add(
                    "decomposition type", c, QString::number(m->DecompositionType),
                    IcuShortValueName(UCHAR_DECOMPOSITION_TYPE,
                                      u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE)));
            // Types that do not keep their mapping are expected to give an empty text, so a
            // mapping stored for them by mistake is reported too.
            const QString expected =
                KeepsMapping(m->DecompositionType) ? IcuMapping(*nfkc, c) : QString();
            if (OurMapping(*m) != expected)
                mapping.Add("decomposition", c, OurMapping(*m), expected);
        }
        // The reverse of the missing check: we have a record where ICU has nothing assigned. From
        // here on the checks apply to range lines as well.
        if (u_charType(c) == U_UNASSIGNED) extra.Add("record", c, m->UnicodeName, "unassigned");
        const QString ourCategory = GeneralCategoryToCode(m->GeneralCategory);
        const QString icuCategory = IcuShortValueName(UCHAR_GENERAL_CATEGORY, u_charType(c));
        if (ourCategory != icuCategory) category.Add("category", c, ourCategory, icuCategory);
        if (m->CanonicalCombiningClass != u_getCombiningClass(c))
            combining.Add("combining class", c, QString::number(m->CanonicalCombiningClass),
                          QString::number(u_getCombiningClass(c)));
        const QString ourBidi = BidiClassToCode(m->BidiClass);
        const QString icuBidi = IcuShortValueName(UCHAR_BIDI_CLASS, u_charDirection(c));
        if (ourBidi != icuBidi) bidi.Add("bidi class", c, ourBidi, icuBidi);
        // A negative mapping means the character has no such case form. ICU returns the character
        // itself then, so it is put in before comparing.
        const UChar32 upper = m->UppercaseMapping < 0 ? c : m->UppercaseMapping;
        const UChar32 lower = m->LowercaseMapping < 0 ? c : m->LowercaseMapping;
        if (upper != u_toupper(c) || lower != u_tolower(c))
            caseMap.Add("case", c, Hex(upper) + "/" + Hex(lower),
                        Hex(u_toupper(c)) + "/" + Hex(u_tolower(c)));
    }
    for (const Mismatches* each : {&missing, &extra, &name, &category, &combining, &bidi,
                                   &decomposition, &mapping, &caseMap})
        each->Check();
}

TEST(UnicodeDataAgainstIcu, Blocks) {
    const auto blocks = LoadResource<TUnicodeBlocks>("Blocks.txt");
    ASSERT_GT(blocks->Count(), 0);
    // Keeps ICU's code for each block, so names are resolved once and not for every code point.
    std::map<const TUnicodeBlock*, int32_t> icuCodes;
    Mismatches unknown, block;
    for (const TUnicodeBlock* b : *blocks) {
        // ICU matches property names loosely, ignoring case, spaces, hyphens and underscores, so
        // the names can be passed as they stand in the file.
        const int32_t code =
            u_getPropertyValueEnum(UCHAR_BLOCK, b->BlockName.toLatin1().constData());
        if (code == UCHAR_INVALID_CODE) unknown.Add("block name", b->StartCode, b->BlockName, "");
        icuCodes[b] = code;
    }
    // Walk the blocks (ascending in the file) beside the code points; the
    // look-up itself is checked at every block edge.
    qsizetype next = 0;
    const TUnicodeBlock* current = nullptr;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        // The old block has to be closed before the next is opened: when one ends at 007F and the
        // next starts at 0080, both steps happen for the same code point.
        if (current && c > current->EndCode) current = nullptr;
        // A block opens only when the loop stands exactly on its start. One that is out of order
        // or overlaps its predecessor is never opened, and next stays on it, which the check after
        // the loop notices.
        if (!current && next < blocks->Count() && (*blocks)[next]->StartCode == c)
            current = (*blocks)[next++];
        const int32_t ours = current ? icuCodes[current] : int32_t(UBLOCK_NO_BLOCK);
        if (ours != ublock_getCode(c))
            block.Add("block", c, current ? current->BlockName : "none",
                      QString::fromLatin1(u_getPropertyValueName(UCHAR_BLOCK, ublock_getCode(c),
                                                                 U_LONG_PROPERTY_NAME)));
    }
    EXPECT_EQ(next, blocks->Count()) << "blocks in ascending order";
    for (const TUnicodeBlock* b : *blocks) {
        // Both ends belong to the block, so each must return this very object, not just one with
        // an equal name.
        for (const int64_t c : {b->StartCode, b->EndCode})
            EXPECT_EQ(blocks->GetUnicodeBlock(c), b);
        // One step outside each end. The type is 64 bits wide because the look-up takes such
        // values, and the steps can leave the Unicode range: -1 before the first block, 0x110000
        // after one that ends at 10FFFF.
        for (const int64_t c : {int64_t(b->StartCode) - 1, int64_t(b->EndCode) + 1}) {
            const TUnicodeBlock* found = blocks->GetUnicodeBlock(c);
            if (found) {
                EXPECT_NE(found, b);
            }
            // Outside the block there is either a neighbour or nothing, and ICU must agree on
            // which. Values beyond the Unicode range are not passed to ICU but expected to be in
            // no block.
            EXPECT_EQ(found ? icuCodes[found] : int32_t(UBLOCK_NO_BLOCK),
                      c >= 0 && c <= 0x10FFFF ? int32_t(ublock_getCode(UChar32(c)))
                                              : int32_t(UBLOCK_NO_BLOCK));
        }
    }
    unknown.Check();
    block.Check();
}

TEST(UnicodeDataAgainstIcu, JoiningTypesAndMirrors) {
    const auto shaping = LoadResource<TUnicodeArabicShapingEntries>("ArabicShaping.txt");
    const auto mirrors = LoadResource<TUnicodeOMPL>("BidiMirroring.txt");
    ASSERT_GT(shaping->Count(), 0);
    ASSERT_GT(mirrors->Count(), 0);
    Mismatches joining, mirror;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        const TOpenTypeJoiningTypes ours = shaping->GetArabicShapingEntry(c);
        const auto icu = UJoiningType(u_getIntPropertyValue(c, UCHAR_JOINING_TYPE));
        UJoiningType expected;
        // Listed characters have to match ICU's type exactly. Only unlisted ones go to the default
        // branch, where ICU may say transparent or non-joining; if it says dual joining, for
        // example, the entry is missing and gets reported.
        switch (ours) {
            case OTJTRightJoining:
                expected = U_JT_RIGHT_JOINING;
                break;
            case OTJTLeftJoining:
                expected = U_JT_LEFT_JOINING;
                break;
            case OTJTDualJoining:
                expected = U_JT_DUAL_JOINING;
                break;
            case OTJTJoinCausing:
                expected = U_JT_JOIN_CAUSING;
                break;
            case OTJTNonJoining:
                expected = U_JT_NON_JOINING;
                break;
            case OTJTTransparent:
                expected = U_JT_TRANSPARENT;
                break;
            default:
                // Not listed: ICU derives non-joining, or transparent for marks and
                // format characters.
                expected = icu == U_JT_TRANSPARENT ? U_JT_TRANSPARENT : U_JT_NON_JOINING;
        }
        if (icu != expected)
            joining.Add("joining type", c, QString::number(ours),
                        IcuShortValueName(UCHAR_JOINING_TYPE, icu));

        int64_t partner = -1;
        const bool exists = mirrors->Exists(c, partner);
        const UChar32 icuMirror = u_charMirror(c);
        // ICU returns the character itself when it has no mirror partner, so our list must hold an
        // entry exactly when ICU's answer differs. For U+0028 both sides have to give 0x29. The
        // partner is compared only if an entry exists, since it is not set otherwise.
        if (exists != (icuMirror != c) || (exists && partner != icuMirror))
            mirror.Add("mirror", c, exists ? Hex(int32_t(partner)) : "none",
                       icuMirror != c ? Hex(icuMirror) : "none");
    }
    joining.Check();
    mirror.Check();
}

// What the program's start leaves in the global objects: a character counts as
// undefined exactly when ICU finds it unassigned or a control, and right-to-left
// text finds ICU's mirrored partners. The look-up walks the blocks, so the test
// takes every code point of the first two planes and of every block's edges.
TEST(UnicodeDataAgainstIcu, WhatTheStartFills) {
    // Constructing this object fills the global pointers read below, so it comes first. It is a
    // named variable and not a temporary, which keeps it alive until the end of the test.
    const TProgramFontData fontData;
    ASSERT_GT(UnicodeBlocks->Count(), 300);
    std::vector<UChar32> codePoints;
    for (UChar32 c = 0; c <= 0x1FFFF; ++c)
        codePoints.push_back(c);
    // Adds the first two and last two code points of each block and the one after it. Those up to
    // 1FFFF are in the list already, and the upper limit drops the 0x110000 that follows a block
    // ending at 10FFFF. A point shared by touching blocks is merely tested twice.
    for (const TUnicodeBlock* b : *UnicodeBlocks)
        for (const int32_t c : {b->StartCode, b->StartCode + 1, b->EndCode - 1, b->EndCode,
                                b->EndCode + 1})
            if (c > 0x1FFFF && c <= 0x10FFFF) codePoints.push_back(c);
    Mismatches undefined, mirror;
    for (const UChar32 c : codePoints) {
        const int8_t type = u_charType(c);
        // Controls are assigned in ICU, but our check treats them as undefined, so they are added
        // here. Private use characters have a type of their own and have to count as defined.
        const bool icuUndefined = type == U_UNASSIGNED || type == U_CONTROL_CHAR;
        if (IsUndefinedCodepoint(c) != icuUndefined)
            undefined.Add("undefined", c, IsUndefinedCodepoint(c) ? "yes" : "no",
                          icuUndefined ? "yes" : "no");
        int64_t partner = -1;
        const bool exists = UnicodeOMPL->Exists(c, partner);
        if (exists != (u_charMirror(c) != c) || (exists && partner != u_charMirror(c)))
            mirror.Add("mirror", c, exists ? Hex(int32_t(partner)) : "none", Hex(u_charMirror(c)));
    }
    undefined.Check();
    mirror.Check();
    // The blocks' sizes: a block of single records counts them, one of range
    // records (ideographs, Hangul, private use) takes its whole extent.
    const TUnicodeBlock* latin = UnicodeBlocks->GetUnicodeBlock(0x0041);
    ASSERT_NE(latin, nullptr);
    EXPECT_TRUE(latin->HasKnownUnicodeNames);
    // U+0020 to U+007E are 95 characters; the 32 codes below and U+007F are the controls left out.
    EXPECT_EQ(latin->Size, 95);  // the controls are not counted
    const TUnicodeBlock* hangul = UnicodeBlocks->GetUnicodeBlock(0xAC00);
    ASSERT_NE(hangul, nullptr);
    EXPECT_FALSE(hangul->HasKnownUnicodeNames);
    // 11172 syllables, counted up to the Last record at D7A3 and not to the end of the block.
    EXPECT_EQ(hangul->CharCount, 0xD7A3 - 0xAC00 + 1);
    // The planes the blocks of this Unicode version reach.
    QList<int32_t> planes;
    for (const TUnicodePlane* plane : *UnicodePlanes)
        planes << plane->Plane;
    // Planes 4 to 13 have no blocks and so no entry. The list skips them, which puts plane 14 at
    // index 4.
    EXPECT_EQ(planes, (QList<int32_t>{0, 1, 2, 3, 14, 15, 16}));
    // Items takes a list position. It equals the plane number here only because planes 0, 1 and 2
    // are all present.
    EXPECT_EQ(UnicodePlanes->Items(2)->PlaneName, QStringLiteral("Supplementary Ideographic Plane"));
}
