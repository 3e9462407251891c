/*
 * Checks accumulators that merge one property of several sources into a value and a state. Init
 * must come first, then one Add per source moves the state from cpNone to cpSingle, on to cpSame
 * while the values agree, and to cpMultiple once one differs. The pair, Panose, name and axis
 * types are built on the same states but have rules of their own, such as growing on demand.
 */
#include <gtest/gtest.h>

#include "fontdata/CombinedProperties.h"
#include "fontdata/NameDataTypes.h"

namespace qm {
namespace {

TEST(CombinedProperties, ValuesFollowTheCombinationRule) {
    TCombinedInteger same;
    same.Init();
    for (int32_t v : {5, 5, 5})
        same.Add(v);
    EXPECT_EQ(same.fCombined, cpSame);
    EXPECT_EQ(same.fValue, 5);

    // The third value equals the first again, but cpMultiple sticks. The value is then reset to 0,
    // so it must not be read as a common value.
    TCombinedInteger mixed;
    mixed.Init();
    for (int32_t v : {5, 6, 5})
        mixed.Add(v);
    EXPECT_EQ(mixed.fCombined, cpMultiple);
    EXPECT_EQ(mixed.fValue, 0);
    EXPECT_FALSE(mixed.Equals(5));

    TCombinedString single;
    single.Init();
    single.Add(QStringLiteral("a"));
    EXPECT_EQ(single.fCombined, cpSingle);
    EXPECT_TRUE(single.Equals(QStringLiteral("a")));
    EXPECT_FALSE(single.Equals(QStringLiteral("A")));

    TCombinedFixed fixed;
    fixed.Init();
    fixed.Add(TFixedRec::FromRaw(0x10000));
    // The two differ by one raw unit, 1/65536, which is enough to make the state mixed.
    fixed.Add(TFixedRec::FromRaw(0x10001));
    EXPECT_EQ(fixed.fCombined, cpMultiple);
    EXPECT_TRUE(fixed.fValue.Equals(TFixedRec()));

    TCombinedBoolean flag;
    flag.Init();
    flag.Add(true);
    flag.Add(false);
    EXPECT_EQ(flag.fCombined, cpMultiple);
    // A mixed flag reads as false, just like one that is false in every source, so fCombined has
    // to be checked before fValue.
    EXPECT_FALSE(flag.fValue);
}

TEST(CombinedProperties, DoublesAddExactlyButCompareWithTolerance) {
    TCombinedDouble value;
    value.Init();
    value.Add(1.0);
    // Equals accepts a difference of 1e-8, but Add with the same number turns the state mixed.
    // Equals is checked first because the value is reset to 0 afterwards.
    EXPECT_TRUE(value.Equals(1.00000001));
    value.Add(1.00000001);
    EXPECT_EQ(value.fCombined, cpMultiple);
    EXPECT_EQ(value.fValue, 0.0);
}

TEST(CombinedProperties, IgnoreUpdateAndRecordEquality) {
    TCombinedString mixed;
    mixed.Init();
    mixed.Add(QStringLiteral("a"));
    mixed.Add(QStringLiteral("b"));
    // A mixed string holds empty text, so an update with empty text is reported as one to ignore,
    // while "x" is a real change.
    EXPECT_TRUE(mixed.IgnoreUpdate(QString()));
    EXPECT_FALSE(mixed.IgnoreUpdate(QStringLiteral("x")));

    TCombinedString other;
    other.Init();
    EXPECT_FALSE(mixed.Equals(other));
    other.Add(QStringLiteral("c"));
    other.Add(QStringLiteral("d"));
    // Equality looks at the state and the stored value. Both are mixed and empty by now, so they
    // match although they were built from different strings.
    EXPECT_TRUE(mixed.Equals(other));

    TCombinedInteger a, b;
    a.Init();
    b.Init();
    a.Add(1);
    b.Add(1);
    EXPECT_TRUE(a.Equals(b));
    b.Add(1);
    EXPECT_FALSE(a.Equals(b));  // cpSingle against cpSame
}

TEST(CombinedProperties, NamesCompareDefaultsAndTurnMixedAfterTranslations) {
    TSingleNameList plain1, plain2, translated;
    plain1.ForceName(QStringLiteral("Sans"));
    plain2.ForceName(QStringLiteral("Sans"));
    translated.ForceName(QStringLiteral("Sans"));
    translated.AddName(1036, QStringLiteral("Sans"));

    TCombinedName name;
    name.Init();
    name.Add(plain1);
    EXPECT_EQ(name.fCombined, cpSingle);
    EXPECT_TRUE(name.fHasDefault);
    name.Add(plain2);
    EXPECT_EQ(name.fCombined, cpSame);
    EXPECT_TRUE(name.Equals(QStringLiteral("Sans")));

    // Both default names are "Sans", but the first list also has a translation, counted in
    // fNonDefaultCount. That is enough to make the next Add turn the result mixed.
    name.Init();
    name.Add(translated);
    EXPECT_EQ(name.fCombined, cpSingle);
    EXPECT_EQ(name.fNonDefaultCount, 1);
    name.Add(plain1);
    EXPECT_EQ(name.fCombined, cpMultiple);
    EXPECT_EQ(name.fValue, QString());
    EXPECT_TRUE(name.IgnoreUpdate(QString()));

    // A list without any name does not count as agreeing: after "Sans" it makes the result mixed.
    TSingleNameList empty;
    name.Init();
    name.Add(plain1);
    name.Add(empty);
    EXPECT_EQ(name.fCombined, cpMultiple);
}

TEST(CombinedProperties, PairsAndPanose) {
    TCombinedPair pair;
    pair.Init();
    pair.Add(8, 1);
    EXPECT_EQ(pair.fCombined, cpSingle);
    EXPECT_TRUE(pair.Equals(8, 1));
    pair.Add(8, 1);
    EXPECT_EQ(pair.fCombined, cpSame);
    TCombinedPair copy = pair;
    EXPECT_TRUE(pair.Equals(copy));
    // The pair keeps a state for the whole and one for each half. With 8,1 and then 8,2 the first
    // half still agrees, so a caller can tell which half differs.
    pair.Add(8, 2);
    EXPECT_EQ(pair.fCombined, cpMultiple);
    EXPECT_EQ(pair.fMain.fCombined, cpSame);
    EXPECT_EQ(pair.fSub.fCombined, cpMultiple);

    TPanose panose;
    panose.FamilyType = 2;
    panose.Weight = 5;
    TCombinedPanose combined;
    combined.Init();
    combined.Add(panose);
    // After a single Add the whole already says cpSame while its fields say cpSingle, unlike the
    // simple types. To tell one source from several, look at a field.
    EXPECT_EQ(combined.fCombined, cpSame);
    EXPECT_EQ(combined.fWeight.fCombined, cpSingle);
    EXPECT_TRUE(combined.Equals(panose));
    combined.Add(panose);
    EXPECT_EQ(combined.fCombined, cpSame);
    TPanose heavier = panose;
    heavier.Weight = 8;
    combined.Add(heavier);
    EXPECT_EQ(combined.fCombined, cpMultiple);
    EXPECT_EQ(combined.fFamilyType.fCombined, cpSame);
    EXPECT_EQ(combined.fWeight.fCombined, cpMultiple);
}

TEST(CombinedProperties, AxisLocationsGrowOnDemand) {
    TCombinedMasterProperties master;
    master.Init(2);
    ASSERT_EQ(master.fAxesLocation.size(), 2u);
    // Index 3 grows the list from 2 to 4 entries. The skipped entry 2 is initialised to cpNone, so
    // it reads as having no value and not as 0.
    master.AddAxisValue(3, 400.0);
    ASSERT_EQ(master.fAxesLocation.size(), 4u);
    EXPECT_EQ(master.fAxesLocation[2].fCombined, cpNone);
    EXPECT_EQ(master.fAxesLocation[3].fCombined, cpSingle);
    EXPECT_EQ(master.fAxesLocation[3].fValue, 400.0);

    TCombinedInstanceProperties instance;
    instance.Init(1);
    instance.AddAxisValue(0, 1.0);
    instance.AddAxisValue(0, 2.0);
    EXPECT_EQ(instance.fAxesLocation[0].fCombined, cpMultiple);
    // A second Init clears the mixed state, so the same object can be used for another round.
    instance.Init(1);
    EXPECT_EQ(instance.fAxesLocation[0].fCombined, cpNone);
}

}  // namespace
}  // namespace qm
