#pragma once

#include <QString>
#include <cstdint>

// The kinds of lookup of the layout model.
namespace qm {

// Project files and copies store a lookup's kind as this number (its low
// byte), so a kind keeps its number for good. GPOS kinds lie from 1 to 8,
// GSUB kinds from 11 to 17. A new lookup type adds its kind here, its row to
// kLookupKinds below and its class to FillLayoutLookups.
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
};

inline constexpr TLookupKindRow kLookupKinds[] = {
    {TLookupKind::Unknown, "Unknown", true, 0, 3, false},
    {TLookupKind::SingleAdjustment, "SingleAdjustment", false, 1, 4, false},
    {TLookupKind::PairAdjustment, "PairAdjustment", false, 2, 5, false},
    {TLookupKind::MarkToBase, "MarkToBase", false, 4, 6, false},
    {TLookupKind::MarkToMark, "MarkToMark", false, 6, 7, false},
    {TLookupKind::ChainedContextPositioning, "ChainedContextPositioning", false, 8, 10, true},
    {TLookupKind::MarkToLigature, "MarkToLigature", false, 5, 8, false},
    {TLookupKind::CursiveAttachment, "CursiveAttachment", false, 3, 9, false},
    {TLookupKind::ContextPositioning, "ContextPositioning", false, 7, 3, true},
    {TLookupKind::SingleSubstitution, "SingleSubstitution", true, 1, 11, false},
    {TLookupKind::MultipleSubstitution, "MultipleSubstitution", true, 2, 12, false},
    {TLookupKind::Alternate, "Alternate", true, 3, 13, false},
    {TLookupKind::Ligature, "Ligature", true, 4, 14, false},
    {TLookupKind::ChainingContext, "ChainingContext", true, 6, 15, true},
    {TLookupKind::Context, "Context", true, 5, 3, true},
    {TLookupKind::ReverseChainingContext, "ReverseChainingContext", true, 8, 3, true},
    {TLookupKind::Extension, "Extension", true, 0, 3, false},
};

// The row of aKind; nil for a number that is no kind.
const TLookupKindRow* LookupKindRow(TLookupKind aKind);

bool IsGPOSLookupKind(TLookupKind aKind);
bool IsGSUBLookupKind(TLookupKind aKind);
bool IsChainedContextLookupKind(TLookupKind aKind);
// Empty for a number that is no kind.
QString LookupKindName(TLookupKind aKind);
// GPOS kinds give aIsGSUB false and their GPOS lookup type; every other kind
// gives true and its GSUB lookup type (0 when it has none).
void LookupKindToSpec(TLookupKind aKind, bool& aIsGSUB, int& aNumber);
int LookupKindSpecNumber(TLookupKind aKind);
// Position of lookup icon aIndex in the shared image list.
int LookupImageIndex(int aIndex);
int LookupKindImageIndex(TLookupKind aKind);

}  // namespace qm
