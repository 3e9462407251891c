#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/ObjectEx.h"
#include "fontdata/FontDataTypes.h"
#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"

class QTemporaryFile;

namespace qm {

class TAbstractTTFExportOptions;
class TBaseLayer;
class TFontContainer;
class TFontMaster;
class TFontTables;
class TMemoryStream;
class TStream;

QM_DECLARE_EXCEPTION(ETTFExportAborted, Exception);

using TOnExtendedProgress = std::function<void(TObjectEx* aSender, const QString& aActivity,
                                               int32_t aPercentage, bool aForced)>;

// Writes one font of the model as an sfnt font with TrueType outlines. Every
// export works on a private copy of the caller's font, which stays untouched.
// One exporter serves one call of one entry point.
class TOpenTypeExporter : public TObjectEx {
public:
    // The caller keeps its font and options; aLayer is the layer exported as a
    // single instance (the default master when null).
    TOpenTypeExporter(TFontContainer* aFontContainer, TAbstractTTFExportOptions* aOptions,
                      const TBaseLayer* aLayer = nullptr);
    ~TOpenTypeExporter() override;

    // One font file, replaced atomically; with the hinter when the options ask.
    void ExportToFile(const QString& aFilename);
    // One file named after the font's family and style in aFolder.
    void ExportToFolder(const QString& aFolder);
    // The sfnt font at the stream's position; never hinted.
    void ExportToStream(TStream& aStream);
    // Safe from any thread: the next abort check raises ETTFExportAborted.
    void Abort() { fAborted = true; }
    bool DidHintingFail() const;
    int32_t HintExitCode() const { return fHintExitCode; }
    const QString& HintMessage() const { return fHintMessage; }
    // The file name an existing-file check chose for the last file written;
    // empty when the check skipped it.
    const QString& LastFileName() const { return fLastFileName; }

    TOnExtendedProgress fOnProgress;
    // The modification date's clock; tests replace it for byte-identical output.
    void SetClock(std::function<TDateTime()> aClock) { fClock = std::move(aClock); }
    // The hinter program; tests point it at a missing or a failing program.
    void SetHinterProgram(const QString& aProgram) { fHinterProgram = aProgram; }

    // The private copy, prepared; for inspection after an export.
    TFontContainer& PreparedFont() const { return *fFontContainer; }

private:
    void CheckAbort();
    void DoProgress(const QString& aActivity, int32_t aPercentage, bool aForced = true);
    void DoProgress(int32_t aPercentage);
    void DoProgressRange(int32_t aFrom, int32_t aTo, double aQ);

    void NormaliseOptions();
    void CheckSupported();
    void CopySource();
    void ForceNotdefGlyph();
    void PrepareSingleInstance();
    void PrepareCopy();
    void RemoveExcludedGlyphs();

    void SaveFontToStream(TStream& aStream);
    void PrepareTables();
    void BuildGlyphTables(bool aIncludeColr, bool aIncludeSvg);
    void FillCmap();
    void ExportMetrics();
    void SetStyleFlags();
    void AddFurtherTables();
    void FillName();
    // GSUB and GPOS from the two halves of the split feature set, GDEF from the whole.
    void ExportLayout();
    // Drops empty layout tables and sets usMaxContext and the signature table.
    void FinishLayoutTables();
    void ApplyColorFormatRule();
    void CopyUnknownTables();
    void WriteTables();
    void WriteTable(qsizetype aPlacementIndex, int64_t aDirectoryStart);

    void ExportFontFile(const QString& aFileName);
    void SaveFontFile(const QString& aFileName);
    // The .woff and .woff2 files beside aFileName, as the options ask, from an
    // sfnt font written to a temporary file first.
    void SaveWebFontFiles(const QString& aFileName);
    // The sfnt font (hinted when the options ask) in a temporary file beside
    // aTarget, removed with the returned object unless placed.
    std::unique_ptr<QTemporaryFile> WriteSfntBeside(const QString& aTarget);
    // Moves aFile over aTarget, an existing file first set aside when asked.
    void PlaceFile(QTemporaryFile& aFile, const QString& aTarget);
    bool CheckExistingFile(QString& aFileName);
    bool AddHinting(const QString& aInput, const QString& aOutput);
    bool NeedsSymbolHinting();
    QString InstanceFileName(const QString& aFolder) const;

    TFontContainer* fFontContainerOrg;
    std::unique_ptr<TFontContainer> fFontContainer;
    TAbstractTTFExportOptions* fOptions;
    const TBaseLayer* fLayerSrc;
    TFontMaster* fMasterDst = nullptr;
    std::atomic<bool> fAborted{false};
    int32_t fHintExitCode = 0;
    QString fHintMessage;
    TFixedRec fVersion;
    std::unique_ptr<TFontTables> fFontTables;
    QString fLastActivity;
    TStream* fStream = nullptr;
    int64_t fStreamStartPos = 0;
    int64_t fNextTableOffset = 0;
    int64_t fChecksumAdjust = 0;
    int64_t fTotalChecksum = 0;
    int32_t fNumberOfExports = 1;
    int32_t fCurrentExport = 0;
    std::unique_ptr<TCalculatedProperties> fCalculatedProperties;
    std::function<TDateTime()> fClock;
    QString fHinterProgram;
    QString fLastFileName;
};

}  // namespace qm
