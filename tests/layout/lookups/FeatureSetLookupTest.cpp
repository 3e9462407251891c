#include <gtest/gtest.h>

#include "layout/LayoutExceptions.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gsub/LigatureSubstitution.h"
#include "layout/lookups/ContextLookup.h"
#include "layout/lookups/ContextRule.h"
#include "layout/lookups/FeatureSetLookup.h"
#include "layout/lookups/LookupRegistry.h"
#include "rtl/Streams.h"

using namespace qm;

namespace {

// A sub-table and lookup standing in for pair adjustment; ligature
// substitution (code 14) is the real class.
class TCountingSub : public TAbstractFeatureSetLookupSub {
public:
    using TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub;
    // -1 means that no full count is known, which is also what a lookup without sub-tables
    // reports. Tests set it directly to steer the lookup's own count.
    int32_t Full = -1;
    int32_t FullItemCount() const override { return Full; }
};

// The template argument becomes the reported kind, so one class can serve whatever type number a
// test needs.
template <int32_t Type>
class TTestLookup : public TAbstractFeatureSetLookup {
public:
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    TLookupKind GetLookupType() const override { return TLookupKind(Type); }
    // Passing this makes the new sub-table's parent the lookup that created it.
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override {
        return std::make_unique<TCountingSub>(FeatureSet(), this);
    }
};

class FeatureSetLookupTest : public ::testing::Test {
protected:
    template <int32_t Type>
    TAbstractFeatureSetLookup* Add(const QString& aName) {
        // The name is set as given, with no check for blanks or duplicates, so tests can build the
        // clashes that the naming methods have to resolve.
        TAbstractFeatureSetLookup* lookup = nullptr;
        if constexpr (Type == 14)
            lookup = fLookups.AddNew<TGSUBLigatureLookup>(nullptr);
        else
            lookup = fLookups.AddNew<TTestLookup<Type>>(nullptr);
        lookup->SetName(aName);
        return lookup;
    }
    QStringList Names() const {
        QStringList names;
        for (TAbstractFeatureSetLookup* lookup : fLookups)
            names << lookup->Name();
        return names;
    }
    // Works on a copy, so the registry that LayoutLookups() hands out keeps its own pair
    // adjustment class. Adding kind 2 replaces that row in the copy only.
    static TLookupRegistry StandIns() {
        TLookupRegistry lookups = LayoutLookups();
        lookups.Add<TTestLookup<2>>(TLookupKind(2));
        return lookups;
    }

    TLookupRegistry fRegistry = StandIns();
    TLookupRegistryStandIn fStandIn{fRegistry};
    TFeatureSetLookupList fLookups{nullptr};
};

TEST_F(FeatureSetLookupTest, PrettyNamesCountPerType) {
    Add<2>("");
    Add<2>("  ");
    Add<2>("Kern");
    Add<14>("");
    // With false only blank names are filled in, and a name of nothing but spaces counts as blank.
    // Each type has its own counter, so the ligature starts at 1 again.
    fLookups.CreatePrettyNames(false);
    EXPECT_EQ(Names(), (QStringList{"PairAdjustment1", "PairAdjustment2", "Kern", "Ligature1"}));
    // With true every name is replaced, so "Kern", the third lookup of its type, becomes
    // PairAdjustment3.
    fLookups.CreatePrettyNames(true);
    EXPECT_EQ(Names(),
              (QStringList{"PairAdjustment1", "PairAdjustment2", "PairAdjustment3", "Ligature1"}));
}

TEST_F(FeatureSetLookupTest, UniqueNamesIgnoreCase) {
    Add<2>("kern");
    Add<2>("Kern_1");
    TAbstractFeatureSetLookup* last = Add<2>("kern");
    // "kern" is taken by the first lookup and "kern_1" by "Kern_1" when case is ignored, so the
    // first free suffix is 2.
    fLookups.ForceUniqueName(last, false);
    EXPECT_EQ(last->Name(), "kern_2");
    TAbstractFeatureSetLookup* unnamed = Add<14>("");
    fLookups.ForceUniqueName(unnamed, true);
    EXPECT_EQ(unnamed->Name(), "Ligature1");
    // Lookup by name does respect case, unlike the uniqueness check above.
    EXPECT_EQ(fLookups.FindByName("Kern_1"), fLookups.Items(1));
    EXPECT_EQ(fLookups.FindByName("KERN_1"), nullptr);
}

TEST_F(FeatureSetLookupTest, FirstUseNamesTheLookupAndGivesItASubTable) {
    Add<14>("Ligature1");
    TAbstractFeatureSetLookup* liga = Add<14>("");
    // The blank name would become Ligature1, which is taken, so the next number is used.
    fLookups.InitForFirstUse(liga);
    EXPECT_EQ(liga->Name(), "Ligature2");
    ASSERT_EQ(liga->SubTables().Count(), 1);
    EXPECT_EQ(liga->SubTables()[0]->Name(), "Subtable 1");
    EXPECT_EQ(liga->SubTables()[0]->Parent(), liga);
    TAbstractFeatureSetLookup* named = Add<14>("mine");
    fLookups.InitForFirstUse(named);
    EXPECT_EQ(named->Name(), "mine") << "a unique name stays";

    TAbstractFeatureSetLookup* context = fLookups.AddNew<TGSUBChainedContextLookup>(nullptr);
    // A context lookup gets one rule inside its first sub-table as well. An unfilled rule does not
    // stop the sub-table from counting as empty.
    fLookups.InitForFirstUse(context);
    EXPECT_EQ(context->Name(), "ChainingContext1");
    ASSERT_EQ(context->SubTables().Count(), 1);
    auto* sub = dynamic_cast<TAbstractContextBaseLookupSub*>(context->SubTables()[0]);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->Rules().Count(), 1);
    EXPECT_EQ(sub->Rules()[0]->Name(), "Rule 1");
    EXPECT_TRUE(sub->Empty()) << "the rule is there to be filled in";
}

TEST_F(FeatureSetLookupTest, ReferenceRangesAddOnceAndRemoveAtAnyPlace) {
    std::vector<TAbstractFeatureSetLookup*> all;
    for (const char* name : {"a", "b", "c", "d"})
        all.push_back(Add<2>(name));
    TAbstractFeatureSetLookup* other = Add<14>("x");
    // One-letter names let the whole list be compared as a single string, order included.
    const auto letters = [](const TFeatureSetLookupReferenceList& aList) {
        QString result;
        for (TAbstractFeatureSetLookup* lookup : aList)
            result += lookup->Name();
        return result;
    };
    const auto pick = [&](const char* aNames) {
        std::vector<TAbstractFeatureSetLookup*> result;
        for (const char* name = aNames; *name != 0; ++name)
            result.push_back(*name == '0' ? nullptr : fLookups.FindByName(QString(QChar(*name))));
        return result;
    };
    // '0' stands for a nil entry; "*" for the list itself.
    const struct {
        const char* Range;
        const char* Left;
    } removals[] = {
        {"a", "bcd"},   {"d", "abc"}, {"ad", "bc"}, {"da", "bc"}, {"bb", "acd"},
        {"x0", "abcd"}, {"", "abcd"}, {"*", ""},    {"dcba", ""},
    };
    for (const auto& r : removals) {
        // A fresh list for each row keeps one removal from affecting the next.
        TFeatureSetLookupReferenceList refs(nullptr);
        refs.AddUniqueRange(all);
        // Wrapping in QByteArray compares the characters; == on two const char pointers would
        // compare addresses.
        if (QByteArray(r.Range) == "*")
            refs.RemoveRange(refs);
        else
            refs.RemoveRange(pick(r.Range));
        EXPECT_EQ(letters(refs), QString::fromLatin1(r.Left)) << r.Range;
    }

    TFeatureSetLookupReferenceList refs(nullptr);
    refs.AddUniqueRange(pick("ba"));
    // Starting from "ba": a is already there, the nil is skipped, x is appended, and c goes in
    // once although it is given twice, leaving "baxc".
    refs.AddUniqueRange(pick("a0xcc"));
    EXPECT_EQ(letters(refs), "baxc");
    refs.AddUniqueRange(refs);
    EXPECT_EQ(letters(refs), "baxc") << "adding the list to itself adds nothing";
    EXPECT_EQ(refs[2], other);
}

TEST_F(FeatureSetLookupTest, ReferencesByTypeAndTheFlagsInUse) {
    TAbstractFeatureSetLookup* ligature = Add<14>("lig");
    TAbstractFeatureSetLookup* pairB = Add<2>("pairB");
    TAbstractFeatureSetLookup* pairA = Add<2>("pairA");
    fLookups.RebuildIds();
    TFeatureSetLookupReferenceList refs(nullptr);
    refs.AppendByRef(fLookups);
    refs.AppendByRef(fLookups);
    EXPECT_EQ(refs.Count(), 6) << "appending keeps repeats";
    // Assigning replaces: from the lookup list, from another reference list,
    // and from the list itself, which keeps what it holds.
    refs.AssignByRef(fLookups);
    EXPECT_EQ(refs.Count(), 3);
    TFeatureSetLookupReferenceList copy(nullptr);
    copy.Add(pairA);
    copy.AssignByRef(refs);
    ASSERT_EQ(copy.Count(), 3);
    for (qsizetype i = 0; i < 3; ++i)
        EXPECT_EQ(copy[i], fLookups.Items(i));
    copy.AssignByRef(copy);
    EXPECT_EQ(copy.Count(), 3);
    refs.Clear();
    // Added out of order on purpose. Type 2 sorts before 14, and pairB comes before pairA because
    // it was added to the list earlier, not because of its name.
    refs.Add(ligature);
    refs.Add(pairA);
    refs.Add(pairB);
    refs.SortByType();
    EXPECT_EQ(refs[0], pairB) << "by type, then by id";
    EXPECT_EQ(refs[1], pairA);
    EXPECT_EQ(refs[2], ligature);

    EXPECT_EQ(fLookups.UsedLookupFlags(), 0);
    ligature->SetFlags(0x0008);
    // The flags in use are the union over all lookups: 0x0008 | 0x000A gives 0x000A.
    pairA->SetFlags(0x0002 | 0x0008);
    EXPECT_EQ(fLookups.UsedLookupFlags(), 0x000A);
}

TEST_F(FeatureSetLookupTest, SubTablesNamesCountsAndMerging) {
    TAbstractFeatureSetLookup* pair = Add<2>("pair");
    EXPECT_TRUE(pair->Empty());
    EXPECT_EQ(pair->ContextInputCount(), 1);
    EXPECT_EQ(pair->FullItemCount(), -1);
    pair->AddSubTable();
    pair->AddSubTable();
    EXPECT_EQ(pair->AddSubTable()->Name(), "Subtable 3");
    // The downcast holds because these sub-tables come from TTestLookup::CreateSubTable. After the
    // merge below, indexes 3 to 5 are ligature sub-tables and must not be cast this way.
    static_cast<TCountingSub*>(pair->SubTables()[0])->Full = 4;
    static_cast<TCountingSub*>(pair->SubTables()[2])->Full = 5;
    EXPECT_EQ(pair->FullItemCount(), 4);  // the second has no full count
    EXPECT_EQ(pair->DisplayNameEx(), "pair (0/4) <- not used!");

    TAbstractFeatureSetLookup* liga = Add<14>("liga");
    for (int i = 0; i < 3; ++i)
        liga->AddSubTable();
    // Merging moves the sub-tables: 3 + 3 gives 6 here and leaves the source empty. Moved ones
    // take the source's name plus their 1-based place in it, and their parent changes.
    pair->MergeWith(liga);
    EXPECT_TRUE(liga->Empty());
    ASSERT_EQ(pair->SubTables().Count(), 6);
    EXPECT_EQ(pair->SubTables()[3]->Name(), "liga_1");
    EXPECT_EQ(pair->SubTables()[5]->Name(), "liga_3");
    EXPECT_EQ(pair->SubTables()[5]->Parent(), pair);
    pair->SubTables()[1]->SetName("");
    pair->CreatePrettySubTableNames(false);
    EXPECT_EQ(pair->SubTables()[1]->Name(), "Subtable 2");
    EXPECT_EQ(pair->SubTables()[3]->Name(), "liga_1");
    pair->RemoveEmptySubTables();
    EXPECT_TRUE(pair->Empty());
}

TEST_F(FeatureSetLookupTest, FilterClassDrivesTheMarkFilteringFlag) {
    TAbstractFeatureSetLookup* lookup = Add<2>("marks");
    // This class lives on the stack and dies before the fixture's lookups, so the lookup must not
    // still point to it when the test ends.
    TGlyphClass filter(nullptr, gcsGDEF);
    lookup->SetFilterClass(&filter);
    EXPECT_EQ(lookup->Flags(), lfUseMarkFilteringSet);
    lookup->SetFilterClass(nullptr);
    EXPECT_EQ(lookup->Flags(), 0);
    lookup->SetFilterClass(&filter);
    lookup->SetFlags(lookup->Flags() | lfIgnoreMarks);
    // Ignoring marks wins over filtering them, so the class is dropped. The filtering flag stays
    // set until UpdateFlags brings it in line with the missing class.
    lookup->NormalizeMarks();
    EXPECT_EQ(lookup->FilterClass(), nullptr);
    EXPECT_EQ(lookup->Flags(), lfIgnoreMarks | lfUseMarkFilteringSet);
    lookup->UpdateFlags();
    EXPECT_EQ(lookup->Flags(), lfIgnoreMarks);
}

TEST_F(FeatureSetLookupTest, UnsupportedTypesRaise) {
    for (int32_t type : {0, 8, 9, 16, 255, 264}) {
        // The message shows only the low byte of the kind, so 264 (256 + 8) is reported as 8.
        const QString expected =
            QStringLiteral("EFeatureSetException: Unsupported Lookup type \"%1\"").arg(type & 0xFF);
        EXPECT_EQ(test::MessageOf([&] { LayoutLookups().ByKind(TLookupKind(type)); }), expected);
    }
    EXPECT_EQ(LayoutLookups().ByKind(TLookupKind::PairAdjustment)(nullptr)->GetLookupType(),
              TLookupKind::PairAdjustment);
}

TEST_F(FeatureSetLookupTest, ProjectRecordsRoundTrip) {
    TAbstractFeatureSetLookup* pair = Add<2>("kern");
    pair->SetComment(QStringLiteral("optical kerning"));
    pair->SetFlags(lfIgnoreMarks);
    pair->AddSubTable();
    Add<14>("liga")->AddSubTable("ligatures");
    TMemoryStream first;
    fLookups.SaveToProjectStream(first);

    TFeatureSetLookupList copy(nullptr);
    // Saving leaves the position at the end, so the stream is rewound before it is read.
    first.SetPosition(0);
    copy.LoadFromProjectStream(first, kFeatureSetStreamVersion);
    EXPECT_EQ(first.Position(), first.Size());
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy[0]->Comment(), "optical kerning");
    EXPECT_EQ(copy[0]->Flags(), lfIgnoreMarks);
    EXPECT_EQ(copy[1]->GetLookupType(), TLookupKind::Ligature);
    EXPECT_EQ(copy[1]->SubTables()[0]->Name(), "ligatures");
    TMemoryStream second;
    copy.SaveToProjectStream(second);
    // Identical bytes from a second save also cover the fields not compared one by one above.
    EXPECT_EQ(second.Bytes(), first.Bytes());

    // A count the stream cannot hold raises before anything is allocated.
    TMemoryStream huge(QByteArray::fromHex("ffffff7f"));
    // The four bytes are a little-endian count of 2147483647 with no records behind it.
    EXPECT_THROW(copy.LoadFromProjectStream(huge, kFeatureSetStreamVersion), EFeatureSetException);
}

TEST_F(FeatureSetLookupTest, ReferenceListsCheckTheirIndexes) {
    Add<2>("a");
    Add<14>("b");
    TFeatureSetLookupReferenceList refs(nullptr);
    struct Case {
        // Little-endian 32-bit numbers: a count, then that many list indexes. The first case reads
        // as 2 entries, indexes 1 and 0. With two lookups in the list, 2 is just past the end and
        // ffffffff reads as -1, so both bounds are tested.
        const char* Hex;
        const char* Message;
    };
    const Case cases[] = {
        {"020000000100000000000000", "no exception"},
        {"0100000002000000", "EFeatureSetException: Lookup index out of bounds (2)"},
        {"01000000ffffffff", "EFeatureSetException: Lookup index out of bounds (-1)"},
    };
    for (const Case& c : cases) {
        TMemoryStream stream(QByteArray::fromHex(c.Hex));
        EXPECT_EQ(test::MessageOf([&] { refs.LoadFromProjectStream(stream, fLookups); }),
                  QString::fromLatin1(c.Message));
    }
    TMemoryStream stream(QByteArray::fromHex("020000000100000000000000"));
    refs.LoadFromProjectStream(stream, fLookups);
    EXPECT_TRUE(refs.ContainsLookupType(TLookupType::ltGPOS));
    // Puts the references, loaded as 1, 0, into the order of the lookup list. The bytes saved
    // below therefore hold count 2, then 0, then 1.
    refs.ForceFeatureLookupOrder(fLookups);
    EXPECT_EQ(refs[0], fLookups[0]);
    fLookups.RebuildIds();
    TMemoryStream out;
    refs.SaveToProjectStream(out);
    EXPECT_EQ(out.Bytes().toHex(), QByteArray("020000000000000001000000"));
}

}  // namespace
