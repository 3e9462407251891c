/*
 * Serialises a feature set into the binary form of a GSUB or GPOS table. Saving first numbers the
 * lookups and features, then builds the feature variations, lookup list, feature list and script
 * list as separate byte arrays and joins them behind the header. The lookup list is the hard part,
 * because its 16-bit offsets reach 64 KB at most: it is written directly once while being
 * measured, and when the plan finds it too large, the lookups with the greatest saving move into
 * extension sub-tables with 32-bit offsets. The index maps filled at the start must exist before
 * any list is written.
 */
#include "layout/tables/LayoutTableWriter.h"

#include <algorithm>

#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/lookups/LookupKind.h"
#include "rtl/Format.h"
#include "rtl/MathUtils.h"
#include "rtl/Streams.h"
#include "variations/designspace/VariationAxis.h"

namespace qm {

namespace {

constexpr int64_t kMaxOffset16 = 0xFFFF;

// The signature holds the tag's first character in its lowest byte, so the bytes go out from low
// to high, unlike the big-endian numbers around them. A signature of 0x64636261 is written as 61
// 62 63 64, "abcd".
void WriteTagBytes(TStream& aStream, uint32_t aSignature) {
    for (int i = 0; i < 4; ++i)
        WriteUInt8(aStream, uint8_t(aSignature >> (8 * i)));
}

// Overwrites two bytes in the stream's memory, high byte first, without moving its position or
// growing it. Both bytes must already have been written.
void PatchWord(TMemoryStream& aStream, int64_t aPosition, uint16_t aValue) {
    char* p = aStream.Memory() + aPosition;
    p[0] = char(aValue >> 8);
    p[1] = char(aValue & 0xFF);
}

}  // namespace

// --- the lookup plan -------------------------------------------------------------------

void TLookupObjectList::Plan(const std::vector<TAbstractFeatureSetLookup*>& aLookups) {
    // Makes one entry per lookup in the given order, duplicates included, so an entry's index is
    // also the lookup's index in the written table. The other steps rely on that match.
    fItems.clear();
    fLookupHeaderSize = 0;
    for (TAbstractFeatureSetLookup* lookup : aLookups) {
        auto entry = std::make_unique<TLookup>();
        entry->Lookup = lookup;
        // Entries that are duplicates themselves are passed over, so Dupe points straight at an
        // entry that gets written and there are no chains to follow. That entry stands earlier in
        // the list, which means its offset is known by the time the duplicate needs it.
        for (const auto& earlier : fItems)
            if (earlier->Dupe == nullptr && earlier->Lookup->Matches(*lookup)) {
                entry->Dupe = earlier.get();
                break;
            }
        if (entry->Dupe == nullptr) {
            const qsizetype subCount = lookup->SubTables().Count();
            // Type, flags and sub-table count take 6 bytes, a filter class index 2 more, and each
            // sub-table offset 2. With three sub-tables and a filter class that makes 6 + 2 + 6 =
            // 14 bytes. A duplicate adds nothing, as it shares the other entry's lookup table.
            fLookupHeaderSize += 6 + (lookup->FilterClass() != nullptr ? 2 : 0) + 2 * subCount;
            for (TAbstractFeatureSetLookupSub* sub : lookup->SubTables())
                entry->Subs.push_back({sub, 0, 0, 0});
        }
        fItems.push_back(std::move(entry));
    }
}

// Finds sizes by writing each sub-table to a throwaway stream, with one optimizer per lookup to
// add up the pieces its sub-tables refer to. Entries before aFrom keep the sizes they already
// have, which lets a direct write that stopped halfway measure just the rest.
void TLookupObjectList::Measure(bool aCompactStorage, size_t aFrom) {
    for (size_t i = aFrom; i < fItems.size(); ++i) {
        const std::unique_ptr<TLookup>& entry = fItems[i];
        if (entry->Dupe != nullptr) continue;
        entry->Size = 0;
        TTableOptimizer measuring(aCompactStorage);
        for (TLookupSub& sub : entry->Subs) {
            TMemoryStream trial;
            sub.LookupSub->SaveToFontStream(trial, measuring);
            sub.Size = trial.Size();
            entry->Size += trial.Size();
        }
        entry->OptiSize = measuring.StreamSize();
    }
}

// Chooses the lookups to extend and returns whether there are any. It needs the sizes of all
// entries that are not duplicates. Extended is set here but not cleared, so deciding afresh calls
// for a new Plan first.
bool TLookupObjectList::Decide() {
    std::vector<TLookup*> refs;
    for (auto& entry : fItems)
        if (entry->Dupe == nullptr) refs.push_back(entry.get());
    // The bytes that leave the 64 KB area when a lookup is extended: its sub-tables and their
    // pieces go, and an 8-byte extension record per sub-table comes in. With a Size of 5000, an
    // OptiSize of 1000 and 4 sub-tables, the saving is 6000 - 32 = 5968.
    auto saving = [](const TLookup* aEntry) {
        return aEntry->Size + aEntry->OptiSize - 8 * int64_t(aEntry->Subs.size());
    };
    std::stable_sort(refs.begin(), refs.end(),
                     [&](const TLookup* a, const TLookup* b) { return saving(a) < saving(b); });
    // Rounded to steps of 5 percent, and based on the lookup headers alone, which cannot be moved
    // out. Headers of 72000 bytes are 9.9 percent over, which gives 5 * Round(1.97) = 10. The
    // result is negative while the headers are well within the limit.
    fOverrunPercentage = 5 * Round((double(fLookupHeaderSize) / 65535.0 - 1.0) * 20.0);
    int64_t total = fLookupHeaderSize;
    for (TLookup* entry : refs)
        total += entry->Size + entry->OptiSize;
    bool extended = false;
    // Walks the sorted list from its end, so the largest savings go first and few lookups need
    // extending. It stops as soon as the remaining total fits.
    for (auto it = refs.rbegin(); it != refs.rend() && total > kMaxOffset16; ++it) {
        total -= saving(*it);
        (*it)->Extended = true;
        extended = true;
    }
    // The size the sub-table stream must have before the optimizer appends its pieces.
    // WriteLookupList compares it with what was really written.
    fOptimizerOffset = 0;
    for (TLookup* entry : refs)
        fOptimizerOffset += entry->Extended ? 8 * int64_t(entry->Subs.size()) : entry->Size;
    return extended;
}

// --- the writer ------------------------------------------------------------------------

TOpenTypeFeatureSetWriter::TOpenTypeFeatureSetWriter(TOpenTypeFeatureSet* aFeatureSet)
    : fFeatureSet(aFeatureSet),
      fLookupStream(std::make_unique<TMemoryStream>()),
      fSubTableStream(std::make_unique<TMemoryStream>()),
      fExtensionStream(std::make_unique<TMemoryStream>()) {
    CheckCondition(aFeatureSet != nullptr, QStringLiteral("FeatureSet is not assigned!"));
}

TOpenTypeFeatureSetWriter::~TOpenTypeFeatureSetWriter() = default;

// OpenType gives extension lookups a type number of their own in each table: 9 in GPOS and 7 in
// GSUB. The real type moves into the extension record, where PatchExtensionSubTables puts it.
uint16_t TOpenTypeFeatureSetWriter::GetExtensionLookupType(
    const TAbstractFeatureSetLookup* aLookup) {
    return aLookup->IsGPOS() ? 9 : 7;
}

// A result of 0 means that the lookup has no number in the format; PrepareForSave leaves such
// lookups out.
uint16_t TOpenTypeFeatureSetWriter::GetLookupTypeNumber(const TAbstractFeatureSetLookup* aLookup) {
    return uint16_t(LookupTypeToSpecNumber(aLookup->GetLookupType()));
}

void TOpenTypeFeatureSetWriter::RaiseOverrun() const {
    LogError(QStringLiteral("Offset overrun; should never happen!"));
    // A figure is given just when the lookup headers alone are too big. If other data caused the
    // overrun, the percentage is zero or negative and the message goes without it.
    const int64_t percentage = fHelper.OverrunPercentage();
    const QString by =
        percentage > 0 ? Format(QStringLiteral(" by %d percent"), {percentage}) : QString();
    RaiseError(QStringLiteral("The font contains too many OpenType features. Try to reduce the "
                              "number of lookups, subtables, and rules%s."),
               {by});
}

// The gate for 16-bit offsets in the final output: a value outside 0 to 65535 raises the overrun
// error instead of being cut to its low 16 bits.
uint16_t TOpenTypeFeatureSetWriter::CheckOffset16(int64_t aOffset) const {
    if (aOffset < 0 || aOffset > kMaxOffset16) RaiseOverrun();
    return uint16_t(aOffset);
}

// Assigns the numbers that the rest of the save refers to. The lists and maps are added to without
// being emptied first, so a writer object is meant for one save.
void TOpenTypeFeatureSetWriter::PrepareForSave() {
    fFeatureSet->PrepareForSave();
    QStringList unknown;
    for (TAbstractFeatureSetLookup* lookup : fFeatureSet->Lookups()) {
        // No lookup type number exists for it.
        if (lookup->IsUnknown() || GetLookupTypeNumber(lookup) == 0) {
            unknown << lookup->Name();
            continue;
        }
        // The index counts written lookups, not those in the set. If the second of three lookups
        // is left out, the third gets index 1.
        fLookupIndex[lookup] = uint16_t(fWritten.size());
        fWritten.push_back(lookup);
    }
    // Nested lookup records write their lookup's id: its index as written.
    for (TAbstractFeatureSetLookup* lookup : fFeatureSet->Lookups()) {
        const auto it = fLookupIndex.find(lookup);
        // Lookups that are left out get -1, so no id from an earlier save stays on them. This has
        // to happen before any sub-table is written or measured, since that is when the ids are
        // used.
        lookup->SetId234(it != fLookupIndex.end() ? int32_t(it->second) : -1);
    }
    if (!unknown.isEmpty())
        TWarningCollector::AddFmt(
            QStringLiteral("Lookups of an unknown type were left out of the table: %s"),
            {unknown.join(QStringLiteral(", "))});
    // Position in the set is the feature's index in the table, so WriteFeatureList must keep this
    // same order.
    for (qsizetype i = 0; i < fFeatureSet->Features().Count(); ++i)
        fFeatureIndex[fFeatureSet->Features()[i]] = uint16_t(i);
}

void TOpenTypeFeatureSetWriter::SaveToStream(TStream& aStream) {
    PrepareForSave();
    // Variations are written just for a variable font that has some. They decide both the minor
    // version and the header size, so the same flag is used for all three.
    const bool variations = fFeatureSet->FontContainer() != nullptr &&
                            fFeatureSet->FontContainer()->IsVariable() &&
                            !fFeatureSet->Variations().IsEmpty();
    const QByteArray featureVariations = variations ? WriteFeatureVariations() : QByteArray();
    QByteArray lookupList;
    try {
        lookupList = WriteLookupList();
    } catch (TableOptimizerOffsetException& e) {
        // The caller names the lookup to the user: its type with its index.
        if (e.Owner() >= 0 && size_t(e.Owner()) < fWritten.size())
            e.SetLookupType(GetLookupTypeNumber(fWritten[size_t(e.Owner())]));
        // Rethrows the same exception object, so the type set here and the owner filled in by
        // WriteLookup both reach the caller.
        throw;
    }
    const QByteArray featureList = WriteFeatureList();
    const QByteArray scriptList = WriteScriptList();
    // The header takes 10 bytes, or 14 with the extra 32-bit offset to the variations. Without
    // variations, a script list of 100 bytes and a feature list of 60 give the offsets 10, 110 and
    // 170.
    const int64_t scriptListOffset = variations ? 14 : 10;
    const int64_t featureListOffset = scriptListOffset + scriptList.size();
    const int64_t lookupListOffset = featureListOffset + featureList.size();
    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, variations ? 1 : 0);
    WriteUInt16BE(aStream, CheckOffset16(scriptListOffset));
    WriteUInt16BE(aStream, CheckOffset16(featureListOffset));
    WriteUInt16BE(aStream, CheckOffset16(lookupListOffset));
    // This offset has 32 bits, so the variations can stand after a lookup list that is itself
    // larger than 64 KB because of its extension data.
    if (variations) WriteUInt32BE(aStream, uint32_t(lookupListOffset + lookupList.size()));
    aStream.WriteBytes(scriptList);
    aStream.WriteBytes(featureList);
    aStream.WriteBytes(lookupList);
    aStream.WriteBytes(featureVariations);
}

// --- FeatureVariations -----------------------------------------------------------------

QByteArray TOpenTypeFeatureSetWriter::WriteFeatureVariations() {
    TMemoryStream out;
    TTableOptimizer optimizer(&out, 0, fCompactStorage);
    WriteFixedBE(out, 1.0);
    const TOpenTypeFeatureVariationList& list = fFeatureSet->Variations();
    WriteUInt32BE(out, uint32_t(list.Count()));
    for (const TOpenTypeFeatureVariation* variation : list) {
        TFeatVarConditions conditions;
        for (const TVarCondition* condition : variation->Conditions())
            conditions.push_back({uint16_t(condition->Axis()->LocationIndex()),
                                  condition->NormalizedMinValue(),
                                  condition->NormalizedMaxValue()});
        TFeatVarSubstitutions substitutions;
        for (const TVarFeatureSubstitution* substitution : variation->Substitutions()) {
            // The replaced feature must have an index in this table, otherwise the record is
            // dropped. The replacing feature needs none, because its lookups and parameters are
            // stored within the substitution itself.
            auto from = fFeatureIndex.find(substitution->FeatureFrom());
            if (from == fFeatureIndex.end()) continue;
            TFeatVarSubstitution record;
            record.FeatureIndex = from->second;
            record.LookupIndices = LookupIndices(substitution->FeatureTo());
            record.FeatureParams = substitution->FeatureTo()->FeatureParams();
            substitutions.push_back(std::move(record));
        }
        // The position passed in is that of the offset field itself, as it is read before the
        // write moves the stream on. The optimizer needs it to tie the stored piece to this field.
        WriteUInt32BE(out, optimizer.OptStoreFeatVarConditionSet(out, out.Position(), conditions));
        WriteUInt32BE(out,
                      optimizer.OptStoreFeatVarFeatureSubst(out, out.Position(), substitutions));
    }
    // The condition sets and substitutions are held by the optimizer until this call, so the bytes
    // must be taken after it.
    optimizer.ProcessAll(out, 0);
    return out.Bytes();
}

// Translates a feature's lookups into table indexes, keeping their order and silently dropping
// those PrepareForSave left out. The indexes therefore match the lookup list as written.
std::vector<uint16_t> TOpenTypeFeatureSetWriter::LookupIndices(
    const TOpenTypeFeature* aFeature) const {
    std::vector<uint16_t> indices;
    for (const TAbstractFeatureSetLookup* lookup : aFeature->Lookups()) {
        auto it = fLookupIndex.find(lookup);
        if (it != fLookupIndex.end()) indices.push_back(it->second);
    }
    return indices;
}

// --- ScriptList ------------------------------------------------------------------------

QByteArray TOpenTypeFeatureSetWriter::WriteScriptList() {
    // Refers to LangSys tables by their index in langSysTables instead of by offset, so two script
    // tables can be compared before the layout is known. Offset is left out of the comparison for
    // the same reason.
    struct TScriptTable {
        int32_t DefaultLangSys = -1;
        std::vector<std::pair<uint32_t, int32_t>> Records;  // tag, LangSys table
        int64_t Offset = 0;
        bool operator==(const TScriptTable& aOther) const {
            return DefaultLangSys == aOther.DefaultLangSys && Records == aOther.Records;
        }
    };
    std::vector<QByteArray> langSysTables;
    std::vector<int64_t> langSysOffsets;
    std::vector<TScriptTable> scriptTables;
    std::vector<std::pair<uint32_t, size_t>> scriptRecords;

    // Builds a LangSys table and returns its index, reusing an earlier one with the same bytes.
    // The 0xFFFF says that there is no required feature. The at() call throws if the language
    // refers to a feature that is not in the set's list.
    auto force = [&](const TOpenTypeFeatureLanguage* aLanguage) {
        TMemoryStream bytes;
        WriteUInt16BE(bytes, 0);
        WriteUInt16BE(bytes, 0xFFFF);
        WriteUInt16BE(bytes, uint16_t(aLanguage->Features().Count()));
        for (const TOpenTypeFeature* feature : aLanguage->Features())
            WriteUInt16BE(bytes, fFeatureIndex.at(feature));
        for (size_t i = 0; i < langSysTables.size(); ++i)
            if (langSysTables[i] == bytes.Bytes()) return int32_t(i);
        langSysTables.push_back(bytes.Bytes());
        return int32_t(langSysTables.size() - 1);
    };
    for (TOpenTypeFeatureScript* script : fFeatureSet->Scripts()) {
        TScriptTable table;
        if (script->DefaultLanguage() != nullptr)
            table.DefaultLangSys = force(script->DefaultLanguage());
        // OpenType expects the language records in alphabetical order of their tags, so the
        // sorting must come before the records are collected.
        script->Languages().SortByName();
        bool allDefault = true;
        for (const TOpenTypeFeatureLanguage* language : script->Languages()) {
            table.Records.emplace_back(language->Tag().Signature, force(language));
            allDefault = allDefault && table.Records.back().second == table.DefaultLangSys;
        }
        // A language without a record falls back to the script's default, so records that all
        // point to the default's table can go. If the default and two languages all use table 3,
        // just the default is kept. Without a default, the records stay.
        if (table.DefaultLangSys >= 0 && allDefault) table.Records.clear();
        auto same = std::find(scriptTables.begin(), scriptTables.end(), table);
        // Taken before push_back, which may invalidate the iterator. When nothing matched, this
        // equals the current size, which is the slot the new table is about to fill.
        size_t index = size_t(same - scriptTables.begin());
        if (same == scriptTables.end()) scriptTables.push_back(table);
        scriptRecords.emplace_back(script->Tag().Signature, index);
    }
    // Lays out the list as script records, then script tables, then LangSys tables. Two scripts
    // sharing one table with a single language record give 2 + 12 = 14 for the script table and 14
    // + 10 = 24 for the first LangSys table.
    int64_t p = 2 + 6 * int64_t(scriptRecords.size());
    for (TScriptTable& table : scriptTables) {
        table.Offset = p;
        p += 4 + 6 * int64_t(table.Records.size());
    }
    for (const QByteArray& bytes : langSysTables) {
        langSysOffsets.push_back(p);
        p += bytes.size();
    }
    TMemoryStream out;
    WriteUInt16BE(out, uint16_t(scriptRecords.size()));
    for (const auto& [tag, index] : scriptRecords) {
        WriteTagBytes(out, tag);
        WriteUInt16BE(out, CheckOffset16(scriptTables[index].Offset));
    }
    for (const TScriptTable& table : scriptTables) {
        // LangSys offsets count from the start of their own script table, so a shared LangSys
        // table has a different offset in each. With a script table at 14 and a LangSys table at
        // 24, the value is 10. An offset of 0 means no default.
        WriteUInt16BE(
            out, table.DefaultLangSys < 0
                     ? uint16_t(0)
                     : CheckOffset16(langSysOffsets[size_t(table.DefaultLangSys)] - table.Offset));
        WriteUInt16BE(out, uint16_t(table.Records.size()));
        for (const auto& [tag, index] : table.Records) {
            WriteTagBytes(out, tag);
            WriteUInt16BE(out, CheckOffset16(langSysOffsets[size_t(index)] - table.Offset));
        }
    }
    for (const QByteArray& bytes : langSysTables)
        out.WriteBytes(bytes);
    return out.Bytes();
}

// --- FeatureList -----------------------------------------------------------------------

void TOpenTypeFeatureSetWriter::WriteFeature(TStream& aStream, const TOpenTypeFeature* aFeature) {
    const std::vector<uint16_t> indices = LookupIndices(aFeature);
    const QByteArray& params = aFeature->FeatureParams();
    // The parameters follow right after the lookup indexes, and their offset counts from the
    // feature table's start. Three lookups give 4 + 6 = 10, and 0 stands for no parameters.
    WriteUInt16BE(aStream, params.isEmpty() ? uint16_t(0) : uint16_t(4 + 2 * indices.size()));
    WriteUInt16BE(aStream, uint16_t(indices.size()));
    for (uint16_t index : indices)
        WriteUInt16BE(aStream, index);
    aStream.WriteBytes(params);
}

QByteArray TOpenTypeFeatureSetWriter::WriteFeatureList() {
    const TOpenTypeFeatureList& features = fFeatureSet->Features();
    TMemoryStream out;
    // Reserves the count and the 6-byte records, so that feature tables can be appended while
    // their offsets are collected; the gap is filled afterwards. With three features, the first
    // table starts at 2 + 18 = 20.
    out.SetSize(2 + 6 * features.Count());
    out.Seek(0, TSeekOrigin::soEnd);
    std::vector<std::pair<uint32_t, int64_t>> records;
    for (const TOpenTypeFeature* feature : features) {
        records.emplace_back(feature->Tag().Signature, out.Position());
        WriteFeature(out, feature);
    }
    out.Seek(0, TSeekOrigin::soBeginning);
    WriteUInt16BE(out, uint16_t(features.Count()));
    for (const auto& [tag, offset] : records) {
        WriteTagBytes(out, tag);
        WriteUInt16BE(out, CheckOffset16(offset));
    }
    return out.Bytes();
}

// --- LookupList ------------------------------------------------------------------------

QByteArray TOpenTypeFeatureSetWriter::WriteLookupList() {
    // Tries the direct write first and falls back to a second pass if the result cannot be used.
    // Either way the four parts are joined as head, lookup tables, sub-tables with their pieces,
    // and extension data.
    fHelper.Plan(fWritten);
    fLookupListSize = fHelper.LookupHeaderSize();
    const int64_t headerSize = 2 + 2 * int64_t(fWritten.size());
    TMemoryStream head;
    TTableOptimizer optimizer(fSubTableStream.get(), 0, fCompactStorage);
    const TDirectWrite direct = WriteLookupsDirect(head, optimizer);
    if (direct != TDirectWrite::dwDone) {
        // The plan moves lookups into extension sub-tables, or an offset does
        // not fit: everything is written again as the plan says, but for the
        // extended lookups the direct write wrote, whose bytes are kept.
        for (size_t i = 0; i < fDirect.size(); ++i) {
            TDirectLookup& written = fDirect[i];
            // After an unmeasured stop the sizes are incomplete and a new plan follows, so nothing
            // is kept. Otherwise just the extended lookups keep their data, since the others are
            // written again into the sub-table stream.
            if (direct == TDirectWrite::dwUnmeasured || !fHelper.Items()[i]->Extended) {
                written = TDirectLookup();
                continue;
            }
            if (written.Start < 0) continue;
            // The copy must be taken before the stream is cleared below. A lookup's sub-tables
            // were written one after another, so a single range of Size bytes from Start covers
            // them all.
            written.Bytes = fSubTableStream->Bytes().mid(qsizetype(written.Start),
                                                         qsizetype(fHelper.Items()[i]->Size));
        }
        head.Clear();
        fLookupStream->Clear();
        fSubTableStream->Clear();
        fExtensionStream->Clear();
        optimizer.ClearFull();
        if (direct == TDirectWrite::dwUnmeasured) {
            // Planning again resets the entries, whose sizes may be half added up. The header size
            // comes out the same because the lookups have not changed, so fLookupListSize still
            // holds.
            fHelper.Plan(fWritten);
            fHelper.Measure(fCompactStorage, 0);
            fHelper.Decide();
        }
        WriteUInt16BE(head, uint16_t(fWritten.size()));
        for (size_t i = 0; i < fHelper.Items().size(); ++i) {
            TLookup& entry = *fHelper.Items()[i];
            if (entry.Dupe != nullptr) {
                entry.Offset = entry.Dupe->Offset;
            } else {
                entry.Offset = fLookupStream->Size();
                WriteLookup(i, optimizer);
            }
            WriteUInt16BE(head, CheckOffset16(entry.Offset + headerSize));
        }
    }
    fDirect.clear();
    // Must be checked before ProcessAll, which appends the pieces and so changes the size.
    if (fSubTableStream->Size() != fHelper.OptimizerOffset())
        RaiseError(QStringLiteral("Feature Optimizer Mismatch."));
    optimizer.ProcessAll(*fSubTableStream, 0);
    if (head.Size() != headerSize)
        RaiseError(QStringLiteral("Internal error: LookupListSize calculation failed"));
    // Sub-table offsets were computed from this size before the lookup tables were complete. If
    // the real size differed, they would all point to the wrong place.
    if (fLookupStream->Size() != fLookupListSize)
        RaiseError(QStringLiteral("Internal error: LookupSize calculation failed"));
    // Has to wait until the pieces are appended, because the extension data starts where the
    // finished sub-table stream ends.
    PatchExtensionSubTables(*fSubTableStream);
    QByteArray result = head.Bytes();
    result += fLookupStream->Bytes();
    result += fSubTableStream->Bytes();
    result += fExtensionStream->Bytes();
    return result;
}

TOpenTypeFeatureSetWriter::TDirectWrite TOpenTypeFeatureSetWriter::WriteLookupsDirect(
    TMemoryStream& aHead, TTableOptimizer& aOptimizer) {
    // Every lookup is written once, as if none went into an extension
    // sub-table; each lookup's pieces are measured alone on the side, which
    // is what the plan needs. When the plan then keeps every lookup direct,
    // this is the table the plan writes.
    const int64_t headerSize = 2 + 2 * int64_t(fWritten.size());
    bool fits = true;
    // Notes an offset that does not fit instead of raising an error, since this pass may be thrown
    // away. The cut value does not get into the result: fits then forces the second pass.
    const auto offset16 = [&](int64_t aOffset) {
        if (aOffset < 0 || aOffset > kMaxOffset16) fits = false;
        return uint16_t(aOffset);
    };
    // What the plan adds up: past 64 KB it moves lookups into extension
    // sub-tables, so the rest are only measured.
    int64_t planned = fHelper.LookupHeaderSize();
    fDirect.clear();
    fDirect.resize(fHelper.Items().size());
    WriteUInt16BE(aHead, uint16_t(fWritten.size()));
    for (size_t i = 0; i < fHelper.Items().size(); ++i) {
        const std::unique_ptr<TLookup>& entry = fHelper.Items()[i];
        if (entry->Dupe != nullptr) {
            entry->Offset = entry->Dupe->Offset;
            WriteUInt16BE(aHead, offset16(entry->Offset + headerSize));
            continue;
        }
        // The total so far is a lower bound for the one Decide adds up, so going over the limit
        // here already means that some lookup must be extended. The remaining lookups are just
        // measured.
        if (planned > kMaxOffset16) {
            fHelper.Measure(fCompactStorage, i);
            fHelper.Decide();
            return TDirectWrite::dwPlanned;
        }
        entry->Offset = fLookupStream->Size();
        TAbstractFeatureSetLookup* lookup = entry->Lookup;
        TMemoryStream& out = *fLookupStream;
        WriteUInt16BE(out, GetLookupTypeNumber(lookup));
        lookup->UpdateFlags();
        WriteUInt16BE(out, uint16_t(lookup->Flags() & 0xFF));
        WriteUInt16BE(out, uint16_t(entry->Subs.size()));
        auto measuring = std::make_unique<TTableOptimizer>(fCompactStorage);
        // While set as shadow, the measuring optimizer gets this lookup's pieces apart from those
        // of the others. It must be detached before it is moved or destroyed, on the error path
        // too, or aOptimizer would keep a stale pointer.
        aOptimizer.SetShadow(measuring.get());
        aOptimizer.SetOwner(int32_t(i));
        fSubTableStream->Seek(0, TSeekOrigin::soEnd);
        const int64_t start = fSubTableStream->Size();
        try {
            for (TLookupSub& sub : entry->Subs) {
                // Counts from the lookup table's start, across the rest of the lookup tables, into
                // the sub-table stream. With 40 bytes of lookup tables, this one at 12 and 100
                // bytes of sub-tables so far, the offset is 100 + 40 - 12 = 128.
                WriteUInt16BE(out,
                              offset16(fSubTableStream->Size() + fLookupListSize - entry->Offset));
                fSubTableStream->Seek(0, TSeekOrigin::soEnd);
                const int64_t before = fSubTableStream->Size();
                sub.LookupSub->SaveToFontStream(*fSubTableStream, aOptimizer);
                sub.Size = fSubTableStream->Size() - before;
                entry->Size += sub.Size;
            }
        } catch (const TableOptimizerOffsetException&) {
            // Measuring alone never raises this; the plan decides.
            aOptimizer.SetShadow(nullptr);
            return TDirectWrite::dwUnmeasured;
        }
        aOptimizer.SetShadow(nullptr);
        entry->OptiSize = measuring->StreamSize();
        planned += entry->Size + entry->OptiSize;
        // Kept in case the plan extends this lookup: its bytes and pieces can then be moved
        // instead of being built again.
        fDirect[i].Start = start;
        fDirect[i].Pieces = std::move(measuring);
        if (lookup->FilterClass() != nullptr) {
            TGlyphClassReferenceList& filters = fFeatureSet->GDEFSet().FilterClasses();
            filters.AddUnique(lookup->FilterClass());
            WriteUInt16BE(out, uint16_t(filters.IndexOf(lookup->FilterClass())));
        }
        WriteUInt16BE(aHead, offset16(entry->Offset + headerSize));
    }
    // Decide stands first so that it runs even if an offset did not fit; the second pass and the
    // size check both need its results.
    return fHelper.Decide() || !fits ? TDirectWrite::dwPlanned : TDirectWrite::dwDone;
}

void TOpenTypeFeatureSetWriter::WriteLookup(size_t aIndex, TTableOptimizer& aOptimizer) {
    try {
        // Ties what is stored from here on to this lookup, so that a later offset error can name
        // it. The extension sub-tables use optimizers of their own without an owner, which is why
        // the handler fills it in.
        aOptimizer.SetOwner(int32_t(aIndex));
        WriteLookupTable(aIndex, aOptimizer);
    } catch (TableOptimizerOffsetException& e) {
        // Raised while this lookup's sub-tables were written, or by the
        // extension sub-tables' own optimiser.
        if (e.Owner() < 0) e.SetOwner(int32_t(aIndex));
        throw;
    }
}

void TOpenTypeFeatureSetWriter::WriteLookupTable(size_t aIndex, TTableOptimizer& aOptimizer) {
    TLookup& entry = *fHelper.Items()[aIndex];
    TAbstractFeatureSetLookup* lookup = entry.Lookup;
    TMemoryStream& out = *fLookupStream;
    WriteUInt16BE(out,
                  entry.Extended ? GetExtensionLookupType(lookup) : GetLookupTypeNumber(lookup));
    lookup->UpdateFlags();
    // The mark attachment byte stays 0: reading turned it into a filter class.
    WriteUInt16BE(out, uint16_t(lookup->Flags() & 0xFF));
    WriteUInt16BE(out, uint16_t(entry.Subs.size()));
    if (entry.Extended) {
        for (TLookupSub& sub : entry.Subs) {
            WriteUInt16BE(out,
                          CheckOffset16(fSubTableStream->Size() + fLookupListSize - entry.Offset));
            // Remembers where the 8-byte extension record stands. Its contents stay zero until
            // PatchExtensionSubTables runs, as the distance to the extension data is not known
            // yet.
            sub.LookupOffset = fSubTableStream->Size();
            fSubTableStream->Seek(0, TSeekOrigin::soEnd);
            WriteUInt32BE(*fSubTableStream, 0);
            WriteUInt32BE(*fSubTableStream, 0);
        }
        const int64_t extensionSize = fExtensionStream->Size();
        // First lets the sub-tables share their pieces, which takes less room. If an offset then
        // overflows, the extension stream is cut back to its earlier size and the lookup is
        // written again with separate pieces.
        try {
            if (!MoveDirectToExtension(aIndex)) WriteExtensionSubTables(entry, true);
        } catch (const TableOptimizerOffsetException&) {
            fExtensionStream->SetSize(extensionSize);
            WriteExtensionSubTables(entry, false);
        }
    } else {
        for (TLookupSub& sub : entry.Subs) {
            WriteUInt16BE(out,
                          CheckOffset16(fSubTableStream->Size() + fLookupListSize - entry.Offset));
            fSubTableStream->Seek(0, TSeekOrigin::soEnd);
            const int64_t before = fSubTableStream->Size();
            sub.LookupSub->SaveToFontStream(*fSubTableStream, aOptimizer);
            // The plan and the expected stream size rest on the measured size, so a sub-table that
            // comes out different the second time stops the save.
            if (fSubTableStream->Size() - before != sub.Size)
                throw FontException(QStringLiteral("Lookup Size Mismatch!"));
        }
    }
    if (lookup->FilterClass() != nullptr) {
        TGlyphClassReferenceList& filters = fFeatureSet->GDEFSet().FilterClasses();
        // Adds the class to the GDEF set if it is not there yet, then writes its index. The GDEF
        // filter classes are therefore complete only once the lookups have been written.
        filters.AddUnique(lookup->FilterClass());
        WriteUInt16BE(out, uint16_t(filters.IndexOf(lookup->FilterClass())));
    }
}

// With aShared, the pieces of all sub-tables follow the last one; without it, each sub-table is
// followed by its own. For three sub-tables of 30000 bytes, shared pieces start 90000 bytes after
// the first, beyond a 16-bit offset, while separate ones start after 30000.
void TOpenTypeFeatureSetWriter::WriteExtensionSubTables(TLookup& aEntry, bool aShared) {
    TMemoryStream& out = *fExtensionStream;
    TTableOptimizer optimizer(&out, 0, fCompactStorage);
    for (TLookupSub& sub : aEntry.Subs) {
        out.Seek(0, TSeekOrigin::soEnd);
        sub.ExtensionOffset = out.Size();
        sub.LookupSub->SaveToFontStream(out, optimizer);
        if (out.Size() - sub.ExtensionOffset != sub.Size)
            throw FontException(QStringLiteral("Lookup Size Mismatch!"));
        if (!aShared) {
            optimizer.ProcessAll(out, 0);
            // Forgets the pieces just written, so the next sub-table stores its own instead of
            // pointing back to these.
            optimizer.ClearFull();
        }
    }
    if (aShared) optimizer.ProcessAll(out, 0);
}

// Reuses what the direct write produced for this lookup. Returns false when nothing was kept, as
// for a lookup that was just measured, and the caller then writes the sub-tables afresh.
bool TOpenTypeFeatureSetWriter::MoveDirectToExtension(size_t aIndex) {
    if (aIndex >= fDirect.size() || fDirect[aIndex].Pieces == nullptr) return false;
    TDirectLookup& written = fDirect[aIndex];
    TLookup& entry = *fHelper.Items()[aIndex];
    TMemoryStream& out = *fExtensionStream;
    out.Seek(0, TSeekOrigin::soEnd);
    const int64_t start = out.Size();
    int64_t at = start;
    for (TLookupSub& sub : entry.Subs) {
        sub.ExtensionOffset = at;
        at += sub.Size;
    }
    if (written.Bytes.size() != at - start)
        throw FontException(QStringLiteral("Lookup Size Mismatch!"));
    out.WriteBytes(written.Bytes);
    // The sub-tables' bytes do not depend on where they stand: only the
    // positions the pieces were registered at move with them.
    const int64_t delta = start - written.Start;
    // Taken out before the record is reset, which would otherwise destroy the pieces. Should
    // ProcessAll raise an offset error, the record is already empty and the caller writes the
    // lookup from its source.
    std::unique_ptr<TTableOptimizer> pieces = std::move(written.Pieces);
    written = TDirectLookup();
    pieces->MoveTo(&out, delta);
    pieces->ProcessAll(out, 0);
    return true;
}

void TOpenTypeFeatureSetWriter::PatchExtensionSubTables(TMemoryStream& aDirect) {
    const int64_t directSize = aDirect.Size();
    for (auto& entry : fHelper.Items()) {
        // A duplicate has no records of its own, since its entry in the lookup list points to the
        // other lookup's table.
        if (entry->Dupe != nullptr || !entry->Extended) continue;
        const uint16_t type = GetLookupTypeNumber(entry->Lookup);
        for (const TLookupSub& sub : entry->Subs) {
            // The 32-bit distance from the extension record to its sub-table. With 60000 bytes of
            // direct data, a sub-table at 20000 in the extension stream and the record at 4000, it
            // is 76000, or 0x128E0, stored as the words 0x0001 and 0x28E0.
            const int64_t offset = directSize + sub.ExtensionOffset - sub.LookupOffset;
            PatchWord(aDirect, sub.LookupOffset, 1);
            PatchWord(aDirect, sub.LookupOffset + 2, type);
            PatchWord(aDirect, sub.LookupOffset + 4, uint16_t(uint32_t(offset) >> 16));
            PatchWord(aDirect, sub.LookupOffset + 6, uint16_t(offset & 0xFFFF));
        }
    }
}

}  // namespace qm
