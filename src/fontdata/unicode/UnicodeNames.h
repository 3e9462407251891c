#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "fontdata/unicode/UnicodeMapping.h"
#include "rtl/ObjectList.h"

namespace qm {

class TStream;
class TStableIntegerList;

// A canonical decomposition into (at most) two code points; read backwards it is
// the composition of the pair.
class TCanonical {
public:
    int32_t fUnicodeValue = 0;
    int32_t fDecompositionMapping1 = 0;
    int32_t fDecompositionMapping2 = 0;
};

// The canonical decompositions in code-point order.
class TCanonicals : public TObjectList<TCanonical> {
public:
    // The first entry of the code point, or nullptr.
    TCanonical* ByCodePoint(int32_t aCodePoint) const;
    // The first entry that decomposes into exactly this pair, or nullptr.
    TCanonical* Find(int32_t aDecompositionMapping1, int32_t aDecompositionMapping2) const;
};

// The character properties of UnicodeData.txt, one record per line, sorted by
// code point.
class TUnicodeNames : public TObjectList<TUnicodeMapping> {
public:
    TUnicodeNames();
    ~TUnicodeNames() override;

    void LoadFromFile(const QString& aFileName);
    // Replaces the records (and the canonical decompositions) by the lines of the
    // stream; lines that cannot be read are skipped.
    void LoadFromStream(TStream& fsData);

    // The record of a code point; the first one when the data lists it twice.
    TUnicodeMapping* GetUnicodeCodePointInfo(int32_t Index) const;
    // The character name; empty for a negative code point or one without a record.
    QString GetUnicode(int64_t Index) const;
    // The name in sentence case ("Latin capital letter A").
    QString GetCharacterDescription(int64_t aCharMapping, bool aIsSymbol) const;
    QString GetCharacterGeneralCategory(int64_t aCharMapping, bool aIsSymbol) const;
    // The code point of the next (or previous) record whose name holds, or with
    // FindWholeWordsOnly equals, SearchString; -1 when none.
    int32_t SearchPartOfName(const QString& SearchString, int64_t PreviousUnicodeValue,
                             bool MatchCase, bool FindWholeWordsOnly, bool SearchBackward) const;

    TCanonicals& Canonicals() const { return *fCanonicals; }

private:
    TUnicodeMapping* RecordOf(int64_t aCodePoint) const;

    std::unique_ptr<TCanonicals> fCanonicals;
};

// The process-wide character data; created and owned by the global font-data
// module, filled once at start and only read afterwards.
extern TUnicodeNames* UnicodeNames;

// Characters that draw nothing: spaces, controls, format characters, fillers.
// Uses the global character data for the control and format categories.
bool IsInvisibleCodepoint(int32_t aCodePoint);
// Unicode's default-ignorable code points (joiners, variation selectors, bidi
// controls, ...): a font that has no glyph for one shows nothing for it.
bool IsDefaultIgnorableCodepoint(int32_t aCodePoint);

// Canonical ordering of a cluster: starters stay in place and every run of marks
// between them is sorted stably by combining class (global character data; a
// code point without a record counts as a starter).
void NFCReorder(TStableIntegerList& aList);
// Arabic mark transient reordering of a base followed by its marks.
void ReorderArabicMarks(TStableIntegerList& aList);

}  // namespace qm
