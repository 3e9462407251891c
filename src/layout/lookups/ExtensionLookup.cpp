/*
 * Reads extension lookups by loading the wrapped data straight into the lookup they stand for. The
 * first sub-table picks the class of that lookup from the GPOS or GSUB registry and creates it in
 * the parent, and each further one adds a sub-table to it. Lookups of unknown type get sub-tables
 * that do nothing.
 */
#include "layout/lookups/ExtensionLookup.h"

#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "layout/LayoutExceptions.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/lookups/LookupRegistry.h"
#include "rtl/Format.h"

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

void TAbstractExtensionLookupSub::LoadFromFontBytes(const TByteReader& aTable) {
    auto* parent = static_cast<TAbstractExtensionLookup*>(Parent());
    TByteReader reader = aTable;
    RequireBytes(reader, 8);
    reader.Skip(2);  // format: only 1 exists
    const uint16_t type = reader.U16();
    const uint32_t offset = reader.U32();
    // Only the first sub-table decides the class; the type of later ones is not compared with it.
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
    // An unknown lookup gets no sub-table, and the offset is not looked at.
    if (table->IsUnknown()) return;
    // The offset counts from the start of the extension sub-table, hence aTable and not the
    // advanced reader.
    if (int64_t(offset) >= aTable.Size())
        throw EOTLFTableReaderException(QStringLiteral("Extension offset outside the table"));
    TAbstractFeatureSetLookupSub* sub = table->AddSubTable();
    try {
        sub->LoadFromFontBytes(aTable.From(offset));
    } catch (...) {
        // Takes the half-read sub-table out again before the error goes on.
        table->SubTables().Remove(sub);
        throw;
    }
}

std::unique_ptr<TAbstractFeatureSetLookupSub> TGSUBUnknownLookup::CreateSubTable() {
    return std::make_unique<TGSUBUnknownLookupSub>(FeatureSet(), this);
}

std::unique_ptr<TAbstractFeatureSetLookupSub> TGPOSUnknownLookup::CreateSubTable() {
    return std::make_unique<TGPOSUnknownLookupSub>(FeatureSet(), this);
}

}  // namespace qm
