// The lookup classes a process registers: every kind is read back from its
// table and type as itself, every other type of a table as that table's
// unknown lookup, and a class whose kind stands for no table's type is refused
// before it can take the unknown lookups' place.
#include <gtest/gtest.h>

#include <map>

#include "fontdata/registries/OpenTypeLookupTypes.h"
#include "layout/LayoutExceptions.h"
#include "layout/lookups/FeatureSetLookup.h"
#include "layout/lookups/LookupRegistry.h"

using namespace qm;

namespace {

template <int32_t Kind>
class TKindLookup : public TAbstractFeatureSetLookup {
public:
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    int32_t GetLookupType() const override { return Kind; }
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
        if (!aRegistry.HasKind(kind)) continue;
        SCOPED_TRACE(kind);
        bool isGSUB = false;
        int number = 0;
        LookupTypeToSpec(kind, isGSUB, number);
        ASSERT_NE(number, 0);
        const auto lookup = Make(aRegistry.ByKind(kind));
        EXPECT_EQ(lookup->GetLookupType(), kind);
        EXPECT_EQ(lookup->IsGSUB(), isGSUB);
        EXPECT_EQ(lookup->IsGPOS(), !isGSUB);
        const TLookupType table = isGSUB ? TLookupType::ltGSUB : TLookupType::ltGPOS;
        EXPECT_EQ(Make(aRegistry.ByTableType(table, uint16_t(number)))->GetLookupType(), kind);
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
            EXPECT_EQ(lookup->GetLookupType(), only != tableOnly.end() ? only->second : 0);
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
        EXPECT_TRUE(LayoutLookups().HasKind(kind)) << kind;
}

TEST(LookupRegistryTest, AKindWithoutALookupTypeIsRefused) {
    TLookupRegistry lookups;
    FillLayoutLookups(lookups);
    // 0 and 255 have rows, but no lookup type of their own: registered, they
    // would take the unknown lookups' type 0.
    EXPECT_THROW(lookups.Add<TKindLookup<9>>(9), EFeatureSetException);
    EXPECT_THROW(lookups.Add<TKindLookup<18>>(18), EFeatureSetException);
    EXPECT_THROW(lookups.Add<TKindLookup<0>>(0), EFeatureSetException);
    EXPECT_THROW(lookups.Add<TKindLookup<255>>(255), EFeatureSetException);
    EXPECT_THROW(lookups.Add<TKindLookup<-1>>(-1), EFeatureSetException);
    CheckRegistry(lookups);
    // A kind with its row is taken, in place of the one before.
    lookups.Add<TKindLookup<13>>(13);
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

}  // namespace
