/*
 * Checks how a font's feature set ties scripts, languages, features, lookups and glyph classes
 * together, and how that net of references survives editing, saving, loading, copying and undo. A
 * shared fixture builds an eight-glyph font with a lookup registry put in place beforehand, and a
 * filling helper gives many of the tests the same small but complete set. Streams are compared
 * byte for byte, while copies are also checked by pointer, since a reference must lead into the
 * new set and not back to its source. Further tests cover the glyph names suggested from lookups
 * and the flat list of lookup uses.
 */
#include <gtest/gtest.h>

#include "fontdata/NameDataTypes.h"
#include "fontdata/NumericLists.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/LayoutExceptions.h"
#include "layout/featureset/FeatureArray.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gsub/MakingLookups.h"
#include "layout/lookups/LookupRegistry.h"
#include "rtl/Streams.h"

using namespace qm;

namespace {

// Stand-ins for the lookup-type classes: a GPOS and a GSUB kind whose
// sub-tables carry nothing but their names.
template <int32_t Type>
class TPlainLookup : public TAbstractFeatureSetLookup {
public:
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    // The kind comes from the template argument, so one class body can serve both registered
    // kinds, 1 and 11.
    TLookupKind GetLookupType() const override { return TLookupKind(Type); }
};

const TOpenTypeScriptTag kLatn("latn");
const TOpenTypeScriptTag kDflt("DFLT");
const TOpenTypeFeatureTagRec kKern("kern");
// A zero tag stands for the default language: a language added under it is the one
// DefaultLanguage() returns.
const TOpenTypeLanguageTag kDefault(uint32_t(0));

// Each test gets a fresh fixture object, so sets, names and reference counts never carry over from
// one test to the next.
class FeatureSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        fFont.SetGlyphCount(8);
        // Index and name agree, Items(3) being "g3", so the texts and glyph numbers expected in
        // the tests can be read against each other.
        for (int32_t i = 0; i < 8; ++i)
            fFont.Items(i)->SetName(QStringLiteral("g%1").arg(i));
    }
    TOpenTypeFeatureSet& Set() { return fFont.FeatureSet(); }
    // Adds a lookup with one sub-table to the set. It is in no feature yet; tests connect it
    // themselves. Names may repeat, which the deletion test relies on.
    TAbstractFeatureSetLookup* Lookup(int32_t aType, const QString& aName) {
        TAbstractFeatureSetLookup* lookup = Set().AddLookup(TLookupKind(aType));
        lookup->SetName(aName);
        lookup->AddSubTable();
        return lookup;
    }
    // Scripts latn (default and TRK) and DFLT, features liga and kern, a GPOS
    // lookup with a filter class and a GSUB lookup, a class and a single class.
    void Fill(TOpenTypeFeatureSet& aSet) {
        // latn goes in before DFLT on purpose for the tests that later expect DFLT at the front.
        TOpenTypeFeatureScript* latn = aSet.AddScript(kLatn);
        latn->AddLanguage(kDefault);
        TOpenTypeFeature* liga = aSet.AddFeature(TOpenTypeFeatureTagRec("liga"), false);
        liga->SetName("liga");
        latn->DefaultLanguage()->Features().Add(liga);
        latn->AddLanguage(TOpenTypeLanguageTag("TRK "));
        aSet.AddScript(kDflt)->AddLanguage(kDefault);
        // The class is created with the set as its owner and holds g3 and g4 in that order. The
        // undo test depends on g3 being first.
        TGlyphClass* marks = aSet.GlyphClasses().AddNew<TGlyphClass>(&aSet, gcsFont);
        marks->SetName("marks");
        marks->AddGlyphByID(3);
        marks->AddGlyphByID(4);
        aSet.GlyphClasses().ForceByGlyphId(5);
        TAbstractFeatureSetLookup* kern = aSet.AddLookup(TLookupKind::SingleAdjustment);
        kern->SetName("latn_kern");
        kern->AddSubTable();
        // This makes a reference from a lookup to a class, which loading, copying, class removal
        // and undo must each keep right or clear.
        kern->SetFilterClass(marks);
        TAbstractFeatureSetLookup* ligatures = aSet.AddLookup(TLookupKind::SingleSubstitution);
        ligatures->SetName("ligatures");
        ligatures->AddSubTable("first");
        liga->Lookups().Add(ligatures);
        // Runs after both scripts and the TRK language exist, because the call hands the new kern
        // feature to those already present. Done earlier, DFLT and TRK would go without it and the
        // counts in the flat view test would change.
        aSet.AddLookupToFeature(kLatn, kKern, false, kern);
    }
    QByteArray Saved(TOpenTypeFeatureSet& aSet) {
        TMemoryStream stream;
        aSet.SaveToProjectStreamEx(stream);
        return stream.Bytes();
    }

    // Works on a copy of the layout registry, so adding the two plain kinds leaves the registry
    // returned by LayoutLookups() as it was.
    static TLookupRegistry StandIns() {
        TLookupRegistry lookups = LayoutLookups();
        lookups.Add<TPlainLookup<1>>(TLookupKind(1));
        lookups.Add<TPlainLookup<11>>(TLookupKind(11));
        return lookups;
    }

    // The order of these three members matters. They are built top down, so the registry is in
    // place before the font, and destroyed bottom up, so the font and its set go while the
    // registry still exists.
    TLookupRegistry fLookups = StandIns();
    TLookupRegistryStandIn fStandIn{fLookups};
    TFontContainer fFont;
};

TEST_F(FeatureSetTest, TheFontCreatesItsFeatureSet) {
    EXPECT_EQ(Set().FontContainer(), &fFont);
    EXPECT_TRUE(Set().IsEmpty());
    EXPECT_EQ(Set().GlyphClasses().Class0()->Name(), "class0");
}

// One call must create what is missing on the way: the script, its default language and a named
// feature. DFLT is not created; it takes part only when it is already there, as the next test
// shows.
TEST_F(FeatureSetTest, AddLookupToFeatureOnAnEmptySet) {
    TAbstractFeatureSetLookup* lookup = Lookup(1, "latn_kern");
    Set().AddLookupToFeature(kLatn, kKern, false, lookup);
    ASSERT_EQ(Set().Scripts().Count(), 1);
    TOpenTypeFeatureScript* latn = Set().Scripts()[0];
    EXPECT_EQ(latn->Tag(), kLatn);
    // An ASSERT ends the test here, so the lines below never dereference a null language.
    ASSERT_NE(latn->DefaultLanguage(), nullptr);
    ASSERT_EQ(Set().Features().Count(), 1);
    TOpenTypeFeature* kern = Set().Features()[0];
    EXPECT_EQ(kern->Tag(), kKern);
    EXPECT_FALSE(kern->Name().isEmpty());
    EXPECT_EQ(latn->DefaultLanguage()->Features()[0], kern);
    ASSERT_EQ(kern->Lookups().Count(), 1);
    EXPECT_EQ(kern->Lookups()[0], lookup);
    EXPECT_EQ(Set().Scripts().FindByTag(kDflt), nullptr);
    // Counted at once, outside an update bracket.
    EXPECT_EQ(kern->RefCount(), 1);
    EXPECT_EQ(lookup->RefCount(), 1);

    // Twice: one reference; with aClear the feature keeps the new lookup alone.
    Set().AddLookupToFeature(kLatn, kKern, false, lookup);
    EXPECT_EQ(kern->Lookups().Count(), 1);
    TAbstractFeatureSetLookup* other = Lookup(1, "other");
    Set().AddLookupToFeature(kLatn, kKern, false, other);
    EXPECT_EQ(kern->Lookups().Count(), 2);
    // The feature holds two lookups at this point, and clearing first leaves just the one passed
    // in.
    Set().AddLookupToFeature(kLatn, kKern, true, lookup);
    ASSERT_EQ(kern->Lookups().Count(), 1);
    EXPECT_EQ(kern->Lookups()[0], lookup);
}

// Shows who gets which feature. DEU already has its own kern, so that one receives the lookup.
// latn's new default language, TRK, and DFLT with its new default language and ENG all take one
// shared feature.
TEST_F(FeatureSetTest, AddLookupToFeatureSharesTheDefaultFeature) {
    TOpenTypeFeatureScript* latn = Set().AddScript(kLatn);
    TOpenTypeFeatureLanguage* deu = latn->AddLanguage(TOpenTypeLanguageTag("DEU "));
    TOpenTypeFeatureLanguage* trk = latn->AddLanguage(TOpenTypeLanguageTag("TRK "));
    TOpenTypeFeature* deuKern = Set().AddFeature(kKern, false);
    deu->Features().Add(deuKern);
    // DFLT starts with ENG alone, so the call also has to create its default language.
    TOpenTypeFeatureScript* dflt = Set().AddScript(kDflt);
    TOpenTypeFeatureLanguage* dfltLanguage = dflt->AddLanguage(TOpenTypeLanguageTag("ENG "));
    TAbstractFeatureSetLookup* lookup = Lookup(1, "latn_kern");

    Set().AddLookupToFeature(kLatn, kKern, false, lookup);
    TOpenTypeFeature* shared = latn->DefaultLanguage()->Features().FindByTag(kKern);
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(shared, deuKern);
    EXPECT_EQ(deuKern->Lookups()[0], lookup);
    EXPECT_EQ(trk->Features().FindByTag(kKern), shared);
    ASSERT_NE(dflt->DefaultLanguage(), nullptr);
    EXPECT_EQ(dflt->DefaultLanguage()->Features().FindByTag(kKern), shared);
    EXPECT_EQ(dfltLanguage->Features().FindByTag(kKern), shared);
    // The two are DEU's own kern and the shared one; no further copies were made for TRK or DFLT.
    EXPECT_EQ(Set().Features().Count(), 2);
    // Four languages refer to it: latn default, latn TRK, DFLT default and DFLT ENG. DEU does not
    // count, as it kept its own.
    EXPECT_EQ(shared->RefCount(), 4);
    EXPECT_FALSE(Set().FeatureInRTL(shared));
    TOpenTypeFeatureScript* arab = Set().AddScript(TOpenTypeScriptTag("arab"));
    arab->AddLanguage(kDefault)->Features().Add(shared);
    // One right-to-left script among the users is enough, even though latn and DFLT still use the
    // feature.
    EXPECT_TRUE(Set().FeatureInRTL(shared));
    EXPECT_EQ(Set().FindFeature(kLatn, kDefault, kKern), shared);
    // A script that is not in the set gives null; the search adds nothing.
    EXPECT_EQ(Set().FindFeature(TOpenTypeScriptTag("cyrl"), kDefault, kKern), nullptr);
}

TEST_F(FeatureSetTest, DeletingAndReplacing) {
    // No class is registered for this kind, so the call throws. The count of two further down also
    // shows that the failed call left no lookup behind.
    EXPECT_EQ(test::MessageOf([&] { Set().AddLookup(TLookupKind::ContextPositioning); }),
              "EFeatureSetException: Unsupported Lookup type \"8\"");

    TAbstractFeatureSetLookup* first = Lookup(1, "latn_kern");
    TAbstractFeatureSetLookup* second = Lookup(1, "latn_kern");
    Set().AddLookupToFeature(kLatn, kKern, false, first);
    // An unknown name is ignored without an exception.
    Set().DeleteLookup("nothing");
    EXPECT_EQ(Set().Lookups().Count(), 2);
    // Both lookups carry this name and only the first goes. Its reference in the kern feature goes
    // with it, while the feature itself stays, now empty.
    Set().DeleteLookup("latn_kern");
    ASSERT_EQ(Set().Lookups().Count(), 1);
    EXPECT_EQ(Set().Lookups()[0], second);
    EXPECT_TRUE(Set().Features()[0]->Lookups().IsEmpty());

    TOpenTypeFeatureScript* latn = Set().Scripts()[0];
    TOpenTypeFeatureLanguage* language = latn->DefaultLanguage();
    TOpenTypeFeature* a = Set().Features()[0];
    TOpenTypeFeature* b = Set().AddFeature(TOpenTypeFeatureTagRec("liga"), false);
    language->Features().Add(b);
    // The language already holds b, so replacing a must drop a and not list b twice.
    Set().ReplaceFeature(a, b);
    ASSERT_EQ(language->Features().Count(), 1);
    EXPECT_EQ(language->Features()[0], b);

    Set().DeleteLanguage(language);
    EXPECT_EQ(latn->DefaultLanguage(), nullptr);

    // The clone lands behind its source, takes a numbered name so that the two can be told apart,
    // and brings its sub-table along.
    TAbstractFeatureSetLookup* clone = Set().CloneLookup(second);
    EXPECT_EQ(Set().Lookups().IndexOf(clone), 1);
    EXPECT_EQ(clone->Name(), "latn_kern_1");
    EXPECT_EQ(clone->SubTables().Count(), 1);
}

// The ranking does not depend on argument order: ss00 wins from second place and ss02 from first,
// both against a cv tag. For two unranked tags such as abcd and wxyz the first argument is kept.
TEST_F(FeatureSetTest, PreferredSuffixes) {
    struct Case {
        const char* A;
        const char* B;
        const char* Expected;
    };
    const Case cases[] = {
        {"ss02", "liga", "liga"}, {"ss02", "cv05", "ss02"}, {"abcd", "wxyz", "abcd"},
        {"cv99", "ss00", "ss00"}, {"locl", "smcp", "smcp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreferredSuffix(c.A, c.B), QString::fromLatin1(c.Expected)) << c.A << c.B;
}

TEST_F(FeatureSetTest, SuggestedGlyphNamesTakeThePreferredFeatureTag) {
    TGlyphContainer* made = fFont.Items(5);
    // Builds a lookup that turns the glyphs of aFrom into the glyph aMade. One source glyph is
    // later reported as a single, several as a ligature.
    auto making = [&](std::initializer_list<int32_t> aFrom, int32_t aMade) {
        std::vector<TGlyphContainer*> from;
        for (int32_t glyph : aFrom)
            from.push_back(fFont.Items(glyph));
        return test::AddMakingLookup(Set(), from, fFont.Items(aMade));
    };
    // These features are put in no script or language, so the suggestions must come from the set's
    // feature list alone.
    auto feature = [&](const char* aTag, TAbstractFeatureSetLookup* aLookup) {
        Set().AddFeature(TOpenTypeFeatureTagRec(aTag), false)->Lookups().Add(aLookup);
    };
    // g1 becomes g5 through ss01 and smcp; g2 g3 through liga (the smcp
    // choice carries over and loses to liga); g4 through an unused lookup
    // (keeping liga); g6 makes another glyph.
    TAbstractFeatureSetLookup* single = making({1}, 5);
    TAbstractFeatureSetLookup* ligature = making({2, 3}, 5);
    TAbstractFeatureSetLookup* unused = making({4}, 5);
    TAbstractFeatureSetLookup* other = making({6}, 7);
    // A second sub-table that would answer too is not asked.
    test::AddMakingItem(unused->AddSubTable(), {fFont.Items(4)}, made);
    feature("ss01", single);
    feature("smcp", single);
    feature("liga", ligature);
    feature("salt", other);

    TGlyphNameData data(made);
    EXPECT_TRUE(Set().GetSuggestedGlyphNameInfo(data));
    // Lookups are visited in list order: single gives smcp, preferred to ss01; ligature gives
    // liga; unused keeps liga. The lookup for g7 adds nothing, which leaves three sources.
    ASSERT_EQ(data.Count(), 3);
    // liga ranks before smcp; the two liga sources keep their order.
    EXPECT_EQ(data.Items(0)->Suffix(), "liga");
    EXPECT_FALSE(data.Items(0)->Single());
    EXPECT_EQ(data.Items(0)->Glyphs(),
              (std::vector<TGlyphContainer*>{fFont.Items(2), fFont.Items(3)}));
    EXPECT_EQ(data.Items(1)->Suffix(), "liga");
    EXPECT_EQ(data.Items(1)->Glyphs(), std::vector<TGlyphContainer*>{fFont.Items(4)});
    EXPECT_EQ(data.Items(2)->Suffix(), "smcp");
    EXPECT_TRUE(data.Items(2)->Single());
    EXPECT_EQ(data.Items(2)->Glyphs(), std::vector<TGlyphContainer*>{fFont.Items(1)});

    // No lookup makes g0, so the answer is false and the record stays empty.
    TGlyphNameData nothing(fFont.Items(0));
    EXPECT_FALSE(Set().GetSuggestedGlyphNameInfo(nothing));
    EXPECT_EQ(nothing.Count(), 0);
}

// Naming asks for all unnamed glyphs at once; each glyph must get what asking
// for it alone gives, whatever the other glyphs took.
TEST_F(FeatureSetTest, SuggestedGlyphNamesForManyGlyphsEqualAskingForEachAlone) {
    auto making = [&](std::initializer_list<int32_t> aFrom, int32_t aMade) {
        std::vector<TGlyphContainer*> from;
        for (int32_t glyph : aFrom)
            from.push_back(fFont.Items(glyph));
        return test::AddMakingLookup(Set(), from, fFont.Items(aMade));
    };
    // One lookup, two sub-tables: the first answers for g5, so its second
    // sub-table is not asked for g5; g6 has no source in the first and takes
    // the second's.
    TAbstractFeatureSetLookup* two = making({1}, 5);
    // For g5 this second sub-table offers g2, which must not show up in the result, and for g6 it
    // offers g3, which must.
    TAbstractFeatureSetLookupSub* second = two->AddSubTable();
    test::AddMakingItem(second, {fFont.Items(2)}, fFont.Items(5));
    test::AddMakingItem(second, {fFont.Items(3)}, fFont.Items(6));
    TAbstractFeatureSetLookup* ligature = making({1, 2}, 6);
    TAbstractFeatureSetLookup* later = making({4}, 5);
    // Left out of the features below on purpose, to get a source without a suffix for g7.
    making({3}, 7);
    Set().AddFeature(TOpenTypeFeatureTagRec("smcp"), false)->Lookups().Add(two);
    Set().AddFeature(TOpenTypeFeatureTagRec("liga"), false)->Lookups().Add(ligature);
    Set().AddFeature(TOpenTypeFeatureTagRec("ss02"), false)->Lookups().Add(later);

    // Turns a record into one line per source, such as "ligature liga g1 g2", so that whole
    // records compare as text. An empty suffix leaves two blanks in a row, as in "single  g3".
    const auto described = [](const TGlyphNameData& aData) {
        QStringList text;
        for (qsizetype i = 0; i < aData.Count(); ++i) {
            QString one =
                aData.Items(i)->Single() ? QStringLiteral("single") : QStringLiteral("ligature");
            one += QLatin1Char(' ') + aData.Items(i)->Suffix();
            for (const TGlyphContainer* glyph : aData.Items(i)->Glyphs())
                one += QLatin1Char(' ') + glyph->Name();
            text << one;
        }
        return text;
    };
    // This vector owns the records and the next one only points to them. Growing it moves the
    // owning pointers, not the records, so the plain pointers stay valid.
    std::vector<std::unique_ptr<TGlyphNameData>> together;
    std::vector<TGlyphNameData*> records;
    for (TGlyphContainer* glyph : fFont) {
        together.push_back(std::make_unique<TGlyphNameData>(glyph));
        records.push_back(together.back().get());
    }
    const std::vector<bool> found = Set().SuggestGlyphNames(records);
    // The answers are matched to the records by position, so the sizes must agree before the loop
    // indexes both.
    ASSERT_EQ(found.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        // A new record is used for each comparison, because the one in the list is already filled.
        TGlyphNameData alone(records[i]->Glyph());
        EXPECT_EQ(found[i], Set().GetSuggestedGlyphNameInfo(alone)) << i;
        EXPECT_EQ(described(*records[i]), described(alone)) << i;
    }
    // The suffix chosen for a glyph carries over to its later lookups.
    EXPECT_EQ(described(*records[5]), (QStringList{"single smcp g1", "single smcp g4"}));
    // g3 was found first, through smcp, but liga ranks higher and moves the ligature to the front.
    EXPECT_EQ(described(*records[6]), (QStringList{"ligature liga g1 g2", "single smcp g3"}));
    // A lookup no feature uses gives no suffix.
    EXPECT_EQ(described(*records[7]), QStringList{"single  g3"});
    EXPECT_FALSE(found[0]);
}

// Suffixes are added out of order so that the sort has work to do. liga, dlig and locl lead, aalt
// goes last, and abcd, ss01 and xyz1 come out alphabetically in between.
TEST_F(FeatureSetTest, NamingSourcesSortByPreferredPrefix) {
    TGlyphNameData data(fFont.Items(1));
    for (const char* suffix : {"aalt", "xyz1", "locl", "liga", "abcd", "ss01"}) {
        data.AddFromSingle();
        data.SetSuffix(suffix);
    }
    // Sources added together share the next suffix.
    data.AddFromSingle();
    data.AddFromLigature();
    data.SetSuffix("dlig");
    data.SortByPreferredPrefix();
    QStringList order;
    for (qsizetype i = 0; i < data.Count(); ++i)
        order << data.Items(i)->Suffix();
    EXPECT_EQ(order, (QStringList{"liga", "dlig", "dlig", "locl", "abcd", "ss01", "xyz1", "aalt"}));
    // Filling and sorting a record must not touch its naming state, which is still the initial
    // one.
    EXPECT_EQ(data.ReboundStatus(), rsIdle);
    EXPECT_FALSE(data.GlyphNameGenerated());
}

TEST_F(FeatureSetTest, ProjectStreamVersions) {
    // An empty set writes only the feature parameter record: four words, two
    // empty name lists and 99 empty character variants.
    const QByteArray empty = Saved(Set());
    // The version, 12, is a little-endian word, followed by eight words of four bytes that are
    // zero for empty sections.
    QByteArray expected = QByteArray::fromHex("0c000000") + QByteArray(32, '\0');
    // The seventh word points to the parameter record. Offsets count from behind the version, so
    // 32 means byte 36 of the stream, directly after the header.
    expected[4 + 4 * 6] = char(32);
    // Four words of two bytes make 8, the two name lists take a 4-byte count each, and a variant
    // takes two such counts: 808 bytes, or 844 with the header.
    expected += QByteArray(8 + 4 + 4 + 99 * 8, '\0');
    EXPECT_EQ(empty.toHex(), expected.toHex());

    // Versions 1 and 13 lie on either side of the accepted range. The message ends with the
    // version as eight upper-case hex digits, so 13 shows as 0000000D.
    for (const char* hex : {"01000000", "0d000000"}) {
        TMemoryStream stream(QByteArray::fromHex(hex));
        const QString message = test::MessageOf([&] { Set().LoadFromProjectStreamEx(stream); });
        EXPECT_TRUE(
            message.startsWith("EFeatureSetException: Unsupported OpenType feature format "))
            << message.toStdString();
    }
    TMemoryStream one(QByteArray::fromHex("01000000"));
    EXPECT_TRUE(test::MessageOf([&] { Set().LoadFromProjectStreamEx(one); }).endsWith("00000001"));
    TMemoryStream thirteen(QByteArray::fromHex("0d000000"));
    EXPECT_TRUE(
        test::MessageOf([&] { Set().LoadFromProjectStreamEx(thirteen); }).endsWith("0000000D"));

    // Section offsets and counts are checked before anything is read or allocated.
    QByteArray outside = QByteArray::fromHex("0c000000") + QByteArray(32, '\0');
    // The third word now says 127, far past the end of a stream of 36 bytes.
    outside[4 + 4 * 2] = char(0x7f);
    TMemoryStream badOffset(outside);
    EXPECT_THROW(Set().LoadFromProjectStreamEx(badOffset), EFeatureSetException);
    QByteArray hugeLanguages = QByteArray::fromHex("0c000000") + QByteArray(32, '\0');
    // The sixth word points right behind the header, to a script section with one script, latn,
    // that claims 2147483647 languages. The count has to be refused before memory is requested for
    // it.
    hugeLanguages[4 + 4 * 5] = char(32);
    hugeLanguages += QByteArray::fromHex(
        "01000000"
        "6c61746e"
        "00000000"
        "ffffff7f");
    TMemoryStream huge(hugeLanguages);
    EXPECT_THROW(Set().LoadFromProjectStreamEx(huge), EFeatureSetException);
}

TEST_F(FeatureSetTest, AFullSetSavesLoadsAndSavesTheSameBytes) {
    Fill(Set());
    const QByteArray first = Saved(Set());

    TFontContainer other;
    // The glyph counts must match, since the classes in the stream refer to glyphs of the font
    // that loads them.
    other.SetGlyphCount(fFont.Count());
    TOpenTypeFeatureSet& copy = other.FeatureSet();
    TMemoryStream stream(first);
    copy.LoadFromProjectStreamEx(stream);
    // Saving again compares more than the fields checked below: a value lost or reordered in
    // loading would change the bytes.
    EXPECT_EQ(Saved(copy), first);
    ASSERT_EQ(copy.Lookups().Count(), 2);
    // The filter class is read back as a class of the loading set.
    ASSERT_NE(copy.Lookups()[0]->FilterClass(), nullptr);
    EXPECT_EQ(copy.Lookups()[0]->FilterClass(), copy.GlyphClasses().GetClassByName("marks"));
    EXPECT_EQ(copy.Scripts().Count(), 2);
    EXPECT_TRUE(copy.EqualContent(Set()));
}

TEST_F(FeatureSetTest, OlderStreamsReadTheirFeatureParameters) {
    Fill(Set());
    // Sub-table records of version 9 are shorter than today's: none here.
    for (TAbstractFeatureSetLookup* lookup : Set().Lookups())
        lookup->SubTables().Clear();
    // The lists are written one by one below, not by SaveToProjectStreamEx, so the numbering is
    // brought up to date by hand first.
    Set().RebuildIds();
    // The lists, then for versions 9 and 10 the older parameter record: flag,
    // optical size (four big-endian words, names), flag, stylistic set names,
    // flag, marker, and with the marker 1244 the 99 character variants.
    auto older = [&](int32_t aVersion, uint16_t aMarker, int32_t aVariants) {
        TMemoryStream stream;
        WriteInteger(stream, aVersion);
        Set().GlyphClasses().SaveToProjectStream(stream);
        Set().Lookups().SaveToProjectStream(stream);
        Set().Features().SaveToProjectStream(stream);
        Set().Scripts().SaveToProjectStream(stream);
        TNameInfoList names;
        names.AddName(1033, 0, "Caption");
        TIntegerList characters;
        characters.Add(0x61);
        WriteBoolean(stream, true);
        // The first word is read back as the design size, 100, and the last as the end of the
        // range, 120.
        for (uint16_t value : {100, 1, 80, 120})
            WriteUInt16BE(stream, value);
        names.SaveToStream(stream);
        WriteBoolean(stream, false);
        names.SaveToStream(stream);
        WriteBoolean(stream, true);
        WriteUInt16BE(stream, aMarker);
        for (int32_t i = 0; i < aVariants; ++i) {
            names.SaveToStream(stream);
            characters.SaveToStream(stream);
        }
        // A marker behind the record. Reading it back after loading proves that the loader took
        // exactly the bytes of the record, neither more nor fewer.
        WriteInteger(stream, 0x12345678);
        stream.SetPosition(0);
        return stream.Bytes();
    };
    struct Case {
        int32_t Version;
        uint16_t Marker;
        int32_t Variants;
    };
    // Covers version 10 with and without the variants, and version 9 with them.
    const Case cases[] = {{10, 1244, 99}, {10, 0, 0}, {9, 1244, 99}};
    for (const Case& c : cases) {
        TFontContainer other;
        other.SetGlyphCount(fFont.Count());
        TMemoryStream stream(older(c.Version, c.Marker, c.Variants));
        other.FeatureSet().LoadFromProjectStreamEx(stream);
        EXPECT_EQ(ReadInteger(stream), 0x12345678) << c.Version;
        EXPECT_EQ(other.FeatureSet().Scripts().Count(), 2);
        EXPECT_EQ(other.FeatureSet().Lookups().Count(), 2);
        TFeatureParams& params = other.FeatureSet().FeatureParams();
        EXPECT_EQ(params.OTLFFeatureParamOpticalSize().DesignSize, 100);
        EXPECT_EQ(params.OTLFFeatureParamOpticalSize().RangeEndAt, 120);
        EXPECT_EQ(params.OTLFFeatureParamStylisticSets().Names().Count(), 1);
        // Without the marker the character variants stay empty.
        EXPECT_EQ(params.OTLFFeatureParamCharacterVariants().IncludesCharacterVariant(98),
                  c.Variants == 99)
            << c.Version;
    }
    // A character variant claiming more names than the stream holds.
    TFontContainer other;
    other.SetGlyphCount(fFont.Count());
    QByteArray huge = older(10, 1244, 0);
    // Removes the four bytes of the end marker, so that the huge number lands where the first
    // variant's name count is expected.
    huge.chop(4);
    huge += QByteArray::fromHex("ffffff7f");
    TMemoryStream stream(huge);
    EXPECT_THROW(other.FeatureSet().LoadFromProjectStreamEx(stream), EReadError);
}

TEST_F(FeatureSetTest, CopiesCompareEqualAndRenamingDiffers) {
    Fill(Set());
    EXPECT_TRUE(Set().EqualContent(Set()));

    TFontContainer other;
    other.SetGlyphCount(fFont.Count());
    TOpenTypeFeatureSet& copy = other.FeatureSet();
    // AssignGY14 returns the names of lookups it could not copy; here there are none.
    EXPECT_TRUE(copy.AssignGY14(Set()).isEmpty());
    EXPECT_TRUE(copy.EqualContent(Set()));
    EXPECT_EQ(copy.Lookups()[0]->FilterClass(), copy.GlyphClasses().GetClassByName("marks"));
    // The copied class must belong to the copy and list glyphs of the other font. A pointer kept
    // from the source would still compare by name, so owner and glyph are checked directly.
    EXPECT_EQ(copy.Lookups()[0]->FilterClass()->FeatureSet(), &copy);
    EXPECT_EQ(copy.Lookups()[0]->FilterClass()->Glyphs()[0], other.Items(3));
    EXPECT_EQ(Saved(copy), Saved(Set()));

    copy.Features()[0]->SetName("renamed");
    EXPECT_FALSE(copy.EqualContent(Set()));
}

TEST_F(FeatureSetTest, ACopyLeavesUnknownLookupsOut) {
    Fill(Set());
    // The factory makes a lookup of the bare base class, which the copy cannot recreate from a
    // registered kind.
    TAbstractFeatureSetLookup* mystery = Set().AddLookup(
        [](TOpenTypeFeatureSet* s) { return std::make_unique<TAbstractFeatureSetLookup>(s); });
    mystery->SetName("mystery");
    // The unknown lookup sits between the others and is used by a feature.
    Set().Lookups().Move(Set().Lookups().IndexOf(mystery), 1);
    // With a feature using it, the copy must drop the reference as well as the lookup. The loop
    // further down checks that no feature points outside the copied list.
    Set().Features()[0]->Lookups().Add(mystery);
    const QByteArray before = Saved(Set());

    TFontContainer other;
    other.SetGlyphCount(fFont.Count());
    TOpenTypeFeatureSet& copy = other.FeatureSet();
    const QStringList dropped = copy.AssignGY14(Set());
    EXPECT_EQ(dropped, QStringList{"mystery"});
    ASSERT_EQ(copy.Lookups().Count(), 2);
    EXPECT_EQ(copy.Lookups()[0]->Name(), "latn_kern");
    EXPECT_EQ(copy.Lookups()[1]->Name(), "ligatures");
    for (TOpenTypeFeature* feature : copy.Features())
        for (TAbstractFeatureSetLookup* lookup : feature->Lookups())
            EXPECT_TRUE(copy.Lookups().Contains(lookup));
    // In the source, ligatures sits at position 2 behind the mystery lookup, in the copy at
    // position 1. Carrying over the old number would miss it.
    EXPECT_EQ(copy.Features().FindByName("liga")->Lookups()[0]->Name(), "ligatures");
    // The source keeps its own numbering and content.
    EXPECT_EQ(Saved(Set()), before);
    // The position in the full source list, so skipping a lookup for the copy has not renumbered
    // the source.
    EXPECT_EQ(Set().Lookups()[2]->Id234(), 2);
}

// Removing a class must clear what points to it, both the lookup's filter and the entry in the
// filter class list, or those would refer to a class that is gone.
TEST_F(FeatureSetTest, FreedClassesLeaveLookupFilters) {
    Fill(Set());
    TGlyphClass* marks = Set().GlyphClasses().GetClassByName("marks");
    Set().FilterClasses().Add(marks);
    Set().RemoveClass(marks);
    EXPECT_EQ(Set().Lookups()[0]->FilterClass(), nullptr);
    EXPECT_TRUE(Set().FilterClasses().IsEmpty());
    EXPECT_EQ(Set().GlyphClasses().GetClassByName("marks"), nullptr);
}

TEST_F(FeatureSetTest, UndoStreamsRestoreDeletedGlyphs) {
    Fill(Set());
    TGlyphClass* marks = Set().GlyphClasses().GetClassByName("marks");
    fFont.Items(3)->DoStateChange({gsDeletePending}, {});
    TMemoryStream undo;
    // Saved after the glyph is marked but before the deletion, so the stream still holds the class
    // with both glyphs.
    Set().SaveToUndoStream(undo);
    Set().DeleteMarkedGlyphs();
    EXPECT_EQ(marks->Count(), 1);
    undo.SetPosition(0);
    Set().LoadFromUndoStream(undo);
    // The load must use up the whole stream; a remainder would mean that writer and reader
    // disagree about the layout.
    EXPECT_EQ(undo.Position(), undo.Size());
    ASSERT_EQ(marks->Count(), 2);
    // g3 is back in first place, ahead of g4, and the class and the filter are still the same
    // object as before.
    EXPECT_EQ(marks->Glyphs()[0], fFont.Items(3));
    EXPECT_EQ(Set().Lookups()[0]->FilterClass(), marks);

    // For the masters only the round trip is tested: writing, rewinding and loading must pass
    // without an exception.
    TMemoryStream masters;
    Set().SaveToUndoStreamMasters(masters);
    masters.SetPosition(0);
    Set().LoadFromUndoStreamMasters(masters);
}

// Empties one feature name and one lookup name, so the naming call has gaps to fill. An unnamed
// lookup is named after its kind plus a number.
TEST_F(FeatureSetTest, NamingAndMovingHeldApartLookups) {
    Fill(Set());
    Set().Features()[0]->SetName("");
    Set().Lookups()[1]->SetName("");
    Set().BeginUpdate();
    Set().CreatePrettyNamesEx(false, true);
    Set().EndUpdate();
    EXPECT_EQ(Set().Scripts()[0]->Tag(), kDflt);
    EXPECT_EQ(Set().Lookups()[1]->Name(), "SingleSubstitution1");
    EXPECT_FALSE(Set().Features()[0]->Name().isEmpty());

    // The lookup is first held in a list of its own and joins the real lookups, at the end, only
    // when MoveRevToActualLookups is called.
    Set()
        .AddTempRevLookup(LayoutLookups().ByKind(TLookupKind::SingleSubstitution))
        ->SetName("reverse");
    Set().MoveRevToActualLookups();
    EXPECT_TRUE(Set().TempRevLookups().IsEmpty());
    EXPECT_EQ(Set().Lookups().Last()->Name(), "reverse");

    Set().Clear(true);
    EXPECT_TRUE(Set().IsEmpty());
    // class0 outlives the clearing. It is reached with index -1 and does not make the set count as
    // filled.
    EXPECT_EQ(Set().GlyphClasses().GetItem(-1)->Name(), "class0");
}

}  // namespace

namespace {

// The view has one entry for each use of a lookup by a feature in a language: two for DFLT, three
// for latn's default and two for TRK.
TEST_F(FeatureSetTest, TheFlatViewListsLookupUsesInOrder) {
    Fill(Set());
    TAbstractFeatureSetLookup* second = Lookup(1, "second");
    Set().AddLookupToFeature(kLatn, kKern, false, second);
    TOpenTypeFeatureArray array(&Set());
    // DFLT (sorted first) and TRK share latn's kern (latn_kern, second); latn's
    // default also has liga (ligatures).
    EXPECT_EQ(array.Count(), 7);
    EXPECT_EQ(array.Entries()[0].Script->Tag(), kDflt);
    EXPECT_EQ(array.Entries()[0].Lookup->Name(), "latn_kern");
    EXPECT_EQ(array.Entries()[1].Lookup, second);
    EXPECT_EQ(array.Entries()[2].Lookup->Name(), "ligatures");
    array.RemoveGSUB();
    EXPECT_FALSE(array.LookupExists(Set().Lookups()[1]));
    array.RemoveDuplicateLookups();
    // Six entries were left, naming just two lookups. The first use of each is kept, which is why
    // DFLT remains in front.
    ASSERT_EQ(array.Count(), 2);
    EXPECT_EQ(array.Entries()[0].Script->Tag(), kDflt);
    // Both remaining entries belong to kern, so keeping only liga empties the view.
    array.RemoveAllFeaturesExcept(TOpenTypeFeatureTagRec("liga").Signature);
    EXPECT_EQ(array.Count(), 0);
}

}  // namespace
