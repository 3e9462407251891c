/*
 * Owns the masters, tracks the default one and supplies a layer's metrics, either a primary
 * master's own or ones interpolated at the layer's tuple. Two interpolators are built on first
 * need from the axes and the master list, and kept until InvalidateInstance() drops them, so a
 * change to the masters' places, types or metrics has to be followed by that call. A master that
 * turns primary gets its metrics through MetricsOf() while it is still intermediate. Item indexes
 * mirror list positions and are renewed by RebuildIds(). The axes pointer may be null, and steps
 * that read the axes directly check for it.
 */
#include "variations/masters/FontMasters.h"

#include "fontdata/CombinedProperties.h"
#include "fontdata/StreamPrimitives.h"
#include "rtl/Format.h"
#include "rtl/Streams.h"
#include "variations/designspace/DSLocation.h"
#include "variations/designspace/SelectionSync.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/masters/VariationMetrics.h"
#include "variations/model/FontMetricsModel.h"

namespace qm {

namespace {

// Written at the head of the master list and passed to each master's loader, which compares it
// with its own thresholds. A change to the record layout needs a higher number here and a matching
// branch there.
constexpr int32_t kMasterStreamVersion = 5;

// The smallest master record: an empty name, the primary flag, an empty tuple
// count, the default, visible and locked flags and the colour.
constexpr int64_t kMasterProjectRecordMinSize = 4 + 1 + 4 + 1 + 1 + 1 + 4;

}  // namespace

// Borrows the metrics of a primary master, so the instance must not outlive that master.
TMetricsInstance::TMetricsInstance(TVariationMetrics* aMetrics, TMetricsExtended* aMetricsEx)
    : fOwnsLayer(false), fMetrics(aMetrics), fMetricsEx(aMetricsEx) {}

// Takes over metrics generated for one layer. Members are initialised in declaration order, so the
// raw pointers have to be declared before the owning ones; otherwise get() would be called on
// pointers already moved from and return null.
TMetricsInstance::TMetricsInstance(std::unique_ptr<TVariationMetrics> aMetrics,
                                   std::unique_ptr<TMetricsExtended> aMetricsEx)
    : fOwnsLayer(true),
      fMetrics(aMetrics.get()),
      fMetricsEx(aMetricsEx.get()),
      fOwnedMetrics(std::move(aMetrics)),
      fOwnedMetricsEx(std::move(aMetricsEx)) {}

TMetricsInstance::~TMetricsInstance() = default;

TFontMasters::TFontMasters(TVariationAxes* aVariationAxes) : fVariationAxes(aVariationAxes) {}

TFontMasters::~TFontMasters() = default;

void TFontMasters::SetDefaultMaster(TFontMaster* aMaster) {
    // Promotion comes before the pointer is stored, so an intermediate master receives its
    // interpolated metrics while the previous default is still in place. Null is accepted and
    // leaves the list without a default.
    if (aMaster != nullptr) ForcePrimary(aMaster);
    fDefaultMaster = aMaster;
    InvalidateInstance();
}

TFontMaster* TFontMasters::InsertMasterAt(qsizetype aIndex, const TVarTuple& aTuple,
                                          bool aInterpolateMetrics) {
    auto master = std::make_unique<TFontMaster>(this);
    master->SetTuple(aTuple);
    if (fVariationAxes != nullptr) master->SetName(fVariationAxes->DisplayName(master->Tuple()));
    // Done before the insertion, so the interpolators are built from the existing masters only.
    // Were the new master already listed, it would count as primary, its initial type, with
    // metrics not yet filled in.
    if (aInterpolateMetrics) InterpolateMetrics(master->Metrics(), master->MetricsEx());
    TFontMaster* result = master.get();
    Insert(aIndex, std::move(master));
    RebuildIds();
    InvalidateInstance();
    return result;
}

TFontMaster* TFontMasters::AppendMaster(const TVarTuple& aTuple, bool aInterpolateMetrics) {
    return InsertMasterAt(Count(), aTuple, aInterpolateMetrics);
}

// Builds a tuple with one zero per used axis, the origin of the normalised space: three used axes
// give (0, 0, 0). Without axes the tuple is empty.
TFontMaster* TFontMasters::AddDefault() {
    TVarTuple tuple;
    const int32_t used = fVariationAxes != nullptr ? fVariationAxes->Used() : 0;
    for (int32_t i = 0; i < used; ++i)
        tuple.Add(0);
    TFontMaster* master = AppendMaster(tuple, false);
    SetDefaultMaster(master);
    master->SetSelected(true);
    return master;
}

// Copies the default's metrics rather than interpolating them. AppendMaster has already dropped
// the interpolators and nothing rebuilds them before the copy, so no further invalidation is
// needed.
TFontMaster* TFontMasters::AddMaster(const TVarTuple& aTuple) {
    TFontMaster* master = AppendMaster(aTuple, false);
    if (fDefaultMaster != nullptr) {
        master->Metrics().Assign(fDefaultMaster->Metrics());
        master->MetricsEx().Assign(fDefaultMaster->MetricsEx());
    }
    return master;
}

TFontMaster* TFontMasters::AddMaster() {
    // Copied: the new master may be appended while the default's tuple is read.
    TVarTuple tuple;
    if (fDefaultMaster != nullptr) tuple.Assign(fDefaultMaster->Tuple());
    return AddMaster(tuple);
}

// Unlike AddMaster, this takes only the default's tuple; the new master's metrics stay as
// constructed.
TFontMaster* TFontMasters::InsertMaster(qsizetype aIndex) {
    TVarTuple tuple;
    if (fDefaultMaster != nullptr) tuple.Assign(fDefaultMaster->Tuple());
    return InsertMasterAt(aIndex, tuple, false);
}

// Neutralising changes the caller's tuple in place, and it has to happen before the search so that
// the lookup and the new master use the same values.
TFontMaster* TFontMasters::ForceMaster(TVarTuple& aTuple, bool aNeutralize) {
    if (aNeutralize && fVariationAxes != nullptr) fVariationAxes->NeutralizeTuple(aTuple);
    if (TFontMaster* found = FindByTuple(aTuple)) return found;
    TFontMaster* master = AppendMaster(aTuple, true);
    // The master starts as primary with metrics interpolated at its tuple. An off-axis one becomes
    // intermediate, after which MetricsOf() interpolates anew and no longer reads the stored
    // values.
    master->SetLayerType(aTuple.OnAxis() ? ltPrimaryMaster : ltIntermediateMaster);
    InvalidateInstance();
    return master;
}

TFontMaster* TFontMasters::ForceByLocation(const TDSLocation& aLocation, bool aSameName) {
    if (TFontMaster* found = FindByLocation(aLocation, aSameName)) return found;
    TFontMaster* master = AddMaster();
    if (fVariationAxes != nullptr) {
        TVarCoordinates coordinates;
        // Starts from the default master's place, so an axis the location does not mention, or one
        // that is not in use, keeps the default's coordinate.
        coordinates.Assign(master->Coordinates());
        for (const TAxisValue* value : aLocation) {
            TVariationAxis* axis = nullptr;
            if (fVariationAxes->FindUsedByTag(value->Tag, axis))
                coordinates.SetItems(axis->LocationIndex(),
                                     float(axis->AxisValueToDesignSpace(*value)));
        }
        // Recomputes the tuple from the finished coordinates, replacing the one AddMaster took
        // from the default.
        master->SetCoordinates(coordinates);
    }
    master->SetName(aLocation.Name());
    InvalidateInstance();
    return master;
}

// Fills the grid spanned by the axis values: for each used axis it gathers the minimum, default,
// maximum and the values of existing masters, then adds a master at each combination not yet
// taken. With no used axes it returns without touching the masters' types.
void TFontMasters::ForceIntersections(const TVarCoordinates& aMinimum,
                                      const TVarCoordinates& aDefault,
                                      const TVarCoordinates& aMaximum) {
    const int32_t used = fVariationAxes != nullptr ? fVariationAxes->Used() : 0;
    if (used == 0) return;
    // One list per axis, without repeats. A repeated value would produce the same combination
    // twice. None of the lists is empty, since the minimum is added to each.
    std::vector<TSingleList> values{size_t(used)};
    for (int32_t i = 0; i < used; ++i) {
        values[size_t(i)].AddUnique(aMinimum[i]);
        values[size_t(i)].AddUnique(aDefault[i]);
        values[size_t(i)].AddUnique(aMaximum[i]);
        for (const TFontMaster* master : *this)
            values[size_t(i)].AddUnique(master->Coordinates()[i]);
    }
    // Every combination, the last axis varying fastest.
    std::vector<qsizetype> position(size_t(used), 0);
    // Works like an odometer with one wheel per axis. With 2 and 3 values the positions run (0,0),
    // (0,1), (0,2), (1,0), (1,1), (1,2), giving 6 combinations.
    for (;;) {
        TVarCoordinates coordinates;
        for (int32_t i = 0; i < used; ++i)
            coordinates.Add(values[size_t(i)][position[size_t(i)]]);
        if (FindByCoordinates(coordinates) == nullptr) {
            auto master = std::make_unique<TFontMaster>(this);
            master->SetCoordinates(coordinates);
            // Added as intermediate because the metrics are still unset; as a primary master it
            // would feed them into the interpolation.
            master->SetLayerType(ltIntermediateMaster);
            Add(std::move(master));
            InvalidateInstance();
        }
        int32_t axis = used - 1;
        // A wheel that reaches its count returns to 0 and carries to the axis on its left: after
        // (0,2) the last wheel hits 3, resets, and the first moves to 1. When the leftmost wheel
        // overflows too, axis becomes -1 and the loop ends.
        while (axis >= 0 && ++position[size_t(axis)] == values[size_t(axis)].Count()) {
            position[size_t(axis)] = 0;
            --axis;
        }
        if (axis < 0) break;
    }
    // Promotion waits until the grid is complete. Each promoted master drops the interpolators, so
    // the next one is computed from a set that includes it.
    for (TFontMaster* master : *this)
        ForcePrimary(master);
    RebuildIds();
    InvalidateInstance();
}

void TFontMasters::ForcePrimary(TFontMaster* aMaster) {
    if (aMaster == nullptr || aMaster->IsPrimary()) return;
    // Has to be read before the type changes. Once the master is primary, MetricsOf() would return
    // its own stored metrics, and the assignments below would copy them onto themselves. The
    // instance owns the generated values, so they survive the invalidation in SetLayerType().
    const TMetricsInstance instance = MetricsOf(aMaster);
    aMaster->SetLayerType(ltPrimaryMaster);
    aMaster->Metrics().Assign(instance.Metrics());
    aMaster->MetricsEx().Assign(instance.MetricsEx());
    InvalidateInstance();
}

void TFontMasters::ForceIntermediate(TFontMaster* aMaster) {
    if (aMaster == nullptr || aMaster->LayerType() == ltIntermediateMaster) return;
    aMaster->SetLayerType(ltIntermediateMaster);
    InvalidateInstance();
}

// Replaces a primary master's metrics with interpolated ones. The step through intermediate makes
// MetricsOf() generate values instead of returning the stored ones, which are then overwritten. An
// intermediate master is left alone.
void TFontMasters::Reinterpolate(TFontMaster* aMaster) {
    if (aMaster == nullptr || !aMaster->IsPrimary()) return;
    ForceIntermediate(aMaster);
    ForcePrimary(aMaster);
}

void TFontMasters::DeleteMaster(qsizetype aIndex) {
    TFontMaster* master = Items(aIndex);
    const bool wasDefault = master == fDefaultMaster;
    // The default is never left pointing at a freed master: the only master,
    // when it is the default, stays.
    if (wasDefault && Count() == 1) RaiseListIndexError(0);
    if (wasDefault) fDefaultMaster = nullptr;
    Delete(aIndex);
    // The interpolators were built with the deleted master, and promoting the new default may
    // interpolate, so they have to go before SetDefaultMaster() runs.
    InvalidateInstance();
    if (wasDefault) SetDefaultMaster(Items(0));
    RebuildIds();
}

void TFontMasters::DeleteNonDefault() {
    // Runs backwards so that a deletion does not shift the indexes still to be visited. With no
    // default set, the whole list is emptied.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i) != fDefaultMaster) Delete(i);
    RebuildIds();
    InvalidateInstance();
}

// Drops the interpolators and the default pointer before the masters are freed, so neither refers
// to a destroyed master.
void TFontMasters::ClearFull() {
    InvalidateInstance();
    fDefaultMaster = nullptr;
    TObjectList<TFontMaster>::Clear();
}

// Empties this list first, so aSource has to be a different list. Master IDs and selection are not
// carried over.
void TFontMasters::Assign(const TFontMasters& aSource) {
    ClearFull();
    for (const TFontMaster* source : aSource) {
        auto master = std::make_unique<TFontMaster>(this);
        master->Assign(*source);
        Add(std::move(master));
    }
    // By position: masters made by ForceIntersections have no names.
    const qsizetype index = aSource.IndexOf(aSource.fDefaultMaster);
    if (index >= 0) SetDefaultMaster(Items(index));
    InvalidateInstance();
}

TFontMaster* TFontMasters::FindByTuple(const TVarTuple& aTuple) const {
    for (TFontMaster* master : *this)
        if (master->Tuple().Equals(&aTuple)) return master;
    return nullptr;
}

TFontMaster* TFontMasters::FindByCoordinates(const TVarCoordinates& aCoordinates) const {
    for (TFontMaster* master : *this)
        if (master->Coordinates().Equals(&aCoordinates)) return master;
    return nullptr;
}

TFontMaster* TFontMasters::FindByName(const QString& aName) const {
    for (TFontMaster* master : *this)
        if (master->Name() == aName) return master;
    return nullptr;
}

TFontMaster* TFontMasters::FindByID(const QString& aID) const {
    for (TFontMaster* master : *this)
        if (master->ID() == aID) return master;
    return nullptr;
}

// Compares addresses only, so a layer that is not one of these masters, or a null pointer, gives
// nullptr.
TFontMaster* TFontMasters::FindByLayer(const TBaseLayer* aLayer) const {
    for (TFontMaster* master : *this)
        if (master == aLayer) return master;
    return nullptr;
}

// A master with both the place and the name wins, wherever it stands in the list. Failing that,
// the first one at the place is returned, or nullptr if aSameName demands the name as well.
TFontMaster* TFontMasters::FindByLocation(const TDSLocation& aLocation, bool aSameName) const {
    TFontMaster* firstMatch = nullptr;
    for (TFontMaster* master : *this) {
        if (!master->MatchLocation(aLocation)) continue;
        if (master->Name() == aLocation.Name()) return master;
        if (firstMatch == nullptr) firstMatch = master;
    }
    return aSameName ? nullptr : firstMatch;
}

TFontMaster* TFontMasters::FindNextLayer(const TBaseLayer* aLayer) const {
    if (IsEmpty()) return nullptr;
    // A layer that is not a master casts to null and is not found in the list, in which case the
    // walk starts at the first master.
    const qsizetype index = IndexOf(dynamic_cast<const TFontMaster*>(aLayer));
    if (index < 0) return First();
    return Items((index + 1) % Count());
}

TFontMaster* TFontMasters::FindPreviousLayer(const TBaseLayer* aLayer) const {
    if (IsEmpty()) return nullptr;
    const qsizetype index = IndexOf(dynamic_cast<const TFontMaster*>(aLayer));
    if (index < 0) return First();
    // Adding Count() keeps the left operand from going negative: with 4 masters, index 0 gives (0
    // + 4 - 1) % 4 = 3, the last one.
    return Items((index + Count() - 1) % Count());
}

// A primary master lends its own metrics, so writing through the result changes the master. For
// other layers, intermediate masters included, new metrics are generated at the layer's tuple and
// belong to the result. aLayer must not be null, since its tuple is read.
TMetricsInstance TFontMasters::MetricsOf(const TBaseLayer* aLayer) {
    TFontMaster* master = FindByLayer(aLayer);
    if (master != nullptr && master->IsPrimary())
        return TMetricsInstance(&master->Metrics(), &master->MetricsEx());
    auto metrics = std::make_unique<TVariationMetricsInterpolated>(aLayer->Tuple());
    auto metricsEx = std::make_unique<TVariationMetricsExInterpolated>(aLayer->Tuple());
    InterpolateMetrics(*metrics, *metricsEx);
    return TMetricsInstance(std::move(metrics), std::move(metricsEx));
}

std::unique_ptr<TMetricsInstance> TFontMasters::MetricsNeeded(const TBaseLayer* aLayer) {
    // The instance has no move constructor: new initialises it in place from
    // MetricsOf's result, which make_unique cannot.
    return std::unique_ptr<TMetricsInstance>(new TMetricsInstance(MetricsOf(aLayer)));
}

void TFontMasters::InterpolateMetrics(TVariationMetrics& aMetrics, TMetricsExtended& aMetricsEx) {
    Interpolator()->Generate(aMetrics);
    InterpolatorEx()->Generate(aMetricsEx);
}

// The pointer is valid only until the next InvalidateInstance(), which many of the editing methods
// call, so it should be fetched again rather than kept.
TFontMetricsInterpolator* TFontMasters::Interpolator() {
    ForceInterpolators();
    return fInterpolator.get();
}

TFontMetricsExInterpolator* TFontMasters::InterpolatorEx() {
    ForceInterpolators();
    return fInterpolatorEx.get();
}

void TFontMasters::ForceInterpolators() {
    if (!fInterpolator) {
        // Stored only after Prepare() has finished. If that throws, the member stays empty and the
        // next call starts over instead of using a half-prepared interpolator.
        auto interpolator = std::make_unique<TFontMetricsInterpolator>(fVariationAxes, this);
        interpolator->Prepare();
        fInterpolator = std::move(interpolator);
    }
    if (!fInterpolatorEx) {
        auto interpolator = std::make_unique<TFontMetricsExInterpolator>(fVariationAxes, this);
        interpolator->Prepare();
        fInterpolatorEx = std::move(interpolator);
    }
}

// Only discards the interpolators; the next request rebuilds them. Repeated calls during one edit
// therefore cost little.
void TFontMasters::InvalidateInstance() {
    fInterpolator.reset();
    fInterpolatorEx.reset();
}

bool TFontMasters::HasVariableMetrics() {
    return Interpolator()->HasVariableMetrics();
}

void TFontMasters::NormalizeCaret() {
    for (TFontMaster* master : *this)
        master->NormalizeCaret();
}

void TFontMasters::ForceUniqueName(TFontMaster* aMaster, const QString& aName) {
    aMaster->SetName(aName);
    int32_t counter = 0;
    bool clash = true;
    while (clash) {
        clash = false;
        for (const TFontMaster* other : *this) {
            if (other == aMaster || other->Name() != aMaster->Name()) continue;
            // The number is attached to the requested name, not to the last attempt. With "Bold"
            // and "Bold (1)" taken, "Bold" becomes "Bold (1)" and then "Bold (2)". The scan
            // restarts after each rename because the new name may clash with a master already
            // passed.
            aMaster->SetName(Format(QStringLiteral("%s (%d)"), {aName, ++counter}));
            clash = true;
            break;
        }
    }
}

void TFontMasters::ForceUniqueNames() {
    for (qsizetype i = 0; i < Count(); ++i) {
        // Held as a copy for the comparisons and as the base of the new names. The first master
        // keeps its name and later ones are numbered: three called "Light" become "Light", "Light
        // (1)" and "Light (2)".
        const QString name = Items(i)->Name();
        int32_t counter = 0;
        for (qsizetype j = i + 1; j < Count(); ++j)
            if (Items(j)->Name() == name)
                Items(j)->SetName(Format(QStringLiteral("%s (%d)"), {name, ++counter}));
    }
}

void TFontMasters::ForceColors() {
    // The colour is derived from the item index, which has to match the list position first. The
    // palette repeats after 12 masters.
    RebuildIds();
    for (TFontMaster* master : *this)
        master->ForceColor();
}

// Renews the item indexes only; the string returned by ID() is not touched.
void TFontMasters::RebuildIds() {
    for (qsizetype i = 0; i < Count(); ++i)
        Items(i)->SetItemIndex(int32_t(i));
}

void TFontMasters::SortByTags() {
    // Orders by design coordinates alone; names play no part, unlike in TFontMaster::Compare.
    Sort([](const TFontMaster* a, const TFontMaster* b) {
        return CompareVarCoordinates(a->Coordinates(), b->Coordinates()) < 0;
    });
    RebuildIds();
}

// The same slot is changed in each master so that their coordinate lists stay parallel with one
// another; the axis list itself is not changed here.
void TFontMasters::AddVariationAxis(int32_t aIndex) {
    for (TFontMaster* master : *this)
        master->AddVariationAxis(aIndex);
    InvalidateInstance();
}

void TFontMasters::DeleteVariationAxis(int32_t aIndex) {
    for (TFontMaster* master : *this)
        master->DeleteVariationAxis(aIndex);
    InvalidateInstance();
}

void TFontMasters::MoveVariationAxis(int32_t aFromIndex, int32_t aToIndex) {
    for (TFontMaster* master : *this)
        master->MoveVariationAxis(aFromIndex, aToIndex);
    InvalidateInstance();
}

// Writes bare tuples with no count or identification, so the matching load needs the same masters
// in the same order.
void TFontMasters::SaveToUndoStreamAxis(TStream& aStream) const {
    for (const TFontMaster* master : *this)
        master->Tuple().SaveToStreamEx2(aStream);
}

void TFontMasters::LoadFromUndoStreamAxis(TStream& aStream) {
    for (TFontMaster* master : *this) {
        TVarTuple tuple;
        tuple.LoadFromStreamEx2(aStream);
        master->SetTuple(tuple);
        // SetTuple() has already derived coordinates with extrapolation allowed, its default. This
        // second pass replaces them with coordinates computed without it.
        master->RecalcCoordinates(false);
    }
    InvalidateInstance();
}

void TFontMasters::ClearSelection() {
    for (TFontMaster* master : *this)
        master->SetSelected(false);
}

// Returns nullptr both when nothing is selected and when a second selected master turns up.
TFontMaster* TFontMasters::SingleSelected() const {
    TFontMaster* result = nullptr;
    for (TFontMaster* master : *this) {
        if (!master->Selected()) continue;
        if (result != nullptr) return nullptr;
        result = master;
    }
    return result;
}

void TFontMasters::SyncSelection(TIntegerList& aList, bool aToList) {
    // Renewed first so that item indexes equal list positions when the selection is synchronised.
    RebuildIds();
    SyncSelectionOf(*this, aList, aToList);
}

void TFontMasters::CalcCombinedProperties(TCombinedMasterProperties& aProperties) {
    aProperties.Init(fVariationAxes != nullptr ? fVariationAxes->Used() : 0);
    for (TFontMaster* master : *this) {
        if (!master->Selected()) continue;
        aProperties.fName.Add(master->Name());
        for (qsizetype i = 0; i < master->Coordinates().Count(); ++i)
            aProperties.AddAxisValue(int(i), master->Coordinates()[i]);
        aProperties.fIncludeMetrics.Add(master->IsPrimary());
        aProperties.fInterpolated.Add(!master->IsPrimary());
        // An intermediate master contributes metrics interpolated at its tuple, so selected
        // masters of both types supply a full set of values.
        const TMetricsInstance instance = MetricsOf(master);
        const TVariationMetrics& m = instance.Metrics();
        const TMetricsExtended& ex = instance.MetricsEx();
        aProperties.fTypoAscender.Add(m.TypoAscender());
        aProperties.fTypoDescender.Add(m.TypoDescender());
        aProperties.fTypoLineGap.Add(m.TypoLineGap());
        aProperties.fWinAscent.Add(m.WinAscent());
        aProperties.fWinDescent.Add(m.WinDescent());
        aProperties.fVertTypoAscender.Add(m.VertTypoAscender());
        aProperties.fVertTypoDescender.Add(m.VertTypoDescender());
        aProperties.fVertTypoLineGap.Add(m.VertTypoLineGap());
        aProperties.fCaretSlope.Add(SlopeToAngle(m.CaretSlopeRise(), m.CaretSlopeRun()));
        aProperties.fCaretOffset.Add(m.CaretOffset());
        aProperties.fVertCaretSlope.Add(
            SlopeToAngle(m.VertCaretSlopeRise(), m.VertCaretSlopeRun()));
        aProperties.fVertCaretOffset.Add(m.VertCaretOffset());
        aProperties.fxHeight.Add(m.xHeight());
        aProperties.fCapHeight.Add(m.CapHeight());
        // The order has to follow the value indexes of TVariationMetrics from i_sbxs upwards,
        // because entry k receives ValueAt(i_sbxs + k). There are 12 size and position fields and
        // 10 gasp ranges, hence the 22 in the loop; a new entry needs that bound raised too.
        TCombinedInteger* tail[] = {
            &aProperties.fSubscriptXSize,     &aProperties.fSubscriptYSize,
            &aProperties.fSubscriptXOffset,   &aProperties.fSubscriptYOffset,
            &aProperties.fSuperscriptXSize,   &aProperties.fSuperscriptYSize,
            &aProperties.fSuperscriptXOffset, &aProperties.fSuperscriptYOffset,
            &aProperties.fStrikeoutSize,      &aProperties.fStrikeoutPosition,
            &aProperties.fUnderlineThickness, &aProperties.fUnderlinePosition,
            &aProperties.fGaspRange0,         &aProperties.fGaspRange1,
            &aProperties.fGaspRange2,         &aProperties.fGaspRange3,
            &aProperties.fGaspRange4,         &aProperties.fGaspRange5,
            &aProperties.fGaspRange6,         &aProperties.fGaspRange7,
            &aProperties.fGaspRange8,         &aProperties.fGaspRange9};
        for (int32_t k = 0; k < 22; ++k)
            tail[k]->Add(m.ValueAt(TVariationMetrics::i_sbxs + k));
        aProperties.fAscender.Add(ex.Ascender());
        aProperties.fDescender.Add(ex.Descender());
        aProperties.fLineGap.Add(ex.LineGap());
        aProperties.fItalicAngle.Add(ex.ItalicAngle());
        if (master->IsPrimary()) aProperties.fNote.Add(master->Note());
    }
}

void TFontMasters::LoadFromProjectStream(TStream& aStream) {
    const int32_t version = ReadInteger(aStream);
    const int32_t count = ReadInteger(aStream);
    // Tests the count against the stream before any master is created. The minimum record is 16
    // bytes, so a count of 1000 asks for 16000; the 64-bit product cannot overflow. A zero or
    // negative count skips both this and the loop.
    if (count > 0) CheckAvailable(aStream, int64_t(count) * kMasterProjectRecordMinSize);
    for (int32_t i = 0; i < count; ++i) {
        auto master = std::make_unique<TFontMaster>(this);
        const bool isDefault = master->LoadFromProjectStream(aStream, version);
        TFontMaster* loaded = master.get();
        Add(std::move(master));
        // Set directly, because SetDefaultMaster() could promote the master and interpolate from a
        // list that is only partly loaded. If several records carry the flag, the last one wins.
        if (isDefault) fDefaultMaster = loaded;
    }
    RebuildIds();
    InvalidateInstance();
    // The stream names the default without checking it: it may name none, or
    // an intermediate master, which would leave the model without a primary
    // origin.
    if (fDefaultMaster == nullptr && !IsEmpty()) fDefaultMaster = First();
    // Runs after the whole list is present and the interpolators are dropped, so a promoted
    // default is computed from all the loaded masters.
    if (fDefaultMaster != nullptr) ForcePrimary(fDefaultMaster);
}

// The default is not stored here as an index; each master's record carries its own flag.
void TFontMasters::SaveToProjectStream(TStream& aStream) const {
    WriteInteger(aStream, kMasterStreamVersion);
    WriteInteger(aStream, int32_t(Count()));
    for (const TFontMaster* master : *this)
        master->SaveToProjectStream(aStream);
}

}  // namespace qm
