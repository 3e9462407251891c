/*
 * Reads, writes and fills the table that holds a font's glyph count and the limits a rasteriser
 * sizes its memory by. Loading and saving go through one list of member pointers, so the file
 * order is stated once and Assign copies the same fields. ExportData fills the table from the font
 * model and picks the version, which then decides how much SaveToStream writes.
 * GlobalMetricsImport is the way back and hands over only the limits that concern instructions.
 */
#include "fontio/tables/TableMaxp.h"

#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/types/Numbers.h"

namespace qm {

TTableMaxp::TTableMaxp(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTableTag(aTableTag, TTag("maxp"), "TTableMaxp");
    // SaveToStream raises for any version but 0.5 and 1.0, so a new table starts with one it can
    // write.
    fVersion = TFixedRec::FromRaw(kVersion10);
}

namespace {

// The thirteen version-1.0 fields in file order.
constexpr uint16_t TTableMaxp::*kLimits[] = {&TTableMaxp::maxPoints,
                                             &TTableMaxp::maxContours,
                                             &TTableMaxp::maxCompositePoints,
                                             &TTableMaxp::maxCompositeContours,
                                             &TTableMaxp::maxZones,
                                             &TTableMaxp::maxTwilightPoints,
                                             &TTableMaxp::maxStorage,
                                             &TTableMaxp::maxFunctionDefs,
                                             &TTableMaxp::maxInstructionDefs,
                                             &TTableMaxp::maxStackElements,
                                             &TTableMaxp::maxSizeOfInstructions,
                                             &TTableMaxp::maxComponentElements,
                                             &TTableMaxp::maxComponentDepth};

}  // namespace

void TTableMaxp::LoadFromStream(TStream& aStream) {
    const QByteArray bytes = ReadTableBytes(aStream);
    TByteReader r(bytes);
    RequireBytes(r, kVersion05Size);
    fVersion = r.FixedRec();
    fNumGlyphs = r.U16();
    // The major number alone is tested, so any 0.x table counts as one without limits. Zeroing
    // them clears what an earlier load left.
    if (fVersion.Major == 0) {
        for (auto field : kLimits)
            this->*field = 0;
    } else if (fVersion.Raw() == kVersion10) {
        // The first 6 bytes are already read, so 32 - 6 = 26 more must follow: two for each of the
        // thirteen limits.
        RequireBytes(r, kVersion10Size - kVersion05Size);
        for (auto field : kLimits)
            this->*field = r.U16();
    } else {
        // An unknown version only warns: the glyph count just read is kept and the limits stay as
        // they were.
        TWarningCollector::AddFmt(QStringLiteral("Unknown maxp table version (%d,%d)"),
                                  {int(fVersion.Major), int(fVersion.Minor)});
    }
    // A 0.5 table saved straight after loading is therefore written in the 32-byte form with zero
    // limits, unless ExportData chooses the version again.
    fVersion = TFixedRec::FromRaw(kVersion10);
}

void TTableMaxp::SaveToStream(TStream& aStream) {
    const int32_t version = fVersion.Raw();
    // Tested before the first write, so a refused version leaves nothing in the stream.
    if (version != kVersion05 && version != kVersion10)
        RaiseFontExceptionFmt(QStringLiteral("Unknown maxp table version (%d,%d)"),
                              {int(fVersion.Major), int(fVersion.Minor)});
    WriteFixedBE(aStream, fVersion);
    WriteUInt16BE(aStream, fNumGlyphs);
    if (version == kVersion05) return;
    for (auto field : kLimits)
        WriteUInt16BE(aStream, this->*field);
}

void TTableMaxp::ExportData(const TGlobalMetrics& aGlobalMetrics,
                            const TCalculatedProperties& aCalculatedProperties, int32_t aGlyphCount,
                            bool aAsCFF, bool aIncludeHinting) {
    const TCalculatedProperties& calc = aCalculatedProperties;
    // The limits below are filled for CFF as well, but SaveToStream stops before them at version
    // 0.5.
    fVersion = TFixedRec::FromRaw(aAsCFF ? kVersion05 : kVersion10);
    fNumGlyphs = ClampToWord(aGlyphCount);
    maxPoints = ClampToWord(calc.MaxPoints);
    maxContours = ClampToWord(calc.MaxContours);
    maxCompositePoints = ClampToWord(calc.MaxCompositePoints);
    maxCompositeContours = ClampToWord(calc.MaxCompositeContours);
    if (aIncludeHinting) {
        maxZones = ClampToWord(aGlobalMetrics.MaxZones());
        maxTwilightPoints = ClampToWord(aGlobalMetrics.MaxTwilightPoints());
        maxStorage = ClampToWord(aGlobalMetrics.MaxStorage());
        maxFunctionDefs = ClampToWord(aGlobalMetrics.MaxFunctionDefs());
        maxInstructionDefs = ClampToWord(aGlobalMetrics.MaxInstructionDefs());
        maxStackElements = ClampToWord(aGlobalMetrics.MaxStackElements());
        // Unlike the other instruction limits, this one comes from the calculated properties, not
        // from the global metrics.
        maxSizeOfInstructions = ClampToWord(calc.MaxSizeOfInstructions);
    } else {
        // Without instructions nothing needs storage, functions or stack, but the zone count may
        // not drop to 0.
        maxZones = 1;
        maxTwilightPoints = 0;
        maxStorage = 0;
        maxFunctionDefs = 0;
        maxInstructionDefs = 0;
        maxStackElements = 0;
        maxSizeOfInstructions = 0;
    }
    // Only one or two zones exist; anything else would be refused by rasterisers.
    if (maxZones == 0 || maxZones > 2) maxZones = 1;
    maxComponentElements = ClampToWord(calc.MaxComponentElements);
    maxComponentDepth = ClampToWord(calc.MaxComponentDepth);
}

// Values pass unchanged, so a 0.5 table hands over 0 zones; a later ExportData with hinting turns
// that 0 into 1. Point, contour and component limits stay behind because ExportData takes them
// from the calculated properties.
void TTableMaxp::GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const {
    aGlobalMetrics.SetMaxZones(maxZones);
    aGlobalMetrics.SetMaxTwilightPoints(maxTwilightPoints);
    aGlobalMetrics.SetMaxStorage(maxStorage);
    aGlobalMetrics.SetMaxFunctionDefs(maxFunctionDefs);
    aGlobalMetrics.SetMaxInstructionDefs(maxInstructionDefs);
    aGlobalMetrics.SetMaxStackElements(maxStackElements);
    aGlobalMetrics.SetMaxSizeOfInstructions(maxSizeOfInstructions);
}

void TTableMaxp::Assign(const TTableMaxp& aSource) {
    fVersion = aSource.fVersion;
    fNumGlyphs = aSource.fNumGlyphs;
    for (auto field : kLimits)
        this->*field = aSource.*field;
}

}  // namespace qm
