/*
 * Holds the values of one CFF font and moves them between DICT bytes, fields and glyph outlines.
 * On reading, ParseDict gathers operands and passes each operator to a handler for the Top or the
 * Private DICT. The offsets of the glyph structures are only noted at that point; LoadTopDict
 * follows them once the whole DICT is known, in the order in which they depend on each other. A
 * CID font keeps further entries of this same type as its Font DICTs, and GetGlyphOutline picks
 * subroutines and matrix from them per glyph. Writing goes the other way, with the offsets
 * supplied by the parent font.
 */
#include "fontio/cff/CFFFontEntry.h"

#include <cmath>

#include "fontdata/FontException.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "fontio/cff/CFFFont.h"
#include "fontio/tables/cmap/TableCmap.h"
#include "glyph/outline/CompositeMember.h"
#include "glyph/outline/OutlineElements.h"
#include "rtl/MathUtils.h"

namespace qm {

namespace {

// DICT operators: one byte, or 1200 + the byte after the escape.
constexpr int32_t Esc(int32_t aByte) {
    // The 1200 keeps escaped codes clear of the one-byte codes, which end at 255: the bytes 12 7
    // become 1207.
    return 1200 + aByte;
}

enum : int32_t {
    opVersion = 0,
    opFontBBox = 5,
    opBlueValues = 6,
    opCharset = 15,
    opEncoding = 16,
    opCharStrings = 17,
    opPrivate = 18,
    opSubrs = 19,
    opDefaultWidthX = 20,
    opNominalWidthX = 21,
    opCopyright = Esc(0),
    opIsFixedPitch = Esc(1),
    opItalicAngle = Esc(2),
    opUnderlinePosition = Esc(3),
    opUnderlineThickness = Esc(4),
    opCharstringType = Esc(6),
    opFontMatrix = Esc(7),
    opBlueScale = Esc(9),
    opBlueShift = Esc(10),
    opBlueFuzz = Esc(11),
    opForceBold = Esc(14),
    opExpansionFactor = Esc(18),
    opROS = Esc(30),
    opFDArray = Esc(36),
    opFDSelect = Esc(37),
    opFullName = 2,
    opFamilyName = 3,
    opWeight = 4,
};

// Shares no code with IsPrivateEscape, so an escaped operator in the wrong kind of DICT is
// refused.
bool IsTopEscape(int32_t aByte) {
    return aByte <= 8 || (aByte >= 20 && aByte <= 23) || (aByte >= 30 && aByte <= 38);
}

bool IsPrivateEscape(int32_t aByte) {
    return aByte >= 9 && aByte <= 19;
}

// The operands and operators of one DICT, handed to aOnOperator one operator
// at a time. A Top DICT skips the bytes that are no operator of its own and
// refuses unknown escapes; a Private DICT refuses both and stops at 48
// pending operands.
template <typename F>
void ParseDict(TByteReader aDict, bool aPrivate, F&& aOnOperator) {
    // The default limit of 48 applies to both kinds of DICT.
    TCFFOperandStack stack;
    while (aDict.Left() > 0) {
        const uint8_t b0 = aDict.U8();
        if (b0 == 28 || b0 == 29 || (b0 >= 32 && b0 <= 254)) {
            // A full stack ends a Private DICT quietly and keeps the values set so far. In a Top
            // DICT the Push raises "Stack overflow" instead.
            if (aPrivate && stack.IsFull()) return;
            stack.Push(ReadDictInteger(aDict, b0));
            continue;
        }
        if (b0 == 30) {
            if (aPrivate && stack.IsFull()) return;
            stack.Push(ReadDictReal(aDict));
            continue;
        }
        int32_t op = b0;
        if (b0 == 12) {
            const uint8_t b1 = aDict.U8();
            if (aPrivate ? !IsPrivateEscape(b1) : !IsTopEscape(b1))
                RaiseFontExceptionFmt(QStringLiteral("Wrong DICT bytes %d %d"),
                                      {int32_t(b0), int32_t(b1)});
            op = Esc(b1);
        } else if (aPrivate && !((b0 >= 6 && b0 <= 11) || (b0 >= 19 && b0 <= 21))) {
            RaiseFontExceptionFmt(QStringLiteral("Wrong DICT byte %d"), {int32_t(b0)});
        }
        // A Top DICT also passes on bytes such as 22 or 255 here; its handler has no case for
        // them, and the Clear drops their operands. The pointer is good for the length of the call
        // only, as the next operands overwrite the array.
        aOnOperator(op, stack.Data(), stack.Count());
        stack.Clear();
    }
}

// The window of aSize bytes at aOffset of the table, or FontException naming
// what does not fit.
TByteReader Window(const TByteReader& aFont, int64_t aOffset, int64_t aSize, const char* aWhat) {
    // The reader marks itself as cut when the window does not fit, and the error names the
    // structure the caller asked for.
    TByteReader window = aFont.At(aOffset, aSize);
    if (window.Cut())
        RaiseFontExceptionFmt(QStringLiteral("The CFF %s lies outside the table."),
                              {QString::fromLatin1(aWhat)});
    return window;
}

int32_t RoundOperand(double aValue) {
    // Converting a double outside the int32_t range is undefined, and so is converting NaN. The
    // bound of 2e9 lies below 2147483647, so rounding cannot step over it.
    if (!std::isfinite(aValue) || std::abs(aValue) > 2e9) return 0;
    return int32_t(Round(aValue));
}

void WriteOperator(QByteArray& aOut, int32_t aOperator) {
    // Undoes Esc: 1207 is written as 12 7.
    if (aOperator >= 1200) {
        aOut.append(char(12));
        aOut.append(char(aOperator - 1200));
    } else {
        aOut.append(char(aOperator));
    }
}

}  // namespace

TCFFFontEntry::TCFFFontEntry(TCFFFont* aParent) : fParent(aParent) {}
TCFFFontEntry::~TCFFFontEntry() = default;

void TCFFFontEntry::SetFullFontName(const QString& aText) {
    // Cleaned before it is cut, so the 26 characters count only what the cleaning left.
    fValues.FullFontName = CleanASCIIText(aText).left(26);
}

// --- reading -----------------------------------------------------------------------------

void TCFFFontEntry::SetFontMatrix(const TCM& aMatrix) {
    // The matrix is kept twice: as given, for SaveTopDict and for combining with a Font DICT, and
    // scaled in Matrix2, for the outlines.
    fValues.FontMatrix = aMatrix;
    // The em scaled up to the units per em, the translation too (it is given
    // in ems).
    const double unitsPerEm = fParent->UnitsPerEm();
    // With 1000 units per em a factor of 0.001 becomes 1. The units are those the parent has now;
    // changing them later does not update Matrix2.
    TCM& font = fValues.Matrix2;
    for (size_t r = 0; r < 2; ++r)
        for (size_t c = 0; c < 3; ++c)
            font[r][c] = std::isfinite(aMatrix[r][c]) ? aMatrix[r][c] * unitsPerEm : 0;
    // The loop fills two rows only, so the third is set here.
    font[2] = {0, 0, 1};
    RoundMatrix(font);
}

void TCFFFontEntry::LoadTopDict(const TByteReader& aFont, TByteReader aDict, bool aIsFontDict) {
    // The whole DICT is parsed before an offset to a glyph structure is followed, since the
    // operators may come in different orders.
    ParseDict(aDict, false, [&](int32_t aOperator, const double* aArgs, int32_t aCount) {
        ProcessTopOperator(aFont, aOperator, aArgs, aCount, aIsFontDict);
    });
    // A Font DICT only brings its Private DICT; the glyph structures belong
    // to the Top DICT, so a Font DICT cannot lead back to the FDArray.
    if (aIsFontDict) return;
    // An offset that was out of range was noted as -1 and counts as absent here, as 0 does. The
    // CharStrings come first because FDSelect and the charset are read with the number of glyphs.
    if (fOffsetCharStrings > 0) {
        TByteReader reader = aFont.From(fOffsetCharStrings);
        if (reader.Cut())
            RaiseFontException(QStringLiteral("The CFF CharStrings lie outside the table."));
        fCharStrings.LoadFromReader(reader);
    }
    if (fOffsetFDArray > 0) {
        TByteReader reader = aFont.From(fOffsetFDArray);
        if (reader.Cut())
            RaiseFontException(QStringLiteral("The CFF FDArray lies outside the table."));
        TCFFStreamIndex dicts;
        dicts.LoadFromReader(reader);
        for (qsizetype i = 0; i < dicts.GetCount(); ++i) {
            const TCFFItem item = dicts.GetItem(i);
            auto fontDict = std::make_unique<TCFFFontEntry>(fParent);
            // The flag makes this inner call return after its DICT, so the nesting is one level
            // deep.
            fontDict->LoadTopDict(aFont, TByteReader(item.Data, item.Size), true);
            // A Font DICT's own matrix maps into the Top DICT's glyph space.
            if (fontDict->fHasFontMatrix) {
                TCM combined;
                // Multiplies the matrices as given, not the scaled ones, so that SetFontMatrix
                // applies the units per em once. The Top DICT's matrix is final by now, wherever
                // its operator stood.
                MatrixMultiply(fValues.FontMatrix, fontDict->fValues.FontMatrix, combined);
                fontDict->SetFontMatrix(combined);
            }
            // The position in this list is the number by which FDSelect refers to the Font DICT,
            // so the order of the INDEX must be kept.
            fFDArray.Add(std::move(fontDict));
        }
    }
    if (fOffsetFDSelect > 0) {
        TByteReader reader = aFont.From(fOffsetFDSelect);
        if (reader.Cut())
            RaiseFontException(QStringLiteral("The CFF FDSelect lies outside the table."));
        // Needs the FDArray loaded before it, as the number of Font DICTs is passed along.
        fFDSelect.LoadFromReader(reader, GetGlyphCount(), fFDArray.Count());
    }
    // Offsets 0, 1 and 2 name the predefined charsets, whose glyphs have no
    // names of their own.
    if (fOffsetCharSet > 2) {
        TByteReader reader = aFont.From(fOffsetCharSet);
        // Only a warning, unlike the structures above: the outlines can be read without a charset.
        if (reader.Cut())
            TWarningCollector::Add(QStringLiteral("The CFF charset lies outside the table."));
        else
            fCharSet.LoadFromReader(reader, *fParent, GetGlyphCount(), fIsCID);
    }
}

void TCFFFontEntry::ProcessTopOperator(const TByteReader& aFont, int32_t aOperator,
                                       const double* aArgs, int32_t aCount, bool aIsFontDict) {
    // An operator with too few operands reads the absent ones as 0 instead of reaching past the
    // count.
    const auto arg = [&](int32_t aIndex) { return aIndex < aCount ? aArgs[aIndex] : 0.0; };
    const auto offset = [&](int32_t aIndex) {
        const double value = arg(aIndex);
        // NaN fails both comparisons and also gives -1, so the conversion to an integer is always
        // defined.
        return value >= 0 && value <= 2147483647.0 ? int64_t(value) : int64_t(-1);
    };
    switch (aOperator) {
        case opVersion:
            // Resolved at once, so the parent's String INDEX must be loaded before this DICT is
            // parsed.
            fValues.Version = fParent->GetStringBySID(RoundOperand(arg(0)));
            break;
        case opIsFixedPitch:
            fValues.IsFixedPitch = arg(0) == 1;
            break;
        case opItalicAngle:
            fValues.ItalicAngle = arg(0);
            break;
        case opUnderlinePosition:
            fValues.UnderlinePosition = RoundOperand(arg(0));
            break;
        case opUnderlineThickness:
            fValues.UnderlineThickness = RoundOperand(arg(0));
            break;
        case opCharstringType:
            fValues.CharStringType = RoundOperand(arg(0));
            break;
        case opFontMatrix:
            fHasFontMatrix = true;
            // The operands come column by column, a b c d tx ty, while the matrix is filled by
            // rows: x' = a * x + c * y + tx. That is why operand 2 stands before operand 1.
            SetFontMatrix(TCM{{{arg(0), arg(2), arg(4)}, {arg(1), arg(3), arg(5)}, {0, 0, 1}}});
            break;
        case opCharset:
            fOffsetCharSet = offset(0);
            break;
        case opCharStrings:
            fOffsetCharStrings = offset(0);
            break;
        case opPrivate: {
            // The operands are the size and then the offset. A size of 0 means there is no Private
            // DICT; other sizes are left to Window to check.
            const int64_t size = offset(0);
            if (size != 0) LoadPrivateDict(aFont, offset(1), size);
            break;
        }
        case opROS:
            fIsCID = true;
            break;
        case opFDArray:
        case opFDSelect:
            // The flag is set by ROS, so ROS has to stand before these two operators in the DICT.
            if (!fIsCID)
                throw Exception(QStringLiteral(
                    "CFF font not marked containing CID data, yet an FDSelect operator exists"));
            // A Font DICT's own offsets are not noted, even if it carries ROS.
            if (aIsFontDict) break;
            (aOperator == opFDArray ? fOffsetFDArray : fOffsetFDSelect) = offset(0);
            break;
        // Operators without a case, such as FontBBox or Encoding, are accepted and change nothing.
        default:
            break;
    }
}

void TCFFFontEntry::LoadPrivateDict(const TByteReader& aFont, int64_t aOffset, int64_t aSize) {
    const TByteReader dict = Window(aFont, aOffset, aSize, "Private DICT");
    ParseDict(dict, true, [&](int32_t aOperator, const double* aArgs, int32_t aCount) {
        // The offset of the DICT goes along because the Subrs offset is relative to it.
        ProcessPrivateOperator(aFont, aOffset, aOperator, aArgs, aCount);
    });
}

void TCFFFontEntry::ProcessPrivateOperator(const TByteReader& aFont, int64_t aPrivateOffset,
                                           int32_t aOperator, const double* aArgs, int32_t aCount) {
    // The operators handled below use one operand; without operands the value is 0.
    const double value = aCount > 0 ? aArgs[0] : 0;
    switch (aOperator) {
        case opBlueScale:
            fValues.BlueScale = value;
            break;
        case opForceBold:
            fValues.ForceBold = value == 1;
            break;
        case opSubrs: {
            const int64_t offset = value >= 0 && value <= 2147483647.0 ? int64_t(value) : -1;
            // Counted from the start of the Private DICT, not of the table: with the DICT at 5000
            // and an operand of 120 the INDEX is read at 5120. An operand out of range stays -1
            // and is not added, since the sum could land inside the table.
            TByteReader reader = aFont.From(offset < 0 ? -1 : aPrivateOffset + offset);
            if (reader.Cut())
                RaiseFontException(QStringLiteral("The CFF Subrs lie outside the table."));
            fSubr.LoadFromReader(reader);
            fSubr.CalculateBias(fValues.CharStringType);
            break;
        }
        case opDefaultWidthX:
            fValues.DefaultWidthX = RoundOperand(value);
            break;
        case opNominalWidthX:
            fValues.NominalWidthX = RoundOperand(value);
            break;
        default:
            break;
    }
}

// --- outlines ----------------------------------------------------------------------------

void TCFFFontEntry::GetGlyphOutline(qsizetype aIndex, const TTableCmap* aCmap,
                                    TOutlineElements& aElements) const {
    if (aIndex < 0 || aIndex >= GetGlyphCount())
        RaiseFontExceptionFmt(QStringLiteral("Glyph index %d out of bounds"), {int64_t(aIndex)});
    // The defaults for a font without CID data: its own subroutines and its own matrix.
    const TCFFSubroutines* local = &fSubr;
    const TCM* matrix = &fValues.Matrix2;
    if (fIsCID) {
        // The Font DICT FDSelect names for the glyph brings its subroutines
        // and maybe a matrix of its own.
        const int32_t index = fFDSelect.FontDictOf(aIndex);
        // A glyph whose Font DICT number is out of range still loads, without local subroutines
        // and with the Top DICT's matrix.
        const TCFFFontEntry* fontDict =
            index >= 0 && index < fFDArray.Count() ? fFDArray.Items(index) : nullptr;
        local = fontDict != nullptr ? &fontDict->fSubr : nullptr;
        if (fontDict != nullptr && fontDict->fHasFontMatrix) matrix = &fontDict->fValues.Matrix2;
    }
    // An empty INDEX is passed on as null, so the charstring loader gets one form for "no local
    // subroutines".
    if (local != nullptr && local->GetCount() == 0) local = nullptr;
    TCFFEndcharComposite composite;
    // Fills composite when the glyph ends in an endchar that names a base and an accent character
    // instead of ending plainly.
    fCharStrings.LoadGlyphFromStream(aIndex, local, fParent->GlobalSubrs(), *matrix, aElements,
                                     composite);
    if (!composite.IsComposite) return;
    // The two characters are codes of Adobe's standard encoding and need the cmap to become glyph
    // indexes. Without a cmap both stay -1, and the check below raises.
    const int32_t base = aCmap != nullptr
                             ? aCmap->GetGlyphIndexFromAdobeStandardEncodingVector(composite.bchar)
                             : -1;
    const int32_t accent =
        aCmap != nullptr ? aCmap->GetGlyphIndexFromAdobeStandardEncodingVector(composite.achar)
                         : -1;
    if (base < 0 || accent < 0)
        RaiseFontExceptionFmt(
            QStringLiteral("CFF - Can't create composite for encodings %d and %d."),
            {composite.achar, composite.bchar});
    // The accent's offset is a distance: the matrix's translation does not apply.
    const TCM& m = *matrix;
    // Only the linear part of the matrix is used: with a scale of 2, no skew and an adx of 100, dx
    // is 200.
    const double dx = m[0][0] * composite.adx + m[0][1] * composite.ady;
    const double dy = m[1][0] * composite.adx + m[1][1] * composite.ady;
    // The base glyph comes first and unmoved, then the accent with its offset.
    for (const auto& [glyph, x, y] : {std::tuple{base, 0.0, 0.0}, std::tuple{accent, dx, dy}}) {
        TCompositeMember* member = aElements.AddComponent()->CompositeMember();
        member->AreXYValues = true;
        member->GlyphIndexOrg = glyph;
        member->offsetX = x;
        member->offsetY = y;
    }
}

// --- writing -----------------------------------------------------------------------------

void TCFFFontEntry::SaveTopDict(QByteArray& aOut, int64_t aCharsetOffset,
                                int64_t aCharStringsOffset, int64_t aPrivateSize,
                                int64_t aPrivateOffset) {
    // SaveToBytes calls this method several times, and a text must get the same ID each time; it
    // does, because a known text is found again and not added twice. An empty text writes neither
    // operand nor operator.
    const auto text = [&](const QString& aText, int32_t aOperator) {
        const QString clean = CleanASCIIText(aText);
        if (clean.isEmpty()) return;
        WriteDictInteger(aOut, fParent->SetStringBySID(clean));
        WriteOperator(aOut, aOperator);
    };
    text(fValues.Version, opVersion);
    text(fValues.Copyright, opCopyright);
    text(fValues.FullFontName, opFullName);
    text(fValues.FamilyName, opFamilyName);
    text(fValues.Weight, opWeight);
    if (fValues.IsFixedPitch) {
        WriteDictInteger(aOut, 1);
        WriteOperator(aOut, opIsFixedPitch);
    }
    if (fValues.ItalicAngle != 0) {
        WriteDictReal(aOut, fValues.ItalicAngle);
        WriteOperator(aOut, opItalicAngle);
    }
    // Here and below, a value equal to the format's default is left out, since a reader assumes it
    // when the operator is absent.
    if (fValues.UnderlinePosition != -100) {
        WriteDictInteger(aOut, fValues.UnderlinePosition);
        WriteOperator(aOut, opUnderlinePosition);
    }
    if (fValues.UnderlineThickness != 50) {
        WriteDictInteger(aOut, fValues.UnderlineThickness);
        WriteOperator(aOut, opUnderlineThickness);
    }
    const TRect& box = fValues.FontBBox;
    if (box != TRect{0, 0, 0, 0}) {
        for (const int32_t v : {box.Left, box.Top, box.Right, box.Bottom})
            WriteDictInteger(aOut, v);
        WriteOperator(aOut, opFontBBox);
    }
    // The matrix as given is written, not the scaled Matrix2, so the units per em do not enter the
    // file twice.
    const TCM& m = fValues.FontMatrix;
    if (!IsDefaultFontMatrix(m)) {
        // The same column order that the FontMatrix case of ProcessTopOperator reads: a b c d tx
        // ty.
        for (const double v : {m[0][0], m[1][0], m[0][1], m[1][1], m[0][2], m[1][2]})
            WriteDictReal(aOut, v);
        WriteOperator(aOut, opFontMatrix);
    }
    // The offsets are written in each call, even when they are 0, so between the rounds of
    // SaveToBytes only the length of these integers can change the size of the DICT.
    WriteDictInteger(aOut, int32_t(aCharsetOffset));
    WriteOperator(aOut, opCharset);
    WriteDictInteger(aOut, int32_t(aCharStringsOffset));
    WriteOperator(aOut, opCharStrings);
    // The size goes before the offset, as the Private case of ProcessTopOperator expects.
    WriteDictInteger(aOut, int32_t(aPrivateSize));
    WriteDictInteger(aOut, int32_t(aPrivateOffset));
    WriteOperator(aOut, opPrivate);
}

void TCFFFontEntry::SavePrivateDict(QByteArray& aOut) const {
    // One alignment zone from -15 to the baseline; BlueValues store each edge
    // as the difference to the one before.
    WriteDictInteger(aOut, -15);
    // Stored as a difference, the second edge is -15 + 15 = 0.
    WriteDictInteger(aOut, 15);
    WriteOperator(aOut, opBlueValues);
    const auto real = [&](double aValue, double aDefault, int32_t aOperator) {
        // An exact comparison is enough: a value that differs even slightly from the default is
        // written out, and WriteDictReal keeps it to the last bit.
        if (aValue == aDefault) return;
        WriteDictReal(aOut, aValue);
        WriteOperator(aOut, aOperator);
    };
    real(fValues.BlueScale, 0.039625, opBlueScale);
    real(fValues.BlueShift, 7, opBlueShift);
    real(fValues.BlueFuzz, 1, opBlueFuzz);
    real(fValues.ExpansionFactor, 0.06, opExpansionFactor);
    // Both widths are 0 by default in the format, so a zero needs no operator.
    if (fValues.DefaultWidthX != 0) {
        WriteDictInteger(aOut, fValues.DefaultWidthX);
        WriteOperator(aOut, opDefaultWidthX);
    }
    if (fValues.NominalWidthX != 0) {
        WriteDictInteger(aOut, fValues.NominalWidthX);
        WriteOperator(aOut, opNominalWidthX);
    }
    if (fValues.ForceBold) {
        WriteDictInteger(aOut, 1);
        WriteOperator(aOut, opForceBold);
    }
}

}  // namespace qm
