#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "rtl/Exceptions.h"

namespace qm {

class TCharacterSelection;
class TStream;

QM_DECLARE_EXCEPTION(EFontTemplateException, Exception);

// The largest grid a template may have in either direction. Beyond it the cell
// arithmetic of printing and generation loses its meaning (cells of a pixel or
// less on a 600-dpi page) and products of page, row and column counts could
// overflow.
inline constexpr int32_t MaxTemplateColumns = 100;
inline constexpr int32_t MaxTemplateRows = 100;
// Names are cut to this many UTF-16 units.
inline constexpr qsizetype MaxTemplateNameLength = 32;

// One printable grid of character cells: its size, the code point of every
// cell, the optional signature cells, the OS/2 ranges the generated font gets
// and the vertical bands that printing draws and generation measures.
class TFontTemplate {
public:
    TFontTemplate();
    ~TFontTemplate();
    TFontTemplate(const TFontTemplate&) = delete;
    TFontTemplate& operator=(const TFontTemplate&) = delete;

    // Every field but the name, the grid size and the old caption ratio back to
    // its default.
    void Clear();
    // Copies through the document form: ReadOnly is not copied, Version becomes 2.
    void Assign(const TFontTemplate& aSource);

    const QString& Name() const { return FName; }
    // Cut to 32 UTF-16 units (before a surrogate pair that the cut would split),
    // then trimmed of blanks and control characters at both ends.
    void SetName(const QString& aValue);

    // One template document (UTF-8 XML). Reading refuses a document type
    // declaration, unknown elements, bad numbers and grids outside 1 ..
    // MaxTemplateColumns x 1 .. MaxTemplateRows.
    void LoadFromStream(TStream& aStream);
    void SaveToStream(TStream& aStream);
    void LoadFromFile(const QString& aFileName);
    void SaveToFile(const QString& aFileName);

    // True when the grid size is one that printing and generation can handle.
    bool ValidDimensions() const;
    // Raises EFontTemplateException unless ValidDimensions.
    void CheckDimensions() const;

    // 0 .. SignatureColSpan - 1 inside the signature span, else -1. aPageIndex
    // counts from 1, aXCount (column) and aYCount (row) from 0.
    int32_t PartOfSignature(int32_t aPageIndex, int32_t aXCount, int32_t aYCount) const;

    int32_t NumPages() const;
    int32_t SignatureColSpan() const;
    QString Title() const;
    bool Signature() const;
    double PageHeader() const;
    int32_t PageRatioTotal() const;
    double CellRatioCaptionTop() const;
    int32_t CellRatioTotal() const;
    double HeightCap() const;
    double Heightx() const;
    double HeightBaseline() const;
    double HeightDescent() const;

    TCharacterSelection& Characters() const { return *fCharacters; }

    int32_t Version = 1;
    int32_t CellRatioTopHeader_Old = 0;
    int32_t FSignatureColSpan = 4;
    bool ReadOnly = false;
    int32_t TableColumns = 10;
    int32_t TableRows = 11;
    int64_t SignatureCodepoint = 0;
    bool SignatureOnFirstPage = true;
    bool IsSymbol = false;
    uint32_t ulUnicodeRange1 = 0;
    uint32_t ulUnicodeRange2 = 0;
    uint32_t ulUnicodeRange3 = 0;
    uint32_t ulUnicodeRange4 = 0;
    uint32_t ulCodePageRange1 = 1;
    uint32_t ulCodePageRange2 = 0;
    bool AutoCalcUnicodeRanges = true;
    bool AutoCalcCodePageRanges = true;
    int32_t PageRatioTopHeader = 1;
    int32_t PageRatioHeaderBottom = 15;
    int32_t CellCaptionPosition = 0;
    double CellRatioCaption = 20.0;
    int32_t CellRatioHeaderAscender = 24;
    int32_t CellRatioAscenderxHeight = 12;
    int32_t CellRatioxHeightBaseline = 20;
    int32_t CellRatioBaselineDescender = 14;
    int32_t CellRatioDescenderBottom = 10;

private:
    // A guide-line height (fraction from the cell top) with the caption band applied.
    double ApplyCaption(double aValue) const;

    QString FName;
    std::unique_ptr<TCharacterSelection> fCharacters;
};

// The code point printed in and generated from one cell; -1 for a cell
// without a character. aPage counts from 1.
int32_t TemplateCellCodepoint(const TFontTemplate& aTemplate, int32_t aPage, int32_t aColumn,
                              int32_t aRow);

// Length units of the print margins: 0 inch, 1 centimetre, 2 millimetre.
double MeasurementUnitIncrement(int32_t aUnit);
int32_t MeasurementUnitDecimals(int32_t aUnit);
QString MeasurementUnitName(int32_t aUnit);
double ConvertMeasurement(int32_t aFromUnit, int32_t aToUnit, double aValue);

}  // namespace qm
