/*
 * Holds the values and name lists that a font has once, with plain accessors around them and a
 * versioned stream form. The setters store what they are given without checking it or telling
 * anyone. Values are copied through Assign, while the name lists are owned here and handed out by
 * reference for callers to edit in place. Equals compares what SaveToStream writes, so the stream
 * methods, Assign and the fields have to be kept in step.
 */
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "core/ObjectEx.h"
#include "fontdata/types/SfntRecords.h"
#include "fontdata/types/Tag.h"

namespace qm {

class TStream;
class TSingleNameList;

// The values of one font that belong to no glyph and no master, with the name
// lists that are the same for every style of the family. Owned by the font.
class TGlobalMetrics : public TObjectEx {
public:
    // Creates every name list, empty, so the list accessors can be used at once without a null
    // test.
    TGlobalMetrics();
    // Declared here and defined in the source file, because TSingleNameList is incomplete in this
    // header and the unique_ptr members need its full type to delete it.
    ~TGlobalMetrics() override;
    // The lists have a single owner, so copying goes through Assign, which copies into the lists
    // the target already has.
    TGlobalMetrics(const TGlobalMetrics&) = delete;
    TGlobalMetrics& operator=(const TGlobalMetrics&) = delete;

    // Overwrites every value and the content of every name list; assigning an object to itself
    // does nothing.
    void Assign(const TGlobalMetrics& aSource);
    // Compares the stream forms byte by byte.
    bool Equals(const TGlobalMetrics& aOther) const;
    using TObjectEx::Equals;

    // Writes the current layout whatever version the object was loaded from, so an old block is
    // brought up to date by loading and saving it.
    void SaveToStream(TStream& aStream) const;
    // aVersion is the version of the project file that holds the block; 0 or
    // less (and above 14) read the current form.
    void LoadFromStream(TStream& aStream, int32_t aVersion);

    const TFixedRec& FontRevision() const { return fFontRevision; }
    void SetFontRevision(const TFixedRec& aValue) { fFontRevision = aValue; }
    int32_t UnitsPerEm() const { return fUnitsPerEm; }
    void SetUnitsPerEm(int32_t aValue) { fUnitsPerEm = aValue; }
    // head dates as LONGDATETIME seconds.
    int64_t Created() const { return fCreated; }
    // LONGDATETIME counts from midnight at the start of 1904, not from 1970, so a Unix time has to
    // be shifted before it is stored here. Nothing in this class updates either date by itself.
    void SetCreated(int64_t aValue) { fCreated = aValue; }
    int64_t Modified() const { return fModified; }
    void SetModified(int64_t aValue) { fModified = aValue; }
    int32_t LowestRecPPEM() const { return fLowestRecPPEM; }
    void SetLowestRecPPEM(int32_t aValue) { fLowestRecPPEM = aValue; }
    int32_t Flags() const { return fFlags; }
    // Replaces the whole word, the last-resort bit included: SetFlags(0) also makes LastResort()
    // false. To change other bits, start from Flags().
    void SetFlags(int32_t aValue) { fFlags = aValue; }
    // head flags bit 14.
    bool LastResort() const { return (fFlags & kLastResortFlag) != 0; }
    // Changes its own bit only: flags of 0x000B become 0x400B with true and 0x000B again with
    // false.
    void SetLastResort(bool aValue);
    // The meta table's design and supported language tags.
    const QString& DataDlng() const { return fDataDlng; }
    void SetDataDlng(const QString& aValue) { fDataDlng = aValue; }
    const QString& DataSlng() const { return fDataSlng; }
    void SetDataSlng(const QString& aValue) { fDataSlng = aValue; }

    // This limit and the six after it are saved from sub-version 5 on; blocks without them get
    // fixed values on loading.
    int32_t MaxZones() const { return fMaxZones; }
    void SetMaxZones(int32_t aValue) { fMaxZones = aValue; }
    int32_t MaxTwilightPoints() const { return fMaxTwilightPoints; }
    void SetMaxTwilightPoints(int32_t aValue) { fMaxTwilightPoints = aValue; }
    int32_t MaxStorage() const { return fMaxStorage; }
    void SetMaxStorage(int32_t aValue) { fMaxStorage = aValue; }
    int32_t MaxFunctionDefs() const { return fMaxFunctionDefs; }
    void SetMaxFunctionDefs(int32_t aValue) { fMaxFunctionDefs = aValue; }
    int32_t MaxInstructionDefs() const { return fMaxInstructionDefs; }
    void SetMaxInstructionDefs(int32_t aValue) { fMaxInstructionDefs = aValue; }
    int32_t MaxStackElements() const { return fMaxStackElements; }
    void SetMaxStackElements(int32_t aValue) { fMaxStackElements = aValue; }
    int32_t MaxSizeOfInstructions() const { return fMaxSizeOfInstructions; }
    void SetMaxSizeOfInstructions(int32_t aValue) { fMaxSizeOfInstructions = aValue; }

    int32_t FontEmbedding() const { return fFontEmbedding; }
    void SetFontEmbedding(int32_t aValue) { fFontEmbedding = aValue; }
    uint32_t CodePageRange1() const { return fCodePageRange1; }
    void SetCodePageRange1(uint32_t aValue) { fCodePageRange1 = aValue; }
    uint32_t CodePageRange2() const { return fCodePageRange2; }
    void SetCodePageRange2(uint32_t aValue) { fCodePageRange2 = aValue; }
    uint32_t UnicodeRange1() const { return fUnicodeRange1; }
    void SetUnicodeRange1(uint32_t aValue) { fUnicodeRange1 = aValue; }
    uint32_t UnicodeRange2() const { return fUnicodeRange2; }
    void SetUnicodeRange2(uint32_t aValue) { fUnicodeRange2 = aValue; }
    uint32_t UnicodeRange3() const { return fUnicodeRange3; }
    void SetUnicodeRange3(uint32_t aValue) { fUnicodeRange3 = aValue; }
    uint32_t UnicodeRange4() const { return fUnicodeRange4; }
    void SetUnicodeRange4(uint32_t aValue) { fUnicodeRange4 = aValue; }
    const TTag& VendID() const { return fVendID; }
    void SetVendID(const TTag& aValue) { fVendID = aValue; }
    bool UseTypoMetrics() const { return fUseTypoMetrics; }
    void SetUseTypoMetrics(bool aValue) { fUseTypoMetrics = aValue; }
    int32_t LowerOpticalPointSize() const { return fLowerOpticalPointSize; }
    void SetLowerOpticalPointSize(int32_t aValue) { fLowerOpticalPointSize = aValue; }
    int32_t UpperOpticalPointSize() const { return fUpperOpticalPointSize; }
    void SetUpperOpticalPointSize(int32_t aValue) { fUpperOpticalPointSize = aValue; }

    // The typographic family (name ID 16).
    TSingleNameList& FontName() const { return *fFontName; }
    // Each of these accessors returns the owned list itself, so names can be changed even through
    // a const TGlobalMetrics. The reference is good as long as this object lives; Assign and
    // LoadFromStream change the list behind it.
    TSingleNameList& NameCopyright() const { return *fNameCopyright; }
    TSingleNameList& NameTrademark() const { return *fNameTrademark; }
    TSingleNameList& NameDescription() const { return *fNameDescription; }
    TSingleNameList& NameLicense() const { return *fNameLicense; }
    TSingleNameList& NameLicenseURL() const { return *fNameLicenseURL; }
    TSingleNameList& NameVendor() const { return *fNameVendor; }
    TSingleNameList& NameVendorURL() const { return *fNameVendorURL; }
    TSingleNameList& NameDesigner() const { return *fNameDesigner; }
    TSingleNameList& NameDesignerURL() const { return *fNameDesignerURL; }
    TSingleNameList& NameSample() const { return *fNameSample; }
    TSingleNameList& NamePaletteBackgroundLight() const { return *fNamePaletteBackgroundLight; }
    TSingleNameList& NamePaletteBackgroundDark() const { return *fNamePaletteBackgroundDark; }
    TSingleNameList& NameVarPostScriptPrefix() const { return *fNameVarPostScriptPrefix; }

    // Bit 14 as a mask: 1 << 14 = 0x4000.
    static constexpr int32_t kLastResortFlag = 0x4000;

private:
    // The fourteen name lists in stream order.
    TSingleNameList* NameLists(int aIndex) const;

    // The plain values stand in the order SaveToStream writes them. The initial values below are
    // those of a new object; LoadFromStream replaces them, except where an older block has no
    // value to give.
    TFixedRec fFontRevision;
    int32_t fUnitsPerEm = 0;
    int64_t fCreated = 0;
    int64_t fModified = 0;
    int32_t fLowestRecPPEM = 7;
    int32_t fFlags = 0;
    QString fDataDlng;
    QString fDataSlng;
    // A new object starts with all seven limits at 0, which differs from what a block below
    // sub-version 5 gets on loading: 2, 500, 1000, 300, 0, 10000 and 30000.
    int32_t fMaxZones = 0;
    int32_t fMaxTwilightPoints = 0;
    int32_t fMaxStorage = 0;
    int32_t fMaxFunctionDefs = 0;
    int32_t fMaxInstructionDefs = 0;
    int32_t fMaxStackElements = 0;
    int32_t fMaxSizeOfInstructions = 0;
    int32_t fFontEmbedding = 8;
    uint32_t fCodePageRange1 = 0;
    uint32_t fCodePageRange2 = 0;
    uint32_t fUnicodeRange1 = 0;
    uint32_t fUnicodeRange2 = 0;
    uint32_t fUnicodeRange3 = 0;
    uint32_t fUnicodeRange4 = 0;
    TTag fVendID;
    // The initial value also serves as the answer for blocks up to sub-version 3, which do not
    // store the flag, when they are loaded into a new object.
    bool fUseTypoMetrics = true;
    int32_t fLowerOpticalPointSize = 0;
    int32_t fUpperOpticalPointSize = 0;
    // Set in the constructor and not replaced afterwards, so the accessors dereference them
    // without a test. A further list needs a member here, its creation in the constructor, a place
    // in NameLists and a higher count, and it changes the stream layout.
    std::unique_ptr<TSingleNameList> fFontName;
    std::unique_ptr<TSingleNameList> fNameCopyright;
    std::unique_ptr<TSingleNameList> fNameTrademark;
    std::unique_ptr<TSingleNameList> fNameDescription;
    std::unique_ptr<TSingleNameList> fNameLicense;
    std::unique_ptr<TSingleNameList> fNameLicenseURL;
    std::unique_ptr<TSingleNameList> fNameVendor;
    std::unique_ptr<TSingleNameList> fNameVendorURL;
    std::unique_ptr<TSingleNameList> fNameDesigner;
    std::unique_ptr<TSingleNameList> fNameDesignerURL;
    std::unique_ptr<TSingleNameList> fNameSample;
    std::unique_ptr<TSingleNameList> fNamePaletteBackgroundLight;
    std::unique_ptr<TSingleNameList> fNamePaletteBackgroundDark;
    std::unique_ptr<TSingleNameList> fNameVarPostScriptPrefix;
};

}  // namespace qm
