#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "core/ObjectEx.h"
#include "fontdata/NumericLists.h"
#include "fontdata/types/GlyphModel.h"

namespace qm {

class TFontMaster;

// A place in the design space that carries data: a master, or any other
// location a glyph, anchor or value keeps a layer for. Layers are compared by
// identity; Compare orders them for display.
class TBaseLayer : public TObjectEx {
public:
    // The normalised location.
    virtual const TVarTuple& Tuple() const = 0;
    virtual TLayerType LayerType() const = 0;
    virtual QString Name() const { return QString(); }
    virtual void EnabledChanged() {}

    int32_t ItemIndex() const { return fItemIndex; }
    void SetItemIndex(int32_t aIndex) { fItemIndex = aIndex; }
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool aEnabled);
    bool Locked() const { return fLocked; }
    void SetLocked(bool aLocked) { fLocked = aLocked; }

    bool IsMaster() const;
    // Raises a plain Exception for any layer that is no master.
    TFontMaster* AsMaster();
    const TFontMaster* AsMaster() const;
    // A master that is its list's default master.
    bool IsDefault() const;
    bool IsVisible() const;

    // By location, then by name (case-sensitive).
    int32_t Compare(const TBaseLayer& aBaseLayer) const;

protected:
    bool fEnabled = true;
    bool fLocked = false;
    int32_t fItemIndex = 0;
};

// A location that belongs to no master, with its own copy of the tuple.
class TLayerInterpolated : public TBaseLayer {
public:
    explicit TLayerInterpolated(const TVarTuple& aTuple);

    const TVarTuple& Tuple() const override { return fTuple; }
    void SetTuple(const TVarTuple& aTuple) { fTuple.Assign(aTuple); }
    TLayerType LayerType() const override { return ltInterpolated; }

    void AddVariationAxis(int32_t aIndex);
    void DeleteVariationAxis(int32_t aIndex);
    void MoveVariationAxis(int32_t aFromIndex, int32_t aToIndex);

private:
    TVarTuple fTuple;
};

// Inserts, deletes or moves one entry of a location list as an axis change does.
template <typename List, typename Value>
void InsertAxisEntry(List& aList, int32_t aIndex, Value aValue) {
    if (aIndex < 0 || aIndex > aList.Count())
        aList.Add(aValue);
    else
        aList.Insert(aIndex, aValue);
}
template <typename List>
void MoveAxisEntry(List& aList, int32_t aFromIndex, int32_t aToIndex) {
    const auto value = aList.Items(aFromIndex);
    aList.Delete(aFromIndex);
    aList.Insert(aToIndex, value);
}

// The current location of a font, a preview or an exporter: a master or
// other layer held by reference, or an interpolated location it owns.
class TBaseLayerInstance : public TObjectEx {
public:
    TBaseLayerInstance();
    ~TBaseLayerInstance() override;

    TBaseLayer* Layer() const { return fLayer; }
    bool OwnsLayer() const { return fOwnsLayer; }
    // An interpolated layer is copied by its tuple; any other is referred to.
    void SetLayer(TBaseLayer* aLayer);
    void SetInstance(const TVarTuple& aTuple);
    void Assign(const TBaseLayerInstance& aSource);
    // Same type and, for interpolated layers, the same location, else the
    // same object.
    bool Matches(const TBaseLayer* aLayer) const;

    void AddVariationAxis(int32_t aIndex);
    void DeleteVariationAxis(int32_t aIndex);
    void MoveVariationAxis(int32_t aFromIndex, int32_t aToIndex);

private:
    void FreeOwned();

    bool fOwnsLayer = false;
    TBaseLayer* fLayer = nullptr;
    std::unique_ptr<TLayerInterpolated> fOwned;
};

}  // namespace qm
