#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "core/ObjectEx.h"
#include "fontdata/types/Geometry.h"
#include "fontdata/types/Matrix.h"
#include "fontio/cff/CFFCharStrings.h"
#include "fontio/cff/CFFCharset.h"
#include "fontio/cff/CFFIndex.h"
#include "rtl/ObjectList.h"

namespace qm {

class TCFFFont;
class TCFFFontEntry;
class TFontContainer;
class TOutlineElements;
class TTableCmap;

// The values of a font's Top and Private DICTs that the program reads or
// writes, with the defaults of a new font.
struct TCFFDictValues {
    QString Version;
    QString Copyright;
    QString FullFontName;
    QString FamilyName;
    QString Weight;
    bool IsFixedPitch = false;
    double ItalicAngle = 0;
    int32_t UnderlinePosition = -100;
    int32_t UnderlineThickness = 50;
    int32_t CharStringType = 2;
    // Left, Top (the smallest y), Right, Bottom (the largest y): the order of writing.
    TRect FontBBox{0, 0, 0, 0};
    // The FontMatrix as the DICT stores it (charstring units to ems).
    TCM FontMatrix{{{0.001, 0, 0}, {0, 0.001, 0}, {0, 0, 1}}};
    // Charstring units to font units: the FontMatrix scaled by the units per
    // em and rounded to five decimals, as read.
    TCM Matrix2{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    double BlueScale = 0.039625;
    double BlueShift = 7;
    double BlueFuzz = 1;
    double ExpansionFactor = 0.06;
    bool ForceBold = false;
    int32_t DefaultWidthX = 0;
    int32_t NominalWidthX = 0;
};

// The Font DICTs of a CID-keyed font, each a font entry of its own whose
// Private DICT holds that Font DICT's subroutines.
using TCFFFDArray = TObjectList<TCFFFontEntry>;

// One font of a CFF table (the program reads and writes one per table).
class TCFFFontEntry : public TObjectEx {
public:
    explicit TCFFFontEntry(TCFFFont* aParent);
    ~TCFFFontEntry() override;

    TCFFFont* Parent() const { return fParent; }
    TCFFDictValues& Values() { return fValues; }
    const TCFFDictValues& Values() const { return fValues; }
    // The Name INDEX entry.
    const QString& FontName() const { return fFontName; }
    void SetFontName(const QString& aName) { fFontName = aName; }
    // Cleaned to ASCII, then cut to 26 characters.
    void SetFullFontName(const QString& aText);
    bool IsCID() const { return fIsCID; }

    TCFFCharset& CharSet() { return fCharSet; }
    const TCFFCharset& CharSet() const { return fCharSet; }
    TCFFCharStrings& CharStrings() { return fCharStrings; }
    const TCFFCharStrings& CharStrings() const { return fCharStrings; }
    TCFFSubroutines& Subrs() { return fSubr; }
    const TCFFFDArray& FDArray() const { return fFDArray; }
    const TCFFFDSelect& FDSelect() const { return fFDSelect; }
    qsizetype GetGlyphCount() const { return fCharStrings.GetCount(); }

    // The glyph's outline into aElements: contours, or for the accented form
    // of endchar the base and accent glyphs (found through aCmap's Standard
    // Encoding codes) as components. FontException on a broken charstring.
    void GetGlyphOutline(qsizetype aIndex, const TTableCmap* aCmap,
                         TOutlineElements& aElements) const;

    // Reads the Top DICT (or a Font DICT, aIsFontDict) in aDict and what it
    // points at in aFont: CharStrings, FDArray, FDSelect, charset, Private DICT.
    void LoadTopDict(const TByteReader& aFont, TByteReader aDict, bool aIsFontDict);
    // The Private DICT of aSize bytes at aOffset of aFont, and its Subrs.
    void LoadPrivateDict(const TByteReader& aFont, int64_t aOffset, int64_t aSize);

    // The Top DICT with the given offsets; its strings join the font's.
    void SaveTopDict(QByteArray& aOut, int64_t aCharsetOffset, int64_t aCharStringsOffset,
                     int64_t aPrivateSize, int64_t aPrivateOffset);
    void SavePrivateDict(QByteArray& aOut) const;

private:
    void ProcessTopOperator(const TByteReader& aFont, int32_t aOperator, const double* aArgs,
                            int32_t aCount, bool aIsFontDict);
    // Charstring units to font units for aMatrix (ems per charstring unit).
    void SetFontMatrix(const TCM& aMatrix);
    void ProcessPrivateOperator(const TByteReader& aFont, int64_t aPrivateOffset, int32_t aOperator,
                                const double* aArgs, int32_t aCount);

    TCFFFont* fParent;
    TCFFDictValues fValues;
    QString fFontName;
    bool fIsCID = false;
    bool fHasFontMatrix = false;
    TCFFCharset fCharSet;
    TCFFCharStrings fCharStrings;
    TCFFSubroutines fSubr;
    TCFFFDSelect fFDSelect;
    TCFFFDArray fFDArray;
    // Read from the Top DICT, acted on after it.
    int64_t fOffsetCharSet = 0;
    int64_t fOffsetCharStrings = 0;
    int64_t fOffsetFDArray = 0;
    int64_t fOffsetFDSelect = 0;
};

}  // namespace qm
