#include "glyph/outline/CompositeMember.h"

#include <gtest/gtest.h>

#include "fontdata/StreamPrimitives.h"
#include "glyph/GlyphTestSupport.h"

namespace qm::test {
namespace {

struct TScaleCase {
    const char* Name;
    double xScale, yScale, scale01, scale10;
    bool Is2By2, IsScaled, ScaleOutOfBounds;
};

TEST(CompositeMemberTest, ScaleQueries) {
    const TScaleCase cases[] = {
        {"identity", 1, 1, 0, 0, false, false, false},
        {"tiny shear is 2x2", 1, 1, 1e-9, 0, true, true, false},
        {"below the scale tolerance", 1.000005, 1, 0, 0, false, false, false},
        {"above the scale tolerance", 1.00002, 1, 0, 0, false, true, false},
        {"largest F2Dot14", 1.99993896484375, 1, 0, 0, false, true, false},
        {"2.0 does not fit", 2.0, 1, 0, 0, false, true, true},
        {"-2.0 fits", 1, -2.0, 0, 0, false, true, false},
    };
    for (const TScaleCase& c : cases) {
        TCompositeMember m;
        m.xScale = c.xScale;
        m.yScale = c.yScale;
        m.scale01 = c.scale01;
        m.scale10 = c.scale10;
        EXPECT_EQ(m.Is2By2(), c.Is2By2) << c.Name;
        EXPECT_EQ(m.IsScaled(), c.IsScaled) << c.Name;
        EXPECT_EQ(m.ScaleOutOfBounds(), c.ScaleOutOfBounds) << c.Name;
    }
}

TEST(CompositeMemberTest, OffsetsOutOfBoundsAfterRounding) {
    TCompositeMember m;
    m.offsetX = 32767.4;
    EXPECT_FALSE(m.OutOfBounds());
    m.offsetX = 32767.6;
    EXPECT_TRUE(m.OutOfBounds());
    m.offsetX = 0;
    m.offsetY = -32768.5;  // ties to even: -32768
    EXPECT_FALSE(m.OutOfBounds());
}

TEST(CompositeMemberTest, TransMatrixAppliesTheMembersTransformFirst) {
    TCompositeMember m;
    m.xScale = 0.5;
    m.scale01 = 0.25;
    m.offsetX = 3;
    m.offsetY = 4;
    TCM translate;
    TranslationMatrix(translate, 10, 0);
    m.TransMatrix(translate);
    EXPECT_DOUBLE_EQ(m.offsetX, 13);
    EXPECT_DOUBLE_EQ(m.offsetY, 4);
    EXPECT_DOUBLE_EQ(m.xScale, 0.5);
    EXPECT_DOUBLE_EQ(m.scale01, 0.25);

    TCM scale;
    IdentityMatrix(scale);
    MatrixScaleUniform(scale, 2);
    TCompositeMember full = m;
    full.TransMatrix(scale);
    EXPECT_DOUBLE_EQ(full.xScale, 1.0);
    EXPECT_DOUBLE_EQ(full.scale01, 0.5);
    EXPECT_DOUBLE_EQ(full.offsetX, 26);
    EXPECT_DOUBLE_EQ(full.offsetY, 8);

    TCompositeMember keep = m;
    keep.TransMatrixEx(scale);
    EXPECT_DOUBLE_EQ(keep.xScale, 0.5);
    EXPECT_DOUBLE_EQ(keep.yScale, 1.0);
    EXPECT_DOUBLE_EQ(keep.scale01, 0.5);
    EXPECT_DOUBLE_EQ(keep.offsetX, 26);
}

TEST(CompositeMemberTest, AssignKeepsTheTrueTypeFlagsAndPointMatching) {
    TCompositeMember source;
    source.GlyphIndexOrg = 7;
    source.offsetX = 5;
    source.OppositeDirection = true;
    TCompositeMember target;
    target.UseMetrics = true;
    target.UseRound = true;
    target.AreXYValues = false;
    target.Match1 = 300;
    target.Match2 = 2;
    target.Assign(source);
    EXPECT_EQ(target.GlyphIndexOrg, 7);
    EXPECT_DOUBLE_EQ(target.offsetX, 5);
    EXPECT_TRUE(target.OppositeDirection);
    EXPECT_TRUE(target.UseMetrics);
    EXPECT_TRUE(target.UseRound);
    EXPECT_FALSE(target.AreXYValues);
    EXPECT_EQ(target.Match1, 300);
    EXPECT_EQ(target.Match2, 2);
}

TEST(CompositeMemberTest, MemberFormKeepsTheMatrixAndTakesTheCurrentIndex) {
    TFontContainer font;
    AddNamedGlyph(font, "a");
    TGlyphContainer* b = AddNamedGlyph(font, "b");
    TCompositeMember m;
    m.AssignGlyph(b);
    m.xScale = 0.1;
    m.scale10 = 1.0 / 3;
    m.offsetX = -12.345;
    m.OppositeDirection = true;
    font.MoveGlyph(1, 0);
    font.UpdateIndexes();
    TMemoryStream stream;
    m.SaveToStreamEx(stream);
    EXPECT_EQ(stream.Size(), 77);
    stream.SetPosition(0);
    TCompositeMember read;
    read.LoadFromStreamEx(stream);
    EXPECT_EQ(read.GlyphIndexOrg, 0);
    EXPECT_TRUE(SameMatrix(read.Matrix(), m.Matrix()));
    EXPECT_EQ(read.Matrix(), m.Matrix());
    EXPECT_TRUE(read.OppositeDirection);
}

TEST(CompositeMemberTest, LegacyRecordKeepsSixteenBitPointNumbers) {
    TMemoryStream stream;
    WriteUInt16BE(stream, 9);
    for (int i = 0; i < 5; ++i)
        WriteByte(stream, i == 0 ? 0 : 1);
    for (double v : {1.0, 1.0, 0.0, 0.0, 0.0, 0.0})
        WriteDouble(stream, v);
    WriteUInt16BE(stream, 200);
    WriteUInt16BE(stream, 3);
    for (int i = 0; i < 3; ++i)
        WriteByte(stream, 0);
    EXPECT_EQ(stream.Size(), 62);
    stream.SetPosition(0);
    TCompositeMember m;
    m.LoadFromStream(stream);
    EXPECT_EQ(m.GlyphIndexOrg, 9);
    EXPECT_FALSE(m.AreXYValues);
    EXPECT_EQ(m.Match1, 200);
    EXPECT_EQ(m.Match2, 3);
}

TEST(CompositeMemberTest, ComponentsCompatibility) {
    TFontContainer font;
    TGlyphContainer* a = AddNamedGlyph(font, "a");
    TGlyphContainer* b = AddNamedGlyph(font, "b");
    TCompositeMember m1, m2, n1, n2;
    m1.SetGlyph(a);
    m2.SetGlyph(a);
    n1.SetGlyph(a);
    n2.SetGlyph(b);
    TOutlineComponents one, two;
    one.push_back(&m1);
    two.push_back(&n1);
    EXPECT_TRUE(one.Compatible(two).IsEmpty());
    n1.xScale = 1.001;
    EXPECT_EQ(one.Compatible(two), TInterpolationIssues({lciOutlineGlyphMatrix}));
    n1.SetGlyph(b);
    EXPECT_EQ(one.Compatible(two), TInterpolationIssues({lciOutlines, lciOutlineGlyphMismatch}));
    two.push_back(&n2);
    EXPECT_EQ(one.Compatible(two), TInterpolationIssues({lciOutlines}));

    // Two members of one glyph that trade places between the outlines.
    m1.offsetX = 0;
    m2.offsetX = 500;
    n1.SetGlyph(a);
    n1.xScale = 1;
    n2.SetGlyph(a);
    n1.offsetX = 500;
    n2.offsetX = 0;
    one.push_back(&m2);
    EXPECT_EQ(one.CompatibleExtended(two), TInterpolationIssuesExtended({lciOutlineGlyphSwapped}));
    n1.offsetX = 10;
    n2.offsetX = 490;
    EXPECT_TRUE(one.CompatibleExtended(two).IsEmpty());
}

}  // namespace
}  // namespace qm::test
