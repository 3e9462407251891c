/*
 * Loads a GSUB or GPOS table into a feature set; the two subclasses supply the table's tag and its
 * lookup types. Lookups are read first, then features, which name lookups by index, then scripts,
 * whose language systems name features by index, and last the feature variations, which replace
 * features already read. fLookupList translates lookup indexes, and fFeatureOffset shifts feature
 * indexes past those the set already held. A damaged lookup leaves a null entry so that later
 * indexes keep their meaning. GDEF has to be loaded earlier, since lookup flags refer to its mark
 * classes and sets.
 */
#include "layout/tables/LayoutTableReader.h"

#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/registries/OpenTypeFeatures.h"
#include "fontdata/registries/OpenTypeLanguages.h"
#include "fontdata/registries/OpenTypeScripts.h"
#include "glyph/container/FontContainer.h"
#include "layout/LayoutExceptions.h"
#include "layout/coverage/TableBytes.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/lookups/ExtensionLookup.h"
#include "layout/lookups/LookupRegistry.h"
#include "layout/tables/LayoutTableBytes.h"
#include "rtl/Format.h"
#include "rtl/Streams.h"
#include "variations/designspace/VariationAxes.h"

namespace qm {

namespace {

constexpr TOpenTypeLanguageTag kDefaultLanguage(uint32_t(0));

// The four tag bytes of a record as a tag's signature (first character lowest).
uint32_t ReadTagSignature(TByteReader& aReader) {
    uint32_t signature = 0;
    // "liga" gives 0x6167696C: 'l' (0x6C) lands in the lowest byte and 'a' (0x61) in the highest.
    for (int i = 0; i < 4; ++i)
        signature |= uint32_t(aReader.U8()) << (8 * i);
    return signature;
}

bool TagIsBlank(uint32_t aSignature) {
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = uint8_t(aSignature >> (8 * i));
        if (c != ' ' && c != 0) return false;
    }
    return true;
}

// Two decimal digits at the tag's end; -1 when they are no number.
int32_t TagNumber(uint32_t aSignature) {
    // Characters three and four sit in the upper two bytes: "ss07" gives 7 and "size" gives -1.
    const uint8_t a = uint8_t(aSignature >> 16);
    const uint8_t b = uint8_t(aSignature >> 24);
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

bool TagStarts(uint32_t aSignature, char a, char b) {
    return uint8_t(aSignature) == uint8_t(a) && uint8_t(aSignature >> 8) == uint8_t(b);
}

// Adds pointers only, so both languages share the same feature objects; what aTarget already holds
// stays.
void AppendFeatures(TOpenTypeFeatureLanguage* aTarget, const TOpenTypeFeatureLanguage* aSource) {
    for (TOpenTypeFeature* feature : aSource->Features())
        aTarget->Features().Add(feature);
}

}  // namespace

TOpenTypeFeatureSetReader::TOpenTypeFeatureSetReader(TOpenTypeFeatureSet* aFeatureSet)
    : fFeatureSet(aFeatureSet) {}

TOpenTypeFeatureSetReader::~TOpenTypeFeatureSetReader() = default;

// 7 becomes "___7" and 12 becomes "__12"; a number of more than four digits keeps its first four.
TOpenTypeFeatureTagRec TOpenTypeFeatureSetReader::MakeNumericTag(int32_t aNumber) {
    QByteArray text = QByteArray::number(aNumber);
    while (text.size() < 4)
        text.prepend('_');
    return TOpenTypeFeatureTagRec(text.left(4).constData());
}

// Without a handler the message is only collected. A handler can clear proceed, and the warning
// then becomes an error, so callers should finish their bookkeeping before they call this.
void TOpenTypeFeatureSetReader::Warning(const QString& aMsg) {
    if (!fOnWarning) {
        TWarningCollector::Add(aMsg);
        return;
    }
    bool proceed = true;
    fOnWarning(aMsg, proceed);
    if (!proceed) RaiseError(aMsg);
}

void TOpenTypeFeatureSetReader::LoadFromStream(TStream& aStream) {
    TStreamTail tail(aStream);
    LoadFromBytes(tail.Reader());
}

void TOpenTypeFeatureSetReader::LoadFromBytes(const TByteReader& aTable) {
    fTableStart = aTable.Data();
    // Features of an earlier table may already be in the set. With 12 of them from GSUB, index 3
    // of a GPOS table means feature 15.
    fFeatureOffset = int32_t(fFeatureSet->Features().Count());
    fScriptLangCheck = !fFeatureSet->Scripts().IsEmpty();
    TByteReader header = aTable;
    RequireBytes(header, 10);
    const uint16_t major = header.U16();
    const uint16_t minor = header.U16();
    const uint16_t scriptListOffset = header.U16();
    const uint16_t featureListOffset = header.U16();
    const uint16_t lookupListOffset = header.U16();
    if (major >= 2) {
        LogString(QStringLiteral("Unsupported OpenType Header Version %d.%d"),
                  {int32_t(major), int32_t(minor)});
        return;
    }
    uint32_t featureVariationsOffset = 0;
    if (major == 1 && minor == 1) {
        RequireBytes(header, 4);
        featureVariationsOffset = header.U32();
    }
    // The header takes 10 bytes, so a smaller offset, 0 included, cannot lead to a list. Without
    // lookups the features still load, but the lookup indexes they name are then out of bounds and
    // raise warnings.
    if (lookupListOffset >= 10) {
        ReadLookupList(TableAt(aTable, lookupListOffset));
    } else {
        LogString(QStringLiteral(" !! Offset < 10, no valid lookuplist exists!"));
    }
    if (featureListOffset >= 10) {
        ReadFeatureList(TableAt(aTable, featureListOffset));
    } else {
        LogString(QStringLiteral(" !! Offset < 10, no valid featurelist exists!"));
    }
    if (scriptListOffset >= 10) {
        ReadScriptList(TableAt(aTable, scriptListOffset));
    } else {
        LogString(QStringLiteral(" !! Offset < 10, no valid scriptslist exists!"));
    }
    if (featureVariationsOffset != 0) {
        LogString(QStringLiteral("  FeatureVariationsOffset at %u"),
                  {int64_t(featureVariationsOffset)});
        // Comes last because it adds alternate features, and ReadLangSys takes the current feature
        // count as its bound.
        ReadFeatureVariations(TableAt(aTable, featureVariationsOffset));
    }
}

// --- lookups ---------------------------------------------------------------------------

void TOpenTypeFeatureSetReader::ReadLookupList(const TByteReader& aList) {
    TByteReader reader = aList;
    const std::vector<uint16_t> offsets = ReadCountedWords(reader);
    {
        TFastGlyphIds fast(fFeatureSet->GlyphClasses());
        for (uint16_t offset : offsets) {
            TByteReader lookup;
            // A bad offset costs one lookup and not the whole table; the null entry keeps the
            // count in step.
            try {
                lookup = TableAt(aList, offset);
            } catch (const EOTLFTableReaderException& e) {
                LeaveOutLookup(int64_t(aList.Data() - fTableStart) + offset, e.Message());
                continue;
            }
            ReadLookup(lookup);
        }
    }
    // Nested lookup records count in this table's own lookup list, holes included.
    TFeatureSetLookupReferenceList lookups(fFeatureSet);
    for (const TReaderLookup& entry : fLookupList)
        lookups.Add(entry.Lookup);
    // A nested record can name a lookup that comes later in the list, so references are resolved
    // once all are read.
    fFeatureSet->ResolveReferences(&lookups);
    fFeatureSet->MoveRevToActualLookups();
}

// Adds exactly one entry to fLookupList on each path that returns, null when there is no lookup,
// because features and nested records use the position in that list. A header that cannot be read
// leaves the lookup out, while a bad subtable costs only itself.
void TOpenTypeFeatureSetReader::ReadLookup(const TByteReader& aLookup) {
    // A lookup is known by where its bytes start.
    const int64_t start = int64_t(aLookup.Data() - fTableStart);
    for (const TReaderLookup& entry : fLookupList)
        if (entry.Offset == start) {
            LogString(QStringLiteral("Lookup has already been processed! We just do it again..."));
            break;
        }
    TByteReader reader = aLookup;
    uint16_t type = 0;
    uint16_t flags = 0;
    std::vector<uint16_t> offsets;
    uint16_t filterSet = 0;
    try {
        RequireBytes(reader, 4);
        type = reader.U16();
        flags = reader.U16();
        offsets = ReadCountedWords(reader);
        if (flags & lfUseMarkFilteringSet) {
            RequireBytes(reader, 2);
            filterSet = reader.U16();
        }
    } catch (const Exception& e) {
        LeaveOutLookup(start, e.Message());
        return;
    }
    TGlyphClass* filterClass = nullptr;
    if (flags & lfUseMarkFilteringSet) {
        // An index that no loaded set answers to clears the flag, so the lookup does not claim a
        // filter it lacks.
        if (fFeatureSet->FilterClasses().ValidIndex(filterSet))
            filterClass = fFeatureSet->FilterClasses()[filterSet];
        else
            flags &= uint16_t(~lfUseMarkFilteringSet);
    }
    TGlyphClass* attachClass = nullptr;
    // The high byte is the mark attachment class: 0x0300 >> 8 is 3, and AttachClasses holds the
    // class of value 3 at that index. Flags above 255 mean that this byte is not 0.
    if (flags > 255 && fFeatureSet->AttachClasses().ValidIndex(flags >> 8))
        attachClass = fFeatureSet->AttachClasses()[flags >> 8];
    // Class0 fills the positions of values no glyph has, so here it means no filter.
    if (attachClass == fFeatureSet->GlyphClasses().Class0()) attachClass = nullptr;

    std::unique_ptr<TAbstractFeatureSetLookup> lookup;
    try {
        lookup = GetLookupClass(type)(fFeatureSet);
        lookup->SetFlags(flags);
        lookup->SetFilterClass(filterClass);
        // A mark attachment type becomes the lookup's filter class.
        if (lookup->FilterClass() == nullptr && attachClass != nullptr)
            lookup->SetFilterClass(attachClass);
        lookup->NormalizeMarks();
        // A lookup of unknown type is still added below, without subtables, and so keeps its
        // index.
        if (!lookup->IsUnknown()) {
            for (uint16_t offset : offsets) {
                TAbstractFeatureSetLookupSub* sub = lookup->AddSubTable();
                // The subtable is already in the lookup when its bytes are parsed, so a failure
                // has to take it out again before the next one is tried.
                try {
                    sub->LoadFromFontBytes(TableAt(aLookup, offset));
                    sub->SortItems();
                } catch (const Exception& e) {
                    lookup->SubTables().Remove(sub);
                    LogString(QStringLiteral("Failed to load subtable! \"%s\""), {e.Message()});
                } catch (const std::exception& e) {
                    lookup->SubTables().Remove(sub);
                    LogString(QStringLiteral("Failed to load subtable! \"%s\""),
                              {QString::fromUtf8(e.what())});
                }
            }
        }
        // An extension lookup is only a wrapper: the lookup inside takes its place, with the flags
        // and filter class read from the wrapper's header. If nothing can be extracted, the entry
        // becomes a hole.
        if (auto* extension = dynamic_cast<TAbstractExtensionLookup*>(lookup.get())) {
            std::unique_ptr<TAbstractFeatureSetLookup> table = extension->ExtractTable();
            if (!table) {
                fLookupList.push_back({start, nullptr});
                return;
            }
            table->SetFlags(extension->Flags());
            table->SetFilterClass(extension->FilterClass());
            table->SortItems();
            lookup = std::move(table);
        }
        TAbstractFeatureSetLookup* raw = lookup.get();
        fFeatureSet->Lookups().Add(std::move(lookup));
        fLookupList.push_back({start, raw});
    } catch (const EOTLFTableReaderException& e) {
        LogString(e.Message());
        // Recorded before Warning is called, because that call can raise.
        fLookupList.push_back({start, nullptr});
        lookup.reset();
        Warning(e.Message());
    }
}

// The number in the message is the size of fLookupList before the entry is added: with four
// entries present, lookup 4 is the one reported.
void TOpenTypeFeatureSetReader::LeaveOutLookup(int64_t aOffset, const QString& aReason) {
    // The hole keeps the indexes of the later lookups, which features and
    // nested lookup records name.
    const QString message = Format(QStringLiteral("%s lookup %d is damaged and was left out (%s)."),
                                   {TableTag(), int64_t(fLookupList.size()), aReason});
    fLookupList.push_back({aOffset, nullptr});
    fDamagedLookups << message;
    LogString(message);
    Warning(message);
}

// --- features --------------------------------------------------------------------------

void TOpenTypeFeatureSetReader::ReadFeatureList(const TByteReader& aList) {
    TByteReader reader = aList;
    RequireBytes(reader, 2);
    const uint16_t count = reader.U16();
    // A record is a 4 byte tag and a 2 byte offset. The whole array is checked first, so the loop
    // needs no check for its records and a cut list adds no features.
    RequireList(reader, int64_t(count) * 6);
    LogString(QStringLiteral("    - Feature list contains %u items"), {int32_t(count)});
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t signature = ReadTagSignature(reader);
        const uint16_t offset = reader.U16();
        TOpenTypeFeatureTagRec tag(signature);
        if (TagIsBlank(signature)) tag = MakeNumericTag(i);
        // Language systems and variations find a feature as fFeatureOffset plus the record's
        // index, so each record has to add exactly one, even when its tag repeats.
        TOpenTypeFeature* feature = fFeatureSet->AddFeature(tag, false);
        ReadFeature(TableAt(aList, offset), feature);
    }
}

void TOpenTypeFeatureSetReader::ReadFeature(const TByteReader& aFeatureTable,
                                            TOpenTypeFeature* aFeature) {
    TByteReader reader = aFeatureTable;
    RequireBytes(reader, 2);
    const uint16_t paramsOffset = reader.U16();
    const std::vector<uint16_t> indices = ReadCountedWords(reader);
    for (uint16_t index : indices) {
        // A null entry is a lookup that was left out and is passed over quietly; an index past the
        // list warns.
        if (index < fLookupList.size()) {
            if (TAbstractFeatureSetLookup* lookup = fLookupList[index].Lookup)
                aFeature->Lookups().Add(lookup);
        } else {
            Warning(QStringLiteral("Feature is referencing a lookuptable that is out of bounds"));
        }
    }
    if (paramsOffset != 0) ReadFeatureParams(TableAt(aFeatureTable, paramsOffset), aFeature);
}

void TOpenTypeFeatureSetReader::ReadFeatureParams(const TByteReader& aParams,
                                                  TOpenTypeFeature* aFeature) {
    TByteReader reader = aParams;
    const uint32_t tag = aFeature->Tag().Signature;
    const int32_t n = TagNumber(tag);
    TFeatureParams& params = fFeatureSet->FeatureParams();
    // Slots count from 0, so "cv05" uses slot 4. Several features can share a tag, and a slot that
    // is already available is not loaded again.
    if (TagStarts(tag, 'c', 'v') && n >= 1 && n <= TFeatureParamCharacterVariants::kVariantCount) {
        TFeatureParamCharacterVariants& variants = params.OTLFFeatureParamCharacterVariants();
        if (!variants.Items()[n - 1]->IsAvailable)
            variants.LoadFeatureParamsFromBytes(n - 1, reader);
    } else if (tag == TOpenTypeFeatureTagRec("size").Signature) {
        TFeatureParamOpticalSize& size = params.OTLFFeatureParamOpticalSize();
        RequireBytes(reader, 5 * 2);
        size.DesignSize = reader.U16();
        size.SubfamilyValue = reader.U16();
        size.UISubfamilyNameID = reader.U16();
        size.RangeStartAfter = reader.U16();
        size.RangeEndAt = reader.U16();
    } else if (TagStarts(tag, 's', 's') && n >= 1 && n <= TFeatureParamStylisticSets::kSetCount) {
        RequireBytes(reader, 2 * 2);
        reader.Skip(2);  // version
        const uint16_t nameId = reader.U16();
        TIntegerList& ids = params.OTLFFeatureParamStylisticSets().Ids();
        if (ids[n - 1] < 0) ids.SetItems(n - 1, nameId);
    } else {
        LogString(QStringLiteral("Offset to an unknown Feature Parameters table ") +
                  FeatureTagToStr(aFeature->Tag()));
    }
}

// --- feature variations --------------------------------------------------------------

void TOpenTypeFeatureSetReader::ReadFeatureVariations(const TByteReader& aVariations) {
    // Substitution records name features of this table's own FeatureList.
    fTableFeatureCount = int32_t(fFeatureSet->Features().Count()) - fFeatureOffset;
    TByteReader reader = aVariations;
    RequireBytes(reader, 8);
    reader.Skip(4);  // majorVersion, minorVersion
    const uint32_t count = reader.U32();
    // Each record is a pair of offsets, so record 3 uses entries 6 and 7. Widening count first
    // keeps the doubled value from wrapping at 32 bits.
    const std::vector<uint32_t> offsets = ReadLongWords(reader, int64_t(count) * 2);
    for (uint32_t i = 0; i < count; ++i) {
        TOpenTypeFeatureVariation* variation = fFeatureSet->Variations().AddVariation();
        // A null condition set holds everywhere; a null substitution table replaces nothing.
        if (const uint32_t conditions = offsets[2 * size_t(i)]; conditions != 0)
            ReadConditionSet(TableAt(aVariations, conditions), variation);
        if (const uint32_t substitutions = offsets[2 * size_t(i) + 1]; substitutions != 0)
            ReadFeatureTableSubstitution(TableAt(aVariations, substitutions), variation);
    }
}

void TOpenTypeFeatureSetReader::ReadConditionSet(const TByteReader& aSet,
                                                 TOpenTypeFeatureVariation* aVariation) {
    TByteReader reader = aSet;
    RequireBytes(reader, 2);
    const uint16_t count = reader.U16();
    if (count == 0) return;
    const std::vector<uint32_t> offsets = ReadLongWords(reader, count);
    const TVariationAxes& axes = fFeatureSet->FontContainer()->VariationAxes();
    for (uint32_t offset : offsets) {
        TByteReader condition = TableAt(aSet, offset);
        RequireBytes(condition, 2);
        if (condition.U16() != 1) continue;  // the only condition format
        // Checked apart from the format word, because the length of a condition of another format
        // is unknown.
        RequireBytes(condition, 6);
        const uint16_t axisIndex = condition.U16();
        const double min = condition.F2Dot14();
        const double max = condition.F2Dot14();
        if (!axes.ValidAxisId(axisIndex)) continue;
        aVariation->AddCondition(axes.UsedAxis(axisIndex), min, max);
    }
}

void TOpenTypeFeatureSetReader::ReadFeatureTableSubstitution(
    const TByteReader& aSubstitution, TOpenTypeFeatureVariation* aVariation) {
    TByteReader reader = aSubstitution;
    RequireBytes(reader, 6);
    reader.Skip(4);  // majorVersion, minorVersion
    const uint16_t count = reader.U16();
    if (count == 0) return;
    RequireList(reader, int64_t(count) * 6);
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t featureIndex = reader.U16();
        const uint32_t offset = reader.U32();
        // The bound is the count taken before the loop; the live count grows with each alternate,
        // and an index could then reach an alternate instead.
        if (featureIndex >= fTableFeatureCount) {
            Warning(Format(QStringLiteral("A feature variation replaces feature %d, which the "
                                          "feature list does not hold; the substitution was "
                                          "skipped"),
                           {int32_t(featureIndex)}));
            continue;
        }
        TOpenTypeFeature* replaced = fFeatureSet->Features()[fFeatureOffset + featureIndex];
        // The alternate carries the tag of the feature it replaces but gets its own lookups, read
        // from the feature table inside the substitution. The replaced feature stays in the set,
        // as the variation refers to both.
        TOpenTypeFeature* alternate = fFeatureSet->AddFeature(replaced->Tag(), false);
        ReadFeature(TableAt(aSubstitution, offset), alternate);
        aVariation->Substitutions().AddSubstitution(replaced, alternate);
    }
}

// --- scripts ---------------------------------------------------------------------------

void TOpenTypeFeatureSetReader::ReadScriptList(const TByteReader& aList) {
    TByteReader reader = aList;
    RequireBytes(reader, 2);
    const uint16_t count = reader.U16();
    RequireList(reader, int64_t(count) * 6);
    LogString(QStringLiteral("    - Scripts list contains %u items"), {int32_t(count)});
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t signature = ReadTagSignature(reader);
        const uint16_t offset = reader.U16();
        TOpenTypeScriptTag tag(signature);
        // Four zeros or four spaces stand for the default script. A mix of both, such as two
        // spaces and two zeros, gets a tag made from the record's index.
        if (TagIsBlank(signature))
            tag = (signature == 0 || signature == 0x20202020u)
                      ? TOpenTypeScriptTag("DFLT")
                      : TOpenTypeScriptTag(MakeNumericTag(i));
        // Read into a script of its own first, since MergeScript has to compare complete sets of
        // languages. After a merge this object is dropped.
        auto script = std::make_unique<TOpenTypeFeatureScript>(fFeatureSet, tag);
        ReadScript(TableAt(aList, offset), script.get());
        if (TOpenTypeFeatureScript* existing = fFeatureSet->Scripts().FindByTag(tag)) {
            MergeScript(existing, script.get());
        } else {
            fFeatureSet->Scripts().Add(std::move(script));
            fFeatureSet->Scripts().SortByName();
        }
    }
}

// An explicit language system does not inherit from the default one, so a language known to one
// table alone needs the other table's default features copied in. Say GSUB gave latn a default of
// liga alone, and GPOS has a default and TRK, both with kern: TRK gets kern and liga, the default
// gets liga and kern.
void TOpenTypeFeatureSetReader::MergeScript(TOpenTypeFeatureScript* aExisting,
                                            TOpenTypeFeatureScript* aNew) {
    TOpenTypeFeatureLanguageList& newLanguages = aNew->Languages();
    if (aExisting->Languages().IsEmpty() && !newLanguages.IsEmpty()) {
        for (TOpenTypeFeatureLanguage* language : newLanguages) {
            TOpenTypeFeatureLanguage* target = aExisting->ForceLanguage(language->Tag());
            AppendFeatures(target, language);
            if (aExisting->DefaultLanguage() != nullptr)
                AppendFeatures(target, aExisting->DefaultLanguage());
        }
    } else if (aExisting->Languages().IsEmpty() || !newLanguages.IsEmpty()) {
        for (TOpenTypeFeatureLanguage* language : newLanguages)
            AppendFeatures(aExisting->ForceLanguage(language->Tag()), language);
    } else if (aNew->DefaultLanguage() != nullptr) {
        // The new script has nothing but a default, so its features are added to every language
        // already there.
        for (TOpenTypeFeatureLanguage* language : aExisting->Languages())
            AppendFeatures(language, aNew->DefaultLanguage());
    }
    // Done last: the first branch copies the existing default, which must not yet hold the new
    // features.
    if (aNew->DefaultLanguage() != nullptr)
        AppendFeatures(aExisting->ForceLanguage(kDefaultLanguage), aNew->DefaultLanguage());
}

void TOpenTypeFeatureSetReader::ReadScript(const TByteReader& aScriptTable,
                                           TOpenTypeFeatureScript* aScript) {
    TByteReader reader = aScriptTable;
    RequireBytes(reader, 4);
    const uint16_t defaultOffset = reader.U16();
    const uint16_t count = reader.U16();
    LogString(QStringLiteral("       DefaultLangSys : %u"), {int32_t(defaultOffset)});
    LogString(QStringLiteral("       LangSysCount   : %u"), {int32_t(count)});
    RequireList(reader, int64_t(count) * 6);
    auto languageOf = [&](const TOpenTypeLanguageTag& aTag) {
        return fScriptLangCheck ? aScript->ForceLanguage(aTag) : aScript->AddLanguage(aTag);
    };
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t signature = ReadTagSignature(reader);
        const uint16_t offset = reader.U16();
        TOpenTypeLanguageTag tag(signature);
        TOpenTypeLanguageTag fixed;
        if (TryFixLanguageTagCase(tag, fixed)) tag = fixed;
        // A blank tag would make the language system the default one.
        if (TagIsBlank(tag.Signature)) tag = TOpenTypeLanguageTag(MakeNumericTag(i));
        LogString(QStringLiteral("         Language [%u] : %s"), {i, LanguageTagToStr(tag)});
        TOpenTypeFeatureLanguage* language = languageOf(tag);
        ReadLangSys(TableAt(aScriptTable, offset), language);
    }
    if (defaultOffset != 0) {
        LogString(QStringLiteral("      - DefaultLangSys offset set, reading table"));
        TOpenTypeFeatureLanguage* language = languageOf(kDefaultLanguage);
        ReadLangSys(TableAt(aScriptTable, defaultOffset), language);
    }
}

void TOpenTypeFeatureSetReader::ReadLangSys(const TByteReader& aLangSys,
                                            TOpenTypeFeatureLanguage* aLanguage) {
    TByteReader reader = aLangSys;
    RequireBytes(reader, 4);
    reader.Skip(2);  // lookupOrderOffset: reserved
    const uint16_t required = reader.U16();
    const std::vector<uint16_t> indices = ReadCountedWords(reader);
    TOpenTypeFeatureList& features = fFeatureSet->Features();
    auto add = [&](int64_t aIndex) {
        // An index past the list is dropped without a warning; the 64 bit sum cannot wrap.
        if (aIndex < features.Count()) aLanguage->Features().Add(features[aIndex]);
    };
    // 0xFFFF means that no feature is required. A required feature goes in first and is from then
    // on listed like the others.
    if (required != 0xFFFF) add(int64_t(fFeatureOffset) + required);
    for (uint16_t index : indices)
        add(int64_t(fFeatureOffset) + index);
}

QString TGSUBOpenTypeFeatureSetReader::TableTag() const {
    return QStringLiteral("GSUB");
}

// The same number means different things in the two tables: type 1 is a single substitution here
// and a single adjustment in GPOS.
const TLookupFactory& TGSUBOpenTypeFeatureSetReader::GetLookupClass(uint16_t aType) const {
    return LayoutLookups().GSUBType(aType);
}

QString TGPOSOpenTypeFeatureSetReader::TableTag() const {
    return QStringLiteral("GPOS");
}

// Here type 9 is the extension type, which in GSUB is 7; ReadLookup therefore recognizes
// extensions by their class and not by number.
const TLookupFactory& TGPOSOpenTypeFeatureSetReader::GetLookupClass(uint16_t aType) const {
    return LayoutLookups().GPOSType(aType);
}

}  // namespace qm
