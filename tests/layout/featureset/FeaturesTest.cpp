/*
 * Tests feature lists on their own, built with a null feature set: naming, counting, sorting,
 * display texts and stream records. Add fills a list and Names reads it back in list order, so a
 * single comparison covers both the names and their places.
 */
#include <gtest/gtest.h>

#include "layout/LayoutExceptions.h"
#include "layout/featureset/Features.h"
#include "layout/featureset/naming/NamingCounters.h"
#include "rtl/Streams.h"

using namespace qm;

namespace {

QStringList Names(const TOpenTypeFeatureList& aList) {
    QStringList names;
    for (TOpenTypeFeature* feature : aList)
        names << feature->Name();
    return names;
}

// The name is set as given, so tests can plant empty names and names that differ only in case.
TOpenTypeFeature* Add(TOpenTypeFeatureList& aList, const char* aTag, const QString& aName = {}) {
    auto* feature = aList.AddNew<TOpenTypeFeature>(nullptr, TOpenTypeFeatureTagRec(aTag));
    feature->SetName(aName);
    return feature;
}

TEST(FeaturesTest, PrettyNamesNumberSharedTags) {
    const QString kern = FeatureTagToIdentifier(TOpenTypeFeatureTagRec("kern"));
    const QString liga = FeatureTagToIdentifier(TOpenTypeFeatureTagRec("liga"));
    TOpenTypeFeatureList list(nullptr);
    Add(list, "kern", "mine");
    Add(list, "kern");
    Add(list, "liga", "MINE");
    // With true, existing names are thrown away. Two features share kern and get 1 and 2; liga
    // occurs once and gets no number.
    list.CreatePrettyNames(true);
    EXPECT_EQ(Names(list), (QStringList{kern + "1", kern + "2", liga}));

    TOpenTypeFeatureList kept(nullptr);
    Add(kept, "kern", "mine");
    Add(kept, "kern");
    Add(kept, "liga", "MINE");
    // With false, a usable name stays, so only one kern feature needs a new name and it starts at
    // 1.
    kept.CreatePrettyNames(false);
    // The third name is taken by the first, ignoring case.
    EXPECT_EQ(Names(kept), (QStringList{"mine", kern + "1", liga + "1"}));
}

TEST(FeaturesTest, NamingCountersCountPerTagAndType) {
    TFeatureNamingCounter features;
    const TOpenTypeFeatureTagRec kern("kern");
    const TOpenTypeFeatureTagRec liga("liga");
    EXPECT_EQ(features.GetCount(kern), 0);
    EXPECT_EQ(features.IncGetCount(kern), 1);
    EXPECT_EQ(features.IncGetCount(liga), 1);
    EXPECT_EQ(features.IncGetCount(kern), 2);
    EXPECT_EQ(features.GetCount(kern), 2);
    ASSERT_EQ(features.Entries().size(), 2u);
    EXPECT_EQ(features.Entries()[1].Feature, liga);

    TLookupNamingCounter lookups;
    // A lookup of the plain base class has a counter of its own, so its calls and those for
    // PairAdjustment each count 1, 2.
    TAbstractFeatureSetLookup unknown(nullptr);
    EXPECT_EQ(lookups.IncGetCount(TLookupKind::PairAdjustment), 1);
    EXPECT_EQ(lookups.IncGetCount(unknown), 1);
    EXPECT_EQ(lookups.IncGetCount(TLookupKind::PairAdjustment), 2);
    EXPECT_EQ(lookups.IncGetCount(unknown), 2);
}

TEST(FeaturesTest, UniqueNamesAndDigitBases) {
    // A base ending in a digit gets an underscore before the number, so ss01_1 is followed by
    // ss01_2. A base ending in a letter takes the number directly: Kern blocks kern, ignoring
    // case, and gives kern1. The flag true forces a number even when the name is free, starting at
    // the given 3.
    EXPECT_EQ(MakeUniqueFeatureName({"ss01_1"}, "", false, 1, "ss01"), "ss01_2");
    EXPECT_EQ(MakeUniqueFeatureName({"Kern"}, "kern", false, 1, "kern"), "kern1");
    EXPECT_EQ(MakeUniqueFeatureName({}, "kern", true, 3, "kern"), "kern3");
    EXPECT_EQ(MakeUniqueFeatureName({}, "kern", false, 1, "x"), "kern");

    TOpenTypeFeatureList list(nullptr);
    Add(list, "kern", "kern");
    TOpenTypeFeature* second = Add(list, "kern", "KERN");
    EXPECT_FALSE(list.HasUniqueName(second));
    list.ForceUniqueName(second);
    EXPECT_TRUE(list.HasUniqueName(second));
    EXPECT_EQ(list.FindByName("kern"), list[0]);
}

TEST(FeaturesTest, SortingByTagAndByNaturalName) {
    TOpenTypeFeatureList list(nullptr);
    Add(list, "liga", "liga10");
    Add(list, "kern", "Liga2");
    Add(list, "DFLT", "aalt");
    // Case is ignored and digits compare as numbers, so Liga2 comes before liga10; as plain text,
    // 10 would come before 2.
    list.SortByNaturalName();
    EXPECT_EQ(Names(list), (QStringList{"aalt", "Liga2", "liga10"}));
    list.SortByTag();
    EXPECT_EQ(Names(list), (QStringList{"aalt", "Liga2", "liga10"}));
    EXPECT_EQ(list[0]->Tag(), TOpenTypeFeatureTagRec("DFLT"));
    EXPECT_EQ(list[1]->Tag(), TOpenTypeFeatureTagRec("kern"));
}

TEST(FeaturesTest, DisplayNames) {
    TOpenTypeFeatureList list(nullptr);
    TOpenTypeFeature* feature = Add(list, "kern");
    EXPECT_EQ(feature->DisplayName(), FeatureTagToDisplayName(feature->Tag()) + " (" +
                                          FeatureTagToStr(feature->Tag()) + ")");
    feature->SetName("Kerning");
    EXPECT_EQ(feature->DisplayNameEx(), "Kerning (kern) <- not used!");
    // The remark about being unused hangs on the reference count, which this call raises from
    // zero.
    feature->Reference();
    EXPECT_EQ(feature->DisplayNameEx(), "Kerning (kern)");
}

TEST(FeaturesTest, RecordsRoundTripAndCheckIds) {
    TFeatureSetLookupList lookups(nullptr);
    TOpenTypeFeatureList list(nullptr);
    TOpenTypeFeature* kern = Add(list, "kern", "kern");
    kern->SetFeatureParams(QByteArray::fromHex("00010002"));
    Add(list, "liga", "liga")->SetComment("ligatures");
    TMemoryStream first;
    list.SaveToProjectStream(first);
    first.SetPosition(0);
    TOpenTypeFeatureList copy(nullptr);
    copy.LoadFromProjectStream(first, kFeatureSetStreamVersion, lookups);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy[0]->Tag(), TOpenTypeFeatureTagRec("kern"));
    EXPECT_EQ(copy[0]->FeatureParams(), QByteArray::fromHex("00010002"));
    EXPECT_EQ(copy[1]->Comment(), "ligatures");
    TMemoryStream second;
    copy.SaveToProjectStream(second);
    EXPECT_EQ(second.Bytes(), first.Bytes());

    TOpenTypeFeatureReferenceList refs(nullptr);
    // Integers are little-endian: a count, then feature indexes. The list read against has two
    // features, so index 1 is the last valid one and 2 is refused. The third stream announces
    // 2147483647 records and holds none.
    const char* cases[][2] = {
        {"0100000001000000", "no exception"},
        {"0100000002000000", "EFeatureSetException: Kerning feature index out of bounds (2)"},
        {"ffffff7f",
         "EFeatureSetException: Feature set data corrupted: 2147483647 records announced"},
    };
    for (const auto& c : cases) {
        TMemoryStream stream(QByteArray::fromHex(c[0]));
        EXPECT_EQ(test::MessageOf([&] { refs.LoadFromProjectStream(stream, copy); }),
                  QString::fromLatin1(c[1]));
    }
}

}  // namespace
