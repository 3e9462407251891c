#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// Lists of glyph names written with ranges: "a-z", "uni0041-uni005A", "zero.osf-nine.osf".
namespace qm {

enum TLoopType : uint8_t { ltNone, ltChar, ltDigit, ltNumber, ltHex };

struct TLoopInfo {
    TLoopType vLoopType = ltNone;
    int32_t vLength = 0;  // digits of the number part
    int32_t vFirst = -1;
    int32_t vLast = -1;
    QString vBefore;  // text before and after the varying part
    QString vAfter;

    void Init();
    // The name of value aValue of the range.
    QString NameOf(int32_t aValue) const;
};

// True when the text was read whole, False when the result reached 10000 names.
bool ExpandGlyphNameRanges(const QStringList& aLines, QStringList& aResult);
// Names separated by single blanks, runs of three or more written as ranges.
QString CompressGlyphNameList(const QStringList& aList);
// Whether the two names are the ends of a range, and of which kind.
bool DetectRange(const QString& aFirst, const QString& aLast, TLoopInfo& aInfo);
QString DigitName(QChar aChar);
int32_t DigitNameValue(const QString& aName);

}  // namespace qm
