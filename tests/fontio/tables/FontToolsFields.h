/*
 * Turns the head, hhea, vhea, maxp, OS/2 and post tables into flat JSON objects and compares them
 * with the ones fontTools produces. Each Fields overload picks the members to compare, so a field
 * left out there is not checked. ExpectFields then walks through our object, looks up every key on
 * the other side and compares the values through SameJson. For OS/2 and post the caller passes the
 * version or format, because that decides which keys fontTools has.
 */
#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "fontio/tables/MetricsHeaderTables.h"
#include "fontio/tables/TableHead.h"
#include "fontio/tables/TableMaxp.h"
#include "fontio/tables/TableOS2.h"
#include "fontio/tables/TablePost.h"

// Our tables' fields under the names and in the types fontTools gives them, so
// that they compare with its "fields" output directly.
namespace qm::test {

// Converts a 16.16 fixed-point number to a double: raw 0x00018000 is 98304, and 98304 / 65536 =
// 1.5. The division is exact, so the results can be compared without a tolerance.
inline double FixedValue(const TFixedRec& aValue) {
    return aValue.Raw() / 65536.0;
}

// The checksum, magic number and dates are cast to double because QJsonValue has no constructor
// for unsigned 32-bit values. A double holds integers up to 2^53 exactly, so no 32-bit value is
// changed by this.
inline QJsonObject Fields(const TTableHead& t) {
    return {{"tableVersion", FixedValue(t.fVersion)},
            {"fontRevision", FixedValue(t.fFontRevision)},
            {"checkSumAdjustment", double(t.fCheckSumAdjustment)},
            {"magicNumber", double(t.fMagicNumber)},
            {"flags", t.fFlags},
            {"unitsPerEm", t.fUnitsPerEm},
            {"created", double(t.Created)},
            {"modified", double(t.Modified)},
            {"xMin", t.xMin},
            {"yMin", t.yMin},
            {"xMax", t.xMax},
            {"yMax", t.yMax},
            {"macStyle", t.MacStyle},
            {"lowestRecPPEM", t.LowestRecPPEM},
            {"fontDirectionHint", t.fFontDirectionHint},
            {"indexToLocFormat", t.IndexToLocFormat},
            {"glyphDataFormat", t.fGlyphDataFormat}};
}

// The version is given as its raw integer, 65536 for 1.0, and not through FixedValue as in head,
// since fontTools keeps it that way for this table. The reserved fields count from 0 there and
// from 1 here, so Reserved1 goes under "reserved0".
inline QJsonObject Fields(const TTableHhea& t) {
    return {{"tableVersion", t.Version().Raw()},
            {"ascent", t.Ascender()},
            {"descent", t.Descender()},
            {"lineGap", t.LineGap()},
            {"advanceWidthMax", t.AdvanceWidthMax()},
            {"minLeftSideBearing", t.MinLeftSideBearing()},
            {"minRightSideBearing", t.MinRightSideBearing()},
            {"xMaxExtent", t.xMaxExtent()},
            {"caretSlopeRise", t.CaretSlopeRise()},
            {"caretSlopeRun", t.CaretSlopeRun()},
            {"caretOffset", t.CaretOffset()},
            {"reserved0", t.Reserved1()},
            {"reserved1", t.Reserved2()},
            {"reserved2", t.Reserved3()},
            {"reserved3", t.Reserved4()},
            {"metricDataFormat", t.MetricDataFormat()},
            {"numberOfHMetrics", t.NumberOfHMetrics()}};
}

// Vertical counterpart of the hhea fields, with the version again as a raw integer. No reserved
// fields are listed, so differences in those go unnoticed.
inline QJsonObject Fields(const TTableVhea& t) {
    return {{"tableVersion", t.TableVersionNumber().Raw()},
            {"ascent", t.VertTypoAscender()},
            {"descent", t.VertTypoDescender()},
            {"lineGap", t.VertTypoLineGap()},
            {"advanceHeightMax", t.advanceHeightMax()},
            {"minTopSideBearing", t.minTopSideBearing()},
            {"minBottomSideBearing", t.minBottomSideBearing()},
            {"yMaxExtent", t.yMaxExtent()},
            {"caretSlopeRise", t.CaretSlopeRise()},
            {"caretSlopeRun", t.CaretSlopeRun()},
            {"caretOffset", t.CaretOffset()},
            {"metricDataFormat", t.MetricDataFormat()},
            {"numberOfVMetrics", t.NumOfLongVerMetrics()}};
}

// Version 0.5 of the table consists of the version and the glyph count only. The other limits must
// not be added for it, as fontTools has no such attributes then and ExpectFields would stop at the
// first missing key.
inline QJsonObject Fields(const TTableMaxp& t) {
    QJsonObject result{{"tableVersion", t.fVersion.Raw()}, {"numGlyphs", t.fNumGlyphs}};
    if (t.fVersion.Raw() == TTableMaxp::kVersion05) return result;
    result.insert("maxPoints", t.maxPoints);
    result.insert("maxContours", t.maxContours);
    result.insert("maxCompositePoints", t.maxCompositePoints);
    result.insert("maxCompositeContours", t.maxCompositeContours);
    result.insert("maxZones", t.maxZones);
    result.insert("maxTwilightPoints", t.maxTwilightPoints);
    result.insert("maxStorage", t.maxStorage);
    result.insert("maxFunctionDefs", t.maxFunctionDefs);
    result.insert("maxInstructionDefs", t.maxInstructionDefs);
    result.insert("maxStackElements", t.maxStackElements);
    result.insert("maxSizeOfInstructions", t.maxSizeOfInstructions);
    result.insert("maxComponentElements", t.maxComponentElements);
    result.insert("maxComponentDepth", t.maxComponentDepth);
    return result;
}

// aVersion: the version whose fields are compared (ours reads as 4 at least).
inline QJsonObject Fields(const TTableOS_2& t, int aVersion) {
    const TPanose& p = t.panose;
    // The fields up to usWinDescent exist in every version of the table, so they are always
    // compared. The reported version is the caller's aVersion and not the one in t, which may have
    // been raised on reading.
    QJsonObject result{{"version", aVersion},
                       {"xAvgCharWidth", t.xAvgCharWidth},
                       {"usWeightClass", t.usWeightClass},
                       {"usWidthClass", t.usWidthClass},
                       {"fsType", t.fsType},
                       {"ySubscriptXSize", t.ySubscriptXSize},
                       {"ySubscriptYSize", t.ySubscriptYSize},
                       {"ySubscriptXOffset", t.ySubscriptXOffset},
                       {"ySubscriptYOffset", t.ySubscriptYOffset},
                       {"ySuperscriptXSize", t.ySuperscriptXSize},
                       {"ySuperscriptYSize", t.ySuperscriptYSize},
                       {"ySuperscriptXOffset", t.ySuperscriptXOffset},
                       {"ySuperscriptYOffset", t.ySuperscriptYOffset},
                       {"yStrikeoutSize", t.yStrikeoutSize},
                       {"yStrikeoutPosition", t.yStrikeoutPosition},
                       {"sFamilyClass", t.sFamilyClass},
                       {"panose", QJsonObject{{"bFamilyType", p.FamilyType},
                                              {"bSerifStyle", p.SerifStyle},
                                              {"bWeight", p.Weight},
                                              {"bProportion", p.Proportion},
                                              {"bContrast", p.Contrast},
                                              {"bStrokeVariation", p.StrokeVariation},
                                              {"bArmStyle", p.ArmStyle},
                                              {"bLetterForm", p.Letterform},
                                              {"bMidline", p.Midline},
                                              {"bXHeight", p.XHeight}}},
                       {"ulUnicodeRange1", double(t.ulUnicodeRange1)},
                       {"ulUnicodeRange2", double(t.ulUnicodeRange2)},
                       {"ulUnicodeRange3", double(t.ulUnicodeRange3)},
                       {"ulUnicodeRange4", double(t.ulUnicodeRange4)},
                       {"achVendID", QString::fromLatin1(t.achVendID.ToByteArray())},
                       {"fsSelection", t.fsSelection},
                       {"usFirstCharIndex", t.usFirstCharIndex},
                       {"usLastCharIndex", t.usLastCharIndex},
                       {"sTypoAscender", t.sTypoAscender},
                       {"sTypoDescender", t.sTypoDescender},
                       {"sTypoLineGap", t.sTypoLineGap},
                       {"usWinAscent", t.usWinAscent},
                       {"usWinDescent", t.usWinDescent}};
    // The steps add up: version 0 gets none of these blocks, version 1 the code pages, versions 2
    // to 4 also the heights and character fields, and version 5 the point sizes too. A key added
    // for too low a version would be missing on the fontTools side and fail the comparison.
    if (aVersion >= 1) {
        result.insert("ulCodePageRange1", double(t.ulCodePageRange1));
        result.insert("ulCodePageRange2", double(t.ulCodePageRange2));
    }
    if (aVersion >= 2) {
        result.insert("sxHeight", t.sxHeight);
        result.insert("sCapHeight", t.sCapHeight);
        result.insert("usDefaultChar", t.usDefaultChar);
        result.insert("usBreakChar", t.usBreakChar);
        result.insert("usMaxContext", t.usMaxContext);
    }
    // Dividing by 20.0 keeps fractions: 190 twentieths are 9.5 points, where an integer division
    // would give 9.
    if (aVersion >= 5) {
        // fontTools gives the point sizes in points, the table holds twentieths.
        result.insert("usLowerOpticalPointSize", t.usLowerPointSize / 20.0);
        result.insert("usUpperOpticalPointSize", t.usUpperPointSize / 20.0);
    }
    return result;
}

// aFormat: the format whose fields are compared (ours reports 1.0 as 2.0).
inline QJsonObject Fields(const TTablePost& t, double aFormat) {
    QJsonObject result{{"formatType", aFormat},
                       {"italicAngle", FixedValue(t.fItalicAngle)},
                       {"underlinePosition", t.fUnderlinePosition},
                       {"underlineThickness", t.fUnderlineThickness},
                       {"isFixedPitch", double(t.fIsFixedPitch)}};
    // The script returns "names" for format 2.0 only, so they are added under the same condition.
    // The list is in glyph order, and a name at the wrong index therefore counts as a difference.
    if (aFormat == 2.0) {
        QJsonArray names;
        for (qsizetype i = 0; i < t.GetNumberOfEntries(); ++i)
            names.append(t.GetPostScriptName(i));
        result.insert("names", names);
    }
    return result;
}

// Numbers compare by value whether JSON wrote them as integers or not.
inline bool SameJson(const QJsonValue& a, const QJsonValue& b) {
    // The numbers must be exactly equal, with no tolerance. This works because the values come
    // from integers or from divisions that both sides carry out in double precision.
    if (a.isDouble() && b.isDouble()) return a.toDouble() == b.toDouble();
    // Arrays must agree in length and position by position. Checking the size first keeps the loop
    // from passing when one array is merely the beginning of the other.
    if (a.isArray() && b.isArray()) {
        const QJsonArray x = a.toArray(), y = b.toArray();
        if (x.size() != y.size()) return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!SameJson(x[i], y[i])) return false;
        return true;
    }
    if (a.isObject() && b.isObject()) {
        const QJsonObject x = a.toObject(), y = b.toObject();
        // QJsonObject returns its keys sorted, so comparing the two lists tells whether both
        // objects have the same keys, whatever order they were written in. Nested objects such as
        // panose must match in both directions.
        if (x.keys() != y.keys()) return false;
        for (const QString& key : x.keys())
            if (!SameJson(x[key], y[key])) return false;
        return true;
    }
    // Reached for strings, booleans and null, and for two values of different types, which are
    // unequal: the number 1 does not match the string "1".
    return a == b;
}

// QJsonDocument takes only an object or an array at the top, so the value is wrapped in an array
// and 5 prints as [5]. The text is cut to 400 bytes to keep a long list of glyph names from
// flooding the test output.
inline std::string JsonText(const QJsonValue& aValue) {
    return QJsonDocument(QJsonArray{aValue}).toJson(QJsonDocument::Compact).left(400).toStdString();
}

// Every field of aOurs has the value fontTools gives.
inline void ExpectFields(const QJsonObject& aOurs, const QJsonObject& aFontTools,
                         const QString& aWhat) {
    // Only our keys are looked up, so attributes that fontTools has in addition are ignored. A
    // missing key ends this function at once, though not the test that called it, while a wrong
    // value is reported and the remaining fields are still compared.
    for (auto it = aOurs.begin(); it != aOurs.end(); ++it) {
        ASSERT_TRUE(aFontTools.contains(it.key()))
            << aWhat.toStdString() << " " << it.key().toStdString();
        EXPECT_TRUE(SameJson(it.value(), aFontTools.value(it.key())))
            << aWhat.toStdString() << " field " << it.key().toStdString() << ": ours "
            << JsonText(it.value()) << ", fontTools " << JsonText(aFontTools.value(it.key()));
    }
}

}  // namespace qm::test
