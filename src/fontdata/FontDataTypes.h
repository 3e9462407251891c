#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

#include "rtl/Set.h"

// The value records, enumerations and small arithmetic helpers every engine
// subsystem shares. Everything here is a plain value; the only process-wide
// state is the default outline mode of the glyph drawing options.

namespace qm {

// --- Integer and single-precision points and rectangles ---------------------

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TPointF {
    float X = 0;
    float Y = 0;
    bool operator==(const TPointF&) const = default;
};

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool operator==(const TRect&) const = default;
};

// 32-bit colour with alpha in the top byte, then red, green, blue.
using TAlphaColor = uint32_t;

// --- Enumerations ------------------------------------------------------------

enum TGlyphType : uint8_t { gtEmpty, gtSimple, gtComposite, gtHybrid };

enum TBezierCurve : uint8_t { bcQuadraticTTF, bcCubicCFF };

enum TLayerType : uint8_t { ltPrimaryMaster, ltIntermediateMaster, ltNamed, ltInterpolated };

enum TMSIOperation : uint8_t { opUnion, opIntersection, opExclusion };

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

enum THasOverlap : uint8_t { hoUnknown, hoYes, hoNo };

enum TMetricsOrigin : uint8_t { moDefaultCap, moDefaultX, moSuffixCap, moSuffixX, moSuffixBase };
using TMetricsOrigins = TSet<TMetricsOrigin>;

enum TGlyphDrawMode : uint8_t {
    gdmMonochrome,
    gdmColorCOLR,
    gdmColorIfAvailable,
    gdmColorDev,
    gdmColorSVG,
    gdmColorSBIX
};

enum TGlyphOutlineMode : uint8_t {
    gomNotInitialized,
    gomFMX_Winding,
    gomFMX_Alternate,
    gomFMX_OpenContours
};

enum TOpenContourMode : uint8_t { ocmOpen, ocmClose, ocmExclude };

enum TOpenTypeJoiningTypes : uint8_t {
    OTJTUndefined,
    OTJTRightJoining,
    OTJTLeftJoining,
    OTJTDualJoining,
    OTJTJoinCausing,
    OTJTNonJoining,
    OTJTTransparent
};

enum TOffsetFormat : uint8_t { ofuint16, ofuint32 };

enum TFontDataType : uint8_t {
    fdtUnknown,
    fdtRaster,
    fdtVector,
    fdtPostScript,
    fdtTrueTypeCollectionTT,
    fdtTrueTypeCollectionCFF,
    fdtTrueType,
    fdtOpenTypeTT,
    fdtOpenTypeTTVar,
    fdtOpenTypeCFF,
    fdtOpenTypeCFFVar,
    fdtError,
    fdtPostScriptMM
};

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

enum TBitmapPositionType : uint8_t { bptImage, bptContours };

enum TBitmapPositionOrigin : uint8_t {
    bpoLeftTop,
    bpoMidTop,
    bpoRightTop,
    bpoLeftMid,
    bpoMidMid,
    bpoRightMid,
    bpoLeftBottom,
    bpoMidBottom,
    bpoRightBottom
};

enum TCornerKind : uint8_t {
    ckLeftTop,
    ckTop,
    ckRightTop,
    ckLeft,
    ckMiddle,
    ckRight,
    ckLeftBottom,
    ckBottom,
    ckRightBottom
};

enum TUserSelector : uint8_t { usNone, usMove, usResize, usRotateAndSkew };

enum TPointSelectionMode : uint8_t { psmMove, psmResize, psmRotateAndSkew };

enum TContourSelectionMode : uint8_t { csmResize, csmRotateAndSkew };

enum TElementSelectionMode : uint8_t { smUnknown, smElement, smPoint, smColorCOLR, smColorSVG };

enum TOutlineState : uint8_t { osRecursiveCheck };
using TOutlineStates = TSet<TOutlineState>;

// --- Points, rectangles and matrices -------------------------------------------

// A point of an outline, anchor or geometry routine in font units, y up.
struct TCoordinatePoint {
    double X = 0;
    double Y = 0;

    static TCoordinatePoint Zero() { return {}; }
    void Init() { X = Y = 0; }
    TCoordinatePoint Add(const TCoordinatePoint& aPoint) const;
    TCoordinatePoint Subtract(const TCoordinatePoint& aPoint) const;
    // Both coordinates rounded to whole numbers (half to even).
    TCoordinatePoint Round() const;
    TPoint AsPoint() const;
    TPointF AsPointF() const;
    // The engine's only equality of points: each coordinate within 1e-7.
    bool IsEqual(const TCoordinatePoint& aCoordinate) const;
};

// A segment: element 0 is the start, element 1 the end.
using TLineDouble = std::array<TCoordinatePoint, 2>;

struct TCrossArea {
    TCoordinatePoint Point1;
    TCoordinatePoint Point2;
    TCoordinatePoint Point3;
};

// The bounding-box type. In glyph space a normalised rectangle keeps the lower
// edge (smaller y) in Top and the upper edge in Bottom.
struct TDoubleRect {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;

    static TDoubleRect Create(const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                              bool Normalize = false);
    TCoordinatePoint TopLeft() const { return {Left, Top}; }
    TCoordinatePoint BottomRight() const { return {Right, Bottom}; }
    void SetTopLeft(const TCoordinatePoint& aPoint);
    void SetBottomRight(const TCoordinatePoint& aPoint);
    void NormalizeRect();
    TCoordinatePoint CenterPoint() const;
    TDoubleRect Rounded() const;
    double Width() const { return Right - Left; }
    double Height() const { return Bottom - Top; }
    // Edges count as inside; no tolerance.
    bool Contains(const TPoint& aPoint) const;
    bool Contains(const TCoordinatePoint& aPoint) const;
    bool Contains(const TRect& aRect) const;
    bool Contains(const TDoubleRect& aRect) const;
};

// 3 x 3 matrix indexed [row][column], applied to column vectors (x, y, 1).
using TCM = std::array<std::array<double, 3>, 3>;

// --- sfnt scalar records ---------------------------------------------------------

// Fixed-point 16.16 conversions of raw 32-bit patterns. DoubleToFixed rounds
// half to even and saturates at the ends of the 32-bit range; NaN raises.
double FixedToDouble(int32_t aRaw);
int32_t DoubleToFixed(double aValue);

// A 16.16 Fixed as its two halves: value = Major + Minor / 65536.
struct TFixedRec {
    uint16_t Minor = 0;
    int16_t Major = 0;

    static TFixedRec FromRaw(int32_t aRaw);
    int32_t Raw() const;

    void SetIsMax();
    void SetIsMin();
    bool IsMax() const;
    bool IsMin() const;
    bool Equals(const TFixedRec& aValue) const;
    double AsDouble() const;
    void SetDouble(double aValue);
    // "major.minor" with the fraction as three decimals, capped at 999.
    QString ToFontVersionString() const;
    QString ToStringDec() const;
    QString ToStringUI() const;
};

// An sfnt or OpenType tag of at most four 8-bit characters, kept as given
// (unpadded); longer text is cut to four characters.
class TTag {
public:
    constexpr TTag() = default;
    constexpr TTag(const char* aText) {
        while (aText != nullptr && fLength < 4 && aText[fLength] != '\0') {
            fChars[fLength] = static_cast<uint8_t>(aText[fLength]);
            ++fLength;
        }
    }
    explicit TTag(const QByteArray& aBytes);

    int Length() const { return fLength; }
    bool IsEmpty() const { return fLength == 0; }
    uint8_t operator[](int aIndex) const { return fChars[static_cast<size_t>(aIndex)]; }
    // The characters as stored, without padding.
    QByteArray ToByteArray() const;

    // Exact comparison: "cvt" and "cvt " differ here.
    bool operator==(const TTag&) const = default;
    auto operator<=>(const TTag&) const = default;

private:
    std::array<uint8_t, 4> fChars{};
    uint8_t fLength = 0;
};

struct TPanose {
    uint8_t FamilyType = 0;
    uint8_t SerifStyle = 0;
    uint8_t Weight = 0;
    uint8_t Proportion = 0;
    uint8_t Contrast = 0;
    uint8_t StrokeVariation = 0;
    uint8_t ArmStyle = 0;
    uint8_t Letterform = 0;
    uint8_t Midline = 0;
    uint8_t XHeight = 0;
    bool operator==(const TPanose&) const = default;
};

struct TCodePageRanges {
    uint32_t Range1 = 0;
    uint32_t Range2 = 0;
    bool operator==(const TCodePageRanges&) const = default;
};

struct TUnicodeRanges {
    uint32_t Range1 = 0;
    uint32_t Range2 = 0;
    uint32_t Range3 = 0;
    uint32_t Range4 = 0;
    bool operator==(const TUnicodeRanges&) const = default;
};

struct TEncodingEntryRecord {
    uint16_t PlatformID = 0;
    uint16_t PlatformSpecificEncodingID = 0;
    bool operator==(const TEncodingEntryRecord&) const = default;
};

// --- Glyph and layer bookkeeping -------------------------------------------------

// Reference heights that metric expressions use for one glyph.
struct TGlyphMetrics {
    int32_t CapHeightR = 0;
    int32_t xHeightR = 0;
    int32_t BaseR = 0;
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

// A skew about PerformPoint; angles in radians.
struct TSkewRecord {
    TCoordinatePoint PerformPoint;
    double AngleX = 0;
    double AngleY = 0;

    TCM Matrix() const;
    void RoundToDegrees();
};

// A scale about Center.
struct TScaleRecord {
    double ScaleX = 1;
    double ScaleY = 1;
    TCoordinatePoint Center;

    TCM Matrix() const;
};

// A rotation about Center; angle in radians.
struct TRotateRecord {
    TCoordinatePoint Center;
    double Angle = 0;

    TCM Matrix() const;
};

struct TBoundingBoxInfo {
    TDoubleRect BoundingBox;
    int32_t xMinIndex = -1;
    int32_t xMaxIndex = -1;
    int32_t yMinIndex = -1;
    int32_t yMaxIndex = -1;

    void Init();
};

// Font-wide maxima that the table writers compute over all glyphs.
struct TCalculatedProperties {
    int32_t TotalPoints = 0;
    int32_t MaxPoints = 0;
    int32_t MaxContours = 0;
    int32_t MaxCompositePoints = 0;
    int32_t MaxCompositeContours = 0;
    int32_t MaxComponentElements = 0;
    int32_t MaxComponentDepth = 0;
    int32_t MaxPointsIndex = -1;
    int32_t MaxContoursIndex = -1;
    int32_t MaxCompositePointsIndex = -1;
    int32_t MaxCompositeContoursIndex = -1;
    int32_t MaxComponentElementsIndex = -1;
    int32_t MaxComponentDepthIndex = -1;
    int32_t AdvanceWidthMax = 0;
    int32_t MinLeftSideBearing = 0;
    int32_t MinRightSideBearing = 0;
    int32_t MaxXExtent = 0;
    int32_t AdvanceWidthMaxIndex = -1;
    int32_t MinLeftSideBearingIndex = -1;
    int32_t MinRightSideBearingIndex = -1;
    int32_t MaxXExtentIndex = -1;
    int32_t AdvanceHeightMax = 0;
    int32_t MinTopSideBearing = 0;
    int32_t MinBottomSideBearing = 0;
    int32_t MaxYExtent = 0;
    int32_t AdvanceHeightMaxIndex = -1;
    int32_t MinTopSideBearingIndex = -1;
    int32_t MinBottomSideBearingIndex = -1;
    int32_t MaxYExtentIndex = -1;
    int32_t MaxSizeOfInstructions = 0;
    int32_t MaxSizeOfInstructionsIndex = -1;
    int32_t FirstCharacter = 0;
    int32_t LastCharacter = 0;
    int32_t FirstCharacterIndex = -1;
    int32_t LastCharacterIndex = -1;
    int32_t AvgCharWidth = 0;
    TBoundingBoxInfo BoundingBoxInfo;
    int32_t BreakChar = 0;

    // Leaves the four character fields as they are.
    void Init();
};

// The outline mode InitEx puts into new drawing options; gomFMX_Winding from
// start-up on.
TGlyphOutlineMode DefaultGlyphOutlineMode();
void SetDefaultGlyphOutlineMode(TGlyphOutlineMode aMode);

struct TOutlineDrawOptions {
    TGlyphDrawMode GlyphDrawMode = gdmMonochrome;
    TGlyphOutlineMode GlyphOutlineMode = gomNotInitialized;
    TOpenContourMode OpenContourMode = ocmOpen;
    bool EditMode = false;
    TAlphaColor LineColor = 0;
    TAlphaColor FillColor = 0;
    TAlphaColor NodeColor = 0;
    bool FillOutline = false;
    bool DrawLine = false;
    int32_t PaletteIndex = 0;
    float PenWidth = 0;
    float StrokeWidth = 0;
    bool FillBackground = false;
    TAlphaColor BackgroundColor = 0;
    bool IncludeLayerTag = false;
    TAlphaColor GlyphTagColor = 0;
    TAlphaColor LayerTagColor = 0;
    bool ShowMetrics = false;
    int32_t AdvanceWidth = 0;
    int32_t SlantOffset = 0;
    double SlantAngle = 0;
    bool ShowNodes = false;
    float NodeRadiusOn = 0;
    float NodeRadiusOff = 0;
    bool ShowUnderline = false;
    int32_t UnderlineThickness = 0;
    int32_t UnderlinePosition = 0;
    bool ShowStrikethrough = false;
    int32_t StrikethroughSize = 0;
    int32_t StrikethroughPosition = 0;

    // Defaults for a screen of aCurrentPPI pixels per inch; the slant stays.
    void InitEx(int32_t aCurrentPPI);
};

struct TSlantData {
    int32_t SlantOffset = 0;
    double SlantAngle = 0;
};

struct TGlyphRunColors {
    bool ColorMarks = false;
    TAlphaColor DefaultColor = 0;
    TAlphaColor SelectedColor = 0;
    TAlphaColor BaseColor = 0;
    TAlphaColor MarkColor = 0;
    bool KeepFillColor = false;

    void Init();
};

// A value with its position before sorting.
struct TStableInteger {
    int32_t Value = 0;
    int32_t Index = 0;

    static TStableInteger Create(int32_t aValue, int32_t aIndex) { return {aValue, aIndex}; }
};

// Small items owned by the lists that hold them.
struct TCharacterToGlyphIndexMapping {
    int32_t Character = 0;
    uint16_t GlyphIndex = 0;
};

struct THmtxMetrics {
    uint16_t advanceWidth = 0;
    int16_t leftSideBearing = 0;
};

struct TVmtxMetrics {
    uint16_t advanceHeight = 0;
    int16_t topSideBearing = 0;
};

struct TGaspRange {
    int32_t Index = 0;
    int32_t RangeMaxPPEM = 0;
    int32_t RangeGaspBehavior = 0;
    bool Selected = false;
};

struct TKerningPairEx {
    uint16_t Left = 0;
    uint16_t Right = 0;
    int16_t Value = 0;
};

struct TIndexToLocation {
    uint32_t Offset = 0;
};

// --- Tolerant comparisons ----------------------------------------------------------

bool SameValueE7(double A, double B);
bool SameValueE4(double A, double B);
bool LessOrEqualE7(double A, double B);
bool GreaterOrEqualE7(double A, double B);
bool LessE7(double A, double B);
bool GreaterE7(double A, double B);
// Compare as the F2Dot14 values the numbers would be stored as.
bool GreaterOrEqualF2Dot14(double A, double B);
bool LessOrEqualF2Dot14(double A, double B);
// Three-way comparisons: -1, 0 or 1. CompareDouble is exact.
int32_t CompareBoolean(bool A, bool B);
int32_t CompareInt64(int64_t A, int64_t B);
int32_t CompareDouble(double A, double B);
int64_t RoundToInt64(double aValue);

// --- Point and rectangle helpers ---------------------------------------------------

TCoordinatePoint MakeCoordinatePoint(double X, double Y);
TCoordinatePoint PointToCoordinatePoint(const TPoint& P);
TCoordinatePoint MidPoint(const TCoordinatePoint& P1, const TCoordinatePoint& P2);
double PointDistance(const TCoordinatePoint& P1, const TCoordinatePoint& P2);
TCoordinatePoint ScalePoint(const TCoordinatePoint& P, double aFactor);
// Each coordinate clamped to -16384 .. 16383.
TCoordinatePoint ClampCoordinatePoint(const TCoordinatePoint& P);
// Direction of P1 -> P2 in radians from the +y axis towards +x.
double PointAngle(const TCoordinatePoint& P1, const TCoordinatePoint& P2);
double PointAngleInt(const TPoint& P1, const TPoint& P2);
// Direction of P1 -> P2 in degrees from the +y axis towards +x.
double PointAngleDeg(const TCoordinatePoint& P1, const TCoordinatePoint& P2);
// Change of direction at P2 in degrees, within (-180, 180].
double TurnAngleDeg(const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                    const TCoordinatePoint& P3);
double SlopeToAngle(int32_t aRise, int32_t aRun);
// Slope and Intercept stay untouched when the line is vertical.
void LineSlopeIntercept(const TLineDouble& aLine, double& aSlope, double& aIntercept,
                        bool& aVertical);
int32_t RectWidth(const TRect& R);
int32_t RectHeight(const TRect& R);
TDoubleRect MakeDoubleRect(double aLeft, double aTop, double aRight, double aBottom);
TDoubleRect DoubleRectFromPoint(const TCoordinatePoint& P);
TCoordinatePoint DoubleRectCenter(const TDoubleRect& R);
TDoubleRect UnionDoubleRect(const TDoubleRect& A, const TDoubleRect& B);
// R grown to contain P: returned, or changed in place.
TDoubleRect DoubleRectIncludePoint(const TDoubleRect& R, const TCoordinatePoint& P);
void ExpandDoubleRect(TDoubleRect& R, const TCoordinatePoint& P);
TDoubleRect DoubleRectOfPoints(const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                               const TCoordinatePoint& P3, const TCoordinatePoint& P4);
// Touching rectangles overlap.
bool DoubleRectsOverlap(const TDoubleRect& A, const TDoubleRect& B);
TRect DoubleRectToRect(const TDoubleRect& R);
TRect DoubleRectToRectOuter(const TDoubleRect& R);
// Corners named as seen on a glyph: "top" is the larger y (the rectangle's Bottom).
TCoordinatePoint DoubleRectCornerPoint(const TDoubleRect& R, TCornerKind aKind);

// --- Matrix helpers ----------------------------------------------------------------
// Every operation multiplies on the right (M := M x Op), so on points the
// operation added last acts first.

void IdentityMatrix(TCM& M);
// The TrueType composite transform: x' = xScale*x + scale10*y + dx,
// y' = scale01*x + yScale*y + dy.
TCM MakeMatrix(double dx, double dy, double xScale, double yScale, double scale01, double scale10);
void TranslationMatrix(TCM& M, double dx, double dy);
void MatrixTranslate(TCM& M, double dx, double dy);
void MatrixTranslatePoint(TCM& M, const TCoordinatePoint& P);
void MatrixScale(TCM& M, double sx, double sy);
void MatrixScaleUniform(TCM& M, double s);
void MatrixScaleAround(TCM& M, const TCoordinatePoint& C, double sx, double sy);
void MatrixRotate(TCM& M, double aAngle);
void MatrixSkew(TCM& M, double ax, double ay);
void MatrixMultiply(const TCM& A, const TCM& B, TCM& C);
TCoordinatePoint TransformCoordinate(const TCM& M, const TCoordinatePoint& P);
TPoint TransformPoint(const TCM& M, const TPoint& P);
bool IsIdentityMatrix(const TCM& M);
// The default CFF font matrix: a scale of 0.001 and nothing else.
bool IsDefaultFontMatrix(const TCM& M);
bool SameMatrix(const TCM& A, const TCM& B);
// Every element rounded to five decimal places.
void RoundMatrix(TCM& M);

// --- Numeric helpers ---------------------------------------------------------------

uint16_t ClampToWord(int64_t aValue);
int16_t ClampToSmallInt(int64_t aValue);
bool IsInt8(int64_t aValue);
bool IsInt16(int64_t aValue);
bool IsUInt16(int64_t aValue);
bool IsUInt32(int64_t aValue);
bool IsF2Dot14(double aValue);
bool SameFixed(const TFixedRec& A, const TFixedRec& B);
// a * b / c rounded half away from zero; -1 when c is 0. A result beyond the
// 32-bit range saturates.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c);
// Bit n (taken modulo 32) of a 32-bit value.
bool IsBitSet(uint32_t aValue, int32_t aBit);
uint32_t SetBit(uint32_t aValue, int32_t aBit);
uint32_t ClearBit(uint32_t aValue, int32_t aBit);
uint32_t ChangeBit(uint32_t aValue, int32_t aBit, bool aOn);

}  // namespace qm
