/*
 * Checks the fixed-layout tables head, hhea, vhea, maxp, OS/2 and post, both as bytes and as
 * carriers of font metrics. The Fill overloads give each table distinctive values; the first test
 * saves them and has fontTools read and recompile them, and later ones check defaults, forced
 * fields and the repairs made on reading. The export tests start from an ExportModel, whose
 * global, instance, interpolated and calculated values are copied into a table, clamped to the
 * field's range, and then imported into fresh objects to check the way back.
 */
#include <gtest/gtest.h>

#include "fontdata/FontException.h"
#include "fontdata/GlobalMetrics.h"
#include "fontio/tables/FontToolsFields.h"
#include "fontio/tables/FontToolsOracle.h"
#include "fontio/tables/MetricsHeaderTables.h"
#include "fontio/tables/TableHead.h"
#include "fontio/tables/TableMaxp.h"
#include "fontio/tables/TableOS2.h"
#include "fontio/tables/TablePost.h"
#include "variations/designspace/VarInstances.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {
namespace {

using test::LoadTable;
using test::SaveTable;

// Tables filled with values unlike their defaults, fields of either sign.
void Fill(TTableHead& t) {
    // A 16.16 fixed number: 2 + 0xA3D7 / 65536, about 2.64.
    t.fFontRevision = TFixedRec::FromRaw(0x0002A3D7);
    t.fCheckSumAdjustment = 0x12345678;
    t.fFlags = 0x000B;
    t.fUnitsPerEm = 1000;
    // Both times are above 2147483647, so a path that squeezed them through a signed 32-bit value
    // would change them.
    t.Created = 3600000000;
    t.Modified = 3700000001;
    t.xMin = -120;
    t.yMin = -300;
    t.xMax = 1500;
    t.yMax = 980;
    t.MacStyle = 3;
    t.LowestRecPPEM = 9;
    t.IndexToLocFormat = 1;
}

void Fill(TTableHhea& t) {
    t.SetAscender(900);
    t.SetDescender(-250);
    t.SetLineGap(33);
    // Above 32767 on purpose: the maximum advance is unsigned, unlike the bearings below it.
    t.SetAdvanceWidthMax(61000);
    t.SetMinLeftSideBearing(-80);
    t.SetMinRightSideBearing(-95);
    t.SetxMaxExtent(1490);
    t.SetCaretSlopeRise(100);
    t.SetCaretSlopeRun(-20);
    t.SetCaretOffset(7);
    t.SetNumberOfHMetrics(3);
}

void Fill(TTableVhea& t) {
    t.SetVertTypoAscender(500);
    t.SetVertTypoDescender(-500);
    t.SetVertTypoLineGap(0);
    t.SetadvanceHeightMax(1000);
    t.SetminTopSideBearing(-4);
    t.SetminBottomSideBearing(12);
    t.SetyMaxExtent(1200);
    // Rise 0 and run 1 differ from the values given to hhea, so mixing up the two headers' carets
    // would show.
    t.SetCaretSlopeRise(0);
    t.SetCaretSlopeRun(1);
    t.SetNumOfLongVerMetrics(2);
}

void Fill(TTableMaxp& t) {
    t.fNumGlyphs = 3;
    // The thirteen limits get 11 to 23 in turn, all different, so two swapped fields cannot cancel
    // out.
    uint16_t value = 11;
    for (uint16_t* field :
         {&t.maxPoints, &t.maxContours, &t.maxCompositePoints, &t.maxCompositeContours, &t.maxZones,
          &t.maxTwilightPoints, &t.maxStorage, &t.maxFunctionDefs, &t.maxInstructionDefs,
          &t.maxStackElements, &t.maxSizeOfInstructions, &t.maxComponentElements,
          &t.maxComponentDepth})
        *field = value++;
    // Overrides the 15 the loop gave it, as zones are limited to 1 or 2.
    t.maxZones = 2;
}

// Sets the fields of all versions whatever aVersion is; the version then decides how many of them
// are written. The point sizes reach the file in version 5 only, and the x-height, cap height,
// default and break characters and max context are absent from version 1.
void Fill(TTableOS_2& t, uint16_t aVersion) {
    t.Version = aVersion;
    t.xAvgCharWidth = 512;
    t.usWeightClass = 700;
    t.usWidthClass = 3;
    t.fsType = 4;
    t.ySubscriptXOffset = -5;
    t.ySuperscriptXOffset = 6;
    t.yStrikeoutPosition = 250;
    t.sFamilyClass = 0x0805;
    t.panose = TPanose{2, 11, 6, 9, 2, 3, 4, 5, 6, 7};
    // The top bit is set, which shows up any signed handling of the range words.
    t.ulUnicodeRange1 = 0x800000AF;
    t.ulUnicodeRange2 = 0x5000204A;
    t.ulUnicodeRange3 = 1;
    t.ulUnicodeRange4 = 0x04000000;
    t.achVendID = TTag("QMRK");
    t.fsSelection = 0x00A1;
    t.usFirstCharIndex = 0x20;
    t.usLastCharIndex = 0xFFFD;
    t.sTypoAscender = 800;
    t.sTypoDescender = -200;
    t.sTypoLineGap = 90;
    t.usWinAscent = 1100;
    t.usWinDescent = 300;
    t.ulCodePageRange1 = 0x2000009F;
    t.ulCodePageRange2 = 0xFFFF0000;
    t.sxHeight = 520;
    t.sCapHeight = 710;
    t.usDefaultChar = 0;
    t.usBreakChar = 32;
    t.usMaxContext = 4;
    t.usLowerPointSize = 20;
    t.usUpperPointSize = 480;
}

// With names the table is compared as format 2.0, without them as 3.0.
void Fill(TTablePost& t, bool aNames) {
    // -12.5 is exact in 16.16, so the comparison needs no tolerance.
    t.fItalicAngle.SetDouble(-12.5);
    t.fUnderlinePosition = -100;
    t.fUnderlineThickness = 50;
    t.fIsFixedPitch = 1;
    // Mixes names from the standard Macintosh set, which format 2.0 stores as an index, with
    // alpha.sc and uni0431, which need their own strings.
    if (aNames)
        for (const char* name : {".notdef", "A", "alpha.sc", "uni0431", "space"})
            t.AddPostScriptName(QString::fromLatin1(name));
}

// Two independent checks on the same bytes: the fields fontTools decodes must equal ours, and the
// bytes it compiles from them must equal the ones we wrote. The first catches a misplaced field,
// the second any byte the field comparison passes over.
TEST(HeaderTables, FontToolsReadsOurFieldsAndCompilesThemBackToTheSameBytes) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    TTableHead head;
    TTableMaxp maxp;
    TTableHhea hhea;
    TTableVhea vhea;
    Fill(head);
    Fill(maxp);
    Fill(hhea);
    Fill(vhea);
    const QByteArray headBytes = SaveTable(head);
    const QByteArray maxpBytes = SaveTable(maxp);
    const QByteArray hheaBytes = SaveTable(hhea);
    const QByteArray vheaBytes = SaveTable(vhea);
    EXPECT_EQ(headBytes.size(), TTableHead::kSize);
    EXPECT_EQ(maxpBytes.size(), 32);
    EXPECT_EQ(hheaBytes.size(), TMetricsHeaderTable::kSize);
    EXPECT_EQ(vheaBytes.size(), TMetricsHeaderTable::kSize);
    // vhea is written as version 1.1, encoded 0x00011000, whereas hhea uses 0x00010000.
    EXPECT_EQ(vheaBytes.left(4), QByteArray::fromHex("00011000"));

    for (uint16_t version : {1, 4, 5}) {
        for (bool names : {true, false}) {
            TTableOS_2 os2;
            Fill(os2, version);
            TTablePost post;
            Fill(post, names);
            const QByteArray os2Bytes = SaveTable(os2);
            const QByteArray postBytes = SaveTable(post);
            // Version 1 ends after the code page ranges at 86 bytes, version 4 adds five 16-bit
            // fields for 96, and version 5 adds the two point sizes for 100.
            EXPECT_EQ(os2Bytes.size(), version == 1 ? 86 : version == 4 ? 96 : 100);
            if (!names) {
                // Without names there is nothing after the 32-byte header.
                EXPECT_EQ(postBytes.size(), 32);
            }
            // The post table with names has five entries while the filled maxp says three glyphs,
            // so that case gets a maxp whose count agrees with post.
            TTableMaxp postMaxp;
            postMaxp.fNumGlyphs = uint16_t(post.GetNumberOfEntries());
            const QJsonObject ft =
                test::FontToolsTables({{"head", headBytes},
                                       {"maxp", names ? SaveTable(postMaxp) : maxpBytes},
                                       {"hhea", hheaBytes},
                                       {"vhea", vheaBytes},
                                       {"OS/2", os2Bytes},
                                       {"post", postBytes}});
            ASSERT_FALSE(ft.isEmpty());
            // maxp is left out of this list because the one sent depends on names; the filled maxp
            // is compared separately below when it was the one sent.
            const QList<QPair<QString, QByteArray>> ours{{"head", headBytes},
                                                         {"hhea", hheaBytes},
                                                         {"vhea", vheaBytes},
                                                         {"OS/2", os2Bytes},
                                                         {"post", postBytes}};
            // fontTools returns the recompiled bytes as hex text.
            for (const auto& [tag, bytes] : ours)
                EXPECT_EQ(ft[tag]["compiled"].toString(), QString::fromLatin1(bytes.toHex()))
                    << tag.toStdString() << " OS/2 version " << version;
            if (!names) {
                EXPECT_EQ(ft["maxp"]["compiled"].toString(),
                          QString::fromLatin1(maxpBytes.toHex()));
                test::ExpectFields(test::Fields(maxp), ft["maxp"]["fields"].toObject(), "maxp");
            }
            test::ExpectFields(test::Fields(head), ft["head"]["fields"].toObject(), "head");
            test::ExpectFields(test::Fields(hhea), ft["hhea"]["fields"].toObject(), "hhea");
            test::ExpectFields(test::Fields(vhea), ft["vhea"]["fields"].toObject(), "vhea");
            // The stored version limits the comparison to fields that were really written.
            test::ExpectFields(test::Fields(os2, version), ft["OS/2"]["fields"].toObject(), "OS/2");
            test::ExpectFields(test::Fields(post, names ? 2.0 : 3.0),
                               ft["post"]["fields"].toObject(), "post");
        }
    }
}

TEST(HeaderTables, ReadBackEqual) {
    TTableHead head;
    Fill(head);
    TTableHead head2;
    LoadTable(head2, SaveTable(head));
    EXPECT_TRUE(head2.Equals(&head));
    TTableHhea hhea;
    Fill(hhea);
    TTableHhea hhea2;
    LoadTable(hhea2, SaveTable(hhea));
    EXPECT_TRUE(hhea2.Equals(&hhea));
    // Read as a signed 16-bit value this would be -4536.
    EXPECT_EQ(hhea2.AdvanceWidthMax(), 61000);
    EXPECT_EQ(hhea2.CaretSlopeRun(), -20);
    TTableOS_2 os2;
    Fill(os2, 5);
    TTableOS_2 os22;
    LoadTable(os22, SaveTable(os2));
    EXPECT_TRUE(os22.Equals(&os2));
}

// A constructor accepts its own tag alone. OS2 without the slash is refused, and so is hhea for
// vhea, although both tables have the same size.
TEST(HeaderTables, ConstructorsCheckTheirTag) {
    EXPECT_EQ(test::MessageOf([] { TTableHead t(TTag("hhea")); }),
              QStringLiteral("FontException: Creating Fonttable TTableHead with tag hhea"));
    EXPECT_EQ(test::MessageOf([] { TTableOS_2 t(TTag("OS2")); }),
              QStringLiteral("FontException: Creating Fonttable TTableOS_2 with tag OS2"));
    EXPECT_EQ(test::MessageOf([] { TTableVhea t(TTag("hhea")); }),
              QStringLiteral("FontException: Creating Fonttable TTableVhea with tag hhea"));
}

TEST(HeaderTables, DefaultsAfterCreate) {
    TTableHhea hhea;
    // Version 1.0, ascender 0x073E = 1854, descender 0xFE4E = -434 and line gap 67. Four zero
    // extents follow, then caret rise 1 for an upright caret, and eight zero words up to the
    // long-metric count.
    EXPECT_EQ(SaveTable(hhea).toHex(), QByteArray("00010000073efe4e0043") +
                                           QByteArray("0000").repeated(4) + "0001" +
                                           QByteArray("0000").repeated(8));
    TTableOS_2 os2;
    const QByteArray bytes = SaveTable(os2);
    // 96 bytes is the length without point sizes, so a new table is not of version 5.
    EXPECT_EQ(bytes.size(), 96);
    // The vendor tag sits at byte 58 and defaults to four spaces, not zero bytes.
    EXPECT_EQ(bytes.mid(58, 4), QByteArray("    "));
    EXPECT_EQ(bytes.right(4).toHex(), QByteArray("00000000"));  // break char, max context
    TTablePost post;
    // Format 3.0, angle 0, underline position 0xFF27 = -217 and thickness 0x0096 = 150.
    EXPECT_EQ(SaveTable(post).left(12).toHex(), QByteArray("0003000000000000ff270096"));
}

// Whatever these four fields hold in memory, the writer puts in version 1.0, the magic number,
// direction hint 2 and glyph data format 0.
TEST(HeaderTables, WritingForcesTheFixedHeadFields) {
    TTableHead head;
    head.fVersion = TFixedRec::FromRaw(0x00020000);
    head.fMagicNumber = 1;
    head.fFontDirectionHint = -1;
    head.fGlyphDataFormat = 5;
    const QByteArray bytes = SaveTable(head);
    EXPECT_EQ(bytes.left(4).toHex(), QByteArray("00010000"));
    EXPECT_EQ(bytes.mid(12, 4).toHex(), QByteArray("5f0f3cf5"));
    // Direction hint 2, then the loca format, untouched at its default 0, then the glyph data
    // format, which was set to 5.
    EXPECT_EQ(bytes.right(6).toHex(), QByteArray("000200000000"));
}

TEST(HeaderTables, ReadingNormalisesOS2AndMaxp) {
    // Version 1 with weight 0: the version-2 fields and point sizes read as
    // their defaults, the version becomes 4 and the weight 400.
    TTableOS_2 os2;
    Fill(os2, 1);
    os2.usWeightClass = 0;
    TTableOS_2 read;
    // Filled beforehand so that a field the load forgot to reset would still show its old value.
    Fill(read, 5);
    LoadTable(read, SaveTable(os2));
    EXPECT_EQ(read.Version, 4);
    EXPECT_EQ(read.usWeightClass, 400);
    // The code page ranges belong to version 1, so they are read and not reset.
    EXPECT_EQ(read.ulCodePageRange2, 0xFFFF0000u);
    EXPECT_EQ(read.sxHeight, 0);
    EXPECT_EQ(read.usMaxContext, 0);
    EXPECT_EQ(read.usLowerPointSize, 0);
    // The default upper point size is the largest value, not 0, so the default range covers all
    // sizes.
    EXPECT_EQ(read.usUpperPointSize, 0xFFFF);
    // Weights above 1000 are treated like 0 and become 400; 1001 is the first value past the
    // limit.
    for (uint16_t weight : {1001, 65535}) {
        TTableOS_2 heavy;
        heavy.usWeightClass = weight;
        LoadTable(read, SaveTable(heavy));
        EXPECT_EQ(read.usWeightClass, 400);
    }

    // maxp 0.5: the limits become 0, the version 1.0.
    TTableMaxp maxp;
    Fill(maxp);
    maxp.fVersion = TFixedRec::FromRaw(TTableMaxp::kVersion05);
    const QByteArray short05 = SaveTable(maxp);
    // Version 0.5 is six bytes: the version and the glyph count. The limits filled in above are
    // not written.
    EXPECT_EQ(short05.toHex(), QByteArray("000050000003"));
    TTableMaxp readMaxp;
    // Nonzero limits first, so the zeros checked below must come from the load.
    Fill(readMaxp);
    LoadTable(readMaxp, short05);
    EXPECT_EQ(readMaxp.fVersion.Raw(), TTableMaxp::kVersion10);
    EXPECT_EQ(readMaxp.maxPoints, 0);
    EXPECT_EQ(readMaxp.maxComponentDepth, 0);

    // An unknown version keeps the limits and reads as 1.0; writing one raises.
    test::TWarningWatch warnings;
    // Version 2.0, seven glyphs and two further words. The glyph count is still taken, as it
    // follows the version in the formats known.
    LoadTable(readMaxp, QByteArray::fromHex("00020000000700010002"));
    EXPECT_EQ(readMaxp.fNumGlyphs, 7);
    EXPECT_EQ(warnings.Take(), QStringList{"Unknown maxp table version (2,0)"});
    EXPECT_EQ(readMaxp.fVersion.Raw(), TTableMaxp::kVersion10);
    // The load replaced the version with 1.0, so the unknown one has to be put back before the
    // save can raise.
    readMaxp.fVersion = TFixedRec::FromRaw(0x00020000);
    EXPECT_EQ(test::MessageOf([&] { SaveTable(readMaxp); }),
              QStringLiteral("FontException: Unknown maxp table version (2,0)"));
}

// Gathers the sources the export methods read, so each test sets just the values it checks. The
// interpolated metrics are built on an empty TVarTuple, and values are set on them directly.
struct ExportModel {
    TGlobalMetrics Global;
    TVariationMetricsInterpolated Metrics{TVarTuple()};
    TVariationMetricsExInterpolated MetricsEx{TVarTuple()};
    TVarInstance Instance;
    TCalculatedProperties Calculated;
};

TEST(HeaderTables, HeadExport) {
    ExportModel m;
    m.Global.SetFontRevision(TFixedRec::FromRaw(0x00018000));
    m.Global.SetUnitsPerEm(1000);
    m.Global.SetCreated(100);
    m.Global.SetModified(200);
    m.Global.SetFlags(0x0B);
    // Sizes below 7 are raised to 7, while the 12 set later passes unchanged.
    m.Global.SetLowestRecPPEM(5);
    // The bits are ordered differently in the two tables. 0x2B has bits 0, 1, 3 and 5; they become
    // macStyle bits 1, 2, 3 and 0, together 0x0F. The later 0x01, italic alone, becomes 0x02.
    m.Instance.SetSelection(0x2B);  // bold, italic, underscore, outlined
    // The corners outside 16 bits stop at -32768 and 32767. The two halves, -12.5 and 1000.5, come
    // out as -12 and 1000.
    m.Calculated.BoundingBoxInfo.BoundingBox = MakeDoubleRect(-40000.2, -12.5, 1000.5, 70000);
    TTableHead head;
    head.MetricsExport(m.Global, m.Instance, m.Calculated);
    EXPECT_EQ(head.LowestRecPPEM, 7);
    EXPECT_EQ(head.MacStyle, 0x0F);
    EXPECT_EQ(head.fUnitsPerEm, 1000);
    EXPECT_EQ(head.Created, 100);
    EXPECT_EQ(head.Modified, 200);
    EXPECT_EQ(head.fFlags, 0x0B);
    EXPECT_EQ(head.fFontRevision.Raw(), 0x00018000);
    EXPECT_EQ((std::array<int16_t, 4>{head.xMin, head.yMin, head.xMax, head.yMax}),
              (std::array<int16_t, 4>{-32768, -12, 1000, 32767}));
    m.Global.SetLowestRecPPEM(12);
    m.Instance.SetSelection(0x01);
    head.MetricsExport(m.Global, m.Instance, m.Calculated);
    EXPECT_EQ(head.LowestRecPPEM, 12);
    EXPECT_EQ(head.MacStyle, 0x02);

    // The way back: a fresh object takes the values from the table, so it sees the ones the export
    // adjusted.
    TGlobalMetrics imported;
    head.GlobalMetricsImport(imported);
    EXPECT_EQ(imported.UnitsPerEm(), 1000);
    EXPECT_EQ(imported.LowestRecPPEM(), 12);
    EXPECT_EQ(imported.FontRevision().Raw(), 0x00018000);
}

TEST(HeaderTables, MaxpExport) {
    ExportModel m;
    m.Global.SetMaxZones(3);
    m.Global.SetMaxTwilightPoints(16);
    m.Global.SetMaxStorage(47);
    // Larger than an unsigned 16-bit field, so the table gets 65535.
    m.Global.SetMaxFunctionDefs(70000);
    m.Global.SetMaxInstructionDefs(2);
    m.Global.SetMaxStackElements(512);
    m.Calculated.MaxPoints = 120;
    m.Calculated.MaxContours = 9;
    m.Calculated.MaxCompositePoints = 200;
    m.Calculated.MaxCompositeContours = 12;
    m.Calculated.MaxSizeOfInstructions = 333;
    m.Calculated.MaxComponentElements = 4;
    m.Calculated.MaxComponentDepth = 2;

    TTableMaxp maxp;
    // Of the two flags, the first selects version 0.5 and the second keeps the limits that concern
    // instructions.
    maxp.ExportData(m.Global, m.Calculated, 42, false, true);
    EXPECT_EQ(maxp.fNumGlyphs, 42);
    EXPECT_EQ(maxp.maxZones, 1);  // 3 zones do not exist
    EXPECT_EQ(maxp.maxTwilightPoints, 16);
    EXPECT_EQ(maxp.maxFunctionDefs, 65535);
    EXPECT_EQ(maxp.maxSizeOfInstructions, 333);
    EXPECT_EQ(maxp.maxComponentDepth, 2);
    EXPECT_EQ(SaveTable(maxp).size(), 32);

    m.Global.SetMaxZones(2);
    maxp.ExportData(m.Global, m.Calculated, 42, false, true);
    EXPECT_EQ(maxp.maxZones, 2);
    // Without instructions the zones drop to 1 and the twilight, stack and instruction-size limits
    // to 0, while outline limits such as maxPoints stay.
    maxp.ExportData(m.Global, m.Calculated, 42, false, false);
    EXPECT_EQ(maxp.maxZones, 1);
    EXPECT_EQ(maxp.maxTwilightPoints, 0);
    EXPECT_EQ(maxp.maxStackElements, 0);
    EXPECT_EQ(maxp.maxSizeOfInstructions, 0);
    EXPECT_EQ(maxp.maxPoints, 120);

    // The short version writes only the version and 0x2A = 42 glyphs, but the limits are still
    // filled in memory.
    maxp.ExportData(m.Global, m.Calculated, 42, true, true);
    EXPECT_EQ(SaveTable(maxp).toHex(), QByteArray("00005000002a"));

    TTableMaxp copy;
    // Assign copies these unwritten limits too, which is why the import from the copy finds 512
    // and 333.
    copy.Assign(maxp);
    EXPECT_EQ(copy.fVersion.Raw(), TTableMaxp::kVersion05);
    EXPECT_EQ(copy.maxStackElements, 512);
    TGlobalMetrics imported;
    copy.GlobalMetricsImport(imported);
    EXPECT_EQ(imported.MaxStackElements(), 512);
    EXPECT_EQ(imported.MaxSizeOfInstructions(), 333);
}

TEST(HeaderTables, HheaAndVheaExport) {
    ExportModel m;
    // hhea takes its ascender from MetricsEx, but the caret values come from Metrics. 40000 does
    // not fit a signed 16-bit field and stops at 32767.
    m.MetricsEx.SetAscender(40000);
    m.MetricsEx.SetDescender(-300);
    m.MetricsEx.SetLineGap(20);
    m.Metrics.SetCaretSlopeRise(1000);
    m.Metrics.SetCaretSlopeRun(-208);
    m.Metrics.SetCaretOffset(5);
    m.Metrics.SetVertTypoAscender(512);
    m.Metrics.SetVertTypoDescender(-512);
    m.Metrics.SetVertCaretSlopeRun(1);
    m.Metrics.SetVertCaretSlopeRise(0);
    m.Calculated.AdvanceWidthMax = 70000;
    m.Calculated.MinLeftSideBearing = -50000;
    m.Calculated.MinRightSideBearing = -7;
    m.Calculated.MaxXExtent = 1300;
    // A negative maximum advance becomes 0, since wrapping would turn -4 into 65532.
    m.Calculated.AdvanceHeightMax = -4;
    m.Calculated.MinTopSideBearing = 3;
    m.Calculated.MaxYExtent = 900;

    TTableHhea hhea;
    hhea.MetricsExport(m.Global, m.Metrics, m.MetricsEx, m.Calculated, 0);
    EXPECT_EQ(hhea.Ascender(), 32767);
    EXPECT_EQ(hhea.Descender(), -300);
    EXPECT_EQ(hhea.AdvanceWidthMax(), 65535);
    EXPECT_EQ(hhea.MinLeftSideBearing(), -32768);
    EXPECT_EQ(hhea.MinRightSideBearing(), -7);
    EXPECT_EQ(hhea.CaretSlopeRun(), -208);
    EXPECT_EQ(hhea.NumberOfHMetrics(), 0);

    TTableVhea vhea;
    // Uses the VertCaret values, so its run is 1 although hhea exported -208 from the same object.
    vhea.MetricsExport(m.Metrics, m.Calculated);
    EXPECT_EQ(vhea.advanceHeightMax(), 0);
    EXPECT_EQ(vhea.VertTypoAscender(), 512);
    EXPECT_EQ(vhea.CaretSlopeRise(), 0);
    EXPECT_EQ(vhea.CaretSlopeRun(), 1);
    EXPECT_EQ(vhea.yMaxExtent(), 900);

    // The braces matter: with parentheses this line would declare a function.
    TVariationMetricsInterpolated metrics{TVarTuple()};
    TVariationMetricsExInterpolated metricsEx{TVarTuple()};
    hhea.VariationMetricsImport(metrics, metricsEx);
    // Both imports fill the same metrics object. The horizontal caret run is still -208
    // afterwards, so the vertical import leaves the horizontal values alone.
    vhea.VariationMetricsImport(metrics);
    // The table held the clamped value, so 32767 comes back and not the original 40000.
    EXPECT_EQ(metricsEx.Ascender(), 32767);
    EXPECT_EQ(metrics.CaretSlopeRun(), -208);
    EXPECT_EQ(metrics.VertTypoDescender(), -512);
    EXPECT_EQ(metrics.VertCaretSlopeRun(), 1);
}

TEST(HeaderTables, OS2Export) {
    ExportModel m;
    m.Global.SetFontEmbedding(4);
    m.Global.SetUseTypoMetrics(true);
    m.Global.SetUnicodeRange1(7);
    m.Global.SetCodePageRange1(0x80000001);
    m.Global.SetVendID(TTag("QMRK"));
    m.Instance.SetWeightClass(300);
    m.Instance.SetWidthClass(6);
    m.Instance.SetFamilyClass(0x0103);
    m.Instance.SetPanose(TPanose{2, 0, 5, 9});
    // Bit 7 is added from UseTypoMetrics: 0x41 with 0x80 gives 0xC1.
    m.Instance.SetSelection(0x0041);
    m.Metrics.SetTypoAscender(50000);
    m.Metrics.SetTypoDescender(-200);
    m.Metrics.SetWinAscent(70000);
    m.Metrics.SetxHeight(500);
    m.Metrics.SetCapHeight(700);
    m.Metrics.SetSubscriptYOffset(-40000);
    m.Calculated.AvgCharWidth = 480;
    m.Calculated.FirstCharacter = 0x20;
    // Beyond 16 bits, so the last character is stored as 0xFFFF.
    m.Calculated.LastCharacter = 0x1F600;
    m.Calculated.BreakChar = 0x20;

    // A font whose ink lies wholly above the baseline: the descent would be
    // negative and must not wrap.
    m.Metrics.SetWinDescent(120);
    TTableOS_2 os2;
    // The export has no source for the point sizes and must leave them as they are.
    os2.usLowerPointSize = 9;
    os2.ExportData(m.Global, m.Metrics, m.Instance, m.Calculated, false);
    EXPECT_EQ(os2.Version, 4);
    EXPECT_EQ(os2.usWinDescent, 0);
    EXPECT_EQ(os2.usWinAscent, 65535);
    EXPECT_EQ(os2.sTypoAscender, 32767);
    EXPECT_EQ(os2.ySubscriptYOffset, -32768);
    EXPECT_EQ(os2.usLastCharIndex, 0xFFFF);
    EXPECT_EQ(os2.usFirstCharIndex, 0x20);
    EXPECT_EQ(os2.fsSelection, 0x00C1);
    EXPECT_EQ(os2.fsType, 4);
    EXPECT_EQ(os2.xAvgCharWidth, 480);
    EXPECT_EQ(os2.usBreakChar, 0x20);
    EXPECT_EQ(os2.sFamilyClass, 0x0103);
    EXPECT_EQ(os2.usLowerPointSize, 9);  // kept
    EXPECT_EQ(os2.achVendID, TTag("QMRK"));
    EXPECT_EQ(SaveTable(os2).size(), 96);

    m.Metrics.SetWinDescent(-300);
    m.Global.SetUseTypoMetrics(false);
    // Bit 7 is set here but UseTypoMetrics is off, and the result is 0x40: the global setting
    // decides this bit, whatever the instance says.
    m.Instance.SetSelection(0x00C0);
    // The last flag asks for the version 1 table, which ends after the code page ranges.
    os2.ExportData(m.Global, m.Metrics, m.Instance, m.Calculated, true);
    EXPECT_EQ(os2.Version, 1);
    EXPECT_EQ(os2.usWinDescent, 300);
    EXPECT_EQ(os2.fsSelection, 0x0040);
    EXPECT_EQ(SaveTable(os2).size(), 86);

    TVariationMetricsInterpolated metrics{TVarTuple()};
    os2.VariationMetricsImport(metrics);
    // The import negates the stored 300 again, so the model's sign convention survives the round
    // trip.
    EXPECT_EQ(metrics.WinDescent(), -300);
    EXPECT_EQ(metrics.TypoAscender(), 32767);
    EXPECT_EQ(metrics.CapHeight(), 700);
    TGlobalMetrics global;
    os2.GlobalMetricsImport(global);
    EXPECT_FALSE(global.UseTypoMetrics());
    EXPECT_EQ(global.CodePageRange1(), 0x80000001u);
    EXPECT_EQ(global.VendID(), TTag("QMRK"));
    TVarInstance instance;
    os2.VarInstanceImport(instance);
    EXPECT_EQ(instance.WeightClass(), 300);
    EXPECT_EQ(instance.Panose(), (TPanose{2, 0, 5, 9}));
    // The symbol flag follows bit 31 of the first code page range, set in 0x80000001; regular
    // follows bit 6 of fsSelection, 0x40.
    TGeneralFontInfoItem info;
    os2.AddGeneralFontInfo(info);
    EXPECT_TRUE(info.IsSymbol);
    EXPECT_TRUE(info.IsRegular);
    EXPECT_EQ(info.Italic, 0);
    EXPECT_EQ(info.Weight, 300);
}

}  // namespace
}  // namespace qm
