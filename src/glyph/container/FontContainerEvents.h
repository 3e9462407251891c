#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/ObjectEx.h"
#include "rtl/Set.h"

namespace qm {

class TFontContainer;
class TFontContainerEventManager;
class TGlyphContainer;

enum TFontChangeState : uint8_t {
    fsSettings,
    fsIndexes,
    fsEncoding,
    fsOpenTypeFeatures,
    fsOptions,
    fsValidation,
    fsMasters,
    fsAxes
};
using TFontChangeStates = TSet<TFontChangeState, 8>;

// Glyphs reported to listeners; the font owns them (deleted ones are still
// allocated during the call).
using TGlyphReport = std::vector<TGlyphContainer*>;

// An observer of a font. Registered listeners are held by counted references,
// so a listener stays alive while the font may call it.
class IFontContainerEventListener {
public:
    virtual ~IFontContainerEventListener() = default;
    virtual void BeginDispatch(TFontContainerEventManager* Sender) = 0;
    virtual void EndDispatch(TFontContainerEventManager* Sender) = 0;
    virtual void FontChanged(TFontContainerEventManager* Sender,
                             TFontChangeStates aFontChangeStates) = 0;
    virtual void GlyphsInserted(TFontContainerEventManager* Sender,
                                const TGlyphReport& aGlyphs) = 0;
    virtual void GlyphsChanged(TFontContainerEventManager* Sender, const TGlyphReport& aGlyphs) = 0;
    virtual void GlyphsDeleted(TFontContainerEventManager* Sender, const TGlyphReport& aGlyphs) = 0;
    virtual void GlyphPropertiesChanged(TFontContainerEventManager* Sender,
                                        const TGlyphReport& aGlyphs) = 0;
    virtual void GlyphOutlineSelectionChanged(TFontContainerEventManager* Sender,
                                              const TGlyphReport& aGlyphs) = 0;
    virtual void GlyphSyncSelection(TFontContainerEventManager* Sender) = 0;
};

using IFontContainerEventListenerRef = std::shared_ptr<IFontContainerEventListener>;

// Delivers a font's changes to its listeners, last registered first, inside
// counted dispatch brackets so a listener can batch its work.
class TFontContainerEventManager : public TObjectEx {
public:
    explicit TFontContainerEventManager(TFontContainer* aContainer);
    ~TFontContainerEventManager() override;

    TFontContainer* FontContainer() const { return fFontContainer; }
    qsizetype ListenerCount() const { return qsizetype(fListeners.size()); }
    void AddListener(const IFontContainerEventListenerRef& aListener);
    void RemoveListener(const IFontContainerEventListenerRef& aListener);

    void BeginDispatch();
    void EndDispatch();
    void DispatchFontChanged(TFontChangeStates aFontChangeStates);
    void DispatchGlyphsInserted(const TGlyphReport& aGlyphs);
    void DispatchGlyphsChanged(const TGlyphReport& aGlyphs);
    void DispatchGlyphsDeleted(const TGlyphReport& aGlyphs);
    void DispatchGlyphPropertiesChanged(const TGlyphReport& aGlyphs);
    void DispatchGlyphOutlineSelectionChanged(const TGlyphReport& aGlyphs);
    void DispatchGlyphSyncSelection();

private:
    // Calls aCall for every listener, last registered first, inside a dispatch
    // bracket that closes also when a listener raises. Off the main thread the
    // listeners are not called: they expect it.
    template <typename F>
    void Dispatch(F aCall);
    bool MayCallListeners() const;

    int32_t fUpdateCount = 0;
    TFontContainer* fFontContainer;
    std::vector<IFontContainerEventListenerRef> fListeners;
};

}  // namespace qm
