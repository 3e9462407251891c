// The lookup classes a process registers: every kind is read back from its
// table and type as itself, every other type of a table as that table's
// unknown lookup, and a class whose kind stands for no table's type is refused
// before it can take the unknown lookups' place.
#include <gtest/gtest.h>

#include <map>

#include "layout/LayoutExceptions.h"
#include "layout/lookups/FeatureSetLookup.h"
#include "layout/lookups/LookupKind.h"
#include "layout/lookups/LookupRegistry.h"

using namespace qm;

namespace {

template <int32_t Kind>
class TKindLookup : public TAbstractFeatureSetLookup {
public:
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    TLookupKind GetLookupType() const override { return TLookupKind(Kind); }
};

std::unique_ptr<TAbstractFeatureSetLookup> Make(const TLookupFactory& aFactory) {
    return aFactory(nullptr);
}

// What a table's lookup type is read as: the kind's class for the kind's
// type, extensions and plain context lookups their own, the unknown lookup of
// the table otherwise.
void CheckRegistry(const TLookupRegistry& aRegistry) {
    std::map<std::pair<TLookupType, int>, int32_t> kinds;
    for (int32_t kind = 0; kind <= 255; ++kind) {
        if (!aRegistry.HasKind(TLookupKind(kind))) continue;
        SCOPED_TRACE(kind);
        bool isGSUB = false;
        int number = 0;
        LookupTypeToSpec(TLookupKind(kind), isGSUB, number);
        ASSERT_NE(number, 0);
        const auto lookup = Make(aRegistry.ByKind(TLookupKind(kind)));
        EXPECT_EQ(int32_t(lookup->GetLookupType()), kind);
        EXPECT_EQ(lookup->IsGSUB(), isGSUB);
        EXPECT_EQ(lookup->IsGPOS(), !isGSUB);
        const TLookupType table = isGSUB ? TLookupType::ltGSUB : TLookupType::ltGPOS;
        EXPECT_EQ(int32_t(Make(aRegistry.ByTableType(table, uint16_t(number)))->GetLookupType()),
                  kind);
        kinds[{table, number}] = kind;
    }
    // Extension and plain context lookups, which only a table holds.
    const std::map<std::pair<TLookupType, int>, int32_t> tableOnly = {
        {{TLookupType::ltGSUB, 7}, 255},
        {{TLookupType::ltGPOS, 9}, 255},
        {{TLookupType::ltGSUB, 5}, 15},
        {{TLookupType::ltGPOS, 7}, 5}};
    for (const TLookupType table : {TLookupType::ltGSUB, TLookupType::ltGPOS})
        for (int type = 0; type <= 20; ++type) {
            if (kinds.count({table, type}) > 0) continue;
            SCOPED_TRACE(testing::Message()
                         << (table == TLookupType::ltGSUB ? "GSUB " : "GPOS ") << type);
            const auto lookup = Make(aRegistry.ByTableType(table, uint16_t(type)));
            const auto only = tableOnly.find({table, type});
            EXPECT_EQ(int32_t(lookup->GetLookupType()), only != tableOnly.end() ? only->second : 0);
            if (only == tableOnly.end() || only->second != 255) {
                EXPECT_EQ(lookup->IsGSUB(), table == TLookupType::ltGSUB);
                EXPECT_EQ(lookup->IsGPOS(), table == TLookupType::ltGPOS);
            }
        }
}

TEST(LookupRegistryTest, TheProcesssRegistryReadsEveryTypeAsItsOwn) {
    EXPECT_NO_THROW(LayoutLookups().CheckFallbacks());
    CheckRegistry(LayoutLookups());
    // The kinds a project names.
    for (const int32_t kind : {1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 17})
        EXPECT_TRUE(LayoutLookups().HasKind(TLookupKind(kind))) << kind;
}

TEST(LookupRegistryTest, AKindWithoutALookupTypeIsRefused) {
    TLookupRegistry lookups;
    FillLayoutLookups(lookups);
    // 0 and 255 have rows, but no lookup type of their own: registered, they
    // would take the unknown lookups' type 0.
    EXPECT_THROW(lookups.Add<TKindLookup<9>>(TLookupKind(9)), EFeatureSetException);
    EXPECT_THROW(lookups.Add<TKindLookup<18>>(TLookupKind(18)), EFeatureSetException);
    EXPECT_THROW(lookups.Add<TKindLookup<0>>(TLookupKind(0)), EFeatureSetException);
    EXPECT_THROW(lookups.Add<TKindLookup<255>>(TLookupKind(255)), EFeatureSetException);
    EXPECT_THROW(lookups.Add<TKindLookup<-1>>(TLookupKind(-1)), EFeatureSetException);
    CheckRegistry(lookups);
    // A kind with its row is taken, in place of the one before.
    lookups.Add<TKindLookup<13>>(TLookupKind(13));
    EXPECT_NE(dynamic_cast<TKindLookup<13>*>(Make(lookups.GSUBType(3)).get()), nullptr);
}

TEST(LookupRegistryTest, ARegistryWithoutItsUnknownLookupsIsRefused) {
    TLookupRegistry lookups;
    EXPECT_THROW(lookups.CheckFallbacks(), EFeatureSetException);
    lookups.AddTableOnly<TKindLookup<0>>(TLookupType::ltGSUB, 0);
    EXPECT_THROW(lookups.CheckFallbacks(), EFeatureSetException);
    lookups.AddTableOnly<TKindLookup<0>>(TLookupType::ltGPOS, 0);
    EXPECT_NO_THROW(lookups.CheckFallbacks());
}

TEST(LookupKindTest, TablesTypesNamesAndIcons) {
    EXPECT_TRUE(IsGPOSLookupType(TLookupKind::ContextPositioning));
    EXPECT_FALSE(IsGPOSLookupType(TLookupKind::SingleSubstitution));
    EXPECT_TRUE(IsGSUBLookupType(TLookupKind::ReverseChainingContext));
    EXPECT_FALSE(IsGSUBLookupType(TLookupKind::Extension));
    EXPECT_FALSE(IsGSUBLookupType(TLookupKind::Unknown));
    EXPECT_FALSE(IsGPOSLookupType(TLookupKind(9)));
    EXPECT_FALSE(IsGSUBLookupType(TLookupKind(18)));
    for (int kind : {5, 8, 15, 16, 17})
        EXPECT_TRUE(IsChainedContextLookupType(TLookupKind(kind))) << kind;
    EXPECT_FALSE(IsChainedContextLookupType(TLookupKind::Ligature));
    EXPECT_EQ(LookupTypeToName(TLookupKind::MarkToLigature), QStringLiteral("MarkToLigature"));
    EXPECT_EQ(LookupTypeToName(TLookupKind::Extension), QStringLiteral("Extension"));
    EXPECT_EQ(LookupTypeToName(TLookupKind(9)), QString());
    bool isGSUB = false;
    int number = -1;
    LookupTypeToSpec(TLookupKind::MarkToBase, isGSUB, number);
    EXPECT_FALSE(isGSUB);
    EXPECT_EQ(number, 4);
    LookupTypeToSpec(TLookupKind::ChainingContext, isGSUB, number);
    EXPECT_TRUE(isGSUB);
    EXPECT_EQ(number, 6);
    LookupTypeToSpec(TLookupKind::Extension, isGSUB, number);
    EXPECT_TRUE(isGSUB);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(LookupTypeToSpecNumber(TLookupKind::CursiveAttachment), 3);
    EXPECT_EQ(LookupImageIndex(3), 183);
    EXPECT_EQ(LookupTypeImageIndex(TLookupKind::ChainedContextPositioning), 190);
    EXPECT_EQ(LookupTypeImageIndex(TLookupKind::Ligature), 194);
    EXPECT_EQ(LookupTypeImageIndex(TLookupKind::ReverseChainingContext), 183);
    EXPECT_EQ(LookupTypeImageIndex(TLookupKind(9)), 183);
}

TEST(LookupKindTest, EachKindFindsItsOwnRowAndOtherNumbersNone) {
    for (const TLookupKindRow& row : kLookupKinds)
        EXPECT_EQ(LookupKindRow(row.Kind), &row) << row.Name;
    // 0x10001 shares its low byte with SingleAdjustment.
    for (const int32_t number : {-1, 9, 10, 254, 256, 0x10001})
        EXPECT_EQ(LookupKindRow(TLookupKind(number)), nullptr) << number;
}

}  // namespace

// The kinds' names, tables, numbers and icons as the layout tree and the
// writer read them; a number that is no kind has none of them.
TEST(LookupKinds, NamesTablesNumbersAndIcons) {
    struct TCase {
        int32_t Kind;
        const char* Name;
        char Table;  // 'P' GPOS, 'S' GSUB, '-' neither
        int Number, Image;
        bool Chained;
    };
    const TCase cases[] = {
        {0, "Unknown", '-', 0, 183, false},
        {1, "SingleAdjustment", 'P', 1, 184, false},
        {3, "MarkToBase", 'P', 4, 186, false},
        {5, "ChainedContextPositioning", 'P', 8, 190, true},
        {7, "CursiveAttachment", 'P', 3, 189, false},
        {8, "ContextPositioning", 'P', 7, 183, true},
        {11, "SingleSubstitution", 'S', 1, 191, false},
        {15, "ChainingContext", 'S', 6, 195, true},
        {16, "Context", 'S', 5, 183, true},
        {17, "ReverseChainingContext", 'S', 8, 183, true},
        {255, "Extension", '-', 0, 183, false},
        {9, "", '-', 0, 183, false},
    };
    for (const TCase& c : cases) {
        const auto kind = TLookupKind(c.Kind);
        EXPECT_EQ(LookupTypeToName(kind), QString::fromLatin1(c.Name)) << c.Kind;
        EXPECT_EQ(IsGPOSLookupType(kind), c.Table == 'P') << c.Kind;
        EXPECT_EQ(IsGSUBLookupType(kind), c.Table == 'S') << c.Kind;
        EXPECT_EQ(IsUnknownLookupType(kind), c.Kind == 0) << c.Kind;
        EXPECT_EQ(IsChainedContextLookupType(kind), c.Chained) << c.Kind;
        bool isGSUB = false;
        int number = -1;
        LookupTypeToSpec(kind, isGSUB, number);
        EXPECT_EQ(isGSUB, c.Table != 'P') << c.Kind;
        EXPECT_EQ(number, c.Number) << c.Kind;
        EXPECT_EQ(LookupTypeToSpecNumber(kind), c.Number) << c.Kind;
        EXPECT_EQ(LookupTypeImageIndex(kind), c.Image) << c.Kind;
    }
}
