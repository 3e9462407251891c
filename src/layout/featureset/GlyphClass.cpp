/*
 * Implements glyph classes, which are ordered lists of glyphs of the font, the lists that refer to
 * classes, and the set's owning class list. Code that needs a class asks the owning list, which
 * returns an equal class or makes and names a new one. Between BeginFastGlyphId and EndFastGlyphId
 * a table by glyph index and an index of names stand in for linear searches; changes of the list,
 * of names and of sources have to reach that index. References are stored and mapped by id, which
 * must equal the position in the list, with -1 for the built-in class0. Deletion runs in steps:
 * flags are calculated, undo data is written from them, then the marked glyphs and classes go.
 */
#include "layout/featureset/GlyphClass.h"

#include <algorithm>
#include <atomic>
#include <bitset>
#include <iterator>
#include <limits>
#include <unordered_set>

#include "core/PerformanceManager.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/lists/GlyphOrdering.h"
#include "layout/LayoutExceptions.h"
#include "layout/coverage/CoverageTable.h"
#include "layout/featureset/Explorer.h"
#include "layout/featureset/FeatureSet.h"
#include "rtl/Format.h"
#include "rtl/StrUtils.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// Covers the 16-bit glyph indexes 0 to 65535; a glyph beyond that is handled by a search or a hash
// set.
constexpr qsizetype kSingleTableSize = 65536;

// Whether aText is a number as QString::number writes it, and which.
bool DecimalSuffix(QStringView aText, int32_t& aNumber) {
    // Accepts just the forms that Numbered can write, since other spellings do not occupy a
    // number.
    const bool negative = aText.startsWith(u'-');
    const QStringView digits = negative ? aText.mid(1) : aText;
    // An int32 has at most ten digits, and ten digits cannot overflow the int64 sum below.
    if (digits.isEmpty() || digits.size() > 10) return false;
    // "01" and "-0" are refused: a class named "A01" does not stand in the way of "A1".
    if (digits.front() == u'0' && (digits.size() > 1 || negative)) return false;
    int64_t value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return false;
    aNumber = int32_t(value);
    return true;
}

// Bad positions and ids in undo data raise the plain Exception, where the project stream's id
// checks throw EFeatureSetException.
[[noreturn]] void RaiseUndo(const QString& aMessage) {
    throw Exception(aMessage);
}

// aBase followed by aNumber as QString::number writes it, in one allocation:
// a set read from a font numbers hundreds of class names.
QString Numbered(const QString& aBase, int32_t aNumber) {
    // Room for a sign and ten digits. They are written from the end backwards, as division yields
    // the last digit first.
    char16_t digits[12];
    char16_t* const end = std::end(digits);
    char16_t* first = end;
    // Negated as unsigned, because the smallest int32 has no positive counterpart: -2147483648
    // becomes 2147483648 here.
    uint32_t rest = aNumber < 0 ? 0u - uint32_t(aNumber) : uint32_t(aNumber);
    do {
        *--first = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (aNumber < 0) *--first = u'-';
    // The characters start out undefined, so the two copies below must fill the whole length: base
    // "CG_" and 12 make 3 + 2 characters.
    QString result(aBase.size() + (end - first), Qt::Uninitialized);
    QChar* out = std::copy(aBase.cbegin(), aBase.cend(), result.data());
    std::copy(first, end, reinterpret_cast<char16_t*>(out));
    return result;
}

}  // namespace

// --- a class ------------------------------------------------------------------------

TGlyphClass::TGlyphClass(TOpenTypeFeatureSet* aFeatureSet, TGlyphClassSource aSource)
    : TAbstractFeatureSetObject(aFeatureSet), fSource(aSource) {}

TGlyphClass::~TGlyphClass() = default;

void TGlyphClass::SetSource(TGlyphClassSource aSource) {
    // Taken before the source changes; the list compares it with the state afterwards, as a switch
    // between single and not single alters what it indexes.
    const bool wasSingle = IsSingleClass();
    fSource = aSource;
    // A stamp of 0 means that no list has indexed the class, so there is nothing to report.
    if (fIndexStamp != 0 && FeatureSet() != nullptr)
        FeatureSet()->GlyphClasses().ClassSourceChanged(*this, wasSingle);
}

// The old name is passed along so that the list can take it out of its name counts before it adds
// the new one.
void TGlyphClass::NameChanged(const QString& aOld) {
    if (fIndexStamp != 0 && FeatureSet() != nullptr)
        FeatureSet()->GlyphClasses().ClassRenamed(*this, aOld);
}

// Made on first request, even through a const class, so asking for the sub-classes of a class
// without them allocates an empty list.
TGlyphClassReferenceList& TGlyphClass::SubClasses() const {
    if (!fSubClasses) fSubClasses = std::make_unique<TGlyphClassReferenceList>(FeatureSet());
    return *fSubClasses;
}

TFontContainer* TGlyphClass::Font() const {
    return FeatureSet() != nullptr ? FeatureSet()->FontContainer() : nullptr;
}

// An index the font does not have becomes glyph 0, so ids from a stream or another font cannot
// leave a null pointer in the class. It throws when there is no font or the font has no glyphs.
TGlyphContainer* TGlyphClass::GlyphOrZero(int32_t aGlyphId) const {
    TFontContainer* font = Font();
    if (font == nullptr || font->Count() == 0)
        throw EFeatureSetException(
            Format(QStringLiteral("Glyph index out of bounds (%d)"), {aGlyphId}));
    return font->Items(font->ValidGlyphId(aGlyphId) ? aGlyphId : 0);
}

// Raises on an empty class, while PrimaryGlyphIndex answers -1. Use the latter where empty classes
// may turn up.
TGlyphContainer* TGlyphClass::PrimaryGlyph() const {
    if (fGlyphs.empty())
        RaiseError(QStringLiteral("Internal error: Glyph class \"%s\" is empty?"), {Name()});
    return fGlyphs.front();
}

int32_t TGlyphClass::PrimaryGlyphIndex() const {
    return fGlyphs.empty() ? -1 : fGlyphs.front()->GlyphIndex();
}

// The "@" sets class names apart from glyph names; ForceFullByName takes both forms back. An empty
// single-glyph class falls through to its own name, as it has no glyph to name.
QString TGlyphClass::DisplayName() const {
    if (IsSingleClass() && !fGlyphs.empty()) return fGlyphs.front()->Name();
    return u'@' + Name();
}

void TGlyphClass::AddGlyphByID(int32_t aGlyphId) {
    fGlyphs.push_back(GlyphOrZero(aGlyphId));
    // The new glyph may be a repeat, so the cached answer of GetIsUnique no longer holds.
    fUniqueState = cusUnknown;
}

void TGlyphClass::AddGlyphByIDs(const TGlyphIdList& aGlyphs) {
    for (GlyphID glyph : aGlyphs.Glyphs())
        fGlyphs.push_back(GlyphOrZero(glyph));
    fUniqueState = cusUnknown;
}

void TGlyphClass::AddUniqueGlyphByID(int32_t aGlyphId) {
    AddUniqueByGlyph(GlyphOrZero(aGlyphId));
}

// The cached unique state can stay: adding a glyph that is not there yet neither makes nor removes
// a repeat. The search is linear, which adds up in large classes.
void TGlyphClass::AddUniqueByGlyph(TGlyphContainer* aGlyph) {
    if (!ContainsGlyph(aGlyph)) fGlyphs.push_back(aGlyph);
}

void TGlyphClass::AddByClass(const TGlyphClass& aClass) {
    // Copied first because aClass may be this class, and inserting a vector's own range into
    // itself is not allowed.
    const std::vector<TGlyphContainer*> glyphs = aClass.fGlyphs;
    fGlyphs.insert(fGlyphs.end(), glyphs.begin(), glyphs.end());
    fUniqueState = cusUnknown;
}

void TGlyphClass::AddUniqueByClass(const TGlyphClass& aClass) {
    // As in AddByClass, the copy keeps the loop valid when aClass is this class.
    const std::vector<TGlyphContainer*> glyphs = aClass.fGlyphs;
    for (TGlyphContainer* glyph : glyphs)
        AddUniqueByGlyph(glyph);
}

bool TGlyphClass::ContainsGlyph(const TGlyphContainer* aGlyph) const {
    return std::find(fGlyphs.begin(), fGlyphs.end(), aGlyph) != fGlyphs.end();
}

// Maps the glyphs by index onto this set's font, for a source that may belong to another font.
// DoAssign copies the pointers and so suits a shared font.
void TGlyphClass::AssignByValue(const TGlyphClass& aSource) {
    SetName(aSource.Name());
    // Filled aside, so an error while mapping leaves the present glyphs as they were.
    std::vector<TGlyphContainer*> glyphs;
    glyphs.reserve(aSource.fGlyphs.size());
    for (TGlyphContainer* glyph : aSource.fGlyphs)
        glyphs.push_back(GlyphOrZero(glyph->GlyphIndex()));
    fGlyphs = std::move(glyphs);
    fUniqueState = cusUnknown;
}

// Order counts: A B does not match B A. Call SortByGlyphId on both first when just the content
// matters.
bool TGlyphClass::Matches(const TGlyphClass& aClass) const {
    return fGlyphs == aClass.fGlyphs;
}

// Raises through PrimaryGlyph when a single-glyph class is empty.
bool TGlyphClass::Matches(const TGlyphContainer* aGlyph) const {
    return IsSingleClass() && PrimaryGlyph() == aGlyph;
}

bool TGlyphClass::OverlapsWith(const TGlyphClass& aClass) const {
    const std::unordered_set<const TGlyphContainer*> own(fGlyphs.begin(), fGlyphs.end());
    for (TGlyphContainer* glyph : aClass.fGlyphs)
        if (own.count(glyph)) return true;
    return false;
}

// Repeats and order do not matter, and an empty aClass is contained in any class.
bool TGlyphClass::Contains(const TGlyphClass& aClass) const {
    const std::unordered_set<const TGlyphContainer*> own(fGlyphs.begin(), fGlyphs.end());
    for (TGlyphContainer* glyph : aClass.fGlyphs)
        if (!own.count(glyph)) return false;
    return true;
}

// The scan runs once and its result is kept in fUniqueState until a change resets it. aInfo gets
// the name of the first repeated glyph from the call that scans; an answer from the kept state
// leaves aInfo as passed in.
bool TGlyphClass::GetIsUnique(QString& aInfo) {
    if (fUniqueState == cusUnknown) {
        aInfo.clear();
        fUniqueState = cusYes;
        std::unordered_set<const TGlyphContainer*> seen;
        for (TGlyphContainer* glyph : fGlyphs)
            if (!seen.insert(glyph).second) {
                aInfo = glyph->Name();
                fUniqueState = cusNo;
                break;
            }
    }
    return fUniqueState == cusYes;
}

// Keeps the first occurrence and the order: A B A C becomes A B C.
void TGlyphClass::RemoveDupes() {
    std::unordered_set<const TGlyphContainer*> seen;
    std::vector<TGlyphContainer*> kept;
    kept.reserve(fGlyphs.size());
    for (TGlyphContainer* glyph : fGlyphs)
        if (seen.insert(glyph).second) kept.push_back(glyph);
    fGlyphs = std::move(kept);
    fUniqueState = cusYes;
}

void TGlyphClass::BuildCoverageTable(TOpenTypeCoverageTable& aCoverage) const {
    aCoverage.Clear();
    aCoverage.Reserve(int32_t(fGlyphs.size()));
    for (TGlyphContainer* glyph : fGlyphs)
        aCoverage.Add(GlyphID(glyph->GlyphIndex()));
    // Coverage is ordered by glyph index, so the class's own order is lost: indexes 7, 3, 5 come
    // out as 3, 5, 7. A class rebuilt from the table does not get its old order back.
    aCoverage.SortByGlyphIndex();
}

void TGlyphClass::BuildFromCoverageTable(const TOpenTypeCoverageTable& aCoverage) {
    fGlyphs.clear();
    AddGlyphByIDs(aCoverage);
}

void TGlyphClass::GetGlyphIdList(TGlyphIdList& aList) const {
    for (TGlyphContainer* glyph : fGlyphs)
        aList.Add(GlyphID(glyph->GlyphIndex()));
}

// Replaces the contents of aList with this class's own glyphs; sub-classes are not followed.
void TGlyphClass::GetRecursiveGlyphsList(std::vector<TGlyphContainer*>& aList) const {
    aList = fGlyphs;
}

// Flags the first aCount glyphs and returns how many did not have the flag before. A result of 0
// tells a caller that repeats the marking that nothing new was reached.
int32_t TGlyphClass::MarkGlyphFlags(TGlyphContainerFlag aFlag, qsizetype aCount) {
    int32_t result = 0;
    // A count beyond the end stands for the whole class.
    const qsizetype count = std::min(aCount, Count());
    for (qsizetype i = 0; i < count; ++i) {
        TGlyphContainer* glyph = fGlyphs[size_t(i)];
        if (!glyph->Flags().Contains(aFlag)) {
            glyph->DoFlagChange({aFlag}, {});
            ++result;
        }
    }
    return result;
}

void TGlyphClass::SetOTTypeCalc(TGlyphOpenTypeType aOTTypeCalc, int32_t aLigaCompCountCalc) {
    for (TGlyphContainer* glyph : fGlyphs) {
        glyph->SetOTTypeCalc(aOTTypeCalc);
        // The component count can only rise, so a glyph found in several classes keeps the largest
        // one, while the type is overwritten by the last call.
        glyph->SetLigaCompCountCalc(std::max(glyph->LigaCompCountCalc(), aLigaCompCountCalc));
    }
}

void TGlyphClass::SortByGlyphId() {
    std::stable_sort(fGlyphs.begin(), fGlyphs.end(), [](TGlyphContainer* a, TGlyphContainer* b) {
        return a->GlyphIndex() < b->GlyphIndex();
    });
}

void TGlyphClass::SortByCodePoint() {
    // The qualifier is needed: inside the class the plain name finds this member, which takes no
    // list.
    qm::SortByCodePoint(fGlyphs);
}

// With three glyphs, one pending deletion sets kgfHasGlyphsDeleting; three pending set
// kgfMarkedForDeletion as well. The undo stream relies on the second flag coming with the first.
// Flags are added here and not cleared.
void TGlyphClass::CalculateClassDeletionFlags() {
    // Starts false for an empty class, so a class that was empty already is not marked for
    // deletion.
    bool all = !fGlyphs.empty();
    bool some = false;
    for (TGlyphContainer* glyph : fGlyphs) {
        const bool pending = glyph->States().Contains(gsDeletePending);
        some = some || pending;
        all = all && pending;
    }
    if (some) fFlags.Include(kgfHasGlyphsDeleting);
    if (all) fFlags.Include(kgfMarkedForDeletion);
}

bool TGlyphClass::Deleting() const {
    for (TGlyphContainer* glyph : fGlyphs)
        if (glyph->States().Contains(gsDeletePending)) return true;
    return false;
}

void TGlyphClass::RemoveDeletingGlyphs() {
    // The count lets a class pass that was empty before; the check is about classes emptied here.
    const size_t removed = std::erase_if(
        fGlyphs, [](TGlyphContainer* glyph) { return glyph->States().Contains(gsDeletePending); });
    // A class whose glyphs all go is marked for deletion and deleted instead.
    CheckCondition(removed == 0 || !fGlyphs.empty(),
                   QStringLiteral("Cleanup caused a class to become empty!!!"));
}

void TGlyphClass::DoAssign(const TAbstractFeatureSetObject& aObject) {
    TAbstractFeatureSetObject::DoAssign(aObject);
    const auto& source = static_cast<const TGlyphClass&>(aObject);
    // Goes through SetSource so that the list's index learns of a change between single and not
    // single.
    SetSource(source.fSource);
    // Copies pointers, so both classes must use the same font.
    fGlyphs = source.fGlyphs;
    fUniqueState = cusUnknown;
}

void TGlyphClass::DoAssignByRef(const TAbstractFeatureSetObject& aObject) {
    DoAssign(aObject);
}

void TGlyphClass::LoadFromProjectStreamGY13(TStream& aStream, int32_t aVersion) {
    TAbstractFeatureSetObject::LoadFromProjectStreamGY13(aStream, aVersion);
    const uint8_t source = ReadByte(aStream);
    // A source byte above the last known value is read as undefined rather than cast to a value
    // outside the enumeration.
    SetSource(source <= gcsSystem ? TGlyphClassSource(source) : gcsUndefined);
    const int32_t count = ReadRecordCount(aStream, 4);
    fGlyphs.clear();
    fGlyphs.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        fGlyphs.push_back(GlyphOrZero(ReadInteger(aStream)));
    fUniqueState = cusUnknown;
}

void TGlyphClass::SaveToProjectStreamGY14(TStream& aStream) const {
    WriteObjectRecord(aStream);
    WriteByte(aStream, fSource);
    WriteInteger(aStream, int32_t(fGlyphs.size()));
    for (TGlyphContainer* glyph : fGlyphs)
        WriteInteger(aStream, glyph->GlyphIndex());
}

// Writes position and glyph index of the glyphs about to go, in ascending position. It must run
// before RemoveDeletingGlyphs, while the positions still describe the full class.
void TGlyphClass::SaveToUndoStream(TStream& aStream) const {
    WriteCountedRecord(aStream, [&] {
        int32_t count = 0;
        for (size_t i = 0; i < fGlyphs.size(); ++i)
            if (fGlyphs[i]->States().Contains(gsDeletePending)) {
                WriteInteger(aStream, int32_t(i));
                WriteInteger(aStream, fGlyphs[i]->GlyphIndex());
                ++count;
            }
        return count;
    });
}

// Inserting in the stored ascending order restores the old places. From A B C D with B and D
// deleted, the data holds 1 B and 3 D: A C becomes A B C, then A B C D.
void TGlyphClass::LoadFromUndoStream(TStream& aStream) {
    const int32_t count = ReadRecordCount(aStream, 8);
    TFontContainer* font = Font();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t position = ReadInteger(aStream);
        const int32_t glyph = ReadInteger(aStream);
        // A position equal to the count is valid and appends.
        if (position < 0 || position > Count())
            RaiseUndo(QStringLiteral("Undo/Redo data corrupted: Invalid glyphlist index"));
        if (font == nullptr || !font->ValidGlyphId(glyph))
            RaiseUndo(QStringLiteral("Undo/Redo data corrupted: Invalid glyph index"));
        fGlyphs.insert(fGlyphs.begin() + position, font->Items(glyph));
    }
    fUniqueState = cusUnknown;
}

// --- references to classes ------------------------------------------------------------

qsizetype TGlyphClassReferenceList::AddUnique(TGlyphClass* aClass) {
    // Equal means the same glyphs in the same order, so the index returned may belong to a
    // different class object than aClass.
    const qsizetype index = FindEqualClass(aClass);
    if (index >= 0) return index;
    Add(aClass);
    return Count() - 1;
}

qsizetype TGlyphClassReferenceList::FindEqualClass(const TGlyphClass* aClass) const {
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->Matches(*aClass)) return i;
    return -1;
}

TGlyphClass* TGlyphClassReferenceList::FindClassByGlyph(const TGlyphContainer* aGlyph) const {
    for (TGlyphClass* glyphClass : *this)
        if (glyphClass->ContainsGlyph(aGlyph)) return glyphClass;
    return nullptr;
}

bool TGlyphClassReferenceList::Matches(const TGlyphClassReferenceList& aList) const {
    if (Count() != aList.Count()) return false;
    for (qsizetype i = 0; i < Count(); ++i)
        if (!Items(i)->Matches(*aList.Items(i))) return false;
    return true;
}

// System classes are skipped: class0 stands for the glyphs no other class holds, so its own glyph
// list says nothing about membership.
bool TGlyphClassReferenceList::ContainsGlyph(const TGlyphContainer* aGlyph) const {
    for (TGlyphClass* glyphClass : *this)
        if (glyphClass->Source() != gcsSystem && glyphClass->ContainsGlyph(aGlyph)) return true;
    return false;
}

// A system class holds what is left over. With class0 and a class A B in the list, glyph C belongs
// to class0 and A does not; a glyph held by a class of aIncludes is not left over either.
bool TGlyphClassReferenceList::ClassContainsGlyph(qsizetype aIndex,
                                                  const TGlyphClassReferenceList& aIncludes,
                                                  const TGlyphContainer* aGlyph) const {
    const TGlyphClass* glyphClass = Items(aIndex);
    if (glyphClass->Source() != gcsSystem) return glyphClass->ContainsGlyph(aGlyph);
    return !ContainsGlyph(aGlyph) && !aIncludes.ContainsGlyph(aGlyph);
}

void TGlyphClassReferenceList::GetFlatClass(TGlyphClass& aClass, bool aUniqueOnly) const {
    // The plain form appends class after class and keeps repeats.
    if (!aUniqueOnly) {
        for (TGlyphClass* glyphClass : *this)
            aClass.AddByClass(*glyphClass);
        return;
    }
    // Mark classes of large fonts hold thousands of glyphs: no linear search
    // per glyph. A glyph of the set's font is marked by its index; any other
    // glyph goes into a hash set.
    const TFontContainer* font = FeatureSet() != nullptr ? FeatureSet()->FontContainer() : nullptr;
    std::bitset<size_t(kSingleTableSize)> seen;
    std::unordered_set<const TGlyphContainer*> others;
    // Room for the case that no glyph repeats; with repeats some of it stays unused.
    aClass.Glyphs().reserve(aClass.Glyphs().size() + size_t(GetTotalGlyphCount()));
    // Tells whether a glyph is met for the first time, and marks it. The comparison with the
    // font's glyph at that index keeps a foreign glyph with the same index from being taken for
    // it.
    const auto hold = [&](const TGlyphContainer* aGlyph) {
        const int32_t index = aGlyph->GlyphIndex();
        if (font != nullptr && index < kSingleTableSize && font->ValidGlyphId(index) &&
            font->Items(index) == aGlyph) {
            if (seen[size_t(index)]) return false;
            seen.set(size_t(index));
            return true;
        }
        return others.insert(aGlyph).second;
    };
    // Glyphs already in aClass are marked first, so they are not appended again; they stay even
    // when they repeat among themselves.
    for (const TGlyphContainer* glyph : aClass.Glyphs())
        hold(glyph);
    for (TGlyphClass* glyphClass : *this)
        for (TGlyphContainer* glyph : glyphClass->Glyphs())
            if (hold(glyph)) aClass.Glyphs().push_back(glyph);
}

// Counts a glyph once per occurrence, so overlapping classes give more than the number of distinct
// glyphs.
int32_t TGlyphClassReferenceList::GetTotalGlyphCount() const {
    int32_t total = 0;
    for (TGlyphClass* glyphClass : *this)
        total += int32_t(glyphClass->Count());
    return total;
}

// Null for an empty list, but a first class without glyphs raises through PrimaryGlyph.
// FirstGlyphIndex does the same.
TGlyphContainer* TGlyphClassReferenceList::FirstGlyph() const {
    return IsEmpty() ? nullptr : Items(0)->PrimaryGlyph();
}

int32_t TGlyphClassReferenceList::FirstGlyphIndex() const {
    const TGlyphContainer* glyph = FirstGlyph();
    return glyph == nullptr ? -1 : glyph->GlyphIndex();
}

// Joins the flags of the classes and adds kgfMarkedForDeletionFull when all of them are marked; an
// empty list counts as fully marked.
TGlyphClassFlags TGlyphClassReferenceList::GetFlags() const {
    TGlyphClassFlags flags;
    bool all = true;
    for (TGlyphClass* glyphClass : *this) {
        flags += glyphClass->Flags();
        all = all && glyphClass->Flags().Contains(kgfMarkedForDeletion);
    }
    if (all) flags.Include(kgfMarkedForDeletionFull);
    return flags;
}

bool TGlyphClassReferenceList::Deleting() const {
    for (TGlyphClass* glyphClass : *this)
        if (glyphClass->Deleting()) return true;
    return false;
}

void TGlyphClassReferenceList::DeleteMarkedGlyphs() {
    // Runs backwards so that a deletion does not shift the entries still to be looked at. The
    // flags must have been calculated before.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->Flags().Contains(kgfMarkedForDeletion)) Delete(i);
}

QString TGlyphClassReferenceList::Description() const {
    QStringList names;
    for (TGlyphClass* glyphClass : *this)
        names << glyphClass->DisplayName();
    return names.join(u' ');
}

QString TGlyphClassReferenceList::DescriptionRev() const {
    QStringList names;
    for (qsizetype i = Count() - 1; i >= 0; --i)
        names << Items(i)->DisplayName();
    return Trim(names.join(u' '));
}

// Maps by id: the source's ids must equal positions in this set's class list, and -1 gives this
// set's class0.
void TGlyphClassReferenceList::AssignGY14(const TGlyphClassReferenceList& aSource) {
    Clear();
    for (TGlyphClass* glyphClass : aSource)
        Add(FeatureSet()->GlyphClasses().GetClass(glyphClass));
}

void TGlyphClassReferenceList::Sort4PairAdjustmentFormat2() {
    // An empty class compares equal to any other, which no sort can take as an
    // order: the classes with glyphs are sorted among themselves in the places
    // they hold, and empty classes stay where they are.
    std::vector<qsizetype> places;
    // The filled classes beside the places they came from: sorted, they go back into those same
    // places.
    std::vector<TGlyphClass*> filled;
    for (qsizetype i = 0; i < Count(); ++i)
        if (!Items(i)->Empty()) {
            places.push_back(i);
            filled.push_back(Items(i));
        }
    std::stable_sort(filled.begin(), filled.end(), [](const TGlyphClass* a, const TGlyphClass* b) {
        return a->PrimaryGlyphIndex() < b->PrimaryGlyphIndex();
    });
    // Deleting and inserting at one place leaves the other entries where they are, so the
    // remaining places stay valid.
    for (size_t k = 0; k < places.size(); ++k) {
        Delete(places[k]);
        Insert(places[k], filled[k]);
    }
    qsizetype largest = -1;
    // The largest class moves to the front and the others keep their order. Among equals the first
    // wins: sizes 2, 5, 5 give 5, 2, 5 with the former second class in front.
    for (qsizetype i = 0; i < Count(); ++i)
        if (largest < 0 || Items(i)->Count() > Items(largest)->Count()) largest = i;
    if (largest > 0) {
        TGlyphClass* first = Items(largest);
        Delete(largest);
        Insert(0, first);
    }
}

void TGlyphClassReferenceList::SortByGlyphName() {
    // An empty class raises here, before the sort has moved anything.
    for (const TGlyphClass* glyphClass : *this)
        glyphClass->PrimaryGlyph();
    Sort([](const TGlyphClass* a, const TGlyphClass* b) {
        const int order = QString::compare(a->PrimaryGlyph()->Name(), b->PrimaryGlyph()->Name(),
                                           Qt::CaseSensitive);
        if (order != 0) return order < 0;
        return a->PrimaryGlyphIndex() < b->PrimaryGlyphIndex();
    });
}

// The ids are positions in the set's class list, so all classes must be loaded before the lists
// that refer to them.
void TGlyphClassReferenceList::LoadFromProjectStream(TStream& aStream) {
    Clear();
    const TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    const int32_t count = ReadRecordCount(aStream, 4);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = ReadInteger(aStream);
        // -1 is valid and stands for class0.
        if (id < -1 || id >= classes.Count())
            throw EFeatureSetException(
                Format(QStringLiteral("Glyph class index out of bounds (%d)"), {id}));
        Add(classes.GetItem(id));
    }
}

// Writes position and class id of the marked entries. Call it before DeleteMarkedGlyphs and before
// the classes go, while both numbers still fit the full lists.
void TGlyphClassReferenceList::SaveToUndoStream(TStream& aStream) const {
    WriteCountedRecord(aStream, [&] {
        int32_t count = 0;
        for (qsizetype i = 0; i < Count(); ++i)
            if (Items(i)->Flags().Contains(kgfMarkedForDeletion)) {
                WriteInteger(aStream, int32_t(i));
                WriteInteger(aStream, Items(i)->Id234());
                ++count;
            }
        return count;
    });
}

// The class list must be restored first, since the ids refer to its positions before the deletion.
// Entries return in ascending position, so an insertion lands where the entry stood.
void TGlyphClassReferenceList::LoadFromUndoStream(TStream& aStream) {
    const TGlyphClassList& classes = FeatureSet()->GlyphClasses();
    const int32_t count = ReadRecordCount(aStream, 8);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t position = ReadInteger(aStream);
        const int32_t id = ReadInteger(aStream);
        if (position < 0 || position > Count())
            RaiseUndo(
                Format(QStringLiteral("Undo/Redo stream error: Group index out of bounds (%d)"),
                       {position}));
        if (id < -1 || id >= classes.Count())
            RaiseUndo(
                Format(QStringLiteral("Undo/Redo stream error: GroupId out of bounds (%d)"), {id}));
        Insert(position, classes.GetItem(id));
    }
}

// --- the class list ---------------------------------------------------------------------

TGlyphClassList::TGlyphClassList(TOpenTypeFeatureSet* aFeatureSet, bool aOwnsObjects)
    : TFeatureSetObjectList(aFeatureSet, aOwnsObjects),
      fClass0(std::make_unique<TGlyphClass>(aFeatureSet, gcsSystem)) {
    // class0 lives outside the list: Count and iteration leave it out, and GetItem reaches it
    // through its id -1.
    fClass0->SetName(QStringLiteral("class0"));
    fClass0->SetId234(-1);
}

TGlyphClassList::~TGlyphClassList() {
    // Classes refer to each other as sub-classes; none is reached while they go.
    Clear();
    fClass0.reset();
}

TGlyphClass* TGlyphClassList::GetItem(qsizetype aIndex) const {
    return aIndex == -1 ? fClass0.get() : Items(aIndex);
}

// aClass may belong to another set; its id alone is used to find the counterpart here.
TGlyphClass* TGlyphClassList::GetClass(const TGlyphClass* aClass) const {
    return aClass == nullptr ? nullptr : GetItem(aClass->Id234());
}

// The sum of the glyphs in the classes. The number of classes is Count().
int32_t TGlyphClassList::GetCount() const {
    int32_t total = 0;
    for (TGlyphClass* glyphClass : *this)
        total += int32_t(glyphClass->Count());
    return total;
}

int32_t TGlyphClassList::GetNonAutoCount() const {
    int32_t count = 0;
    for (TGlyphClass* glyphClass : *this)
        if (!glyphClass->IsSingleClass()) ++count;
    return count;
}

// Looks at single-glyph classes alone, unlike FindClassByGlyph, which takes the first class of
// whatever kind that holds the glyph. Without a match aClass is left as it was.
bool TGlyphClassList::FindByGlyph(const TGlyphContainer* aGlyph, TGlyphClass*& aClass) const {
    for (TGlyphClass* glyphClass : *this)
        if (glyphClass->IsSingleClass() && glyphClass->PrimaryGlyph() == aGlyph) {
            aClass = glyphClass;
            return true;
        }
    return false;
}

bool TGlyphClassList::FindByGlyphId(int32_t aGlyphId, TGlyphClass*& aClass) const {
    for (TGlyphClass* glyphClass : *this)
        if (glyphClass->IsSingleClass() && glyphClass->PrimaryGlyph()->GlyphIndex() == aGlyphId) {
            aClass = glyphClass;
            return true;
        }
    return false;
}

bool TGlyphClassList::FindByGlyphName(const QString& aGlyphName, TGlyphClass*& aClass) const {
    for (TGlyphClass* glyphClass : *this)
        if (glyphClass->IsSingleClass() && glyphClass->PrimaryGlyph()->Name() == aGlyphName) {
            aClass = glyphClass;
            return true;
        }
    return false;
}

TGlyphClass* TGlyphClassList::FindClassByGlyph(const TGlyphContainer* aGlyph) const {
    for (TGlyphClass* glyphClass : *this)
        if (glyphClass->ContainsGlyph(aGlyph)) return glyphClass;
    return nullptr;
}

bool TGlyphClassList::FindByClass(const TGlyphClass* aSearchClass,
                                  TGlyphClass*& aFoundClass) const {
    // Inside a fast section the classes that are no single-glyph class are at
    // hand in list order.
    if (IsInFastGlyphId()) {
        // The index catches up with newly added classes when it is asked, which changes the list's
        // caches inside a const search.
        const_cast<TGlyphClassList*>(this)->SyncNonSingles();
        // A font's class tables ask this for every class they make, each time
        // over every class made before: most differ in their glyph count, told
        // here without a call.
        const size_t count = aSearchClass->Glyphs().size();
        // IsSingleClass is asked again because a list whose names are not counted does not stamp
        // its classes, so their changes of source are not reported to it.
        for (TGlyphClass* glyphClass : fNonSingles)
            if (glyphClass->Glyphs().size() == count && !glyphClass->IsSingleClass() &&
                glyphClass->Matches(*aSearchClass)) {
                aFoundClass = glyphClass;
                return true;
            }
        return false;
    }
    // Single-glyph classes are passed over, so a one-glyph class from a font's table does not turn
    // into the glyph's own single class.
    for (TGlyphClass* glyphClass : *this)
        if (!glyphClass->IsSingleClass() && glyphClass->Matches(*aSearchClass)) {
            aFoundClass = glyphClass;
            return true;
        }
    return false;
}

// Single-glyph classes are skipped: they are found through their glyph, and their names do not
// count as taken.
TGlyphClass* TGlyphClassList::GetClassByName(const QString& aName) const {
    if (aName == fClass0->Name()) return fClass0.get();
    for (TGlyphClass* glyphClass : *this)
        if (!glyphClass->IsSingleClass() && glyphClass->Name() == aName) return glyphClass;
    return nullptr;
}

TGlyphClass* TGlyphClassList::GetClassByFullName(const QString& aName) const {
    if (aName == u'@' + fClass0->Name()) return fClass0.get();
    for (TGlyphClass* glyphClass : *this)
        if (!glyphClass->IsSingleClass() && u'@' + glyphClass->Name() == aName) return glyphClass;
    return nullptr;
}

// Leaves out class0, which the case-sensitive searches do find.
TGlyphClass* TGlyphClassList::GetClassByNameCI(const QString& aName) const {
    for (TGlyphClass* glyphClass : *this)
        if (!glyphClass->IsSingleClass() && SameText(glyphClass->Name(), aName)) return glyphClass;
    return nullptr;
}

// Takes over aClass either way: it is freed when an equal class exists, else moved into the list.
// True means that the class is new. Afterwards use aResult, as aClass is empty.
bool TGlyphClassList::ForceByClass(std::unique_ptr<TGlyphClass>& aClass, TGlyphClass*& aResult) {
    TGlyphClass* found = nullptr;
    if (FindByClass(aClass.get(), found)) {
        aClass.reset();
        aResult = found;
        return false;
    }
    aResult = aClass.get();
    Add(std::move(aClass));
    return true;
}

TGlyphClass* TGlyphClassList::NewSingle(TGlyphContainer* aGlyph) {
    auto* glyphClass = AddNew<TGlyphClass>(FeatureSet(), gcsSingle);
    // The glyph goes in before the naming, which builds the name from it: glyph "A" gives "_A".
    glyphClass->Glyphs().push_back(aGlyph);
    CreateUniqueClassName(glyphClass, QString(), nullptr);
    return glyphClass;
}

TGlyphClass* TGlyphClassList::ForceByGlyph(TGlyphContainer* aGlyph) {
    // Inside a fast section the table answers for a glyph at its own index.
    if (IsInFastGlyphId()) {
        const int32_t index = aGlyph->GlyphIndex();
        TFontContainer* font = FeatureSet()->FontContainer();
        if (index >= 0 && index < kSingleTableSize && font != nullptr &&
            font->ValidGlyphId(index) && font->Items(index) == aGlyph) {
            if (size_t(index) >= fSingles.size()) fSingles.resize(size_t(index) + 1, nullptr);
            TGlyphClass*& entry = fSingles[size_t(index)];
            // The reference stays valid through NewSingle: naming may reset the name index but
            // does not resize fSingles.
            if (entry == nullptr) entry = NewSingle(aGlyph);
            return entry;
        }
    }
    TGlyphClass* found = nullptr;
    if (FindByGlyph(aGlyph, found)) return found;
    return NewSingle(aGlyph);
}

TGlyphClass* TGlyphClassList::ForceByGlyphId(int32_t aGlyphId) {
    static const QString kTimer = QStringLiteral("TGlyphClassList.ForceByGlyphId");
    const TPerformanceTimerScope timer(kTimer);
    TFontContainer* font = FeatureSet()->FontContainer();
    // An index the font does not have yields the class of glyph 0, as GlyphOrZero does.
    if (!font->ValidGlyphId(aGlyphId)) aGlyphId = 0;
    if (IsInFastGlyphId()) {
        // The font may have grown since the table was made.
        if (size_t(aGlyphId) >= fSingles.size()) fSingles.resize(size_t(aGlyphId) + 1, nullptr);
        TGlyphClass*& entry = fSingles[size_t(aGlyphId)];
        if (entry == nullptr) entry = NewSingle(font->Items(aGlyphId));
        return entry;
    }
    TGlyphClass* found = nullptr;
    if (FindByGlyphId(aGlyphId, found)) return found;
    return NewSingle(font->Items(aGlyphId));
}

// True when aGlyphClass is set, whether found or made; false when the font has no glyph of that
// name. This differs from ForceByClass, where false means an existing class was used.
bool TGlyphClassList::ForceByGlyphName(const QString& aGlyphName, TGlyphClass*& aGlyphClass) {
    if (FindByGlyphName(aGlyphName, aGlyphClass)) return true;
    TGlyphContainer* glyph = nullptr;
    if (!FeatureSet()->FontContainer()->GlyphByName(aGlyphName, glyph)) return false;
    aGlyphClass = AddNew<TGlyphClass>(FeatureSet(), gcsSingle);
    aGlyphClass->Glyphs().push_back(glyph);
    // Here the class takes the plain glyph name, without the "_" that NewSingle puts in front.
    aGlyphClass->SetName(glyph->Name());
    return true;
}

bool TGlyphClassList::ForceByGlyphIds(const TGlyphIdList& aGlyphIds, TGlyphClass*& aClass) {
    // Built outside the list, so the search for an equal class does not meet it. A new class
    // enters the list without a name; the caller names it when the result is true.
    std::unique_ptr<TGlyphClass> created = AddGlyphClass(gcsFont, QString());
    created->AddGlyphByIDs(aGlyphIds);
    return ForceByClass(created, aClass);
}

bool TGlyphClassList::ForceFullByName(const QString& aName, TGlyphClass*& aGlyphClass) {
    // Classes come first, by "@" and name; a text that matches none is tried as a glyph name.
    aGlyphClass = GetClassByFullName(aName);
    return aGlyphClass != nullptr || ForceByGlyphName(aName, aGlyphClass);
}

// An unknown name adds an empty class, which the caller has to fill.
TGlyphClass* TGlyphClassList::ForceByName(const QString& aName) {
    if (TGlyphClass* found = GetClassByName(aName)) return found;
    auto* glyphClass = AddNew<TGlyphClass>(FeatureSet(), gcsFont);
    glyphClass->SetName(aName);
    return glyphClass;
}

// Finds the counterpart of a class from another font by names, since its glyph pointers and ids
// mean nothing here. Null when a glyph is missing.
TGlyphClass* TGlyphClassList::MatchForeignClass(const TGlyphClass& aSource, TFontContainer* aFont) {
    TGlyphClass* result = nullptr;
    if (aSource.IsSingleClass()) {
        if (aSource.Glyphs().empty() || !ForceByGlyphName(aSource.Glyphs().front()->Name(), result))
            return nullptr;
        return result;
    }
    // A class of the same name is accepted as it is, without comparing its glyphs.
    result = GetClassByName(aSource.Name());
    if (result != nullptr) return result;
    // Every glyph is found before the class is made, so a missing one leaves no
    // partial class behind.
    std::vector<TGlyphContainer*> glyphs;
    for (const TGlyphContainer* sourceGlyph : aSource.Glyphs()) {
        TGlyphContainer* glyph = nullptr;
        if (aFont == nullptr || !aFont->GlyphByName(sourceGlyph->Name(), glyph)) return nullptr;
        glyphs.push_back(glyph);
    }
    result = ForceByName(aSource.Name());
    for (TGlyphContainer* glyph : glyphs)
        result->AddUniqueByGlyph(glyph);
    return result;
}

// The class is not in the list yet: the caller owns it and has to hand it over, for example to
// ForceByClass.
std::unique_ptr<TGlyphClass> TGlyphClassList::AddGlyphClass(TGlyphClassSource aSource,
                                                            const QString& aName) {
    auto glyphClass = std::make_unique<TGlyphClass>(FeatureSet(), aSource);
    glyphClass->SetName(aName);
    return glyphClass;
}

void TGlyphClassList::Assign(const TGlyphClassList& aSource) {
    // DeleteClass rather than Clear, so that others who hold these classes let go of them first.
    while (!IsEmpty())
        DeleteClass(Count() - 1);
    for (TGlyphClass* source : aSource) {
        auto* glyphClass = AddNew<TGlyphClass>(FeatureSet(), source->Source());
        glyphClass->AssignByValue(*source);
        glyphClass->SetComment(source->Comment());
    }
    // Sub-classes refer by id, so every class must exist before they are mapped.
    for (qsizetype i = 0; i < Count(); ++i)
        Items(i)->SubClasses().AssignGY14(aSource[i]->SubClasses());
    // After this the ids equal the positions, as the references and streams need.
    RebuildIds();
}

// Goes by name: a class already here under the same name loses its own glyphs to the source's, and
// an unknown one is appended. Glyphs map by index.
void TGlyphClassList::Merge(const TGlyphClassList& aSource) {
    for (TGlyphClass* source : aSource) {
        TGlyphClass* glyphClass = ForceByName(source->Name());
        glyphClass->SetSource(source->Source());
        glyphClass->AssignByValue(*source);
    }
    RebuildIds();
}

// Builds a base from the prefix and a hint at the content, then adds a number where needed. Prefix
// "CG_" with a class of several glyphs starting with letter A gives "CG__A", then "CG__A1";
// without a letter it gives "CG_1". aCounter, when passed, supplies the first number and takes
// back the one used.
void TGlyphClassList::CreateUniqueClassName(TGlyphClass* aClass, const QString& aPrefix,
                                            int32_t* aCounter) {
    if (fIsReadOnly) {
        aClass->SetName(QStringLiteral("RO"));
        return;
    }
    // A counter of 0 has not been used yet and starts at 1.
    const int32_t first = aCounter != nullptr && *aCounter != 0 ? *aCounter : 1;
    QString suffix;
    if (aClass->Count() == 1) {
        const QString& name = aClass->PrimaryGlyph()->Name();
        const bool padded =
            !name.isEmpty() && (name.front().unicode() <= 0x20 || name.back().unicode() <= 0x20);
        // Made in one piece: a set read from a font names thousands of these.
        const QString glyphName = padded ? Trim(name) : name;
        suffix = QString(glyphName.size() + 1, Qt::Uninitialized);
        QChar* out = suffix.data();
        out[0] = u'_';
        std::copy(glyphName.cbegin(), glyphName.cend(), out + 1);
    } else if (aClass->Count() > 1) {
        const int32_t code = aClass->PrimaryGlyph()->FirstCodePoint();
        // Just the basic Latin letters serve as a hint; with other first glyphs the suffix stays
        // empty and a number is always added.
        if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z'))
            suffix = u'_' + QChar(char16_t(code));
    }
    const QString base = aPrefix.isEmpty() ? suffix : suffix.isEmpty() ? aPrefix : aPrefix + suffix;
    // A set read from a font makes thousands of classes, many of them under
    // the same base: inside a fast section the names are counted, and the
    // numbers known taken under a base are not tried again.
    if (IsInFastGlyphId() && SyncNonSingles()) {
        // The base may stand alone when it says something of the content; a bare prefix gets a
        // number.
        if (!suffix.isEmpty() && !NameTaken(base)) {
            aClass->SetName(base);
            return;
        }
        // The kept pair says that the numbers from its first up to, but not including, its second
        // are taken. That helps a search with the same start; with another start the search begins
        // afresh.
        const auto known = fTakenNumbers.constFind(base);
        int32_t n = known != fTakenNumbers.cend() && known->first == first ? known->second : first;
        QString name = Numbered(base, n);
        while (NameTaken(name))
            name = Numbered(base, ++n);
        // n is kept although this class now takes it: the next search tests it again and moves on,
        // and it remains a good start if the class is dropped.
        fTakenNumbers.insert(base, {first, n});
        aClass->SetName(name);
        if (aCounter != nullptr) *aCounter = n;
        return;
    }
    // The names under the base are looked at once: a set read from a font
    // makes thousands of classes, many of them under the same base, while a
    // new single-glyph class mostly meets none. Of a name that is the base
    // and a number, the number is kept: the first number no name holds is
    // found among them without making a name per try.
    bool baseTaken = false;
    std::vector<int32_t> numbers;
    const auto consider = [&](const QString& aName) {
        if (!aName.startsWith(base)) return;
        if (aName.size() == base.size()) {
            baseTaken = true;
            return;
        }
        int32_t number = 0;
        if (DecimalSuffix(QStringView(aName).mid(base.size()), number)) numbers.push_back(number);
    };
    consider(fClass0->Name());
    if (IsInFastGlyphId()) {
        SyncNonSingles();
        for (const TGlyphClass* glyphClass : fNonSingles)
            if (!glyphClass->IsSingleClass()) consider(glyphClass->Name());
    } else {
        for (const TGlyphClass* glyphClass : *this)
            if (!glyphClass->IsSingleClass()) consider(glyphClass->Name());
    }
    // Most names meet no other under their base.
    if (!suffix.isEmpty() && !baseTaken) {
        aClass->SetName(base);
        return;
    }
    // Finds the first gap in ascending order. With 1, 2, 4 taken and a start of 1, n moves to 2
    // and 3, then 4 is beyond it and 3 is used. Numbers below the start and repeats are passed
    // over.
    std::sort(numbers.begin(), numbers.end());
    int32_t n = first;
    for (int32_t number : numbers)
        if (number == n)
            ++n;
        else if (number > n)
            break;
    aClass->SetName(Numbered(base, n));
    if (aCounter != nullptr) *aCounter = n;
}

// Ten glyphs that carry the digits 0 to 9 in that order are named under "FIGS"; one digit out of
// place and aPrefix is used.
void TGlyphClassList::CreateUniqueAutoClassName(TGlyphClass* aClass, const QString& aPrefix) {
    bool figures = aClass->Count() == 10;
    for (qsizetype i = 0; figures && i < 10; ++i)
        figures = aClass->Glyphs()[size_t(i)]->CodePoints().Contains(int32_t('0' + i));
    CreateUniqueClassName(aClass, figures ? QStringLiteral("FIGS") : aPrefix, nullptr);
}

void TGlyphClassList::CreateUniqueContextClassName(TGlyphClass* aClass) {
    CreateUniqueClassName(aClass, QStringLiteral("CG_"), nullptr);
}

// Each of the four kinds has its own counter, so the search for a number goes on from the last one
// used for that kind.
void TGlyphClassList::CreateUniqueM2XClassName(TGlyphClass* aClass, bool aM2B, bool aBase) {
    if (aM2B)
        CreateUniqueClassName(aClass, aBase ? QStringLiteral("M2B_B_") : QStringLiteral("M2B_M_"),
                              aBase ? &fM2BBCounter : &fM2BMCounter);
    else
        CreateUniqueClassName(aClass, aBase ? QStringLiteral("M2M_B_") : QStringLiteral("M2M_M_"),
                              aBase ? &fM2MBCounter : &fM2MMCounter);
}

// The earlier class keeps its name and the later one changes: "Caps" and "caps" become "Caps" and
// "caps_1". Single-glyph classes are not renamed, but a later class that clashes with an earlier
// one of them is.
void TGlyphClassList::ForceUniqueCI() {
    for (qsizetype i = 0; i < Count(); ++i)
        for (qsizetype j = i + 1; j < Count(); ++j) {
            TGlyphClass* later = Items(j);
            if (later->IsSingleClass() || !SameText(Items(i)->Name(), later->Name())) continue;
            const QString name = later->Name();
            // Cleared so that the search for a free name sees the names of the other classes
            // alone.
            later->SetName(QString());
            int32_t n = 1;
            while (GetClassByNameCI(Format(QStringLiteral("%s_%d"), {name, n})) != nullptr)
                ++n;
            later->SetName(Format(QStringLiteral("%s_%d"), {name, n}));
        }
}

void TGlyphClassList::ForceValidNames() {
    for (TGlyphClass* glyphClass : *this)
        glyphClass->ForceValidName();
}

void TGlyphClassList::BuildExplorer(TOTLFExplorerGroup& aGroup,
                                    const TGlyphContainer* aGlyph) const {
    for (TGlyphClass* glyphClass : *this)
        if (!glyphClass->IsSingleClass() && glyphClass->ContainsGlyph(aGlyph))
            aGroup.AddNode<TOTLFExplorerClass>(glyphClass);
}

void TGlyphClassList::BeginFastGlyphId() {
    // Sections may nest: the outermost one builds the table, inner ones share it. Each begin needs
    // its end, or the count stays up and the table is not rebuilt for the next section.
    if (fSinglesInSync <= 0) RebuildSingles();
    ++fSinglesInSync;
}

void TGlyphClassList::EndFastGlyphId() {
    --fSinglesInSync;
}

// Brings the index up to date by looking at the classes added since the last call, and tells
// whether the name counts can be relied on. When false, callers have to go through the names
// themselves.
bool TGlyphClassList::SyncNonSingles() {
    // Classes are appended in a fast section; any other change resets the
    // index (ResetIndex).
    if (Count() < fNonSinglesSynced || fIndexStamp == 0) ResetIndex();
    // Asked here, inside a section: the set may be in the making or going
    // when the list starts afresh.
    if (fNonSinglesSynced == 0)
        fCounted =
            OwnsObjects() && FeatureSet() != nullptr && &FeatureSet()->GlyphClasses() == this;
    for (qsizetype i = fNonSinglesSynced; i < Count(); ++i) {
        TGlyphClass* glyphClass = Items(i);
        // A class reports its renames to its own set's list only.
        if (glyphClass->FeatureSet() != FeatureSet()) fCounted = false;
        // Single-glyph classes are stamped too, so that the list hears of it when one changes into
        // another kind.
        if (fCounted) glyphClass->fIndexStamp = fIndexStamp;
        if (glyphClass->IsSingleClass()) continue;
        fNonSingles.push_back(glyphClass);
        if (fCounted) CountName(glyphClass->Name());
    }
    fNonSinglesSynced = Count();
    return fCounted;
}

// Starts a new generation: classes with an older stamp are ignored from here on, without a visit
// to clear them.
void TGlyphClassList::ResetIndex() {
    // A stamp no class of any list carries yet.
    static std::atomic<uint32_t> stamps{0};
    uint32_t stamp = 0;
    // 0 is skipped when the counter wraps round, as it marks a class that was not indexed.
    while (stamp == 0)
        stamp = ++stamps;
    fIndexStamp = stamp;
    fCounted = false;
    fNonSingles.clear();
    fNonSinglesSynced = 0;
    fNameCounts.clear();
    fUnderscoreNames = 0;
    fTakenNumbers.clear();
}

bool TGlyphClassList::NameTaken(const QString& aName) const {
    if (aName == fClass0->Name()) return true;
    // A quick answer for the usual "_A" names: as long as no counted name starts with "_", the
    // hash need not be asked.
    if (fUnderscoreNames == 0 && aName.startsWith(u'_')) return false;
    return fNameCounts.value(aName) > 0;
}

// Counts uses per name, since two classes may share one. fUnderscoreNames counts distinct names:
// two classes called "_A" make a count of 2 there but add 1 here.
void TGlyphClassList::CountName(const QString& aName) {
    if (fNameCounts[aName]++ == 0 && aName.startsWith(u'_')) ++fUnderscoreNames;
}

void TGlyphClassList::ClassRenamed(const TGlyphClass& aClass, const QString& aOld) {
    // A class added since the last sync has no current stamp; it is skipped here and counted under
    // its new name when the index catches up.
    if (!fCounted || aClass.fIndexStamp != fIndexStamp || aClass.IsSingleClass()) return;
    Uncount(aOld);
    CountName(aClass.Name());
}

void TGlyphClassList::Uncount(const QString& aName) {
    const auto held = fNameCounts.find(aName);
    // While another class still uses the name it stays taken.
    if (held == fNameCounts.end() || --held.value() > 0) return;
    fNameCounts.erase(held);
    if (aName.startsWith(u'_')) --fUnderscoreNames;
    // A name freed that ends in a figure may free a number under some base.
    if (!aName.isEmpty() && aName.back().isDigit()) fTakenNumbers.clear();
}

void TGlyphClassList::ClassSourceChanged(const TGlyphClass& aClass, bool aWasSingle) {
    // The non-single classes are kept in list order, so a class that changes kind is not slipped
    // in; the index is built anew instead.
    if (aClass.fIndexStamp == fIndexStamp && aWasSingle != aClass.IsSingleClass()) ResetIndex();
}

// Searches the whole table rather than one index, so the entry is found even when the class's
// glyphs or their indexes have changed.
void TGlyphClassList::ForgetSingle(const TGlyphClass* aClass) {
    std::replace(fSingles.begin(), fSingles.end(), const_cast<TGlyphClass*>(aClass),
                 static_cast<TGlyphClass*>(nullptr));
}

// The table lets go before the base class removes the item. References held elsewhere are not
// told; DeleteClass does that.
void TGlyphClassList::Delete(qsizetype aIndex) {
    ForgetSingle(Items(aIndex));
    ResetIndex();
    TFeatureSetObjectList::Delete(aIndex);
}

qsizetype TGlyphClassList::Remove(const TGlyphClass* aItem) {
    const qsizetype index = IndexOf(aItem);
    // Calls this class's Delete so that the table and the index are updated; -1 comes back when
    // the item is not in the list.
    if (index >= 0) Delete(index);
    return index;
}

// Ownership passes to the caller, so the table must not go on returning the class for its glyph.
std::unique_ptr<TGlyphClass> TGlyphClassList::ExtractAt(qsizetype aIndex) {
    ForgetSingle(Items(aIndex));
    ResetIndex();
    return TFeatureSetObjectList::ExtractAt(aIndex);
}

std::unique_ptr<TGlyphClass> TGlyphClassList::Extract(const TGlyphClass* aItem) {
    const qsizetype index = IndexOf(aItem);
    return index >= 0 ? ExtractAt(index) : nullptr;
}

void TGlyphClassList::Insert(qsizetype aIndex, std::unique_ptr<TGlyphClass> aItem) {
    // The index describes the first fNonSinglesSynced entries, and an insertion may fall among
    // them.
    ResetIndex();
    TFeatureSetObjectList::Insert(aIndex, std::move(aItem));
}

void TGlyphClassList::SetItem(qsizetype aIndex, std::unique_ptr<TGlyphClass> aItem) {
    // The class being replaced leaves the table while it can still be reached.
    ForgetSingle(Items(aIndex));
    ResetIndex();
    TFeatureSetObjectList::SetItem(aIndex, std::move(aItem));
}

// Order matters to the index: FindByClass returns the first match in list order.
void TGlyphClassList::Exchange(qsizetype a, qsizetype b) {
    ResetIndex();
    TFeatureSetObjectList::Exchange(a, b);
}

void TGlyphClassList::Move(qsizetype aFrom, qsizetype aTo) {
    ResetIndex();
    TFeatureSetObjectList::Move(aFrom, aTo);
}

void TGlyphClassList::Clear() {
    // Emptied but not shrunk, so the table stays usable when the list is cleared inside a section.
    std::fill(fSingles.begin(), fSingles.end(), nullptr);
    ResetIndex();
    TFeatureSetObjectList::Clear();
}

void TGlyphClassList::RebuildSingles() {
    // The counted names stay: renames, changes of source and changes of the
    // list reach them outside a section too, and a set's reading and saving
    // open many sections.
    // As large as the font: a table per section, and a section per table read.
    const TFontContainer* font = FeatureSet() != nullptr ? FeatureSet()->FontContainer() : nullptr;
    fSingles.assign(
        size_t(std::min<qsizetype>(font != nullptr ? font->Count() : 0, kSingleTableSize)),
        nullptr);
    for (TGlyphClass* glyphClass : *this)
        if (glyphClass->IsSingleClass() && !glyphClass->Empty()) {
            // An index beyond the font's count still gets an entry as long as it is below the
            // limit; the table grows for it.
            const int32_t index = glyphClass->PrimaryGlyphIndex();
            if (index >= 0 && index < kSingleTableSize) {
                if (size_t(index) >= fSingles.size()) fSingles.resize(size_t(index) + 1, nullptr);
                fSingles[size_t(index)] = glyphClass;
            }
        }
}

void TGlyphClassList::ReferenceClasses() {
    ReferenceItems();
}

// Relies on reference counts that are up to date. A class that is not in this list is left alone.
void TGlyphClassList::RemoveUnreferenced(TGlyphClass* aGlyphClass) {
    if (aGlyphClass->RefCount() != 0) return;
    const qsizetype index = IndexOf(aGlyphClass);
    if (index >= 0) DeleteClass(index);
}

void TGlyphClassList::CalculateClassDeletionFlags() {
    for (TGlyphClass* glyphClass : *this)
        glyphClass->CalculateClassDeletionFlags();
}

// Works in one of two ways. With gcfDeleteMarked it follows the deletion flags, which must have
// been calculated. Otherwise it counts the references from the lookups anew and deletes the
// classes without one, limited to single-glyph classes by gcfSingleOnly.
void TGlyphClassList::CleanClasses(TGlyphClassCleanFlags aCleanFlags) {
    if (aCleanFlags.Contains(gcfDeleteMarked)) {
        // Backwards, so deleting an entry does not shift those still to come.
        for (qsizetype i = Count() - 1; i >= 0; --i) {
            TGlyphClass* glyphClass = Items(i);
            if (glyphClass->Flags().Contains(kgfMarkedForDeletion))
                DeleteClass(i);
            else if (glyphClass->Flags().Contains(kgfHasGlyphsDeleting))
                glyphClass->RemoveDeletingGlyphs();
        }
        return;
    }
    ClearReferences();
    if (FeatureSet() != nullptr) FeatureSet()->Lookups().ReferenceClasses(true);
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        TGlyphClass* glyphClass = Items(i);
        if (glyphClass->RefCount() == 0 &&
            (glyphClass->IsSingleClass() || !aCleanFlags.Contains(gcfSingleOnly)))
            DeleteClass(i);
    }
}

void TGlyphClassList::DeleteClass(qsizetype aIndex) {
    TGlyphClass* glyphClass = Items(aIndex);
    // Whoever still holds the class would read freed memory: the GDEF lists,
    // the other classes' sub-classes and the fast table let go of it first.
    if (FeatureSet() != nullptr) FeatureSet()->ForgetClass(glyphClass);
    for (TGlyphClass* other : *this)
        other->SubClasses().RemoveAll(glyphClass);
    ForgetSingle(glyphClass);
    // The lists of the fast section keep in step rather than start afresh:
    // sets remove classes one by one.
    if (aIndex < fNonSinglesSynced) {
        const auto held = std::find(fNonSingles.begin(), fNonSingles.end(), glyphClass);
        if (held != fNonSingles.end()) {
            fNonSingles.erase(held);
            if (fCounted && glyphClass->fIndexStamp == fIndexStamp) {
                // The stamp goes first, so a later report from this class cannot touch the counts
                // again.
                glyphClass->fIndexStamp = 0;
                Uncount(glyphClass->Name());
            }
        }
        // The synced part is one entry shorter, for single-glyph classes too; otherwise the next
        // class added would be missed.
        --fNonSinglesSynced;
    }
    // The base class's Delete: this class's own would reset the index just kept in step.
    TFeatureSetObjectList::Delete(aIndex);
}

void TGlyphClassList::SaveToProjectStream(TStream& aStream) const {
    WriteInteger(aStream, int32_t(Count()));
    for (TGlyphClass* glyphClass : *this)
        glyphClass->SaveToProjectStreamGY14(aStream);
    // A second pass, because sub-classes may refer to classes further down the list; on loading,
    // all classes exist before the ids are resolved.
    for (TGlyphClass* glyphClass : *this)
        glyphClass->SubClasses().SaveToProjectStream(aStream);
}

void TGlyphClassList::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
    while (!IsEmpty())
        DeleteClass(Count() - 1);
    const int32_t count = ReadRecordCount(aStream, 13);
    Reserve(count);
    for (int32_t i = 0; i < count; ++i)
        AddNew<TGlyphClass>(FeatureSet(), gcsUndefined)
            ->LoadFromProjectStreamGY13(aStream, aVersion);
    for (TGlyphClass* glyphClass : *this)
        glyphClass->SubClasses().LoadFromProjectStream(aStream);
    // In streams before version 5 a class with one glyph counts as a single-glyph class unless its
    // source is the font or the user.
    if (aVersion < 5)
        for (TGlyphClass* glyphClass : *this)
            if (glyphClass->Count() == 1 && glyphClass->Source() != gcsFont &&
                glyphClass->Source() != gcsUser)
                glyphClass->SetSource(gcsSingle);
    RebuildIds();
}

// Must run after CalculateClassDeletionFlags and before CleanClasses, so that the flags are set
// and the positions are those of the full list.
void TGlyphClassList::SaveToUndoStream(TStream& aStream) const {
    WriteCountedRecord(aStream, [&] {
        int32_t count = 0;
        for (qsizetype i = 0; i < Count(); ++i) {
            TGlyphClass* glyphClass = Items(i);
            if (!glyphClass->Flags().Contains(kgfHasGlyphsDeleting)) continue;
            const bool whole = glyphClass->Flags().Contains(kgfMarkedForDeletion);
            // 1 stands for a class that goes as a whole and is stored in full, 2 for one that
            // loses some glyphs and stores just those.
            WriteByte(aStream, whole ? 1 : 2);
            WriteInteger(aStream, int32_t(i));
            if (whole)
                glyphClass->SaveToProjectStreamGY14(aStream);
            else
                glyphClass->SaveToUndoStream(aStream);
            ++count;
        }
        return count;
    });
}

// Records are applied in ascending position. If classes 1 and 3 of five were deleted, inserting at
// 1 and then at 3 puts both back where they were, and records for partial classes in between meet
// the right class.
void TGlyphClassList::LoadFromUndoStream(TStream& aStream) {
    const int32_t count = ReadRecordCount(aStream, 5);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t kind = ReadByte(aStream);
        const int32_t position = ReadInteger(aStream);
        if (position < 0 || position > Count())
            RaiseUndo(Format(QStringLiteral("Undo/Redo data corrupted: Invalid class index %d"),
                             {position}));
        if (kind == 1) {
            auto glyphClass = std::make_unique<TGlyphClass>(FeatureSet(), gcsUndefined);
            // Undo data is written by SaveToProjectStreamGY14 as it stands today, so it is read as
            // the current stream version.
            glyphClass->LoadFromProjectStreamGY13(aStream, kFeatureSetStreamVersion);
            Insert(position, std::move(glyphClass));
        } else if (kind == 2) {
            // Glyphs can go back into an existing class only, so the end position, valid for an
            // insertion, is an error here.
            if (position == Count())
                RaiseUndo(Format(QStringLiteral("Undo/Redo data corrupted: Invalid class index %d"),
                                 {position}));
            Items(position)->LoadFromUndoStream(aStream);
        } else {
            RaiseUndo(QStringLiteral("Undo/Redo data corrupted: Invalid class record"));
        }
    }
}

}  // namespace qm
