/*
 * Reads and writes the eight-byte DSIG header, and loads TSIV text line by line into a string
 * list.
 */
#include "fontio/tables/TableDSIG.h"

#include "fontdata/ByteReader.h"
#include "fontdata/StreamPrimitives.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"

namespace qm {

TTableDSIG::TTableDSIG(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTableTag(aTableTag, "DSIG", "TTableDSIG");
}

// The fields are assigned before the cut check, so a table that is too short raises with them
// already overwritten.
void TTableDSIG::LoadFromStream(TStream& aStream) {
    const QByteArray bytes = ReadTableBytes(aStream);
    TByteReader r(bytes);
    FTableVersionNumber = r.U32();
    FNumSigs = r.U16();
    FFlag = r.U16();
    RaiseIfCut(r);
}

void TTableDSIG::SaveToStream(TStream& aStream) {
    WriteUInt32BE(aStream, FTableVersionNumber);
    WriteUInt16BE(aStream, FNumSigs);
    WriteUInt16BE(aStream, FFlag);
}

void TTableTSIV::LoadFromStream(TStream& aStream) {
    TStringList lines;
    lines.LoadFromStream(aStream);
    // Cleared first, so loading again replaces the lines.
    fData.clear();
    for (int i = 0; i < lines.Count(); ++i)
        fData << lines[i];
}

}  // namespace qm
