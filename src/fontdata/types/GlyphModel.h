/*
 * Defines the vocabulary of the glyph model as one-byte enumerations, many of them paired with a
 * TSet alias so that several values can hold at once. The enumerators are unscoped and share the
 * namespace, which is why each name carries a prefix. TGlyphMetrics is the one record: its setters
 * fill the heights and note their source in such a set.
 */
#pragma once

#include <QString>
#include <cstdint>

#include "rtl/Set.h"

// The enumerations and small records of the outline and glyph model: glyph
// and layer kinds, change states, property flags, selection modes and the
// reference heights of metric expressions.

namespace qm {

enum TGlyphType : uint8_t { gtEmpty, gtSimple, gtComposite, gtHybrid };

enum TBezierCurve : uint8_t { bcQuadraticTTF, bcCubicCFF };

enum TLayerType : uint8_t { ltPrimaryMaster, ltIntermediateMaster, ltNamed, ltInterpolated };

enum TMSIOperation : uint8_t { opUnion, opIntersection, opExclusion };

// Used through TGlyphContainerStates, so these are flags that can be present together, not steps
// that replace each other.
enum TGlyphContainerState : uint8_t {
    gsLoading,
    gsDeletePending,
    gsStoreDataForUndo,
    gsNew,
    gsOutlineChanged,
    gsProcessedOutlineChanged,
    gsPropertyChanged,
    gsTagChanged,
    gsAnchorSelectionChanged,
    gsAnchorChanged,
    gsProcessedAnchors,
    gsAutoAttachProcessed,
    gsProcessedLinkedMetrics,
    gsChanging,
    gsChanged,
    gsProcessedChanged,
    gsGeneric
};
using TGlyphContainerStates = TSet<TGlyphContainerState>;

enum TDeleteRange : uint8_t { drNone, drSome, drAll };

enum TTagType : uint8_t { ttNone, ttCustom, ttIndex };

enum TExpressionTarget : uint8_t { etGlyph, etLayer, etValue, etReset };

enum TGlyphOpenTypeType : uint8_t {
    gotUnassigned,
    gotBase,
    gotLigature,
    gotMark,
    gotComponent,
    gotAuto
};

enum TLayerCompatibilityIssue : uint8_t {
    lciOutlines,
    lciOutlineContourMismatch,
    lciOutlineContourFlavour,
    lciOutlineNodeType,
    lciOutlineGlyphMatrix,
    lciOutlineGlyphMismatch
};
using TInterpolationIssues = TSet<TLayerCompatibilityIssue>;

// Numbered from 0 again like TLayerCompatibilityIssue, so lciOutlineContourDirection and
// lciOutlines have the same ordinal. Keep the two kinds in their own sets and do not convert
// between them.
enum TLayerCompatibilityIssueExtended : uint8_t {
    lciOutlineContourDirection,
    lciOutlineContourStart,
    lciOutlineContourSwapped,
    lciOutlineAngles,
    lciOutlineGlyphSwapped,
    lciAnchors
};
using TInterpolationIssuesExtended = TSet<TLayerCompatibilityIssueExtended>;

enum TAnchorFlag : uint8_t { afLocked, afUsedBy, afInherited, afWasInherited };
using TAnchorFlags = TSet<TAnchorFlag>;

// Three-valued, with hoUnknown as zero, so a value-initialised variable says "not known" rather
// than "no".
enum THasOverlap : uint8_t { hoUnknown, hoYes, hoNo };

// Each setter of TGlyphMetrics adds its own value. The base height has no default counterpart,
// only moSuffixBase.
enum TMetricsOrigin : uint8_t { moDefaultCap, moDefaultX, moSuffixCap, moSuffixX, moSuffixBase };
using TMetricsOrigins = TSet<TMetricsOrigin>;

enum TGlyphSortBy : uint8_t {
    gsbRecommended,
    gsbCodepoint,
    gsbName,
    gsbGlyphType,
    gsbAlphanumeric,
    gsbGlyphReorderIndex
};

enum TFontSubfamilyStyle : uint8_t {
    fsfsVariable,
    fsfsRegular,
    fsfsItalic,
    fsfsBold,
    fsfsBoldItalic
};

enum TGlyphPropertyFlag : uint8_t {
    gpAllLayers,
    gpActiveLayer,
    gpfName,
    gpNoteTagExport,
    gpType,
    gpOutline,
    gpOutlineDecomposed,
    gpMask,
    gpMetrics,
    gpExpressions,
    gpAnchors,
    gpOutlineColor,
    gpReservedLast
};
using TGlyphPropertyFlags = TSet<TGlyphPropertyFlag>;

enum TMetricsPropertyFlag : uint8_t { mpLSB, mpRSB, mpAW, mpTSB, mpBSB, mpAH, mpORG };
using TMetricsPropertyFlags = TSet<TMetricsPropertyFlag>;

enum TCharacterPropertyFlag : uint8_t { cpfNone, cpfKeep, cpfOverrule, cpfAdd };

// The ordinals do not line up with the selection modes below: resize is 2 here, 1 in
// TPointSelectionMode and 0 in TContourSelectionMode. Map by name, never by cast.
enum TUserSelector : uint8_t { usNone, usMove, usResize, usRotateAndSkew };

enum TPointSelectionMode : uint8_t { psmMove, psmResize, psmRotateAndSkew };

enum TContourSelectionMode : uint8_t { csmResize, csmRotateAndSkew };

enum TElementSelectionMode : uint8_t { smUnknown, smElement, smPoint, smColorCOLR, smColorSVG };

enum TOutlineState : uint8_t { osRecursiveCheck };
using TOutlineStates = TSet<TOutlineState>;

// Reference heights that metric expressions use for one glyph.
struct TGlyphMetrics {
    // Written by both SetDefaultCap and SetCap. A zero can be a set value or the initial one; only
    // fMetricsOrigin tells them apart.
    int32_t CapHeightR = 0;
    int32_t xHeightR = 0;
    // Read it through Base, which checks the origin flag first.
    int32_t BaseR = 0;
    // Flags accumulate until Init clears them, so a default and a suffix flag can both be present.
    TMetricsOrigins fMetricsOrigin;
    QString Suffix;

    void Init();
    void SetDefaultCap(int32_t aValue);
    void SetCap(int32_t aValue);
    void SetDefaultX(int32_t aValue);
    void SetX(int32_t aValue);
    void SetBase(int32_t aValue);
    int32_t CapHeight() const { return CapHeightR; }
    int32_t xHeight() const { return xHeightR; }
    // Only a base set through SetBase counts.
    int32_t Base() const;
};

}  // namespace qm
