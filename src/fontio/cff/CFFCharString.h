#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "fontio/cff/CFFDataTypes.h"

namespace qm {

class TContour;

// Encodes one glyph's cubic contours as a Type 2 charstring: one move per
// contour, lines and curves as relative operators, neighbouring operators of
// one kind sharing an operator byte, the width first where it differs from
// the default, endchar last. No hints, no subroutines.
class TCFFCharString {
public:
    // aContours are the glyph's paths in order; aGlyphName names the glyph in errors.
    TCFFCharString(const std::vector<TContour*>& aContours, double aAdvanceWidth,
                   int32_t aDefaultWidthX, int32_t aNominalWidthX, const QString& aGlyphName);

    // A contour whose off-curve points do not come in pairs before an
    // on-curve point raises FontException naming the glyph; a delta beyond
    // -32768..32767 raises Exception "Can't store this value %d".
    void SaveToBytes(QByteArray& aOut);

private:
    // Starts an operator with aCount arguments, sharing the pending operator's
    // byte when the two can; the arguments follow with Argument.
    void BeginOperator(TType2Operator aOperator, int32_t aCount);
    void Argument(int32_t aValue);
    void FlushOperator();
    void WriteWidthOnce();
    void EncodeContour(const TContour& aContour);

    const std::vector<TContour*>& fContours;
    int32_t fWidth;
    int32_t fDefaultWidthX;
    int32_t fNominalWidthX;
    QString fGlyphName;
    QByteArray* fOut = nullptr;
    TType2Operator fCurrentOperator = tt2NoOperator;
    int32_t fArgumentCount = 0;
    bool fNeedToStoreWidth = true;
    int32_t fX = 0;
    int32_t fY = 0;
};

}  // namespace qm
