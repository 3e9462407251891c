/*
 * Collects the sub-tables that a layout table reaches by offset and writes them behind the table's
 * own bytes once the whole set is known. The OptStore methods register a piece together with the
 * position of its offset field and give the caller a placeholder to write there. Structured pieces
 * are looked up by hash and content in TRecursiveRefs, and one that equals an earlier piece takes
 * that piece's place through Use instead of building its own children. ProcessAll then appends the
 * structured entries, after them the plain ones, and WriteOffsets replaces the placeholders by
 * distances. StreamSize runs the same path into a scratch stream to learn the size, then restores
 * what the real run needs.
 */
#include "layout/gpos/TableOptimizer.h"

#include <QHash>
#include <QHashFunctions>

#include <algorithm>
#include <cstring>
#include <functional>
#include <typeinfo>

#include "fontdata/StreamPrimitives.h"
#include "layout/coverage/ClassDef.h"
#include "layout/coverage/CoverageTable.h"
#include "rtl/Streams.h"
#include "variations/masters/VariationMetrics.h"

namespace qm {

namespace {

// Runs a writer against a memory stream and returns what it wrote, so that routines which save to
// a stream can supply the contents of a piece.
QByteArray BytesOf(const std::function<void(TStream&)>& aWriter) {
    TMemoryStream stream;
    aWriter(stream);
    return stream.Bytes();
}

// Big-endian words into bytes of a known length, made without a stream.
class TWordBytes {
public:
    // The word count is only a reservation: a larger estimate costs some memory, a smaller one a
    // reallocation, and the bytes come out the same.
    explicit TWordBytes(size_t aWords) { fBytes.reserve(qsizetype(2 * aWords)); }
    void Add(uint16_t aValue) {
        fBytes.append(char(aValue >> 8));
        fBytes.append(char(aValue & 0xFF));
    }
    // Moves the buffer out, so the builder is done after this call.
    QByteArray Take() { return std::move(fBytes); }

private:
    QByteArray fBytes;
};

// The six bytes of an anchor, a caret or a VariationIndex, made without a stream.
QByteArray ThreeWords(uint16_t aFirst, uint16_t aSecond, uint16_t aThird) {
    const char bytes[6] = {char(aFirst >> 8),    char(aFirst & 0xFF), char(aSecond >> 8),
                           char(aSecond & 0xFF), char(aThird >> 8),   char(aThird & 0xFF)};
    // This constructor copies the six bytes, so the result outlives the local array.
    return QByteArray(bytes, 6);
}

// Leaves the stream positioned behind the patched field and cuts the value to the field's width,
// so the caller checks the range first and seeks again before appending.
void PatchAt(TStream& aStream, int64_t aPosition, TOffsetFormat aFormat, uint32_t aValue) {
    aStream.Seek(aPosition, TSeekOrigin::soBeginning);
    if (aFormat == ofuint16)
        WriteUInt16BE(aStream, uint16_t(aValue));
    else
        WriteUInt32BE(aStream, aValue);
}

// Folds values into one hash for TTableOptimizerRecursive::SameHash.
class THashFold {
public:
    // The type seeds the hash, so pieces of different classes with equal numbers tend to fall into
    // different buckets. A type's hash code holds for one run of the program, so the result must
    // not be stored.
    explicit THashFold(const std::type_info& aType) : fValue(aType.hash_code()) {}
    // The old value is shifted into the new one, which makes the result depend on order: the same
    // values added in another sequence give another hash.
    THashFold& Add(size_t aValue) {
        fValue ^= aValue + 0x9e3779b97f4a7c15ull + (fValue << 6) + (fValue >> 2);
        return *this;
    }
    THashFold& Add(const QByteArray& aBytes) { return Add(size_t(qHash(aBytes))); }
    // The count goes in before the values, so that lists added one after another keep their
    // borders: {1} then {2, 3} feeds different numbers than {1, 2} then {3}.
    THashFold& Add(const std::vector<uint16_t>& aValues) {
        Add(aValues.size());
        for (uint16_t value : aValues)
            Add(value);
        return *this;
    }
    // A null anchor adds just the mark 1, whatever its other fields hold. Otherwise both
    // coordinates share one number and the four variation indexes another; the casts to uint16_t
    // keep the sign bits of a negative Y from spilling into the bits of X.
    THashFold& Add(const TAnchorPiece& aAnchor) {
        if (aAnchor.Null) return Add(1);
        return Add((uint64_t(uint16_t(aAnchor.X)) << 16) | uint16_t(aAnchor.Y))
            .Add((uint64_t(aAnchor.XOuter) << 48) | (uint64_t(aAnchor.XInner) << 32) |
                 (uint64_t(aAnchor.YOuter) << 16) | aAnchor.YInner);
    }
    // An absent piece adds 0, a present one adds 1 and then its bytes, so a missing child differs
    // from a child with empty contents.
    THashFold& AddOptional(const TTableOptimizerBase* aPiece) {
        return aPiece == nullptr ? Add(0) : Add(1).Add(aPiece->Bytes());
    }
    size_t Value() const { return fValue; }

private:
    size_t fValue;
};

}  // namespace

// Fills the entry without a heap allocation for the bytes. The words are stored high byte first:
// 1, 250, -10 gives 00 01 00 FA FF F6.
void TTableOptimizerBase::SetThreeWords(uint16_t aFirst, uint16_t aSecond, uint16_t aThird) {
    const uint16_t words[3] = {aFirst, aSecond, aThird};
    for (int i = 0; i < 3; ++i) {
        fWords[2 * i] = char(words[i] >> 8);
        fWords[2 * i + 1] = char(words[i] & 0xFF);
    }
    // fromRawData does not copy: fStream refers to fWords inside this object. A QByteArray copied
    // from Bytes() shares that memory, so it must not be used after the entry is destroyed.
    fStream = QByteArray::fromRawData(fWords, sizeof(fWords));
}

// Compares the contents alone; position, offset format and base play no part, because two fields
// in different places may well point at one table.
bool TTableOptimizerBase::Matches(const TTableOptimizerBase& aEntry) const {
    return fStream == aEntry.fStream;
}

// The offset must be set before WriteContent runs, because the writers hand Offset() to their
// children as the base those offsets count from. Clearing the candidate flag keeps ProcessAll from
// placing the entry a second time.
void TTableOptimizerRecursive::SaveToStream(TStream& aStream) {
    SetOffset(aStream.Position());
    WriteContent(aStream);
    SetRegularCandidate(false);
}

// The fallback puts all entries of one class into one bucket, where SameEx alone tells them apart.
// An override must give equal hashes to entries that SameEx calls equal, or FindSame misses the
// match.
size_t TTableOptimizerRecursive::SameHash() const {
    return typeid(*this).hash_code();
}

// Keeps the hash the entry had when it was added. Remove needs that one to find the bucket again,
// even if the entry's children have been changed since.
void TRecursiveRefs::Add(TTableOptimizerRecursive* aEntry) {
    aEntry->fRefsHash = aEntry->SameHash();
    fByHash[aEntry->fRefsHash].push_back(aEntry);
}

// Drops the pointer without touching the entry's ownership. An entry that was not added, for
// instance one that shares another, is simply not found.
void TRecursiveRefs::Remove(TTableOptimizerRecursive* aEntry) {
    const auto bucket = fByHash.find(aEntry->fRefsHash);
    if (bucket == fByHash.end()) return;
    std::vector<TTableOptimizerRecursive*>& entries = bucket->second;
    entries.erase(std::remove(entries.begin(), entries.end(), aEntry), entries.end());
    // Empty buckets are removed so that the map holds only hashes in use.
    if (entries.empty()) fByHash.erase(bucket);
}

// The hash narrows the search and SameEx decides, so a hash collision costs a comparison and no
// more. The entry itself is passed over, and it need not be in the map: RegisterSharedSet asks
// before it registers anything.
bool TRecursiveRefs::FindSame(const TTableOptimizerRecursive* aEntry,
                              TTableOptimizerRecursive*& aSame) const {
    aSame = nullptr;
    const auto bucket = fByHash.find(aEntry->SameHash());
    if (bucket == fByHash.end()) return false;
    for (TTableOptimizerRecursive* entry : bucket->second)
        if (entry != aEntry && aEntry->SameEx(*entry)) {
            aSame = entry;
            return true;
        }
    return false;
}

// --- structured pieces with children

void TTableOptimizerRefs::WriteChildPlaceholder(TStream& aStream, TTableOptimizerBase* aChild) {
    // The field's place is known only now, while the parent is being written. WriteOffsets later
    // patches it at this position with the distance from the parent's start, which is why the
    // parent's Offset() has to be set already.
    aChild->SetPosition(aStream.Position());
    aChild->SetSubOffset(Offset());
    const uint32_t placeholder = TTableOptimizer::Placeholder(aChild->OffsetFormat());
    if (aChild->OffsetFormat() == ofuint16)
        WriteUInt16BE(aStream, uint16_t(placeholder));
    else
        WriteUInt32BE(aStream, placeholder);
}

// A 16-bit count and then one offset per child, in the order of fBaseRefs; the width of an offset
// follows the child's own format.
void TTableOptimizerRefs::WriteContent(TStream& aStream) {
    WriteUInt16BE(aStream, uint16_t(fBaseRefs.size()));
    for (TTableOptimizerBase* child : fBaseRefs)
        WriteChildPlaceholder(aStream, child);
}

// Compares the children by their bytes, in order, so it suits sets whose children are complete
// before the comparison. Classes that build their children after the lookup override this and
// compare their source data.
bool TTableOptimizerRefs::SameEx(const TTableOptimizerRecursive& aEntry) const {
    if (typeid(aEntry) != typeid(*this)) return false;
    const auto& other = static_cast<const TTableOptimizerRefs&>(aEntry);
    if (other.fBaseRefs.size() != fBaseRefs.size()) return false;
    for (size_t i = 0; i < fBaseRefs.size(); ++i)
        if (!fBaseRefs[i]->Matches(*other.fBaseRefs[i])) return false;
    return true;
}

// Folds the same bytes that SameEx compares. The children must be in place before the set is
// looked up, and changing them afterwards would leave the set in a bucket that no longer fits its
// contents.
size_t TTableOptimizerRefs::SameHash() const {
    THashFold hash(typeid(*this));
    hash.Add(fBaseRefs.size());
    for (const TTableOptimizerBase* child : fBaseRefs)
        hash.Add(child->Bytes());
    return hash.Value();
}

void TTableOptimizerCaretFmt3::WriteContent(TStream& aStream) {
    WriteUInt16BE(aStream, 3);
    WriteInt16BE(aStream, fCoord);
    // Without a VariationIndex the offset field is 0, which a reader takes as no table, and there
    // is no child to patch.
    if (fVariation == nullptr) {
        WriteUInt16BE(aStream, 0);
        return;
    }
    fVariation->SetPosition(aStream.Position());
    fVariation->SetSubOffset(Offset());
    WriteUInt16BE(aStream, uint16_t(TTableOptimizer::Placeholder(ofuint16)));
}

// Both must have a variation or both must lack one; the null test comes before Matches because the
// other side is dereferenced there.
bool TTableOptimizerCaretFmt3::SameEx(const TTableOptimizerRecursive& aEntry) const {
    if (typeid(aEntry) != typeid(*this)) return false;
    const auto& other = static_cast<const TTableOptimizerCaretFmt3&>(aEntry);
    if (other.fCoord != fCoord || (other.fVariation == nullptr) != (fVariation == nullptr))
        return false;
    return fVariation == nullptr || fVariation->Matches(*other.fVariation);
}

size_t TTableOptimizerCaretFmt3::SameHash() const {
    return THashFold(typeid(*this)).Add(uint16_t(fCoord)).AddOptional(fVariation).Value();
}

// Works on the carets and not on BaseRefs, since OptStoreLigatureGlyph looks the glyph up before
// it has any children.
size_t TTableOptimizerLigatureGlyph::SameHash() const {
    THashFold hash(typeid(*this));
    hash.Add(fCarets.size());
    for (const TLigatureCaret& caret : fCarets)
        hash.Add(uint16_t(caret.Coord)).Add(caret.DeltaSetOuterIndex).Add(caret.DeltaSetInnerIndex);
    return hash.Value();
}

bool TTableOptimizerLigatureGlyph::SameEx(const TTableOptimizerRecursive& aEntry) const {
    if (typeid(aEntry) != typeid(*this)) return false;
    return static_cast<const TTableOptimizerLigatureGlyph&>(aEntry).fCarets == fCarets;
}

// Writes version 1.0, the count, then a feature index and an offset per record. BaseRefs()[i] has
// to belong to fSubstitutions[i], so the children are added one per substitution in the same
// order.
void TTableOptimizerFeatureSubsts::WriteContent(TStream& aStream) {
    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, 0);
    WriteUInt16BE(aStream, uint16_t(fSubstitutions.size()));
    for (size_t i = 0; i < fSubstitutions.size(); ++i) {
        WriteUInt16BE(aStream, fSubstitutions[i].FeatureIndex);
        WriteChildPlaceholder(aStream, BaseRefs()[i]);
    }
}

// The substitutions themselves are compared, because the child tables do not exist yet when
// RegisterShared asks.
bool TTableOptimizerFeatureSubsts::SameEx(const TTableOptimizerRecursive& aEntry) const {
    if (typeid(aEntry) != typeid(*this)) return false;
    return static_cast<const TTableOptimizerFeatureSubsts&>(aEntry).fSubstitutions ==
           fSubstitutions;
}

// Covers index, lookups and parameters of a substitution in turn; the children added later do not
// change the hash.
size_t TTableOptimizerFeatureSubsts::SameHash() const {
    THashFold hash(typeid(*this));
    hash.Add(fSubstitutions.size());
    for (const TFeatVarSubstitution& substitution : fSubstitutions)
        hash.Add(substitution.FeatureIndex)
            .Add(substitution.LookupIndices)
            .Add(substitution.FeatureParams);
    return hash.Value();
}

// --- anchors and the mark attachment arrays

size_t TTableOptimizerAnchorFmt3::SameHash() const {
    return THashFold(typeid(*this))
        .Add((uint64_t(uint16_t(fX)) << 16) | uint16_t(fY))
        .AddOptional(fVariationX)
        .AddOptional(fVariationY)
        .Value();
}

// The records are complete from construction on, so the hash is the same before and after the
// anchors are registered.
size_t TTableOptimizerMarkArrayTable::SameHash() const {
    THashFold hash(typeid(*this));
    hash.Add(fRecords.size());
    for (const TMarkRecordPiece& record : fRecords)
        hash.Add(record.MarkClass).Add(record.Anchor);
    return hash.Value();
}

// The length of a row is folded in as well, so the same anchors split into rows differently give a
// different sequence.
size_t TTableOptimizerBaseArrayTable::SameHash() const {
    THashFold hash(typeid(*this));
    hash.Add(fRows.size());
    for (const TAnchorPieces& row : fRows) {
        hash.Add(row.size());
        for (const TAnchorPiece& anchor : row)
            hash.Add(anchor);
    }
    return hash.Value();
}

// The two offsets stand in a fixed order, X before Y. An axis without variation still needs its
// field, written as 0; leaving it out would make a reader take the Y offset for the X one.
void TTableOptimizerAnchorFmt3::WriteContent(TStream& aStream) {
    WriteUInt16BE(aStream, 3);
    WriteInt16BE(aStream, fX);
    WriteInt16BE(aStream, fY);
    for (TTableOptimizerBase* variation : {fVariationX, fVariationY}) {
        if (variation == nullptr) {
            WriteUInt16BE(aStream, 0);
            continue;
        }
        variation->SetPosition(aStream.Position());
        variation->SetSubOffset(Offset());
        WriteUInt16BE(aStream, uint16_t(TTableOptimizer::Placeholder(ofuint16)));
    }
}

bool TTableOptimizerAnchorFmt3::SameEx(const TTableOptimizerRecursive& aEntry) const {
    if (typeid(aEntry) != typeid(*this)) return false;
    const auto& other = static_cast<const TTableOptimizerAnchorFmt3&>(aEntry);
    if (other.fX != fX || other.fY != fY) return false;
    // First both sides must agree on having a child; then either there is none or the bytes must
    // match. The order keeps a null pointer from being dereferenced.
    const auto same = [](const TTableOptimizerBase* a, const TTableOptimizerBase* b) {
        return (a == nullptr) == (b == nullptr) && (a == nullptr || a->Matches(*b));
    };
    return same(fVariationX, other.fVariationX) && same(fVariationY, other.fVariationY);
}

// The class comes from the record and the offset from the child with the same index, so there must
// be one child per record, null anchors included; OptStoreMarkArray sees to that.
void TTableOptimizerMarkArrayTable::WriteContent(TStream& aStream) {
    WriteUInt16BE(aStream, uint16_t(fRecords.size()));
    for (size_t i = 0; i < fRecords.size(); ++i) {
        WriteUInt16BE(aStream, fRecords[i].MarkClass);
        WriteChildPlaceholder(aStream, BaseRefs()[i]);
    }
}

bool TTableOptimizerMarkArrayTable::SameEx(const TTableOptimizerRecursive& aEntry) const {
    if (typeid(aEntry) != typeid(*this)) return false;
    return static_cast<const TTableOptimizerMarkArrayTable&>(aEntry).fRecords == fRecords;
}

// Writes the number of rows, then all anchors row after row. The number of columns is not stored
// here; a reader must get it from elsewhere, so the rows have to be equally long.
void TTableOptimizerBaseArrayTable::WriteContent(TStream& aStream) {
    WriteUInt16BE(aStream, uint16_t(fRows.size()));
    for (TTableOptimizerBase* anchor : fAnchors) {
        // An empty cell keeps its field with offset 0. Skipping it would shift the anchors behind
        // it into the wrong column.
        if (anchor == nullptr) {
            WriteUInt16BE(aStream, 0);
            continue;
        }
        anchor->SetPosition(aStream.Position());
        anchor->SetSubOffset(Offset());
        WriteUInt16BE(aStream, uint16_t(TTableOptimizer::Placeholder(anchor->OffsetFormat())));
    }
}

bool TTableOptimizerBaseArrayTable::SameEx(const TTableOptimizerRecursive& aEntry) const {
    if (typeid(aEntry) != typeid(*this)) return false;
    return static_cast<const TTableOptimizerBaseArrayTable&>(aEntry).fRows == fRows;
}

TTableOptimizer::TTableOptimizer(TStream* aStreamDest, int64_t aOffset, bool aCompactStorage)
    : fOffset(aOffset), fStreamDest(aStreamDest), fCompactStorage(aCompactStorage) {}

// Without a destination stream there is nothing to compare in CheckStream, and dummy mode keeps
// WriteOffsets from patching anything: the object just measures.
TTableOptimizer::TTableOptimizer(bool aCompactStorage)
    : fDummyMode(true), fCompactStorage(aCompactStorage) {}

TTableOptimizer::~TTableOptimizer() = default;

// The lookup map holds plain pointers to entries the list owns, so it has to be emptied together
// with the list; otherwise a later FindSame would compare against destroyed entries.
void TTableOptimizer::ClearFull() {
    fRecursiveRefs.Clear();
    Clear();
}

// Shifts the collected fields and their bases by the distance the table moved, and leaves dummy
// mode, so that the next ProcessAll writes for real. The base for entries still to come moves
// along.
void TTableOptimizer::MoveTo(TStream* aStreamDest, int64_t aDelta) {
    // A child's field is found again when its parent is placed; moving it
    // too does no harm.
    for (TTableOptimizerBase* entry : *this) {
        entry->SetPosition(entry->Position() + aDelta);
        entry->SetSubOffset(entry->SubOffset() + aDelta);
    }
    fSubOffset += aDelta;
    fStreamDest = aStreamDest;
    fDummyMode = false;
}

// The value fills the field until WriteOffsets overwrites it. It has the width of the offset, so
// the bytes behind the field do not move when the real value comes in.
uint32_t TTableOptimizer::Placeholder(TOffsetFormat aOffsetFormat) {
    return aOffsetFormat == ofuint16 ? 0x7337u : 0x19730810u;
}

// The recorded positions belong to one stream; registering from another would patch the wrong
// bytes later. With no destination set, any stream passes.
void TTableOptimizer::CheckStream(const TStream& aStream) const {
    if (fStreamDest != nullptr && fStreamDest != &aStream)
        throw Exception(QStringLiteral("TTableOptimizer.CheckStream Mismatch!"));
}

// The list takes ownership and the returned pointer stays valid until the entry is removed. The
// owner is noted for the overflow exception, which passes it on to whoever catches it.
TTableOptimizerBase* TTableOptimizer::Register(std::unique_ptr<TTableOptimizerBase> aEntry) {
    TTableOptimizerBase* entry = aEntry.get();
    entry->SetOwner(fOwner);
    Add(std::move(aEntry));
    return entry;
}

// Writes nothing to the stream itself: the caller has to put the returned placeholder at
// aPosition. A shadow optimizer, when set, receives the same call and keeps its own entry. Equal
// plain pieces are not merged here; just the compact storage lets them share bytes.
uint32_t TTableOptimizer::OptStoreBytes(TStream& aStream, int64_t aPosition,
                                        TOffsetFormat aOffsetFormat, const QByteArray& aBytes) {
    CheckStream(aStream);
    if (fShadow != nullptr) fShadow->OptStoreBytes(aStream, aPosition, aOffsetFormat, aBytes);
    auto entry = std::make_unique<TTableOptimizerBase>(aOffsetFormat, aPosition, fSubOffset);
    entry->Bytes() = aBytes;
    Register(std::move(entry));
    return Placeholder(aOffsetFormat);
}

uint32_t TTableOptimizer::OptStoreCoverage(TStream& aStream, int64_t aPosition,
                                           TOffsetFormat aOffsetFormat,
                                           const TOpenTypeCoverageTable& aCoverage) {
    return OptStoreBytes(aStream, aPosition, aOffsetFormat,
                         BytesOf([&](TStream& s) { aCoverage.SaveToStream(s); }));
}

uint32_t TTableOptimizer::OptStoreClassDefinition(TStream& aStream, int64_t aPosition,
                                                  TOffsetFormat aOffsetFormat,
                                                  const TOTClassDef& aClassDef) {
    return OptStoreBytes(aStream, aPosition, aOffsetFormat,
                         BytesOf([&](TStream& s) { aClassDef.SaveToStream(s); }));
}

void TTableOptimizer::OptStoreInstantCoverage(TStream& aStream,
                                              const TOpenTypeCoverageTable& aCoverage) {
    // The arguments are evaluated before the write, so Position() is still the place where the
    // offset field is about to go.
    WriteUInt16BE(aStream,
                  uint16_t(OptStoreCoverage(aStream, aStream.Position(), ofuint16, aCoverage)));
}

void TTableOptimizer::OptStoreInstantClassDefinition(TStream& aStream,
                                                     const TOTClassDef& aClassDef) {
    WriteUInt16BE(aStream, uint16_t(OptStoreClassDefinition(aStream, aStream.Position(), ofuint16,
                                                            aClassDef)));
}

uint32_t TTableOptimizer::OptStoreVariationIndex(TStream& aStream, int64_t aPosition,
                                                 TOffsetFormat aOffsetFormat,
                                                 const TVarValueRecord& aRecord) {
    // The outer and inner index are followed by the delta format 0x8000, which marks the table as
    // a VariationIndex and not as a device table with sizes.
    return OptStoreBytes(
        aStream, aPosition, aOffsetFormat,
        ThreeWords(aRecord.deltaSetOuterIndex, aRecord.deltaSetInnerIndex, 0x8000));
}

namespace {

// The count comes first, then the glyphs, high byte first: {5, 9} gives 00 02 00 05 00 09, and an
// empty list gives just 00 00.
QByteArray CountedGlyphs(const std::vector<uint16_t>& aGlyphs) {
    QByteArray bytes;
    bytes.reserve(2 + 2 * qsizetype(aGlyphs.size()));
    const auto word = [&](uint16_t aValue) {
        bytes.append(char(aValue >> 8));
        bytes.append(char(aValue & 0xFF));
    };
    word(uint16_t(aGlyphs.size()));
    for (uint16_t glyph : aGlyphs)
        word(glyph);
    return bytes;
}

}  // namespace

uint32_t TTableOptimizer::OptStoreGlyphList(TStream& aStream, int64_t aPosition,
                                            TOffsetFormat aOffsetFormat,
                                            const std::vector<uint16_t>& aGlyphs) {
    return OptStoreBytes(aStream, aPosition, aOffsetFormat, CountedGlyphs(aGlyphs));
}

uint32_t TTableOptimizer::OptStoreLigatureSet(TStream& aStream, int64_t aPosition,
                                              TOffsetFormat aOffsetFormat,
                                              const std::vector<TLigatureRecord>& aLigatures) {
    CheckStream(aStream);
    if (fShadow != nullptr)
        fShadow->OptStoreLigatureSet(aStream, aPosition, aOffsetFormat, aLigatures);
    std::vector<QByteArray> children;
    children.reserve(aLigatures.size());
    for (const TLigatureRecord& ligature : aLigatures) {
        TWordBytes bytes(2 + ligature.Components.size());
        bytes.Add(ligature.LigatureGlyph);
        bytes.Add(uint16_t(ligature.Components.size()));
        // The count includes the first component, but the list starts at the second, since the
        // coverage already names the first glyph. Components {36, 41} with ligature 300 are
        // written as 300, 2, 41.
        for (size_t k = 1; k < ligature.Components.size(); ++k)
            bytes.Add(ligature.Components[k]);
        children.push_back(bytes.Take());
    }
    RegisterSharedSet(
        std::make_unique<TTableOptimizerLigatureSet>(aOffsetFormat, aPosition, fSubOffset),
        std::move(children));
    return Placeholder(aOffsetFormat);
}

uint32_t TTableOptimizer::OptStoreChainedSequenceRuleSet(
    TStream& aStream, int64_t aPosition, TOffsetFormat aOffsetFormat,
    const std::vector<TChainedRuleRecord>& aRules) {
    CheckStream(aStream);
    if (fShadow != nullptr)
        fShadow->OptStoreChainedSequenceRuleSet(aStream, aPosition, aOffsetFormat, aRules);
    std::vector<QByteArray> children;
    children.reserve(aRules.size());
    for (const TChainedRuleRecord& rule : aRules) {
        TWordBytes bytes(4 + rule.Backtrack.size() + rule.Input.size() + rule.Lookahead.size() +
                         2 * rule.Lookups.size());
        // Backtrack and lookahead carry their own count in front; the input sequence cannot use
        // this helper because its count differs from the number of values written.
        const auto counted = [&](const std::vector<uint16_t>& aValues) {
            bytes.Add(uint16_t(aValues.size()));
            for (uint16_t value : aValues)
                bytes.Add(value);
        };
        counted(rule.Backtrack);
        // The format counts the first input glyph although it is not listed, so the count is taken
        // from the record and not from Input.size().
        bytes.Add(rule.InputCount);
        for (uint16_t value : rule.Input)
            bytes.Add(value);
        counted(rule.Lookahead);
        bytes.Add(uint16_t(rule.Lookups.size()));
        // The position in the input sequence stands before the lookup index, and the records keep
        // the order they were given in.
        for (const auto& [sequence, index] : rule.Lookups) {
            bytes.Add(sequence);
            bytes.Add(index);
        }
        children.push_back(bytes.Take());
    }
    RegisterSharedSet(
        std::make_unique<TTableOptimizerRuleSet>(aOffsetFormat, aPosition, fSubOffset),
        std::move(children));
    return Placeholder(aOffsetFormat);
}

// The lookup works on a set that is not registered yet, which is possible because FindSame judges
// by contents. Until the outcome is known, the local vector owns the children and the set merely
// points at them.
void TTableOptimizer::RegisterSharedSet(std::unique_ptr<TTableOptimizerRefs> aSet,
                                        std::vector<QByteArray> aChildren) {
    // Children of a set that shares an equal earlier one are never placed:
    // they are compared and dropped, the set alone is registered. Otherwise
    // the children come before the set, as they were made.
    std::vector<std::unique_ptr<TTableOptimizerBase>> children;
    children.reserve(aChildren.size());
    for (QByteArray& bytes : aChildren) {
        children.push_back(std::make_unique<TTableOptimizerBase>(ofuint16, 0, 0));
        children.back()->Bytes() = std::move(bytes);
        aSet->BaseRefs().push_back(children.back().get());
    }
    TTableOptimizerRecursive* same = nullptr;
    TTableOptimizerRefs* set = aSet.get();
    if (fRecursiveRefs.FindSame(set, same)) {
        // The unregistered children are destroyed on return, so the set must let go of its
        // pointers to them. It is still registered, since its own offset field has to be patched
        // with the place of the set it shares.
        set->BaseRefs().clear();
        set->SetUse(same);
        Register(std::move(aSet));
        return;
    }
    // The order of registration is also the order in which PlacePlain lays the pieces out, so
    // swapping these steps changes the bytes of the table.
    for (std::unique_ptr<TTableOptimizerBase>& child : children)
        Register(std::move(child));
    Register(std::move(aSet));
    fRecursiveRefs.Add(set);
}

void TTableOptimizer::OptStoreInstantFormat2ClassSet(
    TStream& aStream, const std::vector<TChainedRuleRecord>& aRules) {
    WriteUInt16BE(aStream, uint16_t(OptStoreChainedSequenceRuleSet(aStream, aStream.Position(),
                                                                   ofuint16, aRules)));
}

// Takes a finished piece with its position and format already set. Whatever its SameEx and
// SameHash look at must be complete, because the lookup happens at once.
uint32_t TTableOptimizer::OptStoreRecursive(TStream& aStream,
                                            std::unique_ptr<TTableOptimizerRecursive> aEntry) {
    CheckStream(aStream);
    // The piece cannot be registered twice.
    if (fShadow != nullptr)
        throw Exception(
            QStringLiteral("TTableOptimizer.OptStoreRecursive cannot be measured alongside"));
    return Placeholder(RegisterShared(std::move(aEntry))->OffsetFormat());
}

// Children are usually made with position 0; the real one is set when the parent writes its field.
// A child whose parent is not written must therefore be removed, or WriteOffsets would patch the
// start of the stream.
TTableOptimizerBase* TTableOptimizer::RegisterChild(std::unique_ptr<TTableOptimizerBase> aEntry,
                                                    const QByteArray& aBytes) {
    aEntry->Bytes() = aBytes;
    return Register(std::move(aEntry));
}

// The entry is registered even when it equals an earlier one, because its offset field needs a
// value of its own. Callers test Use() afterwards: if it is set, the entry must not keep or get
// children.
TTableOptimizerRecursive* TTableOptimizer::RegisterShared(
    std::unique_ptr<TTableOptimizerRecursive> aEntry) {
    TTableOptimizerRecursive* entry = aEntry.get();
    Register(std::move(aEntry));
    TTableOptimizerRecursive* same = nullptr;
    if (fRecursiveRefs.FindSame(entry, same))
        entry->SetUse(same);
    else
        fRecursiveRefs.Add(entry);
    return entry;
}

void TTableOptimizer::RemoveEntries(const std::vector<TTableOptimizerBase*>& aEntries) {
    for (TTableOptimizerBase* entry : aEntries) {
        // The map is cleaned before Delete, which destroys the entry and would leave a dangling
        // pointer there.
        if (entry->IsRecursive())
            fRecursiveRefs.Remove(static_cast<TTableOptimizerRecursive*>(entry));
        // The entries removed are the ones registered last.
        for (qsizetype i = Count() - 1; i >= 0; --i)
            if (Items(i) == entry) {
                Delete(i);
                break;
            }
    }
}

// Registers the glyph first and its carets afterwards; the hash rests on the caret values, so
// adding children later does not disturb the lookup.
uint32_t TTableOptimizer::OptStoreLigatureGlyph(TStream& aStream, int64_t aPosition,
                                                TOffsetFormat aOffsetFormat,
                                                const TLigatureCarets& aCarets) {
    CheckStream(aStream);
    if (fShadow != nullptr)
        fShadow->OptStoreLigatureGlyph(aStream, aPosition, aOffsetFormat, aCarets);
    // Equality is decided on the carets, so a shared LigGlyph builds no children.
    auto* glyph = static_cast<TTableOptimizerLigatureGlyph*>(
        RegisterShared(std::make_unique<TTableOptimizerLigatureGlyph>(aOffsetFormat, aPosition,
                                                                      fSubOffset, aCarets)));
    if (glyph->Use() != nullptr) return Placeholder(aOffsetFormat);
    for (const TLigatureCaret& caret : aCarets) {
        // A fixed caret becomes a format 1 table, the format number and the coordinate, for
        // example 1, 250. It is a plain piece, so it is not looked up for an equal one.
        if (!caret.HasVariation()) {
            glyph->BaseRefs().push_back(RegisterChild(
                std::make_unique<TTableOptimizerBase>(ofuint16, 0, 0), BytesOf([&](TStream& s) {
                    WriteUInt16BE(s, 1);
                    WriteInt16BE(s, caret.Coord);
                })));
            continue;
        }
        auto created = std::make_unique<TTableOptimizerCaretFmt3>(0, 0, caret.Coord);
        TTableOptimizerCaretFmt3* fmt3 = created.get();
        // The variation has to be attached before RegisterShared, which compares coordinate and
        // VariationIndex together.
        fmt3->SetVariation(RegisterChild(std::make_unique<TTableOptimizerBase>(ofuint16, 0, 0),
                                         BytesOf([&](TStream& s) {
                                             WriteUInt16BE(s, caret.DeltaSetOuterIndex);
                                             WriteUInt16BE(s, caret.DeltaSetInnerIndex);
                                             WriteUInt16BE(s, 0x8000);
                                         })));
        RegisterShared(std::move(created));
        // An equal caret elsewhere already has its VariationIndex.
        if (fmt3->Use() != nullptr) {
            // Detach first, then delete: the caret must not keep a pointer to the removed table.
            // Left in the list, the table would still have position 0 and WriteOffsets would patch
            // the wrong bytes.
            TTableOptimizerBase* variation = fmt3->Variation();
            fmt3->SetVariation(nullptr);
            RemoveEntries({variation});
        }
        // A shared caret is added too. The glyph writes a field for it as for the others, and
        // WriteOffsets fills that field with the place of the equal caret.
        glyph->BaseRefs().push_back(fmt3);
    }
    return Placeholder(aOffsetFormat);
}

// Picks the smallest form: without variation a plain format 1 anchor, otherwise a structured
// format 3 anchor with one VariationIndex per varying axis. Used for stand-alone anchors as well
// as for cells of the arrays, which pass position 0 and get it when written.
TTableOptimizerBase* TTableOptimizer::RegisterAnchor(const TAnchorPiece& aAnchor,
                                                     TOffsetFormat aOffsetFormat, int64_t aPosition,
                                                     int64_t aSubOffset) {
    if (!aAnchor.HasXVariation() && !aAnchor.HasYVariation()) {
        auto entry = std::make_unique<TTableOptimizerBase>(aOffsetFormat, aPosition, aSubOffset);
        // A null anchor that must be stored anyway becomes a real one at 0, 0. A negative
        // coordinate keeps its bits in the cast: -10 is written as FF F6.
        entry->SetThreeWords(1, uint16_t(aAnchor.Null ? int16_t(0) : aAnchor.X),
                             uint16_t(aAnchor.Null ? int16_t(0) : aAnchor.Y));
        return Register(std::move(entry));
    }
    const auto variationIndex = [this](uint16_t aOuter, uint16_t aInner) {
        return RegisterChild(std::make_unique<TTableOptimizerBase>(ofuint16, 0, 0),
                             ThreeWords(aOuter, aInner, 0x8000));
    };
    auto created = std::make_unique<TTableOptimizerAnchorFmt3>(aOffsetFormat, aPosition, aSubOffset,
                                                               aAnchor.X, aAnchor.Y);
    TTableOptimizerAnchorFmt3* anchor = created.get();
    // Both axes are set before the lookup below, because the coordinates and both VariationIndex
    // tables decide whether two anchors are equal.
    if (aAnchor.HasXVariation())
        anchor->SetVariationX(variationIndex(aAnchor.XOuter, aAnchor.XInner));
    if (aAnchor.HasYVariation())
        anchor->SetVariationY(variationIndex(aAnchor.YOuter, aAnchor.YInner));
    RegisterShared(std::move(created));
    // An equal anchor elsewhere already has its VariationIndex tables.
    if (anchor->Use() != nullptr) {
        std::vector<TTableOptimizerBase*> children;
        for (TTableOptimizerBase* child : {anchor->VariationX(), anchor->VariationY()})
            if (child != nullptr) children.push_back(child);
        // The pointers were collected above, so the anchor can drop them before the entries are
        // destroyed.
        anchor->SetVariationX(nullptr);
        anchor->SetVariationY(nullptr);
        RemoveEntries(children);
    }
    return anchor;
}

uint32_t TTableOptimizer::OptStoreAnchorEx(TStream& aStream, int64_t aPosition,
                                           TOffsetFormat aOffsetFormat, const TAnchorPiece& aAnchor,
                                           bool aAllowNull) {
    CheckStream(aStream);
    if (fShadow != nullptr)
        fShadow->OptStoreAnchorEx(aStream, aPosition, aOffsetFormat, aAnchor, aAllowNull);
    // Returns 0 and registers nothing, so the field the caller writes remains a null offset. The
    // shadow has been called before this point and comes to the same decision by itself.
    if (aAnchor.Null && aAllowNull) return 0;
    RegisterAnchor(aAnchor, aOffsetFormat, aPosition, fSubOffset);
    return Placeholder(aOffsetFormat);
}

uint32_t TTableOptimizer::OptStoreMarkArray(TStream& aStream, int64_t aPosition,
                                            TOffsetFormat aOffsetFormat,
                                            const TMarkRecordPieces& aRecords) {
    CheckStream(aStream);
    if (fShadow != nullptr) fShadow->OptStoreMarkArray(aStream, aPosition, aOffsetFormat, aRecords);
    // Equality is decided on the records, so a shared MarkArray builds no children.
    auto* array = static_cast<TTableOptimizerMarkArrayTable*>(
        RegisterShared(std::make_unique<TTableOptimizerMarkArrayTable>(aOffsetFormat, aPosition,
                                                                       fSubOffset, aRecords)));
    if (array->Use() != nullptr) return Placeholder(aOffsetFormat);
    // A null anchor is not left out here: RegisterAnchor makes one at 0, 0, which keeps the
    // children lined up with the records.
    for (const TMarkRecordPiece& record : aRecords)
        array->BaseRefs().push_back(RegisterAnchor(record.Anchor, ofuint16, 0, 0));
    return Placeholder(aOffsetFormat);
}

// Shared by base arrays and ligature attachments, which differ in the class of the entry passed
// in.
uint32_t TTableOptimizer::StoreAnchorMatrix(std::unique_ptr<TTableOptimizerBaseArrayTable> aEntry) {
    auto* matrix = static_cast<TTableOptimizerBaseArrayTable*>(RegisterShared(std::move(aEntry)));
    // A matrix equal to an earlier one gets no anchors, as its fields are not written. Otherwise
    // the cells are added row after row, nulls included: with three columns, row 1 column 2
    // becomes element 5.
    if (matrix->Use() == nullptr)
        for (const TAnchorPieces& row : matrix->Rows())
            for (const TAnchorPiece& anchor : row)
                matrix->Anchors().push_back(anchor.Null ? nullptr
                                                        : RegisterAnchor(anchor, ofuint16, 0, 0));
    return Placeholder(matrix->OffsetFormat());
}

uint32_t TTableOptimizer::OptStoreBaseArray(TStream& aStream, int64_t aPosition,
                                            TOffsetFormat aOffsetFormat,
                                            const std::vector<TAnchorPieces>& aRows) {
    CheckStream(aStream);
    if (fShadow != nullptr) fShadow->OptStoreBaseArray(aStream, aPosition, aOffsetFormat, aRows);
    return StoreAnchorMatrix(std::make_unique<TTableOptimizerBaseArrayTable>(
        aOffsetFormat, aPosition, fSubOffset, aRows));
}

uint32_t TTableOptimizer::OptStoreLigatureAttach(TStream& aStream, int64_t aPosition,
                                                 TOffsetFormat aOffsetFormat,
                                                 const std::vector<TAnchorPieces>& aComponents) {
    CheckStream(aStream);
    if (fShadow != nullptr)
        fShadow->OptStoreLigatureAttach(aStream, aPosition, aOffsetFormat, aComponents);
    return StoreAnchorMatrix(std::make_unique<TTableOptimizerLigatureAttach>(
        aOffsetFormat, aPosition, fSubOffset, aComponents));
}

// Unlike the arrays of anchors, the conditions are registered before the comparison, since their
// bytes are what makes two sets equal; a duplicate has to take them out again.
uint32_t TTableOptimizer::OptStoreFeatVarConditionSet(TStream& aStream, int64_t aPosition,
                                                      const TFeatVarConditions& aConditions) {
    CheckStream(aStream);
    if (fShadow != nullptr) fShadow->OptStoreFeatVarConditionSet(aStream, aPosition, aConditions);
    auto created = std::make_unique<TTableOptimizerConditionSet>(ofuint32, aPosition, fSubOffset);
    TTableOptimizerConditionSet* set = created.get();
    for (const TFeatVarCondition& condition : aConditions)
        set->BaseRefs().push_back(RegisterChild(
            std::make_unique<TTableOptimizerBase>(ofuint32, 0, 0), BytesOf([&](TStream& s) {
                // A format 1 condition: the axis and the range in which it holds, as 2.14 fixed
                // numbers, so a bound of 0.5 is stored as 0x2000.
                WriteUInt16BE(s, 1);
                WriteUInt16BE(s, condition.AxisIndex);
                WriteF2Dot14BE(s, condition.MinValue);
                WriteF2Dot14BE(s, condition.MaxValue);
            })));
    RegisterShared(std::move(created));
    if (set->Use() != nullptr) {
        // Removing comes before clearing, because the list of children is what tells which entries
        // to remove.
        RemoveEntries(set->BaseRefs());
        set->BaseRefs().clear();
    }
    return Placeholder(ofuint32);
}

// Sorting and dropping duplicates happen before the lookup, so two calls that name the same
// substitutions in another order can share one table.
uint32_t TTableOptimizer::OptStoreFeatVarFeatureSubst(TStream& aStream, int64_t aPosition,
                                                      const TFeatVarSubstitutions& aSubstitutions) {
    CheckStream(aStream);
    if (fShadow != nullptr)
        fShadow->OptStoreFeatVarFeatureSubst(aStream, aPosition, aSubstitutions);
    // Sorted by feature index; a later substitution of the same feature is dropped.
    TFeatVarSubstitutions sorted = aSubstitutions;
    // The sort must be stable for unique to keep the first one given: features 7, 3, 7 become 3,
    // 7, 7, and the second 7 goes.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.FeatureIndex < b.FeatureIndex; });
    sorted.erase(
        std::unique(sorted.begin(), sorted.end(),
                    [](const auto& a, const auto& b) { return a.FeatureIndex == b.FeatureIndex; }),
        sorted.end());
    auto* substs = static_cast<TTableOptimizerFeatureSubsts*>(RegisterShared(
        std::make_unique<TTableOptimizerFeatureSubsts>(aPosition, fSubOffset, sorted)));
    if (substs->Use() != nullptr) return Placeholder(ofuint32);
    for (const TFeatVarSubstitution& substitution : sorted)
        substs->BaseRefs().push_back(RegisterChild(
            std::make_unique<TTableOptimizerFeatSubst>(ofuint32, 0, 0), BytesOf([&](TStream& s) {
                // The count also gives the place of the parameters: two bytes for their offset,
                // two for the count, two per lookup. Three lookups put them at 4 + 6 = 10; without
                // parameters the offset is 0.
                const size_t count = substitution.LookupIndices.size();
                // The parameters follow the lookup indexes.
                WriteUInt16BE(s, substitution.FeatureParams.isEmpty() ? uint16_t(0)
                                                                      : uint16_t(4 + 2 * count));
                WriteUInt16BE(s, uint16_t(count));
                for (uint16_t index : substitution.LookupIndices)
                    WriteUInt16BE(s, index);
                if (!substitution.FeatureParams.isEmpty())
                    s.WriteBuffer(substitution.FeatureParams.constData(),
                                  substitution.FeatureParams.size());
            })));
    return Placeholder(ofuint32);
}

// Lays the pieces out one behind the other in list order, equal ones as often as they occur. The
// result is the same for both kinds of stream.
void TTableOptimizer::PlacePlain(TStream& aStream, std::vector<TTableOptimizerBase*>& aPieces) {
    // Into memory the pieces go with one resize and no call per piece;
    // measuring needs only their places.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&aStream)) {
        int64_t at = memory->Position();
        for (TTableOptimizerBase* piece : aPieces) {
            piece->SetOffset(at);
            at += piece->Bytes().size();
            piece->SetRegularCandidate(false);
        }
        const int64_t start = memory->Position();
        // Grows the stream once and does not shrink it when the position lies before its end. In
        // dummy mode this alone gives the right size, although the new bytes are not filled in.
        if (at > memory->Size()) memory->SetSize(at);
        if (!fDummyMode) {
            // The buffer address is taken after SetSize, which may have moved the buffer.
            char* out = memory->Memory() + start;
            for (const TTableOptimizerBase* piece : aPieces) {
                const QByteArray& bytes = piece->Bytes();
                if (!bytes.isEmpty()) std::memcpy(out, bytes.constData(), size_t(bytes.size()));
                out += bytes.size();
            }
        }
        memory->Seek(at, TSeekOrigin::soBeginning);
        return;
    }
    for (TTableOptimizerBase* piece : aPieces) {
        piece->SetOffset(aStream.Position());
        if (!piece->Bytes().isEmpty())
            aStream.WriteBuffer(piece->Bytes().constData(), piece->Bytes().size());
        piece->SetRegularCandidate(false);
    }
}

// Saves space by letting a piece start in the tail of the one before it, or lie wholly inside it.
// With 00 01 00 05 written last, a piece 00 05 00 09 needs just its last two bytes.
void TTableOptimizer::PlaceCompact(TStream& aStream, std::vector<TTableOptimizerBase*>& aPieces) {
    // Each step places the piece that overlaps the bytes appended last the
    // most, the longer one on a tie, the earlier one after that. Equal pieces
    // score alike, so each distinct content is weighed once per step and
    // stands for its earliest piece left: thousands of equal anchors cost
    // what one does.
    struct TGroup {
        std::vector<size_t> Members;  // indexes into aPieces, ascending
        size_t Next = 0;
    };
    std::vector<TGroup> groups;
    QHash<QByteArray, size_t> groupOf;
    for (size_t k = 0; k < aPieces.size(); ++k) {
        const auto found = groupOf.constFind(aPieces[k]->Bytes());
        if (found != groupOf.constEnd()) {
            groups[found.value()].Members.push_back(k);
            continue;
        }
        groupOf.insert(aPieces[k]->Bytes(), groups.size());
        groups.push_back(TGroup{{k}, 0});
    }
    QByteArray last;  // the bytes appended last, which end at the stream's end
    // One piece is placed per round, so the loop ends even if nothing overlaps. As the tail starts
    // empty, the first piece is not matched against the structured entries already in the stream.
    for (size_t left = aPieces.size(); left > 0; --left) {
        TGroup* best = nullptr;
        qsizetype bestOverlap = -1;
        bool bestInside = false;
        qsizetype bestWindow = 0;
        for (TGroup& group : groups) {
            if (group.Next >= group.Members.size()) continue;
            const QByteArray& bytes = aPieces[group.Members[group.Next]]->Bytes();
            qsizetype overlap = 0;
            bool inside = false;
            qsizetype window = 0;
            // Tries the longest tail first, so the first hit is the largest overlap. If the tail
            // is at least as long as the piece, the piece is sought whole at the tail's start; in
            // a shorter tail, the entire tail must equal the piece's beginning. For the tail 00 01
            // 00 05 00 07, the piece 00 05 is found at window 4.
            for (qsizetype w = last.size(); w >= 1; --w) {
                const char* tail = last.constData() + last.size() - w;
                if (w >= bytes.size()) {
                    if (!bytes.isEmpty() &&
                        std::memcmp(tail, bytes.constData(), size_t(bytes.size())) == 0) {
                        inside = true;
                        overlap = bytes.size();
                        window = w;
                        break;
                    }
                } else if (std::memcmp(tail, bytes.constData(), size_t(w)) == 0) {
                    overlap = w;
                    window = w;
                    break;
                }
            }
            bool better = best == nullptr;
            if (!better) {
                const qsizetype bestSize = aPieces[best->Members[best->Next]]->Bytes().size();
                // The three levels make the choice independent of the order of the groups, so
                // equal input gives equal bytes in each run.
                better = overlap > bestOverlap ||
                         (overlap == bestOverlap &&
                          (bytes.size() > bestSize ||
                           (bytes.size() == bestSize &&
                            group.Members[group.Next] < best->Members[best->Next])));
            }
            if (better) {
                best = &group;
                bestOverlap = overlap;
                bestInside = inside;
                bestWindow = window;
            }
        }
        // Advancing Next uses up the group's earliest piece; its equals stay in the group and
        // score again in the next round, where they usually lie wholly inside the tail.
        TTableOptimizerBase* piece = aPieces[best->Members[best->Next++]];
        const int64_t end = aStream.Size();
        // Nothing is appended, so the tail stays as it is. The window counts from the end of the
        // stream: with the end at 100 and a window of 4 the piece starts at 96.
        if (bestInside) {
            piece->SetOffset(end - bestWindow);
        } else {
            // The piece starts inside the existing bytes and just the remainder is written: end
            // 100, overlap 2 and six bytes of content give offset 98, four new bytes and a new end
            // of 104.
            piece->SetOffset(end - bestOverlap);
            aStream.Seek(end, TSeekOrigin::soBeginning);
            const QByteArray rest = piece->Bytes().mid(bestOverlap);
            if (!rest.isEmpty()) aStream.WriteBuffer(rest.constData(), rest.size());
            last = piece->Bytes();
        }
        piece->SetRegularCandidate(false);
    }
    aPieces.clear();
}

// Needs the final place of all targets, so it runs after the placing. Dummy mode returns before
// the range check, so measuring does not raise on an offset that would not fit.
void TTableOptimizer::WriteOffsets(TStream& aStream) {
    if (fDummyMode) return;
    auto* memory = dynamic_cast<TMemoryStream*>(&aStream);
    for (TTableOptimizerBase* entry : *this) {
        // A shared entry keeps its own field and base but points at the piece it equals.
        const TTableOptimizerBase* target = entry->Use() != nullptr ? entry->Use() : entry;
        // A sub-offset of 0 stands for no base of its own, and the distance then counts from the
        // table's start in fOffset. A target at 1500 with base 1200 gives 300.
        const int64_t base = entry->SubOffset() != 0 ? entry->SubOffset() : fOffset;
        const int64_t value = target->Offset() - base;
        const bool is16 = entry->OffsetFormat() == ofuint16;
        const int64_t limit = is16 ? 0xFFFF : int64_t(0xFFFFFFFF);
        // Offsets are unsigned, so a target in front of its base is as impossible as one too far
        // behind it. A distance of 70000 fits a 32-bit field but raises for a 16-bit one.
        if (value < 0 || value > limit) {
            // The export tries the compact storage by itself when the plain one overflows.
            throw TableOptimizerOffsetException(
                QStringLiteral("%1 Offset out of %2 bounds (%3)!")
                    .arg(entry->ClassName(),
                         is16 ? QStringLiteral("ofuint16") : QStringLiteral("ofuint32"))
                    .arg(value),
                entry->Owner());
        }
        const int64_t width = is16 ? 2 : 4;
        if (memory != nullptr && entry->Position() >= 0 &&
            entry->Position() + width <= memory->Size()) {
            // The placeholder is there: the offset replaces it in place.
            unsigned char* field =
                reinterpret_cast<unsigned char*>(memory->Memory()) + entry->Position();
            // Writes the highest byte first: 300 is 0x012C, so a 16-bit field gets 01 and then 2C.
            for (int64_t k = 0; k < width; ++k)
                field[k] = static_cast<unsigned char>(uint32_t(value) >> (8 * (width - 1 - k)));
            continue;
        }
        // Reached by streams that are not in memory and by fields not fully within the memory
        // stream; seeking here changes the position, which ProcessAll sets back to the end.
        PatchAt(aStream, entry->Position(), entry->OffsetFormat(), uint32_t(value));
    }
}

void TTableOptimizer::ProcessAll(TStream& aStreamDest, int64_t) {
    if (IsEmpty()) return;
    aStreamDest.Seek(0, TSeekOrigin::soEnd);
    // Complex entries all go before the other structured ones. A structured child, such as a
    // format 3 anchor, may be shared by several parents and has to land behind them, since an
    // offset cannot be negative.
    for (int pass = 0; pass < 2; ++pass)
        for (TTableOptimizerBase* entry : *this)
            if (entry->IsRecursive() && entry->RegularCandidate()) {
                auto* recursive = static_cast<TTableOptimizerRecursive*>(entry);
                if (recursive->Complex() == (pass == 0)) recursive->SaveToStream(aStreamDest);
            }
    // Plain pieces have no children, so they come last, where they lie behind all structured
    // parents that may point at them.
    std::vector<TTableOptimizerBase*> plain;
    for (TTableOptimizerBase* entry : *this)
        if (!entry->IsRecursive() && entry->RegularCandidate()) plain.push_back(entry);
    if (fCompactStorage)
        PlaceCompact(aStreamDest, plain);
    else
        PlacePlain(aStreamDest, plain);
    // WriteOffsets visits all entries, those placed by an earlier call included, so their fields
    // are simply written again.
    WriteOffsets(aStreamDest);
    aStreamDest.Seek(0, TSeekOrigin::soEnd);
}

// Returns the bytes the pieces would take, without the table they belong to, because the scratch
// stream starts empty. Positions and bases of children are changed on the way; they are set anew
// when their parents are written.
int64_t TTableOptimizer::StreamSize() {
    struct TSaved {
        int64_t offset;
        bool candidate;
    };
    std::vector<TSaved> saved;
    for (TTableOptimizerBase* entry : *this)
        saved.push_back({entry->Offset(), entry->RegularCandidate()});
    const bool dummy = fDummyMode;
    TStream* dest = fStreamDest;
    TMemoryStream scratch;
    // Dummy mode has to be on before ProcessAll: the recorded positions belong to the real
    // destination and must not be patched in the scratch stream.
    fDummyMode = true;
    fStreamDest = &scratch;
    ProcessAll(scratch, fOffset);
    fDummyMode = dummy;
    fStreamDest = dest;
    // Placing cleared the candidate flags; without putting them back, the real ProcessAll would
    // skip these pieces and write offsets into a stream that does not contain them. The indexes
    // match because ProcessAll neither adds nor removes entries.
    for (qsizetype i = 0; i < Count(); ++i) {
        Items(i)->SetOffset(saved[size_t(i)].offset);
        Items(i)->SetRegularCandidate(saved[size_t(i)].candidate);
    }
    return scratch.Size();
}

}  // namespace qm
