#include "layout/lookups/ExtensionLookup.h"

#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "layout/LayoutExceptions.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/lookups/LookupRegistry.h"
#include "rtl/Format.h"
#include "rtl/Streams.h"

namespace qm {

TAbstractExtensionLookup::~TAbstractExtensionLookup() = default;

std::unique_ptr<TAbstractFeatureSetLookupSub> TAbstractExtensionLookup::CreateSubTable() {
    return std::make_unique<TAbstractExtensionLookupSub>(FeatureSet(), this);
}

const TLookupFactory& TGPOSExtensionLookup::GetLookupClass(uint16_t aType) const {
    return LayoutLookups().GPOSType(aType);
}

const TLookupFactory& TGSUBExtensionLookup::GetLookupClass(uint16_t aType) const {
    return LayoutLookups().GSUBType(aType);
}

void TAbstractExtensionLookupSub::LoadFromFontStream(TStream& aStream) {
    auto* parent = static_cast<TAbstractExtensionLookup*>(Parent());
    const int64_t start = aStream.Position();
    CheckAvailable(aStream, 8);
    ReadUInt16BE(aStream);  // format: only 1 exists
    const uint16_t type = ReadUInt16BE(aStream);
    const uint32_t offset = ReadUInt32BE(aStream);
    if (parent->Table() == nullptr) {
        // An extension that wraps an extension would lead the reader in a
        // circle: it keeps its place as an unknown lookup.
        if (type == parent->ExtensionLookupType()) {
            TWarningCollector::AddFmt(
                QStringLiteral("Extension lookup wraps lookup type %d, itself an extension; "
                               "read as an unknown lookup"),
                {int32_t(type)});
            parent->SetTable(parent->GetLookupClass(0)(FeatureSet()));
        } else {
            parent->SetTable(parent->GetLookupClass(type)(FeatureSet()));
        }
    }
    TAbstractFeatureSetLookup* table = parent->Table();
    if (table->IsUnknown()) return;
    if (int64_t(offset) >= aStream.Size() - start)
        throw EOTLFTableReaderException(QStringLiteral("Extension offset outside the table"));
    aStream.Seek(start + offset, TSeekOrigin::soBeginning);
    LogString(QStringLiteral("  -- extension lookup subtable position %d"),
              {int32_t(start + offset)});
    TAbstractFeatureSetLookupSub* sub = table->AddSubTable();
    const int64_t before = aStream.Position();
    try {
        sub->LoadFromFontStream(aStream);
    } catch (...) {
        table->SubTables().Remove(sub);
        throw;
    }
    parent->AddInfoOrgStreamSize(aStream.Position() - before);
}

std::unique_ptr<TAbstractFeatureSetLookupSub> TGSUBUnknownLookup::CreateSubTable() {
    return std::make_unique<TGSUBUnknownLookupSub>(FeatureSet(), this);
}

std::unique_ptr<TAbstractFeatureSetLookupSub> TGPOSUnknownLookup::CreateSubTable() {
    return std::make_unique<TGPOSUnknownLookupSub>(FeatureSet(), this);
}

}  // namespace qm
