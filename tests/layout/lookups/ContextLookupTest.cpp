// Context and chained-context sub-tables read and written against fontTools,
// compared at glyph level (what each position of each rule accepts), the
// format a rule set is written in, the split of colliding classes, the
// nesting limit while shaping, reverse chaining flattened for export, and the
// undo records that put back what a glyph deletion takes from both kinds.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <string>
#include <vector>

#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/Explorer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/GposTestSupport.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/gsub/ReverseChaining.h"
#include "layout/gsub/SingleSubstitution.h"
#include "layout/lookups/ContextLookup.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingTestSupport.h"
#include "rtl/Streams.h"
#include "support/ExternalTools.h"
#include "support/ScopedUnicodeData.h"
#include "support/TestSupport.h"

namespace qm::test {
namespace {

// The position in this list is the glyph id: .notdef is 0, a to e are 1 to 5, x is 6, a.alt is 7
// and b.alt is 8. The font and the Python script both receive the list, so reordering it affects
// both sides together.
const QStringList kGlyphs{".notdef", "a", "b", "c", "d", "e", "x", "a.alt", "b.alt"};

// The request is taken by value because the glyph list is added to it here; callers need not
// supply one. A failed script run is reported without stopping the test, so callers may then see
// an empty object.
QJsonObject Oracle(const char* aMode, QJsonObject aRequest) {
    aRequest["glyphs"] = QJsonArray::fromStringList(kGlyphs);
    const ProcessResult result =
        RunProcess(PythonPath(),
                   {QStringLiteral(QM_SOURCE_DIR "/tests/layout/lookups/context_oracle.py"),
                    QLatin1String(aMode)},
                   QJsonDocument(aRequest).toJson());
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    return QJsonDocument::fromJson(result.StdOut).object();
}

// QJsonObject keeps its keys sorted, so two equal rules give the same text whatever order their
// fields were filled in. As strings they can also be sorted and are readable in a failure message.
std::string Compact(const QJsonArray& aArray) {
    return QJsonDocument(aArray).toJson(QJsonDocument::Compact).toStdString();
}

// aSequence counts input positions from 0 and aLookup is an index into the lookup list. With the
// fixture's three lookups, indices 0 to 2 resolve. The table name selects which of the two record
// classes fontTools expects.
QJsonObject Record(int aSequence, int aLookup, const char* aTable = "GSUB") {
    return {{"class", QLatin1String(aTable) == u"GSUB" ? "SubstLookupRecord" : "PosLookupRecord"},
            {"SequenceIndex", aSequence},
            {"LookupListIndex", aLookup}};
}

QJsonArray Names(std::initializer_list<const char*> aNames) {
    QJsonArray result;
    for (const char* name : aNames)
        result.append(QLatin1String(name));
    return result;
}

// A rule of a chained format 1 or 2 sub-table (glyph names or class values).
QJsonObject ChainRule(const char* aClass, QJsonArray aBack, QJsonArray aInput, QJsonArray aAhead,
                      QJsonArray aRecords, const char* aRecordField = "SubstLookupRecord") {
    // In the glyph and class formats the Input list leaves out the first position, which the
    // coverage and the enclosing rule set supply. Under the rule set of a, an Input of b therefore
    // describes the two-glyph input a b, and an empty Input describes a alone.
    return {{"class", aClass},
            {"Backtrack", aBack},
            {"Input", aInput},
            {"LookAhead", aAhead},
            {QLatin1String(aRecordField), aRecords}};
}

// Holds a font with three empty single-substitution lookups that serve as targets for nested
// records. Tests either build rules in a new sub-table or read them from hex, then compare by
// accepted glyphs, because classes read from a font need not match the ones a test would name.
class ContextLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        NameGlyphs(fFont, kGlyphs);
        // Nested records resolve against these by index.
        for (int i = 0; i < 3; ++i)
            Set()
                .AddLookup(TLookupKind::SingleSubstitution)
                ->SetName(QStringLiteral("nested%1").arg(i));
        // GlyphLevel reports the target of a record through its id, so the ids must be current
        // before any sub-table is read or compared.
        Set().Lookups().RebuildIds();
    }
    TOpenTypeFeatureSet& Set() { return fFont.FeatureSet(); }
    // Asking twice for the same glyphs gives the same class object; the collision test compares
    // pointers on that basis. As a new class may be replaced by one that exists already, only the
    // result of ForceByClass is returned.
    TGlyphClass* Class(std::initializer_list<const char*> aNames) {
        TGlyphClassList& classes = Set().GlyphClasses();
        if (aNames.size() == 1)
            return classes.ForceByGlyphId(fFont.GlyphIndexByName(QLatin1String(*aNames.begin())));
        auto created = classes.AddGlyphClass(gcsUser, QString());
        for (const char* name : aNames)
            created->AddGlyphByID(fFont.GlyphIndexByName(QLatin1String(name)));
        TGlyphClass* result = nullptr;
        if (classes.ForceByClass(created, result))
            classes.CreateUniqueAutoClassName(result, QStringLiteral("Test"));
        return result;
    }
    // The kind is passed as a plain number and cast, with no check that it names a context lookup.
    // The following cast needs one, so a caller passing another kind would get a wrongly typed
    // pointer.
    TAbstractContextBaseLookupSub* NewSub(int32_t aKind) {
        TAbstractFeatureSetLookup* lookup = Set().AddLookup(TLookupKind(aKind));
        return static_cast<TAbstractContextBaseLookupSub*>(lookup->AddSubTable());
    }
    // A sub-table of the given table kind (GSUB 5, 6; GPOS 7, 8) read from aHex.
    TAbstractContextBaseLookupSub* Read(const char* aTable, int aType, const QString& aHex) {
        // The GSUB and GPOS registries map a table's type number to a function that creates the
        // lookup, so the same number can mean different lookups in the two tables.
        std::unique_ptr<TAbstractFeatureSetLookup> lookup =
            QLatin1String(aTable) == u"GSUB" ? LayoutLookups().GSUBType(uint16_t(aType))(&Set())
                                             : LayoutLookups().GPOSType(uint16_t(aType))(&Set());
        auto* sub = static_cast<TAbstractContextBaseLookupSub*>(lookup->AddSubTable());
        // The set takes ownership before the bytes are read. If loading throws, the lookup with
        // its sub-table stays as the last one in the set, where the cut-short test looks for it.
        // The raw pointer stays valid because only the owner changes.
        Set().Lookups().Add(std::move(lookup));
        const QByteArray stream(QByteArray::fromHex(aHex.toLatin1()));
        sub->LoadFromFontBytes(TByteReader(stream));
        // Reading leaves nested records with references still to be resolved. Without this step
        // record->Table() could not be followed in GlyphLevel, which uses it without a null check.
        sub->ResolveLookupReferences(nullptr);
        return sub;
    }
    static QString Written(TAbstractFeatureSetLookupSub* aSub) {
        TMemoryStream stream;
        TTableOptimizer optimizer(&stream, 0);
        aSub->SaveToFontStream(stream, optimizer);
        optimizer.ProcessAll(stream, 0);
        return QString::fromLatin1(stream.Bytes().toHex());
    }
    // Our rules in the oracle's form: the glyphs each position accepts.
    QJsonArray GlyphLevel(const TAbstractContextBaseLookupSub& aSub) {
        // Asks the sub-table itself, through EntryMatches, which glyphs each position accepts,
        // instead of listing class members. This covers class 0, whose glyphs depend on the other
        // classes of the sub-table. A position that accepts a and b appears as ["a","b"],
        // whichever format or class it came from.
        QJsonArray rules;
        std::vector<QString> sorted;
        for (const TContextRule* rule : aSub.Rules()) {
            QJsonObject out;
            const std::pair<const char*, TContextSequenceKind> kinds[] = {
                {"b", cskBackTrack}, {"i", cskInput}, {"l", cskLookAhead}};
            for (const auto& [key, kind] : kinds) {
                const TGlyphClassReferenceList& list = kind == cskBackTrack ? rule->BackTrack()
                                                       : kind == cskInput   ? rule->Input()
                                                                            : rule->LookAhead();
                QJsonArray positions;
                for (qsizetype k = 0; k < list.Count(); ++k) {
                    QStringList glyphs;
                    for (const TGlyphContainer* glyph : fFont)
                        if (aSub.EntryMatches(*rule, kind, k, glyph)) glyphs << glyph->Name();
                    // Sorting by name removes the influence of glyph order, so a position is
                    // compared as a set.
                    glyphs.sort();
                    positions.append(QJsonArray::fromStringList(glyphs));
                }
                out[QLatin1String(key)] = positions;
            }
            QJsonArray records;
            // Records keep their order and are not sorted: applying the record at position 1
            // before the one at position 0 can give another result than the reverse, so a changed
            // order must show up as a difference.
            for (const TContextSubstTable* record : rule->SubstTables())
                records.append(QJsonArray{record->Sequence(), record->Table()->Id234()});
            out["r"] = records;
            sorted.push_back(QJsonDocument(out).toJson(QJsonDocument::Compact));
        }
        // Rules are sorted by their text, so the order in which the reader added them does not
        // count here. The comparison works only if the other side delivers its rules in the same
        // text order.
        std::sort(sorted.begin(), sorted.end());
        for (const QString& rule : sorted)
            rules.append(QJsonDocument::fromJson(rule.toUtf8()).object());
        return rules;
    }
    // The oracle's rules without those a position of which accepts no glyph:
    // they can never match and a reader may leave them out.
    static QJsonArray Matchable(const QJsonArray& aRules) {
        QJsonArray result;
        for (const QJsonValue& value : aRules) {
            // The flag starts anew for each rule. One position without glyphs is enough to drop
            // the rule, but a sequence without positions is no reason to: a rule with no backtrack
            // at all has an empty list under "b" and stays.
            bool empty = false;
            for (const char* key : {"b", "i", "l"})
                for (const QJsonValue& position : value.toObject()[QLatin1String(key)].toArray())
                    empty = empty || position.toArray().isEmpty();
            if (!empty) result.append(value);
        }
        return result;
    }

    TFontContainer fFont;
};

// Table and Type together pick the reader, as in GSUB 6 or GPOS 8. SubTable spells out the
// fontTools object with its class and field names, and a null entry in a list of rule sets means
// that this class has no rules.
struct TSubTableCase {
    const char* Name;
    const char* Table;
    int Type;
    QJsonObject SubTable;
};

// Sub-tables fontTools compiles are read into rules that accept the glyphs
// fontTools decodes, and written (always as chained sub-tables) back to the
// same glyph-level rules.
TEST_F(ContextLookupTest, SubTablesReadAndWrittenKeepTheirRulesAtGlyphLevel) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // Rule sets run parallel to the coverage or to the class numbers. In "chained classes" set 0
    // covers only c, the covered glyph in no input class: it needs d before it and anything but x
    // after it. Set 1 covers only a, since b is in class 1 but not in the coverage; its first rule
    // takes a x, followed by x and preceded by neither d nor e.
    const TSubTableCase cases[] = {
        {"chained glyphs",
         "GSUB",
         6,
         {{"class", "ChainContextSubst"},
          {"Format", 1},
          {"Coverage", Names({"a", "b"})},
          {"ChainSubRuleSet",
           QJsonArray{QJsonObject{{"class", "ChainSubRuleSet"},
                                  {"ChainSubRule",
                                   QJsonArray{ChainRule("ChainSubRule", Names({"x"}), Names({"b"}),
                                                        Names({"c", "d"}),
                                                        QJsonArray{Record(1, 2), Record(0, 1)}),
                                              ChainRule("ChainSubRule", Names({}), Names({}),
                                                        Names({"e"}), QJsonArray{Record(0, 0)})}}},
                      QJsonObject{{"class", "ChainSubRuleSet"},
                                  {"ChainSubRule",
                                   QJsonArray{ChainRule("ChainSubRule", Names({"d", "e"}),
                                                        Names({}), Names({}), QJsonArray{})}}}}}}},
        // Class 0 in backtrack and lookahead; the coverage leaves b out of
        // input class 1 and holds c, which is in no input class.
        {"chained classes",
         "GSUB",
         6,
         {{"class", "ChainContextSubst"},
          {"Format", 2},
          {"Coverage", Names({"a", "c"})},
          {"BacktrackClassDef", QJsonObject{{"d", 1}, {"e", 2}}},
          {"InputClassDef", QJsonObject{{"a", 1}, {"b", 1}, {"x", 2}}},
          {"LookAheadClassDef", QJsonObject{{"x", 1}}},
          {"ChainSubClassSet",
           QJsonArray{
               QJsonObject{{"class", "ChainSubClassSet"},
                           {"ChainSubClassRule",
                            QJsonArray{ChainRule("ChainSubClassRule", QJsonArray{1}, QJsonArray{},
                                                 QJsonArray{0}, QJsonArray{Record(0, 0)})}}},
               QJsonObject{{"class", "ChainSubClassSet"},
                           {"ChainSubClassRule",
                            QJsonArray{ChainRule("ChainSubClassRule", QJsonArray{0}, QJsonArray{2},
                                                 QJsonArray{1}, QJsonArray{Record(1, 1)}),
                                       ChainRule("ChainSubClassRule", QJsonArray{2}, QJsonArray{1},
                                                 QJsonArray{}, QJsonArray{Record(0, 2)}),
                                       // Backtrack class 5 has no glyphs: never matches.
                                       ChainRule("ChainSubClassRule", QJsonArray{5}, QJsonArray{},
                                                 QJsonArray{}, QJsonArray{Record(0, 2)})}}}}}}},
        {"chained coverages",
         "GSUB",
         6,
         {{"class", "ChainContextSubst"},
          {"Format", 3},
          {"BacktrackCoverage", QJsonArray{Names({"d", "e"}), Names({"x"})}},
          {"InputCoverage", QJsonArray{Names({"a", "b"}), Names({"b", "c"})}},
          {"LookAheadCoverage", QJsonArray{QJsonValue(Names({"a", "b"}))}},
          {"SubstLookupRecord", QJsonArray{Record(1, 0)}}}},
        {"plain glyphs",
         "GSUB",
         5,
         {{"class", "ContextSubst"},
          {"Format", 1},
          {"Coverage", Names({"a"})},
          {"SubRuleSet", QJsonArray{QJsonObject{
                             {"class", "SubRuleSet"},
                             {"SubRule", QJsonArray{QJsonObject{{"class", "SubRule"},
                                                                {"Input", Names({"b", "c"})},
                                                                {"SubstLookupRecord",
                                                                 QJsonArray{Record(2, 1)}}}}}}}}}},
        {"plain classes",
         "GSUB",
         5,
         {{"class", "ContextSubst"},
          {"Format", 2},
          {"Coverage", Names({"a", "b", "c"})},
          {"ClassDef", QJsonObject{{"a", 1}, {"b", 1}, {"c", 2}}},
          {"SubClassSet",
           QJsonArray{QJsonValue::Null,
                      QJsonObject{{"class", "SubClassSet"},
                                  {"SubClassRule",
                                   QJsonArray{QJsonObject{
                                       {"class", "SubClassRule"},
                                       {"Class", QJsonArray{2, 0}},
                                       {"SubstLookupRecord", QJsonArray{Record(0, 0)}}}}}}}}}},
        {"plain coverages",
         "GSUB",
         5,
         {{"class", "ContextSubst"},
          {"Format", 3},
          {"Coverage", QJsonArray{Names({"a", "b"}), Names({"x"})}},
          {"SubstLookupRecord", QJsonArray{Record(0, 2)}}}},
        {"positioning classes",
         "GPOS",
         8,
         {{"class", "ChainContextPos"},
          {"Format", 2},
          {"Coverage", Names({"a", "b"})},
          {"BacktrackClassDef", QJsonObject{}},
          {"InputClassDef", QJsonObject{{"a", 1}, {"b", 1}}},
          {"LookAheadClassDef", QJsonObject{{"c", 1}}},
          {"ChainPosClassSet",
           QJsonArray{
               QJsonValue::Null,
               QJsonObject{{"class", "ChainPosClassSet"},
                           {"ChainPosClassRule",
                            QJsonArray{ChainRule("ChainPosClassRule", QJsonArray{0}, QJsonArray{1},
                                                 QJsonArray{1}, QJsonArray{Record(1, 0, "GPOS")},
                                                 "PosLookupRecord")}}}}}}},
    };
    for (const TSubTableCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString hex =
            Oracle("build", {{"table", c.Table}, {"subtable", c.SubTable}})["hex"].toString();
        const QJsonArray expected = Matchable(
            Oracle("decode", {{"table", c.Table}, {"type", c.Type}, {"hex", hex}})["rules"]
                .toArray());
        // An empty expectation would let both comparisons below pass without testing anything.
        ASSERT_FALSE(expected.isEmpty());
        TAbstractContextBaseLookupSub* sub = Read(c.Table, c.Type, hex);
        EXPECT_EQ(Compact(GlyphLevel(*sub)), Compact(expected));
        // Prepared as for export: classes that cannot share a class
        // definition split the rules over sub-tables, in order.
        const int chained = c.Type == 5 || c.Type == 7 ? c.Type + 1 : c.Type;
        TFeatureSetLookupSubList& subs = sub->Parent()->SubTables();
        sub->PrepareForFontSave();
        // PrepareForSave may append sub-tables to this same list, so the loop uses an index and
        // asks for the count again on each pass. Iterators could be left dangling, and a count
        // taken beforehand would miss the sub-tables split off.
        for (qsizetype i = 0; i < subs.Count(); ++i)
            subs.Items(i)->PrepareForSave();
        std::vector<std::string> rules;
        for (TAbstractFeatureSetLookupSub* written : subs) {
            // Plain context tables are written in their chained form, so the type to decode goes
            // up by one: 5 becomes 6 and 7 becomes 8. Types 6 and 8 stay as they are.
            const QJsonObject back = Oracle(
                "decode", {{"table", c.Table}, {"type", chained}, {"hex", Written(written)}});
            for (const QJsonValue& rule : back["rules"].toArray())
                rules.push_back(Compact(QJsonArray{rule}));
        }
        std::vector<std::string> wanted;
        for (const QJsonValue& rule : expected)
            wanted.push_back(Compact(QJsonArray{rule}));
        // The rules of all sub-tables are pooled and sorted, because a split may have spread them.
        // As vectors are compared, a rule lost or written twice still shows up.
        std::sort(rules.begin(), rules.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(rules, wanted);
    }
}

// A sub-table cut short is refused whole: the reader checks every offset and
// count before it makes a class or adds a rule. (A cut that leaves a
// table-closing coverage or class definition readable may pass.)
TEST_F(ContextLookupTest, SubTableCutShortChangesNothing) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    // One class-based and one coverage-based sub-table, so that cuts fall into class definitions,
    // rule sets and records as well as into plain coverage offsets. The classes hold two glyphs
    // where possible, so a reader that creates classes too early would raise the class count.
    const QJsonObject subTables[] = {
        {{"class", "ChainContextSubst"},
         {"Format", 2},
         {"Coverage", Names({"a", "b", "c"})},
         {"BacktrackClassDef", QJsonObject{{"d", 1}, {"e", 1}}},
         {"InputClassDef", QJsonObject{{"a", 1}, {"b", 1}, {"c", 2}}},
         {"LookAheadClassDef", QJsonObject{{"x", 1}, {"a.alt", 1}}},
         {"ChainSubClassSet",
          QJsonArray{
              QJsonValue::Null,
              QJsonObject{{"class", "ChainSubClassSet"},
                          {"ChainSubClassRule",
                           QJsonArray{ChainRule("ChainSubClassRule", QJsonArray{1}, QJsonArray{2},
                                                QJsonArray{1}, QJsonArray{Record(1, 1)})}}}}}},
        {{"class", "ChainContextSubst"},
         {"Format", 3},
         {"BacktrackCoverage", QJsonArray{QJsonValue(Names({"d", "e"}))}},
         {"InputCoverage", QJsonArray{Names({"a", "b"}), Names({"b", "c"})}},
         {"LookAheadCoverage", QJsonArray{QJsonValue(Names({"x", "a.alt"}))}},
         {"SubstLookupRecord", QJsonArray{Record(1, 0)}}},
    };
    for (const QJsonObject& subTable : subTables) {
        const QByteArray bytes =
            QByteArray::fromHex(Oracle("build", {{"table", "GSUB"}, {"subtable", subTable}})["hex"]
                                    .toString()
                                    .toLatin1());
        SCOPED_TRACE(bytes.toHex().toStdString());
        qsizetype refused = 0;
        // Tries each proper prefix, from no bytes at all to one byte short of the whole. The
        // complete table is left out, as it must not be refused.
        for (qsizetype size = 0; size < bytes.size(); ++size) {
            // Taken anew for every cut, because a prefix that reads successfully may add classes
            // that belong to the set from then on.
            const qsizetype classes = Set().GlyphClasses().Count();
            try {
                Read("GSUB", 6, QString::fromLatin1(bytes.left(size).toHex()));
            } catch (const std::exception&) {
                ++refused;
                EXPECT_EQ(Set().GlyphClasses().Count(), classes) << "cut at " << size;
                // Read adds its lookup to the set before loading, so after an exception the
                // affected one is the last. Earlier attempts stay in the set as well, which rules
                // out a fixed index.
                auto* lookup = Set().Lookups()[Set().Lookups().Count() - 1];
                EXPECT_TRUE(static_cast<TAbstractContextBaseLookupSub*>(lookup->SubTables()[0])
                                ->Rules()
                                .IsEmpty())
                    << "cut at " << size;
            }
        }
        // Prefixes that pass are not checked further, so a reader that accepted everything would
        // slip through the loop. Requiring more than half to be refused closes that gap.
        EXPECT_GT(refused, bytes.size() / 2);
    }
}

// Describes rules by glyph names so that a case can be written in one line. Class 0 has no names
// of its own and cannot be spelled that way, hence the separate flag, which appends it to the
// lookahead of each rule in the case.
struct TFormatCase {
    const char* Name;
    // Per rule: backtrack, input and lookahead as lists of classes of glyph names.
    std::vector<std::vector<std::vector<std::vector<const char*>>>> Rules;
    bool Class0InLookahead;
    int Format;
};

// The format a sub-table is written in follows from its rules' classes.
TEST_F(ContextLookupTest, FormatFollowsTheRulesClasses) {
    // A lone rule of single glyphs takes format 3 with three positions but format 1 with four. A
    // class of two glyphs gives format 3 for a lone rule and format 2 for several. Class 0 leads
    // to format 2 even for one rule, since a coverage lists glyphs and has no notion of "all
    // others".
    const TFormatCase cases[] = {
        {"one rule of three glyphs", {{{{"x"}}, {{"a"}}, {{"b"}}}}, false, 3},
        {"one rule of four glyphs", {{{{"x"}, {"d"}}, {{"a"}}, {{"b"}}}}, false, 1},
        {"several rules of glyphs", {{{}, {{"a"}}, {{"b"}}}, {{}, {{"b"}}, {{"c"}}}}, false, 1},
        {"one rule with a class", {{{{"d", "e"}}, {{"a"}}, {}}}, false, 3},
        {"several rules with a class", {{{{"d", "e"}}, {{"a"}}, {}}, {{}, {{"b"}}, {}}}, false, 2},
        {"class0", {{{}, {{"a"}}, {}}}, true, 2},
        {"no rules", {}, false, 1},
    };
    for (const TFormatCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAbstractContextBaseLookupSub* sub = NewSub(15);
        for (const auto& sequences : c.Rules) {
            TContextRule* rule = sub->Rules().AddRule();
            TGlyphClassReferenceList* lists[] = {&rule->BackTrack(), &rule->Input(),
                                                 &rule->LookAhead()};
            for (size_t s = 0; s < 3; ++s)
                for (const auto& names : sequences[s]) {
                    // Class takes an initializer list, which cannot be made from a vector at run
                    // time, so lengths one and two are spelled out. A third name in a case would
                    // be ignored without notice.
                    TGlyphClass* glyphClass =
                        names.size() == 1 ? Class({names[0]}) : Class({names[0], names[1]});
                    lists[s]->Add(glyphClass);
                }
            if (c.Class0InLookahead) rule->LookAhead().Add(Set().GlyphClasses().Class0());
            rule->SubstTables().Add(Set().Lookups()[0], 0);
        }
        // The decision and the bytes are checked separately: FormatFor alone would not show a
        // writer that chose differently. The first four hex digits are the 16-bit format field
        // that opens the sub-table.
        EXPECT_EQ(sub->FormatFor(), c.Format);
        const QString written = Written(sub);
        EXPECT_EQ(written.left(4).toInt(nullptr, 16), c.Format);
        // No rules: an empty coverage and no rule sets.
        if (c.Rules.empty()) {
            // These six bytes are format 1, a coverage offset of 6 and a rule set count of 0. The
            // offset points just past this header, where the empty coverage begins.
            EXPECT_EQ(written.left(12), QStringLiteral("000100060000"));
        }
    }
}

// The lookups a context lookup calls, its own records first, nested ones to
// the depth asked for; each is listed once, at the front when met again.
TEST_F(ContextLookupTest, UsedLookupsFollowNestedRecordsToADepth) {
    TAbstractContextBaseLookupSub* outer = NewSub(15);
    TAbstractContextBaseLookupSub* inner = NewSub(15);
    auto* outerLookup = static_cast<TAbstractContextBaseLookup*>(outer->Parent());
    auto* innerLookup = static_cast<TAbstractContextBaseLookup*>(inner->Parent());
    EXPECT_FALSE(outerLookup->IsReferencingTables());
    TContextRule* rule = outer->Rules().AddRule();
    rule->Input().Add(Class({"a"}));
    // The call graph under test: outer calls nested0 and inner, while inner calls nested1 and
    // nested0. nested0 is thus reachable at two levels, which is what exercises the rule about
    // lookups met again.
    rule->SubstTables().Add(Set().Lookups()[0], 0);
    rule->SubstTables().Add(innerLookup, 0);
    TContextRule* nested = inner->Rules().AddRule();
    nested->Input().Add(Class({"b"}));
    nested->SubstTables().Add(Set().Lookups()[1], 0);
    nested->SubstTables().Add(Set().Lookups()[0], 0);
    EXPECT_TRUE(outerLookup->IsReferencingTables());

    const auto names = [](const TFeatureSetLookupReferenceList& aList) {
        QStringList result;
        for (const TAbstractFeatureSetLookup* lookup : aList)
            result << lookup->Name();
        return result;
    };
    // NewSub leaves the naming of its lookup to the caller, and the expected lists below identify
    // lookups by name.
    innerLookup->SetName("inner");
    // Each lookup met goes to the front. At depth 2, nested0 and then inner give "inner, nested0".
    // At depth 3 the records of inner follow: nested1 goes in front, then nested0 is met again and
    // moves from the end to the front, giving "nested0, nested1, inner". Depth 1 does not even
    // list the lookup's own records.
    for (const auto& [depth, expected] : {std::pair{1, QStringList{}},
                                          {2, QStringList{"inner", "nested0"}},
                                          {3, QStringList{"nested0", "nested1", "inner"}}}) {
        TFeatureSetLookupReferenceList used(&Set());
        outerLookup->GetUsedLookups(used, depth);
        EXPECT_EQ(names(used), expected) << depth;
    }
}

// class0 stands for the glyphs in no class of its kind anywhere in the
// sub-table, as a written class definition numbers them: glyphs of a class
// only another rule uses, or of an exclusion, do not match it.
TEST_F(ContextLookupTest, Class0MatchesGlyphsInNoClassOfTheSubTable) {
    TAbstractContextBaseLookupSub* sub = NewSub(15);
    TContextRule* first = sub->Rules().AddRule();
    first->Input().Add(Class({"a"}));
    first->LookAhead().Add(Set().GlyphClasses().Class0());
    TContextRule* second = sub->Rules().AddRule();
    second->Input().Add(Class({"b"}));
    second->LookAhead().Add(Class({"c", "d"}));
    // Exclusions are kept per sequence kind, so e counts as used for the lookahead only. Like c
    // and d from the second rule it drops out of class 0 there.
    sub->Exclusions(cskLookAhead).Add(Class({"e"}));
    QStringList matched;
    for (const TGlyphContainer* glyph : fFont)
        if (sub->EntryMatches(*first, cskLookAhead, 0, glyph)) matched << glyph->Name();
    // Glyphs a and b stay in although the sub-table has them in input classes: the lookahead has a
    // class definition of its own, in which they have no class.
    EXPECT_EQ(matched, (QStringList{".notdef", "a", "b", "x", "a.alt", "b.alt"}));
}

// The explorer lists the rules that use a glyph or a class, the backtrack (kept
// nearest first) shown in reading order.
TEST_F(ContextLookupTest, ExplorerShowsTheRulesOfAGlyphOrClass) {
    TAbstractContextBaseLookupSub* sub = NewSub(15);
    TContextRule* rule = sub->Rules().AddRule();
    rule->SetName(QStringLiteral("Rule 1"));
    // The first entry added is the one nearest to the input, so a before b here means the text b
    // a, and the expected caption lists them that way round.
    rule->BackTrack().Add(Class({"a"}));
    rule->BackTrack().Add(Class({"b"}));
    TGlyphClass* input = Class({"c", "d"});
    rule->Input().Add(input);
    rule->LookAhead().Add(Class({"x"}));
    TContextRule* other = sub->Rules().AddRule();
    other->SetName(QStringLiteral("Rule 2"));
    other->Input().Add(Class({"e"}));
    TOTLFExplorerGroup group(nullptr, QStringLiteral("found"));
    // A rule is listed if it uses the glyph or the class; it need not use both. Rule 1 is found
    // through glyph b in its backtrack, Rule 2 through the class of e in its input.
    sub->BuildExplorer(group, fFont.Items(fFont.GlyphIndexByName(QStringLiteral("b"))),
                       Class({"e"}));
    ASSERT_EQ(group.Nodes().Count(), 2);
    // A class of several glyphs is shown by its own name, which was generated, so the expected
    // text takes it from the class. The single-glyph classes show up under their glyph names.
    EXPECT_EQ(group.Nodes()[0]->DisplayName(),
              QStringLiteral("Rule 1 -> Backtrack: b a Input: %1 Lookahead: x")
                  .arg(input->DisplayName()));
    EXPECT_EQ(group.Nodes()[1]->DisplayName(),
              QStringLiteral("Rule 2 -> Backtrack:  Input: e Lookahead: "));
}

// Rules whose input classes collide with an earlier rule's cannot share one
// class definition: from the first such rule on they move to a new sub-table.
TEST_F(ContextLookupTest, CollidingInputClassesMoveRulesToANewSubTable) {
    TAbstractContextBaseLookupSub* sub = NewSub(15);
    TAbstractFeatureSetLookup* lookup = sub->Parent();
    // A glyph can have only one number in a class definition. The third rule's {b, c} overlaps {a,
    // b} and {c}, so it cannot join them. The fourth rule's {e} would fit, but has to move along:
    // left behind, it would be tried before the third rule and the order of the rules would
    // change.
    for (auto classes :
         {std::pair{Class({"a", "b"}), Class({"x"})}, std::pair{Class({"c"}), Class({"x"})},
          std::pair{Class({"b", "c"}), Class({"d"})}, std::pair{Class({"e"}), Class({"d"})}}) {
        TContextRule* rule = sub->Rules().AddRule();
        rule->Input().Add(classes.first);
        rule->LookAhead().Add(classes.second);
        rule->SubstTables().Add(Set().Lookups()[0], 0);
    }
    sub->PrepareForSave();
    ASSERT_EQ(lookup->SubTables().Count(), 2);
    EXPECT_EQ(sub->Rules().Count(), 2);
    auto* moved = static_cast<TAbstractContextBaseLookupSub*>(lookup->SubTables()[1]);
    ASSERT_EQ(moved->Rules().Count(), 2);
    // The moved rule still refers to the very same class object; moving does not make a copy of
    // it.
    EXPECT_EQ(moved->Rules()[0]->Input()[0], Class({"b", "c"}));
}

// Rules without input are left out of the glyph and class formats.
TEST_F(ContextLookupTest, RulesWithoutInputAreNotWritten) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    TAbstractContextBaseLookupSub* sub = NewSub(15);
    // Without an input position this rule has no first glyph that could enter the coverage or
    // select a rule set, so the written table has no place for it.
    TContextRule* empty = sub->Rules().AddRule();
    empty->LookAhead().Add(Class({"x"}));
    for (const char* first : {"a", "b"}) {
        TContextRule* rule = sub->Rules().AddRule();
        rule->Input().Add(Class({first}));
        rule->LookAhead().Add(Class({"x"}));
        rule->SubstTables().Add(Set().Lookups()[1], 0);
    }
    const QJsonObject back =
        Oracle("decode", {{"table", "GSUB"}, {"type", 6}, {"hex", Written(sub)}});
    // The two remaining rules consist of single glyphs, which leads to format 1. The rule count
    // then shows that exactly the one without input was left out.
    EXPECT_EQ(back["format"].toInt(), 1);
    EXPECT_EQ(back["rules"].toArray().size(), 2);
}

// A reverse chaining sub-table without context keeps its substitutions when
// flattened for export and writes them sorted by glyph.
TEST_F(ContextLookupTest, ReverseChainingWithoutContextIsWrittenFlattened) {
    QM_REQUIRE_PYTHON_MODULE("fontTools");
    auto* single = static_cast<TGSUBSingleLookup*>(Set().Lookups()[0]);
    auto* items = static_cast<TGSUBSingleLookupSub*>(single->AddSubTable());
    // b is added before a on purpose for the check below: if the pairs were written in the order
    // they were entered, the coverage would not come out as a, b.
    for (auto [from, to] : {std::pair{"b", "b.alt"}, std::pair{"a", "a.alt"}}) {
        TGSUBSimpleItem* item = items->Items().AddItem();
        item->Input().Add(Class({from}));
        item->Output().Add(Class({to}));
    }
    auto* reverse = static_cast<TGSUBRevChainingContextLookup*>(
        Set().AddLookup(TLookupKind::ReverseChainingContext));
    auto* sub = static_cast<TGSUBRevChainingContextLookupSub*>(reverse->AddSubTable());
    sub->Rule().SubstTables().Add(single, 0);
    EXPECT_FALSE(sub->Empty());
    // Preparing for export takes the pairs out of the single substitution that the rule calls and
    // stores them in the reverse sub-table itself, because the file format has no nested records
    // for this lookup type. The record list is empty afterwards.
    reverse->SaveToInternalStream();
    EXPECT_TRUE(sub->Rule().SubstTables().IsEmpty());
    EXPECT_FALSE(sub->Empty()) << "the pairs are what it substitutes";
    const QJsonObject back =
        Oracle("decode", {{"table", "GSUB"}, {"type", 8}, {"hex", Written(sub)}});
    // Substitutes are matched to the coverage by position, so both lists have to be sorted
    // together: a with a.alt, b with b.alt.
    EXPECT_EQ(back["coverage"].toArray(), Names({"a", "b"}));
    EXPECT_EQ(back["substitutes"].toArray(), Names({"a.alt", "b.alt"}));
    EXPECT_TRUE(back["b"].toArray().isEmpty() && back["l"].toArray().isEmpty());
}

// A glyph deletion takes away the reverse sub-tables whose rule names the
// glyph; the set's undo record puts them back where they were, and an entry
// whose index lies outside the list is refused.
TEST_F(ContextLookupTest, ReverseChainingUndoPutsDeletedSubTablesBack) {
    auto* reverse = static_cast<TGSUBRevChainingContextLookup*>(
        Set().AddLookup(TLookupKind::ReverseChainingContext));
    for (const char* input : {"a", "b", "c"}) {
        auto* sub = static_cast<TGSUBRevChainingContextLookupSub*>(reverse->AddSubTable());
        sub->Rule().Input().Add(Class({input}));
        sub->Rule().SubstTables().Add(Set().Lookups()[0], 0);
    }
    // Condenses the list into one string, such as "abc", which shows presence and order at once.
    // It reads input 0 without a check, so each rule in this test needs at least one input.
    const auto inputs = [&] {
        std::string names;
        for (TAbstractFeatureSetLookupSub* sub : reverse->SubTables())
            names += static_cast<TGSUBRevChainingContextLookupSub*>(sub)
                         ->Rule()
                         .Input()[0]
                         ->DisplayName()
                         .toStdString();
        return names;
    };
    fFont.Items(fFont.GlyphIndexByName(QStringLiteral("b")))->DoStateChange({gsDeletePending}, {});
    TMemoryStream undo;
    // The record has to be written while b is only marked: once DeleteMarkedGlyphs has run, the
    // sub-table that uses it is gone and could no longer be saved.
    Set().SaveToUndoStream(undo);
    Set().DeleteMarkedGlyphs();
    EXPECT_EQ(inputs(), "ac");
    undo.SetPosition(0);
    Set().LoadFromUndoStream(undo);
    // Reading must end exactly where the writer stopped. A leftover or a short read would shift
    // everything stored behind it in a longer undo stream.
    EXPECT_EQ(undo.Position(), undo.Size());
    EXPECT_EQ(inputs(), "abc");
    // The nested record has to point at the live lookup again, not merely exist; the stream cannot
    // hold the pointer itself.
    EXPECT_EQ(static_cast<TGSUBRevChainingContextLookupSub*>(reverse->SubTables()[1])
                  ->Rule()
                  .SubstTables()[0]
                  ->Table(),
              Set().Lookups()[0]);

    struct Case {
        int32_t index;
        bool inserted;
    };
    Set().RebuildIds();  // the records name classes by id
    // With three sub-tables, an insertion could use index 3 to append, so only 4 lies beyond the
    // end. An entry that is to be read again needs an existing sub-table, which makes 3 invalid
    // there. An index of -1 precedes the list.
    for (const Case c : {Case{4, true}, Case{-1, true}, Case{3, false}}) {
        TMemoryStream entry;
        // The qualified call writes just the part common to all lookups. The entry count, index,
        // flag and sub-table data follow by hand, in the order the reader takes them. The data
        // come from a real sub-table, so that the index is the one thing wrong with the entry.
        reverse->TAbstractFeatureSetLookup::SaveToUndoStream(entry);
        WriteInteger(entry, 1);
        WriteInteger(entry, c.index);
        WriteBoolean(entry, c.inserted);
        reverse->SubTables()[0]->SaveToUndoStream(entry);
        entry.SetPosition(0);
        try {
            reverse->LoadFromUndoStream(entry);
            ADD_FAILURE() << "no error for " << c.index;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Undo/Redo stream error: Chain index out of bounds (%1)")
                          .arg(c.index));
        }
        // The refusal must come before the list is touched, or half an undo step would remain.
        EXPECT_EQ(inputs(), "abc");
    }
}

// Every sub-table of a context lookup with its rules: each sequence's class
// names, each record's lookup (which must be resolved) and position.
std::string ContextState(const TAbstractFeatureSetLookup& aLookup) {
    std::string state;
    // The cast requires a lookup whose sub-tables are context sub-tables. As names of sub-tables,
    // rules, classes and nested lookups all go into the text, comparing two snapshots checks every
    // one of them along with their order.
    for (const TAbstractFeatureSetLookupSub* item : aLookup.SubTables()) {
        const auto* sub = static_cast<const TAbstractContextBaseLookupSub*>(item);
        state += sub->Name().toStdString() + "{";
        for (const TContextRule* rule : sub->Rules()) {
            state += rule->Name().toStdString() + ":";
            // The bar is added even after an empty sequence, so that a class which moved from
            // backtrack to lookahead changes the text.
            for (TContextSequenceKind kind : kContextSequenceKinds) {
                for (const TGlyphClass* glyphClass : rule->Sequence(kind))
                    state += glyphClass->DisplayName().toStdString() + " ";
                state += "|";
            }
            // A record that lost its lookup is spelled out as "unresolved" instead of being
            // followed, which turns it into a readable difference.
            for (const TContextSubstTable* record : rule->SubstTables())
                state += (record->Table() != nullptr ? record->Table()->Name().toStdString()
                                                     : std::string("unresolved")) +
                         "@" + std::to_string(record->Sequence()) + " ";
            state += ";";
        }
        state += "}";
    }
    return state;
}

// Deleting glyph b through the font's protocol empties the second context
// sub-table (it goes), takes one rule of the third and leaves the first
// alone. The layout undo record taken on the way lists the second as put
// back and the third as read again, and once b is back it restores every
// sub-table, rule and nested record.
TEST_F(ContextLookupTest, ContextUndoRestoresSubTablesAGlyphDeletionTookAway) {
    TAbstractFeatureSetLookup* lookup = Set().AddLookup(TLookupKind::ChainingContext);
    const auto addRule = [&](TAbstractFeatureSetLookupSub* aSub,
                             std::initializer_list<const char*> aBack, const char* aInput,
                             std::initializer_list<const char*> aAhead, int aNested) {
        TContextRule* rule = static_cast<TAbstractContextBaseLookupSub*>(aSub)->Rules().AddRule();
        for (const char* name : aBack)
            rule->BackTrack().Add(Class({name}));
        rule->Input().Add(Class({aInput}));
        for (const char* name : aAhead)
            rule->LookAhead().Add(Class({name}));
        rule->SubstTables().Add(Set().Lookups()[aNested], 0);
    };
    // Glyph b is absent from this sub-table, is the only input of the next one, and is the
    // lookahead of the first of two rules in the last. That gives one sub-table to leave alone,
    // one to remove and one to shorten.
    TAbstractFeatureSetLookupSub* kept = lookup->AddSubTable();
    addRule(kept, {"x"}, "a", {}, 0);
    TAbstractFeatureSetLookupSub* emptied = lookup->AddSubTable();
    addRule(emptied, {}, "b", {"c"}, 1);
    TAbstractFeatureSetLookupSub* changed = lookup->AddSubTable();
    addRule(changed, {}, "c", {"b"}, 2);
    addRule(changed, {"d"}, "e", {}, 0);
    // Rule names are part of the snapshot, so the rules get some before it is taken; otherwise
    // lost names would go unnoticed.
    static_cast<TAbstractContextBaseLookup*>(lookup)->CreatePrettyRuleNames(true);
    const std::string before = ContextState(*lookup);

    // The index is remembered so that the glyph can come back in the same place, with the id it
    // had before.
    const qsizetype b = fFont.GlyphIndexByName(QStringLiteral("b"));
    TMemoryStream undo;
    // The order matters: the glyph is marked, the font prepares itself, the layout record is
    // saved, and only then does EndUpdate complete the deletion. Saving after that point would
    // find the affected sub-tables already changed.
    fFont.BeginUpdate();
    fFont.Items(b)->MarkForDeletion();
    fFont.RemoveDeletedGlyphsFromColor();
    fFont.PrepareForGlyphDeletion();
    fFont.SaveOTLFMarkedForDeletion(undo);
    // The record is rebuilt by hand, so its layout is checked byte by byte. The base part is
    // followed by a count of 2; each entry then consists of an index, a flag that is true for put
    // back and false for read again, and the sub-table's data.
    TMemoryStream expected, written;
    lookup->TAbstractFeatureSetLookup::SaveToUndoStream(expected);
    WriteInteger(expected, 2);
    WriteInteger(expected, 1);
    WriteBoolean(expected, true);
    emptied->SaveToUndoStream(expected);
    // Index 2 is the position before the deletion. Afterwards this sub-table sits at 1, but
    // putting back the emptied one at 1 moves it to 2 again. The entries therefore have to be
    // applied in ascending order.
    WriteInteger(expected, 2);
    WriteBoolean(expected, false);
    changed->SaveToUndoStream(expected);
    lookup->SaveToUndoStream(written);
    EXPECT_EQ(written.Bytes().toHex().toStdString(), expected.Bytes().toHex().toStdString());
    fFont.DataForUndoStored();
    fFont.EndUpdate(false);
    // The first and the shortened sub-table remain. The latter keeps the rule d before e, which
    // does not involve b.
    ASSERT_EQ(lookup->SubTables().Count(), 2);
    EXPECT_EQ(static_cast<TAbstractContextBaseLookupSub*>(lookup->SubTables()[1])->Rules().Count(),
              1);

    fFont.BeginUpdate();
    // The classes in the record can only get their glyph back if it exists, so b is inserted and
    // named before the record is read.
    fFont.InsertGlyph(b)->SetName(QStringLiteral("b"));
    fFont.EndUpdate(false);
    undo.SetPosition(0);
    // Despite its name, this call reads back what SaveOTLFMarkedForDeletion wrote, including the
    // context sub-tables.
    fFont.LoadKerningPairsUndo(undo);
    EXPECT_EQ(undo.Position(), undo.Size());
    EXPECT_EQ(ContextState(*lookup), before);
}

// An entry naming a sub-table beyond the list, before it, or (to be read
// again) at its end is refused and changes nothing.
TEST_F(ContextLookupTest, ContextUndoRefusesAnIndexOutsideTheList) {
    // A positioning lookup is used here, so together with the previous test the undo code runs for
    // both the GSUB and the GPOS kind.
    TAbstractFeatureSetLookup* lookup = Set().AddLookup(TLookupKind::ChainedContextPositioning);
    for (const char* input : {"a", "b"}) {
        auto* sub = static_cast<TAbstractContextBaseLookupSub*>(lookup->AddSubTable());
        sub->Rules().AddRule()->Input().Add(Class({input}));
    }
    Set().RebuildIds();  // the records name classes by id
    const std::string before = ContextState(*lookup);
    struct Case {
        int32_t index;
        bool inserted;
    };
    // The list has two sub-tables. Inserting at 2 would append, so 3 is the first index out of
    // range for that. Reading again needs an existing entry, for which 2 is already one too far
    // and -1 too early.
    for (const Case c : {Case{3, true}, Case{-1, false}, Case{2, false}}) {
        TMemoryStream entry;
        // Writes the shared lookup part alone and then a single entry by hand. Since the data
        // belong to a real sub-table, the exception can be put down to the index, as the message
        // with its number confirms.
        lookup->TAbstractFeatureSetLookup::SaveToUndoStream(entry);
        WriteInteger(entry, 1);
        WriteInteger(entry, c.index);
        WriteBoolean(entry, c.inserted);
        lookup->SubTables()[0]->SaveToUndoStream(entry);
        entry.SetPosition(0);
        try {
            lookup->LoadFromUndoStream(entry);
            ADD_FAILURE() << "no error for " << c.index;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Undo/Redo stream error: Chain index out of bounds (%1)")
                          .arg(c.index));
        }
        // Compares the full snapshot, so a rule replaced or emptied before the exception would be
        // noticed as well as a changed sub-table count.
        EXPECT_EQ(ContextState(*lookup), before);
    }
}

// Shaping with rules: a rule that only names its input never applies, and
// a rule that nests its own lookup stops after 100 levels with a warning,
// still counting as applied.
class ContextShapingTest : public ::testing::Test {
protected:
    // Unlike the other fixture, this one needs characters with code points, since text is turned
    // into glyphs. The font is initialised first; the characters and the layer used for shaping
    // come after it.
    void SetUp() override {
        fFont.Init(false, 0);
        for (const auto& [code, name] : {std::pair{0x41, "A"}, {0x54, "T"}, {0x56, "V"}})
            fFont.AddCharacterEx(code)->SetName(QString::fromLatin1(name));
        fLayer = fFont.LayerInstance().Layer();
    }
    TOpenTypeFeatureSet& Set() { return fFont.FeatureSet(); }
    TGlyphClass* Single(const char* aName) {
        return Set().GlyphClasses().ForceByGlyphId(fFont.GlyphIndexByName(QLatin1String(aName)));
    }
    // Runs text through the path that matters here: characters become segments, and the feature
    // set is applied to each segment with calt as the one feature requested. A lookup not attached
    // to that feature has no effect of its own. With rtNone no trace is asked for; rtRecord
    // collects the lines TraceLines reads.
    std::unique_ptr<TGlyphRun> Shape(const char* aText, TRunTrace aTrace = rtNone) {
        auto run = std::make_unique<TGlyphRun>(fFont, aTrace);
        run->AddString(QString::fromLatin1(aText), fLayer);
        run->Prepare(0);
        TOpenTypeFeatureTagRecList tags;
        tags.AddFeature(TOpenTypeFeatureTagRec("calt"));
        for (TScriptSegment* segment : *run)
            Set().ApplyToRun(*segment, tags, 0, false);
        return run;
    }
    static QString Names(const TGlyphRun& aRun) {
        QStringList names;
        for (const TScriptSegment* segment : aRun)
            for (const TGlyphPositioning* slot : *segment)
                names << slot->Glyph()->Name();
        return names.join(' ');
    }

    // Supplies just the three letters used and places them in the Latin script, which matches the
    // latn script the test attaches its feature to. Declared before the font, it is constructed
    // earlier and destroyed later, so the data are available for the font's whole life.
    qm::test::TScopedUnicodeData fUnicode{
        "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
        "0054;LATIN CAPITAL LETTER T;Lu;0;L;;;;;N;;;;0074;\n"
        "0056;LATIN CAPITAL LETTER V;Lu;0;L;;;;;N;;;;0076;\n",
        "0041..005A    ; Latin\n"};
    TFontContainer fFont;
    TBaseLayer* fLayer = nullptr;
};

TEST_F(ContextShapingTest, BareRuleIsSkippedAndSelfNestingStopsWithAWarning) {
    auto* single =
        static_cast<TGSUBSingleLookup*>(Set().AddLookup(TLookupKind::SingleSubstitution));
    auto* items = static_cast<TGSUBSingleLookupSub*>(single->AddSubTable());
    TGSUBSimpleItem* item = items->Items().AddItem();
    item->Input().Add(Single("A"));
    item->Output().Add(Single("V"));
    auto* context = Set().AddLookup(TLookupKind::ChainingContext);
    auto* sub = static_cast<TAbstractContextBaseLookupSub*>(context->AddSubTable());
    // The rule matches every A but has no records. It comes first on purpose: if matching were
    // enough to count as applied, the rule after it would never get its turn.
    TContextRule* bare = sub->Rules().AddRule();
    bare->Input().Add(Single("A"));
    TContextRule* rule = sub->Rules().AddRule();
    rule->Input().Add(Single("A"));
    rule->LookAhead().Add(Single("T"));
    rule->SubstTables().Add(single, 0);
    Set().AddLookupToFeature(TOpenTypeScriptTag("latn"), TOpenTypeFeatureTagRec("calt"), false,
                             context);
    // The first A stands before T and becomes V. The second stands before V, so the lookahead
    // fails and it stays A.
    EXPECT_EQ(Names(*Shape("ATAV")), "V T A V") << "the bare rule does not stop the second";

    // The second rule now calls the lookup it belongs to. Each level finds the same A before the
    // same T and changes nothing, so only the depth limit can end the nesting.
    TContextRule* loop = sub->Rules().Items(1);
    loop->SubstTables().Clear();
    loop->SubstTables().Add(context, 0);
    EXPECT_EQ(Names(*Shape("AT")), "A T") << "the depth limit holds without a trace too";
    const auto run = Shape("AT", rtRecord);
    EXPECT_EQ(Names(*run), "A T");
    // Exactly one line is expected: the overrun is reported once, not again by each of the levels
    // on the way back.
    EXPECT_TRUE(TraceLines(*run).filter(QStringLiteral("Context depth overrun")).size() == 1)
        << TraceLines(*run).join('\n').toStdString();
}

}  // namespace
}  // namespace qm::test
