#pragma once

#include <cstdint>
#include <memory>

#include "layout/lookups/FeatureSetLookup.h"

namespace qm {

// Extension lookups exist only while a table is read: their sub-tables fill
// the wrapped lookup, which the table reader keeps in their place.
class TAbstractExtensionLookup : public TAbstractFeatureSetLookup {
public:
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    ~TAbstractExtensionLookup() override;

    TLookupKind GetLookupType() const override { return TLookupKind::Extension; }
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override;

    TAbstractFeatureSetLookup* Table() const { return fTable.get(); }
    // Hands the wrapped lookup to the caller.
    std::unique_ptr<TAbstractFeatureSetLookup> ExtractTable() { return std::move(fTable); }
    void SetTable(std::unique_ptr<TAbstractFeatureSetLookup> aTable) { fTable = std::move(aTable); }

    // The class of the wrapped lookup for an OpenType lookup type of the table.
    virtual const TLookupFactory& GetLookupClass(uint16_t aType) const = 0;
    // The OpenType lookup type of the extension itself in its table.
    virtual uint16_t ExtensionLookupType() const = 0;

private:
    std::unique_ptr<TAbstractFeatureSetLookup> fTable;
};

class TGPOSExtensionLookup : public TAbstractExtensionLookup {
public:
    using TAbstractExtensionLookup::TAbstractExtensionLookup;
    const TLookupFactory& GetLookupClass(uint16_t aType) const override;
    uint16_t ExtensionLookupType() const override { return 9; }
};

class TGSUBExtensionLookup : public TAbstractExtensionLookup {
public:
    using TAbstractExtensionLookup::TAbstractExtensionLookup;
    const TLookupFactory& GetLookupClass(uint16_t aType) const override;
    uint16_t ExtensionLookupType() const override { return 7; }
};

// ExtensionSubstFormat1 / ExtensionPosFormat1: loads the wrapped sub-table into
// the parent's wrapped lookup; carries nothing itself and writes nothing.
class TAbstractExtensionLookupSub : public TAbstractFeatureSetLookupSub {
public:
    using TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub;
    void LoadFromFontBytes(const TByteReader& aTable) override;
    void SaveToFontStream(TStream&, TTableOptimizer&) override {}
};

// A lookup type its table does not define: it keeps its place in the lookup
// list (so later lookup indexes stay right) with its flags, and nothing else.
class TGSUBUnknownLookup : public TAbstractFeatureSetLookup {
public:
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    bool IsGSUB() const override { return true; }
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override;
};

class TGSUBUnknownLookupSub : public TAbstractFeatureSetLookupSub {
public:
    using TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub;
    bool DeclinesGlyph(TScriptSegment&, const TGlyphContainer*) override { return true; }
    bool AppliesNothing() const override { return true; }
};

class TGPOSUnknownLookup : public TAbstractFeatureSetLookup {
public:
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    bool IsGPOS() const override { return true; }
    std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable() override;
};

class TGPOSUnknownLookupSub : public TAbstractFeatureSetLookupSub {
public:
    using TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub;
    bool DeclinesGlyph(TScriptSegment&, const TGlyphContainer*) override { return true; }
    bool AppliesNothing() const override { return true; }
};

}  // namespace qm
