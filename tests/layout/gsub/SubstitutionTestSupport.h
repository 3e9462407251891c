/*
 * Gives the substitution tests a font of named glyphs, builders for classes, lookups and items,
 * and a bridge to fontTools. A test derives from the fixture, adds a lookup, fills its sub-table
 * with AddItem or Read, and turns the result into text with ItemLines or Written. Build and Decode
 * send JSON requests to a Python script and return its JSON reply. The same name list names the
 * font's glyphs and goes into each request, which keeps glyph ids equal on both sides.
 */
#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/GposTestSupport.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/gsub/LigatureSubstitution.h"
#include "layout/gsub/MakingLookups.h"
#include "layout/gsub/SimpleSubstitution.h"
#include "layout/gsub/SingleSubstitution.h"
#include "rtl/Streams.h"
#include "support/ExternalTools.h"
#include "support/SeenWarnings.h"
#include "support/TestSupport.h"

namespace qm::test {

// Runs the fontTools side of the substitution tests.
inline QJsonDocument RunGsubOracle(const QString& aMode, const QJsonObject& aRequest) {
    const QString script = QStringLiteral(QM_SOURCE_DIR "/tests/layout/gsub/gsub_oracle.py");
    const ProcessResult result =
        RunProcess(PythonPath(), {script, aMode}, QJsonDocument(aRequest).toJson());
    // The function returns a value, so a fatal ASSERT cannot be used here. After a failed run the
    // test goes on with whatever JSON the output yields, and later comparisons may fail as well.
    EXPECT_EQ(result.ExitCode, 0) << result.StdErr.toStdString();
    return QJsonDocument::fromJson(result.StdOut);
}

// A font of named glyphs without outlines and a helper per model piece.
class SubstitutionFixture : public ::testing::Test {
protected:
    explicit SubstitutionFixture(const QStringList& aNames) : fNames(aNames) {}
    void SetUp() override { NameGlyphs(fFont, fNames); }

    TOpenTypeFeatureSet& Set() { return fFont.FeatureSet(); }
    TGlyphContainer* Glyph(const QString& aName) {
        const int32_t index = fFont.GlyphIndexByName(aName);
        EXPECT_GE(index, 0) << aName.toStdString();
        return fFont.Items(index);
    }
    // The single-glyph class of one name, else a class of the glyphs.
    TGlyphClass* Class(const QStringList& aNames) {
        // Use the returned pointer, not the class first created: ForceByClass decides which class
        // stands for these glyphs and reports it in result. Only when it returns true does that
        // class receive a generated name.
        TGlyphClassList& classes = Set().GlyphClasses();
        if (aNames.size() == 1) return classes.ForceByGlyph(Glyph(aNames[0]));
        auto created = classes.AddGlyphClass(gcsUser, QString());
        for (const QString& name : aNames)
            created->Glyphs().push_back(Glyph(name));
        TGlyphClass* result = nullptr;
        if (classes.ForceByClass(created, result))
            classes.CreateUniqueAutoClassName(result, QStringLiteral("Test"));
        return result;
    }
    template <typename TLookup>
    TLookup* AddLookup() {
        auto* lookup = static_cast<TLookup*>(
            Set().AddLookup([](TOpenTypeFeatureSet* s) { return std::make_unique<TLookup>(s); }));
        // The count is taken after the lookup was added, so the first one is named lookup1. The
        // lookup comes with one sub-table, which lets tests address sub-table 0 at once.
        lookup->SetName(QStringLiteral("lookup%1").arg(Set().Lookups().Count()));
        lookup->AddSubTable();
        return lookup;
    }
    // An item of aSub: one class per list of names.
    TGSUBSimpleItem* AddItem(TAbstractFeatureSetLookupSub* aSub,
                             std::initializer_list<QStringList> aInput,
                             std::initializer_list<QStringList> aOutput) {
        // The cast is unchecked, so aSub must belong to a simple substitution lookup. The nesting
        // of the lists matters: {{"a", "b"}} is one position accepting two glyphs, {{"a"}, {"b"}}
        // is two positions in sequence.
        auto* sub = static_cast<TAbstractGSUBSimpleLookupSub*>(aSub);
        TGSUBSimpleItem* item = sub->Items().AddItem();
        for (const QStringList& names : aInput)
            item->Input().Add(Class(names));
        for (const QStringList& names : aOutput)
            item->Output().Add(Class(names));
        return item;
    }
    // One line per item: input classes, "->", output classes, names blank-separated.
    static QStringList ItemLines(const TGSUBSimpleList& aItems) {
        QStringList lines;
        for (const TGSUBSimpleItem* item : aItems) {
            const auto names = [](const TGlyphClassReferenceList& aList) {
                QStringList result;
                for (const TGlyphClass* glyphClass : aList) {
                    QStringList glyphs;
                    for (const TGlyphContainer* glyph : glyphClass->Glyphs())
                        glyphs << glyph->Name();
                    // Only a class of exactly one glyph is printed bare; an empty class shows as
                    // [].
                    result << (glyphs.size() == 1 ? glyphs[0] : u'[' + glyphs.join(u' ') + u']');
                }
                return result.join(u' ');
            };
            lines << names(item->Input()) + QStringLiteral(" -> ") + names(item->Output());
        }
        return lines;
    }
    // The sub-table as written, its pieces placed after it.
    static QString Written(TAbstractFeatureSetLookupSub* aSub) {
        TMemoryStream stream;
        // The stream holds nothing but this sub-table, so it starts at position 0. ProcessAll must
        // come last, because the pieces it places follow the sub-table's own bytes.
        TTableOptimizer optimizer(&stream, 0);
        aSub->SaveToFontStream(stream, optimizer);
        optimizer.ProcessAll(stream, 0);
        return QString::fromLatin1(stream.Bytes().toHex());
    }
    static void Read(TAbstractFeatureSetLookupSub* aSub, const QString& aHex) {
        const QByteArray stream(QByteArray::fromHex(aHex.toLatin1()));
        aSub->LoadFromFontBytes(TByteReader(stream));
        // Sorting makes the item order independent of the order in the source mapping, so expected
        // lines can be written in glyph order.
        aSub->SortItems();
    }
    QJsonObject Request(const char* aKind) const {
        return QJsonObject{{"glyphs", QJsonArray::fromStringList(fNames)}, {"kind", aKind}};
    }
    // fontTools' sub-table for aMapping.
    QJsonObject Build(const char* aKind, const QJsonValue& aMapping) {
        QJsonObject request = Request(aKind);
        request["mapping"] = aMapping;
        return RunGsubOracle(QStringLiteral("build"), request).object();
    }
    // What fontTools decodes from each sub-table.
    QJsonArray Decode(const char* aKind, const QStringList& aHex) {
        QJsonObject request = Request(aKind);
        request["subtables"] = QJsonArray::fromStringList(aHex);
        return RunGsubOracle(QStringLiteral("decode"), request).array();
    }

    QStringList fNames;
    TFontContainer fFont;
};

}  // namespace qm::test
