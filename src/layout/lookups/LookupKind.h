#pragma once

#include <QString>
#include <cstdint>
#include <memory>

// The kinds of lookup of the layout model.
namespace qm {

class TAbstractFeatureSetLookup;
class TOpenTypeFeatureSet;

// Project files and copies store a lookup's kind as this number (its low
// byte), so a kind keeps its number for good. GPOS kinds lie from 1 to 8,
// GSUB kinds from 11 to 17. A new lookup type adds its kind here, the
// declaration of its maker and its row to kLookupKinds below; its own unit
// defines the maker. Nothing else names it: the registry is filled from the
// rows.
enum class TLookupKind : int32_t {
    Unknown = 0,
    SingleAdjustment = 1,
    PairAdjustment = 2,
    MarkToBase = 3,
    MarkToMark = 4,
    ChainedContextPositioning = 5,
    MarkToLigature = 6,
    CursiveAttachment = 7,
    ContextPositioning = 8,
    SingleSubstitution = 11,
    MultipleSubstitution = 12,
    Alternate = 13,
    Ligature = 14,
    ChainingContext = 15,
    Context = 16,
    ReverseChainingContext = 17,
    Extension = 255,
};

// Makes an empty lookup of one kind in aSet.
using TNewLookup = std::unique_ptr<TAbstractFeatureSetLookup> (*)(TOpenTypeFeatureSet* aSet);

// The makers of the model's lookup classes, each defined beside its class.
std::unique_ptr<TAbstractFeatureSetLookup> NewSingleAdjustmentLookup(TOpenTypeFeatureSet* aSet);
std::unique_ptr<TAbstractFeatureSetLookup> NewPairAdjustmentLookup(TOpenTypeFeatureSet* aSet);
std::unique_ptr<TAbstractFeatureSetLookup> NewMarkToBaseLookup(TOpenTypeFeatureSet* aSet);
std::unique_ptr<TAbstractFeatureSetLookup> NewMarkToMarkLookup(TOpenTypeFeatureSet* aSet);
std::unique_ptr<TAbstractFeatureSetLookup> NewChainedContextPositioningLookup(
    TOpenTypeFeatureSet* aSet);
std::unique_ptr<TAbstractFeatureSetLookup> NewMarkToLigatureLookup(TOpenTypeFeatureSet* aSet);
std::unique_ptr<TAbstractFeatureSetLookup> NewCursiveAttachmentLookup(TOpenTypeFeatureSet* aSet);
std::unique_ptr<TAbstractFeatureSetLookup> NewSingleSubstitutionLookup(TOpenTypeFeatureSet* aSet);
std::unique_ptr<TAbstractFeatureSetLookup> NewMultipleSubstitutionLookup(TOpenTypeFeatureSet* aSet);
std::unique_ptr<TAbstractFeatureSetLookup> NewAlternateLookup(TOpenTypeFeatureSet* aSet);
std::unique_ptr<TAbstractFeatureSetLookup> NewLigatureLookup(TOpenTypeFeatureSet* aSet);
std::unique_ptr<TAbstractFeatureSetLookup> NewChainingContextLookup(TOpenTypeFeatureSet* aSet);
std::unique_ptr<TAbstractFeatureSetLookup> NewReverseChainingContextLookup(
    TOpenTypeFeatureSet* aSet);

// What a kind stands for in a font file and on screen.
struct TLookupKindRow {
    TLookupKind Kind;
    const char* Name;
    bool GSUB;
    // The lookup type in its table; 0 for none.
    int Number;
    // The LookupImageIndex argument of its icon.
    int Icon;
    // Whether its rules look at glyphs around the input.
    bool ChainedContext;
    // Nil for the kinds that only a font's table holds (read into another
    // kind's class, or kept as they are).
    TNewLookup New;
};

inline constexpr TLookupKindRow kLookupKinds[] = {
    {TLookupKind::Unknown, "Unknown", true, 0, 3, false, nullptr},
    {TLookupKind::SingleAdjustment, "SingleAdjustment", false, 1, 4, false,
     &NewSingleAdjustmentLookup},
    {TLookupKind::PairAdjustment, "PairAdjustment", false, 2, 5, false, &NewPairAdjustmentLookup},
    {TLookupKind::MarkToBase, "MarkToBase", false, 4, 6, false, &NewMarkToBaseLookup},
    {TLookupKind::MarkToMark, "MarkToMark", false, 6, 7, false, &NewMarkToMarkLookup},
    {TLookupKind::ChainedContextPositioning, "ChainedContextPositioning", false, 8, 10, true,
     &NewChainedContextPositioningLookup},
    {TLookupKind::MarkToLigature, "MarkToLigature", false, 5, 8, false, &NewMarkToLigatureLookup},
    {TLookupKind::CursiveAttachment, "CursiveAttachment", false, 3, 9, false,
     &NewCursiveAttachmentLookup},
    {TLookupKind::ContextPositioning, "ContextPositioning", false, 7, 3, true, nullptr},
    {TLookupKind::SingleSubstitution, "SingleSubstitution", true, 1, 11, false,
     &NewSingleSubstitutionLookup},
    {TLookupKind::MultipleSubstitution, "MultipleSubstitution", true, 2, 12, false,
     &NewMultipleSubstitutionLookup},
    {TLookupKind::Alternate, "Alternate", true, 3, 13, false, &NewAlternateLookup},
    {TLookupKind::Ligature, "Ligature", true, 4, 14, false, &NewLigatureLookup},
    {TLookupKind::ChainingContext, "ChainingContext", true, 6, 15, true, &NewChainingContextLookup},
    {TLookupKind::Context, "Context", true, 5, 3, true, nullptr},
    {TLookupKind::ReverseChainingContext, "ReverseChainingContext", true, 8, 3, true,
     &NewReverseChainingContextLookup},
    {TLookupKind::Extension, "Extension", true, 0, 3, false, nullptr},
};

// The row of aKind; nil for a number that is no kind.
const TLookupKindRow* LookupKindRow(TLookupKind aKind);

bool IsGPOSLookupType(TLookupKind aKind);
bool IsGSUBLookupType(TLookupKind aKind);
bool IsChainedContextLookupType(TLookupKind aKind);
bool IsUnknownLookupType(TLookupKind aKind);
// Empty for a number that is no kind.
QString LookupTypeToName(TLookupKind aKind);
// GPOS kinds give aIsGSUB false and their GPOS lookup type; every other kind
// gives true and its GSUB lookup type (0 when it has none).
void LookupTypeToSpec(TLookupKind aKind, bool& aIsGSUB, int& aNumber);
int LookupTypeToSpecNumber(TLookupKind aKind);
// What lookup type aNumber of GSUB or GPOS is called, for the user
// ("mark-to-base", "ligature substitution"); "type N" for a number that is none.
QString LookupTypeDescription(bool aGSUB, int aNumber);
// Position of lookup icon aIndex in the shared image list.
int LookupImageIndex(int aIndex);
int LookupTypeImageIndex(TLookupKind aKind);

}  // namespace qm
