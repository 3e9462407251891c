/*
 * Runs one font export on a worker thread and reports its end. The constructors choose the options
 * and build an exporter over them, the worker body picks stream, file or folder, and a cancel
 * comes back from the exporter as an exception that is turned into the thread's aborted state.
 * CheckStatus is for the caller, once the worker has ended.
 */
#include "fontio/export/FontExportThread.h"

#include "core/desktop/ShellHooks.h"
#include "core/desktop/WebPages.h"
#include "core/language/LanguageManager.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/OpenTypeExporter.h"
#include "glyph/container/FontContainer.h"
#include "rtl/Streams.h"
#include "variations/masters/BaseLayer.h"

namespace qm {

namespace {

// The maker's forum among its web pages.
constexpr uint8_t kForumPage = 7;

std::unique_ptr<TAbstractTTFExportOptions> CreateOptions(const TMemIniFile* aExportSettings,
                                                         const QString& aSection) {
    // The settings are read here and not kept, so the caller's INI object is needed only while the
    // thread is being constructed.
    if (aExportSettings != nullptr)
        return std::make_unique<TIniFileTTFExportOptions>(*aExportSettings, aSection);
    return std::make_unique<TCustomTTFExportOptions>();
}

}  // namespace

// The exporter holds a bare pointer to the options, so fOptions is declared before fExporter: it
// is built first and destroyed last.
TAbstractFontExportThread::TAbstractFontExportThread(TFontContainer* aFontContainer,
                                                     const TMemIniFile* aExportSettings,
                                                     const QString& aSection, const QString& aName)
    : TProgressThreadEx(aName),
      fOptions(CreateOptions(aExportSettings, aSection)),
      fStream(std::make_unique<TMemoryStream>()),
      fExporter(std::make_unique<TOpenTypeExporter>(aFontContainer, fOptions.get(),
                                                    aFontContainer->LayerInstance().Layer())),
      fFontContainer(aFontContainer) {
    fExporter->fOnProgress = [this](TObjectEx*, const QString& aActivity, int32_t aPercentage,
                                    bool aForced) {
        ReportProgress(aActivity, aPercentage, aForced);
    };
}

TAbstractFontExportThread::~TAbstractFontExportThread() {
    // The body uses the exporter: it must have ended before the members go.
    BeforeDestruction();
}

void TAbstractFontExportThread::DoExecute() {
    try {
        // The stream choice wins over a file name, and a file name wins over the folder.
        if (fExportToStream)
            fExporter->ExportToStream(*fStream);
        else if (!fOptions->FileName.isEmpty())
            fExporter->ExportToFile(fOptions->FileName);
        else
            fExporter->ExportToFolder(fOptions->Folder);
        // The exporter checks for cancel only before a file takes its place:
        // a Cancel pressed once it has returned comes too late, and the save
        // is reported as done, as the file is there.
        EndedWhole();
    } catch (const ETTFExportAborted&) {
        RaiseAborted();
    }
}

void TAbstractFontExportThread::Abort() {
    TProgressThreadEx::Abort();
    // Needed besides the thread's own flag, as the exporter looks at a flag of its own and throws
    // ETTFExportAborted when it finds it set.
    fExporter->Abort();
}

bool TAbstractFontExportThread::HinterFailed() const {
    return fExporter->DidHintingFail();
}

QString TAbstractFontExportThread::HinterFailMsg() const {
    // The message goes in last, so a percent sign in it is not taken for a placeholder. An exit
    // code of -1 shows as (ffffffff).
    return QStringLiteral("(%1) %2")
        .arg(uint32_t(fExporter->HintExitCode()), 8, 16, QLatin1Char('0'))
        .arg(fExporter->HintMessage());
}

void TAbstractFontExportThread::CheckStatus() {
    if (Aborted() || !HinterFailed()) return;
    const QString text =
        FormatSnippet({QString::fromLatin1(SHinterFailedName), QString::fromLatin1(SHinterFailed)},
                      {HinterFailMsg()});
    if (LocalizedMessageDlg(text, mtWarning, {mbYes, mbNo}, 0) == mrYes)
        OpenWebPage(kForumPage, false);
}

TTrueTypeFontExportThread::TTrueTypeFontExportThread(TFontContainer* aFontContainer,
                                                     const TMemIniFile* aExportSettings)
    : TAbstractFontExportThread(aFontContainer, aExportSettings, QStringLiteral("options.ttf"),
                                QStringLiteral("TTrueTypeFontExportThread")) {
    // Set after the section has been read, so these values win over the INI file. The exporter's
    // constructor does not read the options, so they still count.
    Options().ExportOption = eoDesktop;
    Options().FontDestination = fdDesktop;
}

TTrueTypeFontExportThread::~TTrueTypeFontExportThread() {
    // Called here as well as in the base destructor, which runs when this class's part of the
    // object is already gone.
    BeforeDestruction();
}

TWoffExportThread::TWoffExportThread(TFontContainer* aFontContainer,
                                     const TMemIniFile* aExportSettings)
    : TAbstractFontExportThread(aFontContainer, aExportSettings, QStringLiteral("options.woff"),
                                QStringLiteral("TWoffExportThread")) {
    Options().ExcludeLegacyFontData = true;
    Options().ExcludeMacMappings = true;
    Options().ExcludeDSIG = true;
    Options().ExportOption = eoWeb;
    Options().FontDestination = fdWeb;
}

TWoffExportThread::~TWoffExportThread() {
    BeforeDestruction();
}

}  // namespace qm
