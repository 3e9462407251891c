#include "fontio/installed/InstalledFontsThread.h"

#include "fontio/installed/ActiveFontFiles.h"

namespace qm {

namespace {
// How long results gather before they are handed to the main thread.
constexpr int64_t kHandOverInterval = 250;
}  // namespace

TInstalledFontsThread::TInstalledFontsThread()
    : TProgressThreadEx(QStringLiteral("TInstalledFontsThread")),
      fFontFileItems(std::make_unique<TRegistryFontFileItems>()),
      fFileNames(std::make_unique<TActiveFontFiles>()) {}

TInstalledFontsThread::~TInstalledFontsThread() {
    // The body uses the members above; it must end before they go.
    BeforeDestruction();
}

void TInstalledFontsThread::DoExecute() {
    fFileNames->ReadAll();
    if (!Terminated())
        Synchronize(
            [this] {
                if (fOnFontFilesRetrieved) fOnFontFilesRetrieved(this, *fFileNames);
            },
            QStringLiteral("DoFontFilesRetrieved"));
    KeepAwake();
    for (const QString& fileName : fFileNames->Files()) {
        if (Terminated()) return;
        auto item = std::make_unique<TRegistryFontFileItem>(fileName);
        try {
            item->ProcessFiles();
        } catch (const std::exception&) {
            // One file that cannot be looked into (it vanished, it cannot be
            // read) does not end the scan; it is listed without faces.
        }
        fFontFileItems->Add(std::move(item));
        if (IntervalElapsed(kHandOverInterval)) HandOver();
    }
    HandOver();
}

void TInstalledFontsThread::HandOver() {
    if (!Terminated() && fFontFileItems->Count() > 0)
        Synchronize(
            [this] {
                if (fOnFontProcessed) fOnFontProcessed(this, *fFontFileItems);
            },
            QStringLiteral("DoFontProcessed"));
    fFontFileItems->Clear();
    KeepAwake();
}

}  // namespace qm
