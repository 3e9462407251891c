#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "fontio/probes/BaseFontItem.h"
#include "rtl/ObjectList.h"

namespace qm {

class TActiveFontFiles;
class TInstalledFontsThread;
class TRegistryFontFileItem;

// One face of an installed font file.
class TFontItem : public TBaseFontItem {
public:
    QString FileName;
    int64_t FileSize = 0;
    int32_t CollectionIndex = -1;  // -1 for a single font, else the member index
    int32_t TouchCount = 0;        // 1 when the last scan saw the face
    bool Selected = false;
};

// The installed fonts. InFontsRegistry answers at once from fontconfig; the
// face list is filled by a scan that Update starts on a worker thread and whose
// results reach the list on the main thread only.
class TInstalledFonts : public TObjectList<TFontItem> {
public:
    using TNotifyEvent = std::function<void()>;

    TInstalledFonts();
    ~TInstalledFonts();
    TInstalledFonts(const TInstalledFonts&) = delete;
    TInstalledFonts& operator=(const TInstalledFonts&) = delete;

    // Whether aFileName is an installed font file, read afresh each time; the
    // path is compared exactly after symbolic links are resolved.
    static bool InFontsRegistry(const QString& aFileName);

    // Starts a scan (a running one is stopped first).
    void Update();
    // Drops the progress and updated handlers and ends a running scan.
    void Stop();
    // On the main thread: waits for a running scan, serving its hand-overs.
    void WaitForUpdate();
    void ClearSelection();
    TFontItem* GetSafeItem(qsizetype aIndex) const;
    // The first face of aFileName and aCollectionIndex whose family name
    // (case-sensitive), weight, regular and italic flags equal aFontItem's.
    TFontItem* FindSimilar(const QString& aFileName, int32_t aCollectionIndex,
                           const TBaseFontItem& aFontItem) const;

    bool Updating() const { return fUpdating; }
    int32_t NumberOfFilesProcessed() const { return fNumberOfFilesProcessed; }
    int32_t NumberOfFilesFound() const { return fNumberOfFilesFound; }
    void SetOnUpdated(TNotifyEvent aEvent) { fOnUpdated = std::move(aEvent); }
    void SetOnProgress(TNotifyEvent aEvent) { fOnProgress = std::move(aEvent); }

private:
    void DoFontFilesRetrieved(const TActiveFontFiles& aFiles);
    void DoFontProcessed(TObjectList<TRegistryFontFileItem>& aItems);
    void DoFinished();

    std::unique_ptr<TInstalledFontsThread> fInstalledFontsThread;
    TNotifyEvent fOnUpdated;
    TNotifyEvent fOnProgress;
    int32_t fNumberOfFilesProcessed = 0;
    int32_t fNumberOfFilesFound = 0;
    bool fUpdating = false;
};

}  // namespace qm
