/*
 * Carries the 54-byte font header between a stream, its public fields and the global metrics.
 * Loading and saving go through the fields in the same order, which is the table's layout, so a
 * change to one must be made in the other. MetricsExport also takes the style bits from an
 * instance and the box from calculated properties; GlobalMetricsImport hands back neither.
 */
#include "fontio/tables/TableHead.h"

#include <algorithm>

#include "fontdata/ByteReader.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/StreamPrimitives.h"
#include "rtl/DateTime.h"
#include "variations/designspace/VarInstances.h"

namespace qm {

TTableHead::TTableHead(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTableTag(aTableTag, TTag("head"), "TTableHead");
    fVersion.Major = 1;
    fFontRevision.Major = 1;
    Created = DateTimeToLongDateTime(NowUTC());
    // Copied rather than read from the clock again, so a new table has two equal dates.
    Modified = Created;
}

void TTableHead::LoadFromStream(TStream& aStream) {
    const QByteArray bytes = ReadTableBytes(aStream);
    TByteReader r(bytes);
    // Checked before the first assignment, so a short table leaves the fields as they were and the
    // reads below need no checks.
    RequireBytes(r, kSize);
    fVersion = r.FixedRec();
    fFontRevision = r.FixedRec();
    fCheckSumAdjustment = r.U32();
    fMagicNumber = r.U32();
    fFlags = r.U16();
    fUnitsPerEm = r.U16();
    Created = r.I64();
    Modified = r.I64();
    xMin = r.I16();
    yMin = r.I16();
    xMax = r.I16();
    yMax = r.I16();
    MacStyle = r.U16();
    LowestRecPPEM = r.U16();
    fFontDirectionHint = r.I16();
    IndexToLocFormat = r.I16();
    fGlyphDataFormat = r.I16();
}

void TTableHead::SaveToStream(TStream& aStream) {
    // These four fields are set to constants whatever was loaded, and the object keeps them after
    // saving.
    fVersion = TFixedRec{0, 1};
    fMagicNumber = kMagicNumber;
    fFontDirectionHint = 2;
    fGlyphDataFormat = 0;
    WriteFixedBE(aStream, fVersion);
    WriteFixedBE(aStream, fFontRevision);
    // Written as held; this method does not work it out from the bytes.
    WriteUInt32BE(aStream, fCheckSumAdjustment);
    WriteUInt32BE(aStream, fMagicNumber);
    WriteUInt16BE(aStream, fFlags);
    WriteUInt16BE(aStream, fUnitsPerEm);
    WriteInt64BE(aStream, Created);
    WriteInt64BE(aStream, Modified);
    WriteInt16BE(aStream, xMin);
    WriteInt16BE(aStream, yMin);
    WriteInt16BE(aStream, xMax);
    WriteInt16BE(aStream, yMax);
    WriteUInt16BE(aStream, MacStyle);
    WriteUInt16BE(aStream, LowestRecPPEM);
    WriteInt16BE(aStream, fFontDirectionHint);
    WriteInt16BE(aStream, IndexToLocFormat);
    WriteInt16BE(aStream, fGlyphDataFormat);
}

void TTableHead::MetricsExport(const TGlobalMetrics& aGlobalMetrics,
                               const TVarInstance& aVarInstance,
                               const TCalculatedProperties& aCalculatedProperties) {
    fFontRevision = aGlobalMetrics.FontRevision();
    fUnitsPerEm = ClampToWord(aGlobalMetrics.UnitsPerEm());
    Created = aGlobalMetrics.Created();
    Modified = aGlobalMetrics.Modified();
    fFlags = ClampToWord(aGlobalMetrics.Flags());
    // The lower limit is applied in 64 bits before the value is narrowed: 0 becomes 7, while 12
    // stays 12.
    LowestRecPPEM = ClampToWord(std::max<int64_t>(aGlobalMetrics.LowestRecPPEM(), 7));

    // macStyle bits from the OS/2 selection bits they mirror.
    const uint32_t selection = uint32_t(aVarInstance.Selection());
    // Built from zero, so earlier style bits do not survive. A selection of 0x21 has bits 0 and 5
    // set and gives 2 | 1 = 3.
    uint16_t style = 0;
    if (IsBitSet(selection, 5)) style |= 1;  // bold
    if (IsBitSet(selection, 0)) style |= 2;  // italic
    if (IsBitSet(selection, 1)) style |= 4;  // underscore
    if (IsBitSet(selection, 3)) style |= 8;  // outlined
    MacStyle = style;

    const TRect box = DoubleRectToRect(aCalculatedProperties.BoundingBoxInfo.BoundingBox);
    xMin = ClampToSmallInt(box.Left);
    // The rectangle's Top has to carry the smaller y, although font coordinates grow upwards.
    yMin = ClampToSmallInt(box.Top);
    xMax = ClampToSmallInt(box.Right);
    yMax = ClampToSmallInt(box.Bottom);
}

void TTableHead::GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const {
    aGlobalMetrics.SetFontRevision(fFontRevision);
    aGlobalMetrics.SetUnitsPerEm(fUnitsPerEm);
    aGlobalMetrics.SetCreated(Created);
    aGlobalMetrics.SetModified(Modified);
    aGlobalMetrics.SetLowestRecPPEM(LowestRecPPEM);
    aGlobalMetrics.SetFlags(fFlags);
}

}  // namespace qm
