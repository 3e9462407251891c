#pragma once

#include <functional>
#include <memory>

#include "core/threading/ProgressThread.h"
#include "fontio/installed/RegistryFontFileItem.h"

namespace qm {

class TActiveFontFiles;

// Reads the installed font files and looks into each of them on its own thread,
// handing the results to the main thread in batches.
class TInstalledFontsThread : public TProgressThreadEx {
public:
    using TFontProcessedEvent =
        std::function<void(TInstalledFontsThread* aSender, TRegistryFontFileItems& aItems)>;
    using TFontFilesRetrievedEvent =
        std::function<void(TInstalledFontsThread* aSender, const TActiveFontFiles& aFiles)>;

    // Created suspended; set the events, then Start.
    TInstalledFontsThread();
    ~TInstalledFontsThread() override;

    void SetOnFontProcessed(TFontProcessedEvent aEvent) { fOnFontProcessed = std::move(aEvent); }
    void SetOnFontFilesRetrieved(TFontFilesRetrievedEvent aEvent) {
        fOnFontFilesRetrieved = std::move(aEvent);
    }

protected:
    void DoExecute() override;

private:
    // Passes the batch to the main thread (unless terminated) and empties it.
    void HandOver();

    std::unique_ptr<TRegistryFontFileItems> fFontFileItems;
    std::unique_ptr<TActiveFontFiles> fFileNames;
    TFontProcessedEvent fOnFontProcessed;
    TFontFilesRetrievedEvent fOnFontFilesRetrieved;
};

}  // namespace qm
