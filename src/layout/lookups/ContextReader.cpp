#include "layout/lookups/ContextReader.h"

#include <algorithm>
#include <bitset>
#include <map>

#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/LayoutExceptions.h"
#include "layout/coverage/ClassDef.h"
#include "layout/coverage/CoverageTable.h"
#include "layout/coverage/TableBytes.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/lookups/ContextLookup.h"
#include "layout/tables/LayoutTableBytes.h"
#include "rtl/Format.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// One bit per possible glyph id, on the stack: a heap block of this size per
// sub-table made the allocator gather its freed small blocks every time.
using TGlyphIdBits = std::bitset<size_t(kMaxGlyphTableEntries)>;

}  // namespace

TContextReader::TContextReader(TAbstractContextBaseLookupSub& aSub) : fSub(aSub) {}

void TContextReader::Read(TStream& aStream) {
    const int64_t start = aStream.Position();
    CheckAvailable(aStream, 2);
    const uint16_t format = ReadUInt16BE(aStream);
    TFastGlyphIds fast(fSub.FeatureSet()->GlyphClasses());
    switch (format) {
        case 1:
            ReadFormat1(aStream, start);
            break;
        case 2:
            ReadFormat2(aStream, start);
            break;
        case 3:
            ReadFormat3(aStream, start);
            break;
        default:
            throw EOTLFTableReaderException(
                Format(QStringLiteral("Unknown (chaining) context format (%d): not supported"),
                       {int32_t(format)}));
    }
}

namespace {

// Reads a SequenceLookupRecord array of aCount records into aRule.
void ReadLookupRecords(TStream& aStream, TContextRule& aRule, int32_t aCount) {
    const QByteArray bytes = ReadTableBytes(aStream, int64_t(aCount) * 4);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    for (int32_t i = 0; i < aCount; ++i) {
        const uint16_t sequence = uint16_t(data[4 * i] << 8 | data[4 * i + 1]);
        const uint16_t index = uint16_t(data[4 * i + 2] << 8 | data[4 * i + 3]);
        aRule.SubstTables().Add(int32_t(index), int32_t(sequence));
    }
}

void ReadCoverage(TStream& aStream, int64_t aStart, int64_t aOffset,
                  TOpenTypeCoverageTable& aCoverage) {
    const int64_t back = aStream.Position();
    SeekInTable(aStream, aStart, aOffset);
    aCoverage.LoadFromStream(aStream);
    aStream.Seek(back, TSeekOrigin::soBeginning);
}

void ReadClassDef(TStream& aStream, int64_t aStart, int64_t aOffset, TOTClassDef& aClassDef) {
    if (aOffset == 0) return;
    const int64_t back = aStream.Position();
    SeekInTable(aStream, aStart, aOffset);
    aClassDef.LoadFromStream(aStream);
    aStream.Seek(back, TSeekOrigin::soBeginning);
}

}  // namespace

void TContextReader::ReadFormat1(TStream& aStream, int64_t aStart) {
    CheckAvailable(aStream, 2);
    const uint16_t coverageOffset = ReadUInt16BE(aStream);
    const std::vector<uint16_t> setOffsets = ReadCountedWords(aStream);
    TOpenTypeCoverageTable coverage(fSub.FeatureSet());
    ReadCoverage(aStream, aStart, coverageOffset, coverage);
    size_t count = setOffsets.size();
    if (size_t(coverage.Count()) != count) {
        TWarningCollector::AddFmt(
            QStringLiteral("Coverage table count (%d) does not match ChainSubRulSetCount (%d)"),
            {coverage.Count(), int32_t(count)});
        count = std::min(count, size_t(coverage.Count()));
    }
    TGlyphClassList& classes = fSub.FeatureSet()->GlyphClasses();
    const TFontContainer* font = fSub.FeatureSet()->FontContainer();
    const auto valid = [font](uint16_t aGlyph) {
        return font == nullptr || font->ValidGlyphId(aGlyph);
    };
    const auto classesOf = [&](const std::vector<uint16_t>& aGlyphs,
                               TGlyphClassReferenceList& aList) {
        for (uint16_t glyph : aGlyphs) {
            if (!valid(glyph)) return false;
            aList.Add(classes.ForceByGlyphId(glyph));
        }
        return true;
    };
    bool dropped = false;
    for (size_t i = 0; i < count; ++i) {
        if (setOffsets[i] == 0) continue;
        const uint16_t first = coverage.Glyphs()[i];
        SeekInTable(aStream, aStart, setOffsets[i]);
        const int64_t setStart = aStream.Position();
        const std::vector<uint16_t> ruleOffsets = ReadCountedWords(aStream);
        for (uint16_t ruleOffset : ruleOffsets) {
            SeekInTable(aStream, setStart, ruleOffset);
            auto rule = std::make_unique<TContextRule>(fSub.FeatureSet());
            bool ok = valid(first);
            if (ok) rule->Input().Add(classes.ForceByGlyphId(first));
            if (fSub.Chained()) {
                const std::vector<uint16_t> backTrack = ReadCountedWords(aStream);
                CheckAvailable(aStream, 2);
                const uint16_t inputCount = ReadUInt16BE(aStream);
                const std::vector<uint16_t> input =
                    ReadWords(aStream, inputCount > 0 ? inputCount - 1 : 0);
                const std::vector<uint16_t> lookAhead = ReadCountedWords(aStream);
                CheckAvailable(aStream, 2);
                const uint16_t recordCount = ReadUInt16BE(aStream);
                ReadLookupRecords(aStream, *rule, recordCount);
                ok = ok && inputCount > 0 && classesOf(backTrack, rule->BackTrack()) &&
                     classesOf(input, rule->Input()) && classesOf(lookAhead, rule->LookAhead());
            } else {
                CheckAvailable(aStream, 4);
                const uint16_t glyphCount = ReadUInt16BE(aStream);
                const uint16_t recordCount = ReadUInt16BE(aStream);
                const std::vector<uint16_t> input =
                    ReadWords(aStream, glyphCount > 0 ? glyphCount - 1 : 0);
                ReadLookupRecords(aStream, *rule, recordCount);
                ok = ok && glyphCount > 0 && classesOf(input, rule->Input());
            }
            if (ok)
                fSub.Rules().Add(std::move(rule));
            else
                dropped = true;
        }
    }
    if (dropped)
        TWarningCollector::Add(QStringLiteral(
            "Context rules naming glyphs outside the font were left out of a sub-table"));
}

TGlyphClass* TContextReader::ClassOfGlyphIds(const std::vector<uint16_t>& aGlyphs) {
    TGlyphClassList& classes = fSub.FeatureSet()->GlyphClasses();
    const TFontContainer* font = fSub.FeatureSet()->FontContainer();
    std::vector<uint16_t> glyphs;
    for (uint16_t glyph : aGlyphs)
        if (font == nullptr || font->ValidGlyphId(glyph)) glyphs.push_back(glyph);
    if (glyphs.empty()) return nullptr;
    if (glyphs.size() == 1) return classes.ForceByGlyphId(glyphs[0]);
    std::unique_ptr<TGlyphClass> created = classes.AddGlyphClass(gcsFont, QString());
    if (font != nullptr) {
        // Every id was checked above.
        created->Glyphs().reserve(glyphs.size());
        for (uint16_t glyph : glyphs)
            created->Glyphs().push_back(font->Items(glyph));
    } else {
        for (uint16_t glyph : glyphs)
            created->AddGlyphByID(glyph);
    }
    TGlyphClass* result = nullptr;
    if (classes.ForceByClass(created, result)) classes.CreateUniqueContextClassName(result);
    return result;
}

void TContextReader::ClassDefToClasses(const TOTClassDef& aClassDef,
                                       std::vector<TGlyphClass*>& aList) {
    aList.assign(1, fSub.FeatureSet()->GlyphClasses().Class0());
    for (int32_t value = 1; value < aClassDef.ClassCount(); ++value)
        aList.push_back(ClassOfGlyphIds(aClassDef.GetClass(value)->Glyphs()));
}

void TContextReader::ComputeExclusions(const std::vector<TGlyphClass*>& aNumbering,
                                       TContextSequenceKind aKind) {
    for (size_t value = 1; value < aNumbering.size(); ++value) {
        TGlyphClass* glyphClass = aNumbering[value];
        if (glyphClass == nullptr || fSub.Exclusions(aKind).Contains(glyphClass)) continue;
        const bool used = std::any_of(
            fSub.Rules().begin(), fSub.Rules().end(),
            [&](const TContextRule* aRule) { return aRule->Sequence(aKind).Contains(glyphClass); });
        if (!used) fSub.Exclusions(aKind).Add(glyphClass);
    }
}

void TContextReader::ReadFormat2(TStream& aStream, int64_t aStart) {
    TOTClassDef classDefs[3];
    uint16_t coverageOffset = 0;
    std::vector<uint16_t> setOffsets;
    if (fSub.Chained()) {
        CheckAvailable(aStream, 8);
        coverageOffset = ReadUInt16BE(aStream);
        const uint16_t backTrackOffset = ReadUInt16BE(aStream);
        const uint16_t inputOffset = ReadUInt16BE(aStream);
        const uint16_t lookAheadOffset = ReadUInt16BE(aStream);
        setOffsets = ReadCountedWords(aStream);
        ReadClassDef(aStream, aStart, backTrackOffset, classDefs[cskBackTrack]);
        ReadClassDef(aStream, aStart, inputOffset, classDefs[cskInput]);
        ReadClassDef(aStream, aStart, lookAheadOffset, classDefs[cskLookAhead]);
    } else {
        CheckAvailable(aStream, 4);
        coverageOffset = ReadUInt16BE(aStream);
        const uint16_t classDefOffset = ReadUInt16BE(aStream);
        if (classDefOffset == 0)
            throw EOTLFTableReaderException(QStringLiteral("ClassDef table offset is 0 ?"));
        setOffsets = ReadCountedWords(aStream);
        ReadClassDef(aStream, aStart, classDefOffset, classDefs[cskInput]);
    }
    TOpenTypeCoverageTable coverage(fSub.FeatureSet());
    ReadCoverage(aStream, aStart, coverageOffset, coverage);
    std::vector<TGlyphClass*> numbering[3];
    for (TContextSequenceKind kind : kContextSequenceKinds)
        ClassDefToClasses(classDefs[kind], numbering[kind]);

    // The coverage limits the first glyph: a first class takes only its
    // covered glyphs, and class 0 there stands for the covered glyphs that
    // are in no input class.
    TGlyphIdBits covered;
    for (GlyphID glyph : coverage.Glyphs())
        covered.set(glyph);
    const auto firstClass = [&](size_t aSet) -> TGlyphClass* {
        std::vector<uint16_t> glyphs;
        if (aSet == 0) {
            TGlyphIdBits classed;
            for (int32_t value = 1; value < classDefs[cskInput].ClassCount(); ++value)
                for (GlyphID glyph : classDefs[cskInput].GetClass(value)->Glyphs())
                    classed.set(glyph);
            for (GlyphID glyph : coverage.Glyphs())
                if (!classed[glyph]) glyphs.push_back(glyph);
            return ClassOfGlyphIds(glyphs);
        }
        const TOTGlyphClass* values = classDefs[cskInput].GetClass(int32_t(aSet));
        for (GlyphID glyph : values->Glyphs())
            if (covered[glyph]) glyphs.push_back(glyph);
        if (glyphs.size() == size_t(values->Count())) return numbering[cskInput][aSet];
        return ClassOfGlyphIds(glyphs);
    };

    const TGlyphClass* class0 = fSub.FeatureSet()->GlyphClasses().Class0();
    bool dropped = false;
    const size_t setCount = std::min(setOffsets.size(), numbering[cskInput].size());
    for (size_t i = 0; i < setCount; ++i) {
        if (setOffsets[i] == 0) continue;
        TGlyphClass* first = firstClass(i);
        SeekInTable(aStream, aStart, setOffsets[i]);
        const int64_t setStart = aStream.Position();
        const std::vector<uint16_t> ruleOffsets = ReadCountedWords(aStream);
        for (uint16_t ruleOffset : ruleOffsets) {
            SeekInTable(aStream, setStart, ruleOffset);
            auto rule = std::make_unique<TContextRule>(fSub.FeatureSet());
            bool ok = first != nullptr;
            if (ok) rule->Input().Add(first);
            // A value beyond the numbering, or of a class without glyphs, can match no glyph.
            const auto classesOf = [&](const std::vector<uint16_t>& aValues,
                                       TContextSequenceKind aKind,
                                       TGlyphClassReferenceList& aList) {
                for (uint16_t value : aValues) {
                    if (value >= numbering[aKind].size() || numbering[aKind][value] == nullptr)
                        return false;
                    aList.Add(value == 0 ? const_cast<TGlyphClass*>(class0)
                                         : numbering[aKind][value]);
                }
                return true;
            };
            if (fSub.Chained()) {
                const std::vector<uint16_t> backTrack = ReadCountedWords(aStream);
                CheckAvailable(aStream, 2);
                const uint16_t inputCount = ReadUInt16BE(aStream);
                const std::vector<uint16_t> input =
                    ReadWords(aStream, inputCount > 0 ? inputCount - 1 : 0);
                const std::vector<uint16_t> lookAhead = ReadCountedWords(aStream);
                CheckAvailable(aStream, 2);
                const uint16_t recordCount = ReadUInt16BE(aStream);
                ReadLookupRecords(aStream, *rule, recordCount);
                ok = ok && inputCount > 0 &&
                     classesOf(backTrack, cskBackTrack, rule->BackTrack()) &&
                     classesOf(input, cskInput, rule->Input()) &&
                     classesOf(lookAhead, cskLookAhead, rule->LookAhead());
            } else {
                CheckAvailable(aStream, 4);
                const uint16_t glyphCount = ReadUInt16BE(aStream);
                const uint16_t recordCount = ReadUInt16BE(aStream);
                const std::vector<uint16_t> input =
                    ReadWords(aStream, glyphCount > 0 ? glyphCount - 1 : 0);
                ReadLookupRecords(aStream, *rule, recordCount);
                ok = ok && glyphCount > 0 && classesOf(input, cskInput, rule->Input());
            }
            if (ok)
                fSub.Rules().Add(std::move(rule));
            else
                dropped = true;
        }
    }
    for (TContextSequenceKind kind : kContextSequenceKinds)
        ComputeExclusions(numbering[kind], kind);
    if (dropped)
        TWarningCollector::Add(QStringLiteral(
            "Context rules naming classes without glyphs were left out of a sub-table"));
}

void TContextReader::ReadFormat3(TStream& aStream, int64_t aStart) {
    std::map<int64_t, TGlyphClass*> read;
    const auto classAt = [&](uint16_t aOffset) -> TGlyphClass* {
        const auto it = read.find(aOffset);
        if (it != read.end()) return it->second;
        TOpenTypeCoverageTable coverage(fSub.FeatureSet());
        ReadCoverage(aStream, aStart, aOffset, coverage);
        TGlyphClass* result = ClassOfGlyphIds(coverage.Glyphs());
        read.emplace(aOffset, result);
        return result;
    };
    auto rule = std::make_unique<TContextRule>(fSub.FeatureSet());
    const auto classesOf = [&](const std::vector<uint16_t>& aOffsets,
                               TGlyphClassReferenceList& aList) {
        for (uint16_t offset : aOffsets) {
            TGlyphClass* glyphClass = classAt(offset);
            if (glyphClass == nullptr) return false;
            aList.Add(glyphClass);
        }
        return true;
    };
    bool ok = false;
    if (fSub.Chained()) {
        const std::vector<uint16_t> backTrack = ReadCountedWords(aStream);
        const std::vector<uint16_t> input = ReadCountedWords(aStream);
        const std::vector<uint16_t> lookAhead = ReadCountedWords(aStream);
        CheckAvailable(aStream, 2);
        const uint16_t recordCount = ReadUInt16BE(aStream);
        ReadLookupRecords(aStream, *rule, recordCount);
        ok = !input.empty() && classesOf(backTrack, rule->BackTrack()) &&
             classesOf(input, rule->Input()) && classesOf(lookAhead, rule->LookAhead());
    } else {
        CheckAvailable(aStream, 4);
        const uint16_t glyphCount = ReadUInt16BE(aStream);
        const uint16_t recordCount = ReadUInt16BE(aStream);
        const std::vector<uint16_t> input = ReadWords(aStream, glyphCount);
        ReadLookupRecords(aStream, *rule, recordCount);
        ok = !input.empty() && classesOf(input, rule->Input());
    }
    if (ok)
        fSub.Rules().Add(std::move(rule));
    else
        TWarningCollector::Add(
            QStringLiteral("A context rule with an empty coverage was left out of a sub-table"));
}

}  // namespace qm
