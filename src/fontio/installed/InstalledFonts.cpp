/*
 * Keeps a list of installed faces current by marking and sweeping. Update clears every face's
 * TouchCount and starts a scan thread; its first hand-over drops the faces of files no longer
 * listed, each batch then refreshes or adds faces and marks them, and DoFinished deletes those
 * left unmarked. Faces found again keep their TFontItem object.
 */
#include "fontio/installed/InstalledFonts.h"

#include "fontio/installed/ActiveFontFiles.h"
#include "fontio/installed/InstalledFontsThread.h"
#include "fontio/installed/RegistryFontFileItem.h"

namespace qm {

TInstalledFonts::TInstalledFonts() = default;

TInstalledFonts::~TInstalledFonts() {
    Stop();
}

bool TInstalledFonts::InFontsRegistry(const QString& aFileName) {
    TActiveFontFiles files;
    files.ReadAll();
    return files.Contains(aFileName);
}

void TInstalledFonts::Update() {
    // Ends the previous scan first: its callbacks capture this and would otherwise go on changing
    // the counters and marks reset below.
    fInstalledFontsThread.reset();
    fUpdating = true;
    fNumberOfFilesProcessed = 0;
    fNumberOfFilesFound = 0;
    for (TFontItem* item : *this) {
        item->Selected = false;
        item->TouchCount = 0;
    }
    auto thread = std::make_unique<TInstalledFontsThread>();
    thread->SetOnFontFilesRetrieved([this](TInstalledFontsThread*, const TActiveFontFiles& aFiles) {
        DoFontFilesRetrieved(aFiles);
    });
    thread->SetOnFontProcessed([this](TInstalledFontsThread*, TRegistryFontFileItems& aItems) {
        DoFontProcessed(aItems);
    });
    thread->SetOnFinished(
        [this](TProgressThreadEx*, TProgressThreadState, const QString&) { DoFinished(); });
    fInstalledFontsThread = std::move(thread);
    fInstalledFontsThread->Start();
}

void TInstalledFonts::Stop() {
    // The handlers go before the thread, so nothing a scan still delivers while it ends can reach
    // an owner that is going away.
    fOnProgress = nullptr;
    fOnUpdated = nullptr;
    fInstalledFontsThread.reset();
}

void TInstalledFonts::WaitForUpdate() {
    if (fInstalledFontsThread) fInstalledFontsThread->WaitFor();
}

void TInstalledFonts::ClearSelection() {
    for (TFontItem* item : *this)
        item->Selected = false;
}

TFontItem* TInstalledFonts::GetSafeItem(qsizetype aIndex) const {
    return aIndex >= 0 && aIndex < Count() ? Items(aIndex) : nullptr;
}

TFontItem* TInstalledFonts::FindSimilar(const QString& aFileName, int32_t aCollectionIndex,
                                        const TBaseFontItem& aFontItem) const {
    for (TFontItem* item : *this)
        if (item->Weight == aFontItem.Weight && item->Regular == aFontItem.Regular &&
            item->Italic == aFontItem.Italic && item->CollectionIndex == aCollectionIndex &&
            item->FontFamilyName == aFontItem.FontFamilyName && item->FileName == aFileName)
            return item;
    return nullptr;
}

void TInstalledFonts::DoFontFilesRetrieved(const TActiveFontFiles& aFiles) {
    fNumberOfFilesFound = int32_t(aFiles.Count());
    // Runs backwards because Delete shifts the later items down; a forward loop would skip the
    // item after each deleted one.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (!aFiles.Contains(Items(i)->FileName)) Delete(i);
    if (fOnProgress) fOnProgress();
}

void TInstalledFonts::DoFontProcessed(TObjectList<TRegistryFontFileItem>& aItems) {
    fNumberOfFilesProcessed += int32_t(aItems.Count());
    for (const TRegistryFontFileItem* file : aItems)
        for (const TRegistryFontInfoItem* info : *file) {
            // The match includes the style facts. If a file's face changed from weight 400 to 700,
            // nothing matches: a new item is added, and the old one keeps TouchCount 0 until
            // DoFinished deletes it.
            TFontItem* item = FindSimilar(file->FileName(), info->CollectionIndex, *info);
            if (item == nullptr) {
                auto added = std::make_unique<TFontItem>();
                added->FileName = file->FileName();
                added->CollectionIndex = info->CollectionIndex;
                item = added.get();
                Add(std::move(added));
            }
            // Selected is not touched here, so a face selected during the scan stays selected.
            item->Assign(*info);
            item->FileSize = file->FileSize();
            item->TouchCount = 1;
        }
    if (fOnProgress) fOnProgress();
}

void TInstalledFonts::DoFinished() {
    fUpdating = false;
    // Catches faces whose file is still listed but no longer holds them.
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (Items(i)->TouchCount == 0) Delete(i);
    if (fOnUpdated) fOnUpdated();
}

}  // namespace qm
