/*
 * Reads a CFF2 table and draws its charstrings into the layers of a font whose glyphs already
 * exist. Loading goes from the header and Top DICT, which yields offsets, to the subroutines,
 * charstrings, Private DICTs and variation store those offsets lead to. Outlines come last: the
 * store's tuples become masters, and the charstrings are interpreted once for every master of the
 * font. Blending happens during that interpretation, at the master's tuple, so a layer receives
 * plain coordinates and no deltas. Bad data raises an exception, and layers drawn before it are
 * not rolled back here.
 */
#include "fontio/cff/CFF2Importer.h"

#include <cmath>

#include "core/ValueFormat.h"
#include "fontdata/FontException.h"
#include "fontio/cff/CharStringOutline.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "rtl/Format.h"
#include "rtl/Streams.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/store/ItemVariationStore.h"

namespace qm {

namespace {

// Major version, minor version and header size take one byte each and the Top DICT length two: 3 +
// 2 = 5.
constexpr int32_t kHeaderSize = 5;

// Moves the second byte of a two-byte operator out of the one-byte range, so 12 7 becomes 1207 and
// cannot be taken for operator 7.
constexpr int32_t Esc(int32_t aByte) {
    return 1200 + aByte;
}

enum : int32_t {
    opCharStrings = 17,
    opPrivate = 18,
    opSubrs = 19,
    opVsindex = 22,
    opVstore = 24,
    opFontMatrix = Esc(7),
    opFDArray = Esc(36),
    opFDSelect = Esc(37),
};

[[noreturn]] void RaiseText(const QString& aText) {
    throw Exception(aText);
}

[[noreturn]] void RaiseCutCharString() {
    RaiseFontException(QStringLiteral("A charstring ends inside an operand or a hint mask."));
}

// An operand that must be an integer.
int32_t IntegerOperand(double aValue) {
    // The range is tested before the cast because converting a double that does not fit is
    // undefined. NaN fails the first test, being unequal to itself, and an infinity fails the
    // second.
    if (aValue != std::floor(aValue) || std::abs(aValue) > 2147483647.0)
        RaiseText(QStringLiteral("Stack contains float, expect Integer"));
    return int32_t(aValue);
}

// Widened to 64 bits so that sums such as Private offset plus Subrs offset cannot overflow. The
// sign is kept, so callers have to test for negative offsets themselves.
int64_t OffsetOperand(double aValue) {
    const int32_t value = IntegerOperand(aValue);
    return value;
}

// The operators of a CFF2 DICT with their operands, one at a time.
template <typename F>
void ParseCFF2Dict(TByteReader aDict, F&& aOnOperator) {
    // Operands precede their operator, so they gather here until one arrives. Operands that no
    // operator follows are dropped when the DICT ends.
    TCFFOperandStack stack(TCFFOperandStack::kMaxCFF2);
    while (aDict.Left() > 0) {
        const uint8_t b0 = aDict.U8();
        if (b0 == 28 || b0 == 29 || (b0 >= 32 && b0 <= 254)) {
            stack.Push(ReadDictInteger(aDict, b0));
        } else if (b0 == 30) {
            const QByteArray text = ReadDictRealText(aDict);
            double value = 0;
            if (!TryStrToFloatInvariant(QString::fromLatin1(text), value))
                RaiseFontException(QStringLiteral("Invalid CFFReal ") + QString::fromLatin1(text));
            stack.Push(value);
        } else {
            const int32_t op = b0 == 12 ? Esc(aDict.U8()) : b0;
            // The callback sees the operands in file order, the last one pushed at aCount - 1. The
            // pointer is good only during the call, since the stack is cleared right after it.
            aOnOperator(op, stack.Data(), stack.Count());
            stack.Clear();
        }
    }
}

// Interprets one CFF2 charstring at one master's location.
class TCharString {
public:
    // Keeps references to all arguments but the Private DICT pointer, which may be null, so they
    // must outlive the object. The vsindex of the Private DICT is the starting value, which a
    // charstring can override.
    TCharString(const TCFFSubroutines& aGlobal, const TCFF2PrivateDICT* aPrivate,
                const TItemVariationStore& aStore, const TVarTuple& aTuple,
                TCharStringOutline& aOutline)
        : fGlobal(aGlobal),
          fPrivate(aPrivate),
          fStore(aStore),
          fTuple(aTuple),
          fOutline(aOutline),
          fStack(TCFFOperandStack::kMaxCFF2),
          fVariationStoreIndex(aPrivate != nullptr ? aPrivate->VariationStoreIndex : 0) {}

    void Run(const TCFFItem& aCharString) {
        Execute(aCharString, 0);
        // CFF2 has no endchar operator, so the end of the data is what closes the last contour.
        fOutline.Close();
    }

private:
    void Execute(const TCFFItem& aData, int32_t aDepth);
    void CallSubr(const TCFFSubroutines* aSubrs, int32_t aDepth);
    void Blend();

    const TCFFSubroutines& fGlobal;
    const TCFF2PrivateDICT* fPrivate;
    const TItemVariationStore& fStore;
    const TVarTuple& fTuple;
    TCharStringOutline& fOutline;
    TCFFOperandStack fStack;
    // Selects the store's subtable for blend, and with it the number of deltas each value carries.
    int32_t fVariationStoreIndex;
    int32_t fNumStems = 0;
    int32_t fMaskBytes = 0;
    TDeltaSet fDeltas;
};

// Calls a subroutine by its biased number: with a bias of 107, operand -107 means item 0 and
// operand 3 means item 110. The operand stack is shared, so the subroutine sees the caller's
// remaining operands and can leave results for it.
void TCharString::CallSubr(const TCFFSubroutines* aSubrs, int32_t aDepth) {
    const int32_t number = IntegerOperand(fStack.Pop());
    if (aSubrs == nullptr || aSubrs->GetCount() == 0)
        RaiseText(QStringLiteral("No subroutine for callsubr"));
    const int64_t index = int64_t(number) + aSubrs->Bias();
    if (index < 0 || index >= aSubrs->GetCount())
        RaiseFontExceptionFmt(QStringLiteral("Subroutine %d does not exist"), {index});
    // The glyph's own charstring runs at depth 0, so ten nested calls pass and the eleventh
    // raises. This also stops a subroutine that calls itself.
    if (aDepth >= 10)
        RaiseText(Format(QStringLiteral("Subroutine stack limit exceeded %d"), {aDepth}));
    const TCFFItem subr = aSubrs->GetItem(qsizetype(index));
    if (subr.Size > 0) Execute(subr, aDepth + 1);
}

// Replaces n default values and their deltas by n values at this master's location. The stack
// holds n defaults, then n groups of k deltas, then n itself, where k is the region count of the
// current subtable. Operands below these stay for the next operator.
void TCharString::Blend() {
    const int32_t n = IntegerOperand(fStack.Pop());
    const TItemVariationDataSubtables& subtables = fStore.ItemVariationDataSubtables();
    if (!subtables.ValidIndex(fVariationStoreIndex))
        RaiseFontExceptionFmt(QStringLiteral("vsindex %d out of bounds"), {fVariationStoreIndex});
    const int64_t k = subtables.Items(fVariationStoreIndex)->RegionIndexes.Count();
    const int64_t needed = int64_t(n) * (k + 1);
    // A negative n would make the needed count negative and slip past the comparison, so it is
    // tested by itself.
    if (n < 0 || needed > fStack.Count()) fStack.OutOfBounds(-1);
    const int32_t base = fStack.Count() - int32_t(needed);
    // Results overwrite the defaults in place: group i's deltas lie above all defaults.
    for (int32_t i = 0; i < n; ++i) {
        fDeltas.Clear();
        // With base 0, n = 2 and k = 3, eight operands are used: defaults at 0 and 1, the first
        // group at 2 to 4, the second at 5 to 7.
        const int32_t first = base + n + i * int32_t(k);
        for (int32_t j = 0; j < k; ++j)
            fDeltas.Add(int32_t(std::lround(fStack[first + j])));
        fStack[base + i] += fStore.GetCFF2Delta(fTuple, fVariationStoreIndex, fDeltas);
    }
    fStack.Truncate(base + n);
}

// Runs one charstring or subroutine body. Stem count, mask size, vsindex and operands live in the
// object, so they carry over into subroutines and back.
void TCharString::Execute(const TCFFItem& aData, int32_t aDepth) {
    TByteReader reader(aData.Data, aData.Size);
    TCFFOperandStack& s = fStack;
    while (reader.Left() > 0) {
        const uint8_t b0 = reader.U8();
        if (b0 >= 32 || b0 == 28) {
            s.Push(ReadCharStringNumber(reader, b0));
            continue;
        }
        const TType2Operator op =
            b0 == 12 ? Type2EscapedOperator(reader.U8()) : Type2Operator(b0, true);
        // Tested before the operator acts, because a missing second byte after 12 would otherwise
        // select an operator the data does not contain.
        if (reader.Cut()) RaiseCutCharString();
        switch (op) {
            // Calls and blend use continue to skip the clearing below: what they leave on the
            // stack belongs to the operators that follow.
            case tt2callsubr:
                CallSubr(fPrivate != nullptr ? &fPrivate->LocalSubrINDEX : nullptr, aDepth);
                continue;
            case tt2callgsubr:
                CallSubr(&fGlobal, aDepth);
                continue;
            case tt2blend:
                Blend();
                continue;
            case tt2vsindex:
                fVariationStoreIndex = IntegerOperand(s.Pop());
                break;
            case tt2hstem:
            case tt2vstem:
            case tt2hstemhm:
            case tt2vstemhm:
                // A stem hint is a pair of operands. The hints are not kept, but their number is
                // needed to find the length of the mask bytes.
                fNumStems += s.Count() / 2;
                break;
            case tt2hintmask:
            case tt2cntrmask:
                // Operands still on the stack before a mask are vertical stems whose operator was
                // left out, so they count too.
                fNumStems += s.Count() / 2;
                // One bit per stem, rounded up to whole bytes: 9 stems give (9 + 7) / 8 = 2.
                // Without the right length, mask bytes would be read as operators.
                if (fMaskBytes == 0) fMaskBytes = (fNumStems + 7) / 8;
                reader.Skip(fMaskBytes);
                break;
            case tt2rmoveto:
                if (s.Count() < 2) fStack.OutOfBounds(-1);
                fOutline.MoveTo(s[0], s[1]);
                break;
            case tt2hmoveto:
                if (s.Count() < 1) fStack.OutOfBounds(-1);
                fOutline.MoveTo(s[0], 0);
                break;
            case tt2vmoveto:
                if (s.Count() < 1) fStack.OutOfBounds(-1);
                fOutline.MoveTo(0, s[0]);
                break;
            default:
                fOutline.Draw(op, s.Data(), s.Count());
                break;
        }
        s.Clear();
    }
    // A number or a hint mask that runs past the end was read as zeros.
    if (reader.Cut()) RaiseCutCharString();
}

}  // namespace

// --- Font DICT select ----------------------------------------------------------------------

void TFontDICTSelect::LoadFromReader(TByteReader& aReader, int64_t aNumGlyphs) {
    fFormat = aReader.U8();
    fMappings.clear();
    fRanges.clear();
    const auto cut = [] { RaiseFontException(QStringLiteral("The CFF2 FDSelect is cut short.")); };
    switch (fFormat) {
        case 0: {
            // Format 0 stores one byte per glyph, so the glyph count alone gives the length.
            if (!aReader.Has(aNumGlyphs)) cut();
            const QByteArray mappings = aReader.Bytes(aNumGlyphs);
            fMappings.assign(mappings.begin(), mappings.end());
            break;
        }
        case 3:
        case 4: {
            const bool wide = fFormat == 4;
            const int64_t count = wide ? int64_t(aReader.U32()) : int64_t(aReader.U16());
            // Checked before the reserve, so that a huge count in a short table cannot ask for
            // memory. The length covers the ranges and the closing sentinel: two ranges in format
            // 3 need 2 * 3 + 2 = 8 bytes.
            if (!aReader.Has(count * (wide ? 6 : 3) + (wide ? 4 : 2))) cut();
            fRanges.reserve(size_t(count));
            for (int64_t i = 0; i < count; ++i) {
                const int64_t first = wide ? int64_t(aReader.U32()) : int64_t(aReader.U16());
                const int32_t dict = wide ? aReader.U16() : aReader.U8();
                fRanges.push_back({first, dict});
            }
            // The sentinel is one past the last glyph covered, which ends the final range.
            fSentinel = wide ? int64_t(aReader.U32()) : int64_t(aReader.U16());
            break;
        }
        default:
            RaiseText(QStringLiteral("Invalid FontDICTSelect Format"));
    }
}

int32_t TFontDICTSelect::GetFontDICTIndex(int64_t aGlyph) const {
    const auto outOfBounds = [&] {
        RaiseText(Format(QStringLiteral("Glyph index %d out of bounds"), {aGlyph}));
    };
    if (fFormat == 0) {
        if (aGlyph < 0 || aGlyph >= int64_t(fMappings.size())) outOfBounds();
        return fMappings[size_t(aGlyph)];
    }
    if (aGlyph < 0 || aGlyph >= fSentinel) outOfBounds();
    int32_t result = -1;
    // Relies on ranges in ascending order of First: the last one starting at or before the glyph
    // wins. With starts 0, 10 and 40, glyph 12 belongs to the second.
    for (const TRange& range : fRanges) {
        if (range.First > aGlyph) break;
        result = range.FontDICTID;
    }
    // Reached when there are no ranges or the first one starts after this glyph.
    if (result < 0) RaiseText(QStringLiteral("TFontDICTSelect.GetFontDICTIndex failed"));
    return result;
}

// --- the table -----------------------------------------------------------------------------

TCFF2Importer::TCFF2Importer(TFontContainer* aFontContainer)
    : fFontContainer(aFontContainer),
      fItemVariationStore(std::make_unique<TItemVariationStore>()) {}

TCFF2Importer::~TCFF2Importer() = default;

// Only notes where the parts lie, counted from the start of the table; LoadFromCFF2Table checks
// the offsets and reads the parts.
void TCFF2Importer::ReadTopDICT(TByteReader aDict) {
    ParseCFF2Dict(aDict, [&](int32_t aOperator, const double* aArgs, int32_t aCount) {
        // An operator without operands gives 0, which counts as absent for FDSelect and the
        // variation store and is refused for CharStrings and FDArray.
        const auto offset = [&] { return aCount > 0 ? OffsetOperand(aArgs[aCount - 1]) : 0; };
        switch (aOperator) {
            case opCharStrings:
                fCharStringINDEXOffset = offset();
                break;
            case opVstore:
                fVariationStoreOffset = offset();
                break;
            case opFDArray:
                fFontDICTINDEXOffset = offset();
                break;
            case opFDSelect:
                fFontDICTSelectOffset = offset();
                break;
            case opFontMatrix:
                // Charstrings are in font units: only a uniform scale fits.
                if (aCount != 6 || aArgs[0] != aArgs[3] || aArgs[0] <= 0 || aArgs[1] != 0 ||
                    aArgs[2] != 0 || aArgs[4] != 0 || aArgs[5] != 0)
                    RaiseText(QStringLiteral("Invalid matrix"));
                // The scale is checked but not kept, as ReadOutlines draws with an identity
                // matrix.
                break;
            default:
                break;
        }
    });
}

// Needs the whole table, not just the FDArray, because Private DICT offsets count from the table's
// start.
void TCFF2Importer::ReadFontDICTs(const TByteReader& aTable) {
    TByteReader reader = aTable.From(fFontDICTINDEXOffset);
    if (reader.Cut())
        RaiseFontException(QStringLiteral("The CFF2 FDArray lies outside the table."));
    TCFFStreamIndex fontDicts;
    fontDicts.LoadFromReader(reader, true);
    for (qsizetype i = 0; i < fontDicts.GetCount(); ++i) {
        // Every Font DICT gets a Private DICT, an empty one where it has none,
        // so that Font DICT numbers and Private DICTs stay aligned.
        auto privateDict = std::make_unique<TCFF2PrivateDICT>();
        const TCFFItem item = fontDicts.GetItem(i);
        int64_t privateSize = 0, privateOffset = 0;
        ParseCFF2Dict(TByteReader(item.Data, item.Size),
                      [&](int32_t aOperator, const double* aArgs, int32_t aCount) {
                          if (aOperator != opPrivate || aCount < 2) return;
                          // Private takes two operands, the size first and then the offset.
                          privateSize = OffsetOperand(aArgs[aCount - 2]);
                          privateOffset = OffsetOperand(aArgs[aCount - 1]);
                      });
        if (privateSize > 0 && privateOffset > 0) {
            const TByteReader dict = aTable.At(privateOffset, privateSize);
            if (dict.Cut())
                RaiseFontException(QStringLiteral("The CFF2 Private DICT lies outside the table."));
            int64_t subrsOffset = 0;
            ParseCFF2Dict(dict, [&](int32_t aOperator, const double* aArgs, int32_t aCount) {
                if (aCount < 1) return;
                if (aOperator == opSubrs) subrsOffset = OffsetOperand(aArgs[aCount - 1]);
                if (aOperator == opVsindex)
                    privateDict->VariationStoreIndex = IntegerOperand(aArgs[aCount - 1]);
            });
            if (subrsOffset > 0) {
                // The Subrs offset counts from the Private DICT, not from the table: a DICT at 900
                // with offset 40 has its subroutines at 940.
                TByteReader subrs = aTable.From(privateOffset + subrsOffset);
                if (subrs.Cut())
                    RaiseFontException(QStringLiteral("The CFF2 Subrs lie outside the table."));
                privateDict->LocalSubrINDEX.LoadFromReader(subrs, true);
                // The bias depends on the number of subroutines, so it can be worked out only
                // after loading.
                privateDict->LocalSubrINDEX.CalculateBias(2);
            }
        }
        // Appended without clearing, so a second load into the same importer would leave FDSelect
        // numbers pointing at the first table's DICTs.
        fPrivateDICTs.push_back(std::move(privateDict));
    }
}

void TCFF2Importer::LoadFromCFF2Table(const QByteArray& aBytes) {
    TByteReader table(aBytes);
    const uint8_t major = table.U8();
    table.U8();  // minor
    const uint8_t headerSize = table.U8();
    const uint16_t topDictLength = table.U16();
    if (table.Cut() || major != 2 || headerSize != kHeaderSize)
        RaiseText(QStringLiteral("Invalid CFF2 header"));
    const TByteReader topDict = table.At(headerSize, topDictLength);
    if (topDict.Cut()) RaiseFontException(QStringLiteral("The CFF2 Top DICT is cut short."));
    ReadTopDICT(topDict);
    // The global subroutines start right behind the Top DICT and have no offset of their own. A
    // Top DICT of 20 bytes puts them at 25, and no later part may begin before that.
    const int64_t end = int64_t(headerSize) + topDictLength;

    TByteReader globals = table.From(end);
    fGlobalSubrINDEX.LoadFromReader(globals, true);
    fGlobalSubrINDEX.CalculateBias(2);

    if (fCharStringINDEXOffset < end) RaiseText(QStringLiteral("Invalid CharStringINDEXOffset"));
    TByteReader charStrings = table.From(fCharStringINDEXOffset);
    if (charStrings.Cut())
        RaiseFontException(QStringLiteral("The CFF2 CharStrings lie outside the table."));
    fCharStringINDEX.LoadFromReader(charStrings, true);
    const int64_t numGlyphs = fFontContainer->Count();
    // Charstring i is drawn into glyph i, so the container must already hold exactly as many
    // glyphs.
    if (fCharStringINDEX.GetCount() != numGlyphs) RaiseText(QStringLiteral("Glyph count mismatch"));

    if (fFontDICTSelectOffset > 0) {
        TByteReader select = table.From(fFontDICTSelectOffset);
        if (select.Cut())
            RaiseFontException(QStringLiteral("The CFF2 FDSelect lies outside the table."));
        fFontDICTSelect = std::make_unique<TFontDICTSelect>();
        fFontDICTSelect->LoadFromReader(select, numGlyphs);
    }
    if (fFontDICTINDEXOffset < end) RaiseText(QStringLiteral("Invalid FontDICTINDEXOffset"));
    ReadFontDICTs(table);

    if (fVariationStoreOffset > 0) {
        // A two-byte length precedes the store.
        if (fVariationStoreOffset + 2 > aBytes.size())
            RaiseFontException(QStringLiteral("The CFF2 variation store lies outside the table."));
        // The store is read against the font's axes in use, so those must be set up before this
        // import.
        fItemVariationStore->LoadFromBytes(TByteReader(aBytes).From(fVariationStoreOffset + 2),
                                           fFontContainer->VariationAxes().Used());
    }
    ReadOutlines();
}

void TCFF2Importer::ReadOutlines() {
    TFontContainer& font = *fFontContainer;
    TFontMasters& masters = font.FontMasters();
    TVarTupleRefs tuples;
    fItemVariationStore->AllTuples(tuples);
    // Masters are made before anything is drawn, because the loop below walks the font's masters
    // and has to meet the new ones too.
    for (const TVarTuple* tuple : tuples) {
        TVarTuple copy;
        copy.Assign(*tuple);
        masters.ForceMaster(copy, true);
    }
    static const TCM kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (TFontMaster* master : masters) {
        for (qsizetype i = 0; i < fCharStringINDEX.GetCount(); ++i) {
            // The layer is made before the size test, so a glyph with an empty charstring still
            // has a layer in every master.
            TGlyphLayerMaster* layer = font.Items(i)->Layers().ForceMaster(master, false);
            const TCFFItem charString = fCharStringINDEX.GetItem(i);
            if (charString.Size == 0) continue;
            const TCFF2PrivateDICT* privateDict = nullptr;
            if (fFontDICTSelect) {
                const int32_t index = fFontDICTSelect->GetFontDICTIndex(i);
                if (index < 0 || size_t(index) >= fPrivateDICTs.size())
                    RaiseFontExceptionFmt(QStringLiteral("Font DICT %d does not exist"), {index});
                privateDict = fPrivateDICTs[size_t(index)].get();
            } else if (!fPrivateDICTs.empty()) {
                // Without an FDSelect all glyphs share the first Font DICT. With no Font DICT at
                // all the pointer stays null, and a local subroutine call raises.
                privateDict = fPrivateDICTs.front().get();
            }
            TCharStringOutline outline(layer->Outline()->Elements(), kIdentity);
            // A new interpreter for each charstring resets the stem count, mask size and vsindex,
            // which must not leak from one glyph or master into the next.
            TCharString(fGlobalSubrINDEX, privateDict, *fItemVariationStore, master->Tuple(),
                        outline)
                .Run(charString);
        }
    }
}

}  // namespace qm
