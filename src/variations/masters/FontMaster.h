#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "fontdata/NumericLists.h"
#include "fontdata/types/DrawingOptions.h"
#include "fontdata/types/GlyphModel.h"
#include "rtl/Set.h"
#include "variations/masters/BaseLayer.h"

namespace qm {

class TStream;
class TFontMasters;
class TDSLocation;
class TVariationMetrics;
class TMetricsExtended;

enum TMasterState : uint8_t { msProcessed };
using TMasterStates = TSet<TMasterState>;

// A full design of the font at one place of the design space. A primary
// master carries its own font-wide metrics; an intermediate one takes them by
// interpolation from the primary masters. The tuple and the design
// coordinates always describe the same place: each setter recomputes the other.
class TFontMaster : public TBaseLayer {
public:
    explicit TFontMaster(TFontMasters* aOwner);
    ~TFontMaster() override;

    const TVarTuple& Tuple() const override { return fTuple; }
    TLayerType LayerType() const override { return fLayerType; }
    QString Name() const override { return fName; }
    void EnabledChanged() override;

    TFontMasters* Owner() const { return fOwner; }
    const QString& ID() const { return fID; }
    void SetID(const QString& aID) { fID = aID; }
    void SetLayerType(TLayerType aLayerType);
    bool IsPrimary() const { return fLayerType == ltPrimaryMaster; }
    TVariationMetrics& Metrics() const { return *fMetrics; }
    TMetricsExtended& MetricsEx() const { return *fMetricsEx; }
    const TVarCoordinates& Coordinates() const { return fCoordinates; }
    bool Visible() const { return fVisible; }
    void SetVisible(bool aVisible) { fVisible = aVisible; }
    TAlphaColor Color() const { return fColor; }
    void SetColor(TAlphaColor aColor) { fColor = aColor; }
    bool Selected() const { return fSelected; }
    void SetSelected(bool aSelected) { fSelected = aSelected; }
    const QString& Note() const { return fNote; }
    void SetNote(const QString& aNote) { fNote = aNote; }
    TMasterStates States() const { return fStates; }
    bool MarkedForDeletion() const { return fMarkedForDeletion; }

    // Changing the tuple, coordinates, layer type or enabled state drops the
    // owner's interpolators; changed metric values are the caller's to report
    // (TFontMasters::InvalidateInstance).
    // Copies everything but the owner, ID, selection and states; the metrics
    // only when this master is primary after the type is copied.
    void Assign(const TFontMaster& aSource);
    void SetTuple(const TVarTuple& aTuple);
    void SetCoordinates(const TVarCoordinates& aCoordinates);
    // Design coordinates from the tuple.
    void RecalcCoordinates(bool aAllowExtrapolation = true);
    void RecalcTuple();
    void SetName(const QString& aName) { fName = aName; }
    void SetNameFromCoordinates();
    // Every used axis at the location's value, or at its design default when
    // the location has none, within 1e-4.
    bool MatchLocation(const TDSLocation& aLocation) const;
    // By design coordinates, then by name.
    int32_t Compare(const TFontMaster& aOther) const;
    void ForceColor();
    void NormalizeCaret();
    void MarkForDeletion() { fMarkedForDeletion = true; }
    void MarkProcessed() { fStates.Include(msProcessed); }
    void ResetStates() { fStates.Clear(); }

    // Axis changes of the design space: both location lists change together.
    void AddVariationAxis(int32_t aIndex);
    void DeleteVariationAxis(int32_t aIndex);
    void MoveVariationAxis(int32_t aFromIndex, int32_t aToIndex);

    // Returns whether the record marks the master as the default.
    bool LoadFromProjectStream(TStream& aStream, int32_t aVersion);
    void SaveToProjectStream(TStream& aStream) const;
    void LoadFromUndoStream(TStream& aStream);
    void SaveToUndoStream(TStream& aStream) const;

private:
    void Invalidate();

    TFontMasters* fOwner;
    QString fID;
    TLayerType fLayerType = ltPrimaryMaster;
    QString fName;
    std::unique_ptr<TVariationMetrics> fMetrics;
    std::unique_ptr<TMetricsExtended> fMetricsEx;
    TVarTuple fTuple;
    TVarCoordinates fCoordinates;
    bool fVisible = true;
    TAlphaColor fColor = 0;
    bool fSelected = false;
    QString fNote;
    TMasterStates fStates;
    bool fMarkedForDeletion = false;
};

// Masters listed without ownership: the masters a layer list or an
// interpolator works with.
class TFontMasterReferenceList : public std::vector<TFontMaster*> {
public:
    qsizetype Count() const { return qsizetype(size()); }
    void AddUnique(TFontMaster* aMaster);
    // The first master at an equal tuple, nullptr when none.
    TFontMaster* FindByTuple(const TVarTuple& aTuple) const;
    // Ascending distance from the origin master; equal distances keep their order.
    void SortByOrigin(const TFontMaster& aOrigin);
};

}  // namespace qm
