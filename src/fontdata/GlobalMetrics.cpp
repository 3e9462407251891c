/*
 * Copies, compares and streams a font's global values and name lists. SaveToStream writes the
 * current layout, headed by a sub-version number; LoadFromStream reads that or an older layout,
 * skipping bytes no longer kept and supplying the instruction limits older blocks lack. Equals
 * rests on SaveToStream, so a value left out of the stream would also be left out of comparisons.
 * NameLists fixes one order of the lists for copying, saving and loading alike.
 */
#include "fontdata/GlobalMetrics.h"

#include "fontdata/NameDataTypes.h"
#include "fontdata/StreamPrimitives.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// Written at the head of each block. A change to the layout needs a higher number here and a
// matching test in LoadFromStream, or blocks already saved would be read out of step.
constexpr int32_t kCurrentSubVersion = 5;
// Must equal the number of entries in NameLists: with a larger count the array would end in null
// pointers, which the loops would then call through.
constexpr int kNameListCount = 14;

}  // namespace

TGlobalMetrics::TGlobalMetrics()
    : fFontName(std::make_unique<TSingleNameList>()),
      fNameCopyright(std::make_unique<TSingleNameList>()),
      fNameTrademark(std::make_unique<TSingleNameList>()),
      fNameDescription(std::make_unique<TSingleNameList>()),
      fNameLicense(std::make_unique<TSingleNameList>()),
      fNameLicenseURL(std::make_unique<TSingleNameList>()),
      fNameVendor(std::make_unique<TSingleNameList>()),
      fNameVendorURL(std::make_unique<TSingleNameList>()),
      fNameDesigner(std::make_unique<TSingleNameList>()),
      fNameDesignerURL(std::make_unique<TSingleNameList>()),
      fNameSample(std::make_unique<TSingleNameList>()),
      fNamePaletteBackgroundLight(std::make_unique<TSingleNameList>()),
      fNamePaletteBackgroundDark(std::make_unique<TSingleNameList>()),
      fNameVarPostScriptPrefix(std::make_unique<TSingleNameList>()) {}

// Defined here, where TSingleNameList is a complete type; the header only declares it, and
// unique_ptr cannot delete an incomplete type.
TGlobalMetrics::~TGlobalMetrics() = default;

// aIndex must lie in 0 to 13 and is not checked. The position of a list is its place in the
// stream, so reordering the entries would load saved names into the wrong lists.
TSingleNameList* TGlobalMetrics::NameLists(int aIndex) const {
    TSingleNameList* const lists[kNameListCount] = {fFontName.get(),
                                                    fNameCopyright.get(),
                                                    fNameTrademark.get(),
                                                    fNameDescription.get(),
                                                    fNameLicense.get(),
                                                    fNameLicenseURL.get(),
                                                    fNameVendor.get(),
                                                    fNameVendorURL.get(),
                                                    fNameDesigner.get(),
                                                    fNameDesignerURL.get(),
                                                    fNameSample.get(),
                                                    fNamePaletteBackgroundLight.get(),
                                                    fNamePaletteBackgroundDark.get(),
                                                    fNameVarPostScriptPrefix.get()};
    return lists[aIndex];
}

void TGlobalMetrics::SetLastResort(bool aValue) {
    if (aValue)
        fFlags |= kLastResortFlag;
    else
        fFlags &= ~kLastResortFlag;
}

// Copies the content of the name lists and not their pointers, so both objects keep their own
// lists and references handed out earlier stay valid. A new field has to be added here as well as
// in both stream methods.
void TGlobalMetrics::Assign(const TGlobalMetrics& aSource) {
    if (&aSource == this) return;
    fFontRevision = aSource.fFontRevision;
    fUnitsPerEm = aSource.fUnitsPerEm;
    fCreated = aSource.fCreated;
    fModified = aSource.fModified;
    fLowestRecPPEM = aSource.fLowestRecPPEM;
    fFlags = aSource.fFlags;
    fDataDlng = aSource.fDataDlng;
    fDataSlng = aSource.fDataSlng;
    fMaxZones = aSource.fMaxZones;
    fMaxTwilightPoints = aSource.fMaxTwilightPoints;
    fMaxStorage = aSource.fMaxStorage;
    fMaxFunctionDefs = aSource.fMaxFunctionDefs;
    fMaxInstructionDefs = aSource.fMaxInstructionDefs;
    fMaxStackElements = aSource.fMaxStackElements;
    fMaxSizeOfInstructions = aSource.fMaxSizeOfInstructions;
    fFontEmbedding = aSource.fFontEmbedding;
    fCodePageRange1 = aSource.fCodePageRange1;
    fCodePageRange2 = aSource.fCodePageRange2;
    fUnicodeRange1 = aSource.fUnicodeRange1;
    fUnicodeRange2 = aSource.fUnicodeRange2;
    fUnicodeRange3 = aSource.fUnicodeRange3;
    fUnicodeRange4 = aSource.fUnicodeRange4;
    fVendID = aSource.fVendID;
    fUseTypoMetrics = aSource.fUseTypoMetrics;
    fLowerOpticalPointSize = aSource.fLowerOpticalPointSize;
    fUpperOpticalPointSize = aSource.fUpperOpticalPointSize;
    for (int i = 0; i < kNameListCount; ++i)
        NameLists(i)->Assign(*aSource.NameLists(i));
}

// The creation and modification dates are part of the stream, so two fonts that differ only in a
// date are not equal.
bool TGlobalMetrics::Equals(const TGlobalMetrics& aOther) const {
    TMemoryStream mine;
    TMemoryStream theirs;
    SaveToStream(mine);
    aOther.SaveToStream(theirs);
    return SameMemoryStreams(mine, theirs);
}

// The order of the writes is the file format, and LoadFromStream has to read in the same order.
void TGlobalMetrics::SaveToStream(TStream& aStream) const {
    WriteInteger(aStream, kCurrentSubVersion);
    WriteFixedBE(aStream, fFontRevision);
    WriteInteger(aStream, fUnitsPerEm);
    WriteInt64BE(aStream, fCreated);
    WriteInt64BE(aStream, fModified);
    WriteInteger(aStream, fLowestRecPPEM);
    WriteInteger(aStream, fFlags);
    WriteUTF16BEStringWithLength(aStream, fDataDlng);
    WriteUTF16BEStringWithLength(aStream, fDataSlng);
    // The embedding value follows the seven instruction limits directly; LoadFromStream reads it
    // on its own because older layouts have other bytes around it.
    for (int32_t value :
         {fMaxZones, fMaxTwilightPoints, fMaxStorage, fMaxFunctionDefs, fMaxInstructionDefs,
          fMaxStackElements, fMaxSizeOfInstructions, fFontEmbedding})
        WriteInteger(aStream, value);
    for (uint32_t value : {fCodePageRange1, fCodePageRange2, fUnicodeRange1, fUnicodeRange2,
                           fUnicodeRange3, fUnicodeRange4})
        WriteLongWord(aStream, value);
    WriteTag(aStream, fVendID);
    WriteBoolean(aStream, fUseTypoMetrics);
    WriteInteger(aStream, fLowerOpticalPointSize);
    WriteInteger(aStream, fUpperOpticalPointSize);
    for (int i = 0; i < kNameListCount; ++i)
        NameLists(i)->SaveToStream(aStream);
}

void TGlobalMetrics::LoadFromStream(TStream& aStream, int32_t aVersion) {
    // Passes over bytes of older layouts whose values are no longer kept, so that the next read
    // starts at the right place.
    auto skip = [&aStream](int64_t aCount) { aStream.Seek(aCount, TSeekOrigin::soCurrent); };

    // Stays 0 for project versions 1 to 14, whose blocks carry no sub-version number. Every test
    // for an older layout below then applies: with aVersion 14 the revision is a Double, the
    // limits are the fixed ones and no name lists are read, while aVersion 15 reads the number
    // first.
    int32_t subVersion = 0;
    if (aVersion <= 0 || aVersion > 14) {
        subVersion = ReadInteger(aStream);
        fFontRevision = ReadFixedBE(aStream);
    } else {
        // Project files up to version 14 kept the revision as a Double.
        fFontRevision = TFixedRec::FromRaw(DoubleToFixed(ReadDouble(aStream)));
    }
    fUnitsPerEm = ReadInteger(aStream);
    fCreated = ReadInt64BE(aStream);
    fModified = ReadInt64BE(aStream);
    fLowestRecPPEM = ReadInteger(aStream);
    fFlags = ReadInteger(aStream);
    if (subVersion < 3) skip(12);
    fDataDlng = ReadUTF16BEStringWithLength(aStream);
    fDataSlng = ReadUTF16BEStringWithLength(aStream);
    if (subVersion < 5) {
        // Older blocks had no instruction limits: the values every font got then.
        fMaxZones = 2;
        fMaxTwilightPoints = 500;
        fMaxStorage = 1000;
        fMaxFunctionDefs = 300;
        fMaxInstructionDefs = 0;
        fMaxStackElements = 10000;
        fMaxSizeOfInstructions = 30000;
    } else {
        for (int32_t* value : {&fMaxZones, &fMaxTwilightPoints, &fMaxStorage, &fMaxFunctionDefs,
                               &fMaxInstructionDefs, &fMaxStackElements, &fMaxSizeOfInstructions})
            *value = ReadInteger(aStream);
    }
    // Below sub-version 2 both skips apply, so 4 + 18 = 22 bytes lie before the embedding value
    // and 4 more after it; sub-version 2 has just the 4 before and the 4 after.
    if (subVersion < 3) skip(4);
    if (subVersion < 2) skip(18);
    fFontEmbedding = ReadInteger(aStream);
    if (subVersion < 3) skip(4);
    for (uint32_t* value : {&fCodePageRange1, &fCodePageRange2, &fUnicodeRange1, &fUnicodeRange2,
                            &fUnicodeRange3, &fUnicodeRange4})
        *value = ReadLongWord(aStream);
    fVendID = ReadTag(aStream);
    // Sub-versions up to 3 do not hold this flag, so it keeps the value the object had: true in a
    // new one.
    if (subVersion > 3) fUseTypoMetrics = ReadBoolean(aStream);
    fLowerOpticalPointSize = ReadInteger(aStream);
    fUpperOpticalPointSize = ReadInteger(aStream);
    // Blocks below sub-version 2 end here, and the name lists keep whatever they held before the
    // load.
    if (subVersion > 1)
        for (int i = 0; i < kNameListCount; ++i)
            NameLists(i)->LoadFromStream(aStream);
}

}  // namespace qm
