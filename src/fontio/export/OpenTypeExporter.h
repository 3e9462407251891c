#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/ObjectEx.h"
#include "fontdata/types/SfntRecords.h"
#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"

namespace qm {

class TAbstractTTFExportOptions;
class TBaseLayer;
class TBaseLayerInstance;
class TFontContainer;
class TFontMaster;
class TFontTables;
class TGlyphContainer;
class TMemoryStream;
class TOpenTypeFeatureSplitter;
class TOpenTypeFeatureTagRecList;
class TStream;
class TVarInstance;
class TVarInstances;
class TVFVariableFonts;
class TWOFFExporter;

QM_DECLARE_EXCEPTION(ETTFExportAborted, Exception);

// The clock that dates a written font (head.modified) when its exporter is
// handed none: the UTC clock, or what the process put in its place. The test
// programs can put one that steps a second per read, which shows that no test
// depends on two saves falling in the same second. nullptr restores the UTC
// clock; set it before any export runs.
void SetExportDefaultClock(TDateTime (*aRead)());

using TOnExtendedProgress = std::function<void(TObjectEx* aSender, const QString& aActivity,
                                               int32_t aPercentage, bool aForced)>;

// Writes one font of the model as an sfnt font with TrueType or CFF outlines:
// a single instance, one file per master or named instance, or a variable font
// (TrueType outlines whatever the options say, with fvar, gvar and STAT, and
// avar and MVAR where the design needs them). Every file is written from a
// fresh private copy of the caller's font, which stays untouched. One exporter
// serves one call of one entry point.
class TOpenTypeExporter : public TObjectEx {
public:
    // The caller keeps its font and options; aLayer (a master or a location of
    // the caller's font) is what a single-instance export writes, the default
    // master when null.
    TOpenTypeExporter(TFontContainer* aFontContainer, TAbstractTTFExportOptions* aOptions,
                      TBaseLayer* aLayer = nullptr);
    ~TOpenTypeExporter() override;

    // One font file, saved as TUserFileWriter saves; with the hinter when the
    // options ask.
    void ExportToFile(const QString& aFilename);
    // One file per variable font, master or named instance as the options ask,
    // named after the font's family and style, in aFolder.
    void ExportToFolder(const QString& aFolder);
    // The sfnt font at the stream's position; never hinted.
    void ExportToStream(TStream& aStream);
    // Safe from any thread: the next abort check raises ETTFExportAborted; a
    // web font being written stops at its own next check (EWOFFExportAborted).
    void Abort();
    bool DidHintingFail() const;
    // The exporter keeps no project data of its own: the stream form is empty
    // and the file form an empty file.
    void SaveToStreamQM(TStream& aStream);
    void SaveToFileQM(const QString& aFileName);
    int32_t HintExitCode() const { return fHintExitCode; }
    const QString& HintMessage() const { return fHintMessage; }
    // The file name an existing-file check chose for the last file written;
    // empty when the check skipped it.
    const QString& LastFileName() const { return fLastFileName; }
    // The warnings of the last call, for every file it wrote: what the files
    // leave out or could not keep as the font has it.
    const QStringList& Warnings() const { return fWarnings; }

    TOnExtendedProgress fOnProgress;
    // The modification date's clock (read once per file); tests replace it for
    // byte-identical output.
    void SetClock(std::function<TDateTime()> aClock) { fClock = std::move(aClock); }
    // The hinter program; tests point it at a missing or a failing program.
    void SetHinterProgram(const QString& aProgram) { fHinterProgram = aProgram; }
    // How long the hinter may run before it is ended and the font left unhinted.
    void SetHinterTimeLimit(std::chrono::milliseconds aLimit) { fHinterTimeLimit = aLimit; }

    // The private copy, prepared; for inspection after an export.
    TFontContainer& PreparedFont() const { return *fFontContainer; }
    // The feature tags of the written GSUB and GPOS, sorted, gathered over the
    // files of the call.
    const TOpenTypeFeatureTagRecList& FeatureTags() const { return *fFeatureTags; }

private:
    // The caller hears of every export what the font lost when it was read.
    void ReportReadingLosses();
    // The lookups with content (name, GPOS or not) that neither layout table
    // holds, by their reason: aEmptied the clean-up found doing nothing, the
    // others no feature used.
    void WarnLookupsNotWritten(const std::vector<std::pair<QString, bool>>& aBefore,
                               const QStringList& aEmptied, TOpenTypeFeatureSplitter& aSplitter);
    void CheckAbort();
    void DoProgress(const QString& aActivity, int32_t aPercentage, bool aForced = true);
    void DoProgress(int32_t aPercentage);
    void DoProgressRange(int32_t aFrom, int32_t aTo, double aQ);

    void BuildVariableFonts();
    void NormaliseOptions();
    void CopySource();
    void ForceNotdefGlyph();
    void PrepareSingleInstance();
    void PrepareMaster(const TFontMaster& aMaster);
    void PrepareInstance(const TVarInstance& aInstance);
    // aIndex < 0: the whole design space, else that variable-font definition.
    void PrepareVariableFont(int32_t aIndex);
    void PrepareCopy();
    bool IsExported(const TGlyphContainer& aGlyph) const;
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
    // STAT for a font with axes; the tables of a variable font.
    void ExportVariations();
    // Drops empty layout tables and sets usMaxContext and the signature table.
    void FinishLayoutTables();
    void ApplyColorFormatRule();
    void CopyUnknownTables();
    void WriteTables();
    void WriteTable(qsizetype aPlacementIndex, int64_t aDirectoryStart);

    void ExportFontFile(const QString& aFileName);
    void SaveFontFile(const QString& aFileName);
    // The .woff and .woff2 files beside aFileName, as the options ask, from
    // the sfnt font made in memory first.
    void SaveWebFontFiles(const QString& aFileName);
    // The sfnt font, hinted when the options ask and the hinter succeeds.
    QByteArray SfntBytes();
    // Saves aBytes as aTarget (TUserFileWriter), an existing file first set
    // aside when the options ask.
    void PlaceFile(const QByteArray& aBytes, const QString& aTarget);
    bool CheckExistingFile(QString& aFileName);
    // The hinter run on aInput through two temporary files; false, with the
    // reason in fHintMessage, when the font stays unhinted.
    bool HintedBytes(const QByteArray& aInput, QByteArray& aOutput);
    bool AddHinting(const QString& aInput, const QString& aOutput);
    bool NeedsSymbolHinting();
    QString InstanceFileName(const QString& aFolder) const;
    QString VariableFontFileName(const QString& aFolder, int32_t aIndex) const;

    TFontContainer* fFontContainerOrg;
    std::unique_ptr<TFontContainer> fFontContainer;
    std::unique_ptr<TVFVariableFonts> fVariableFonts;
    TAbstractTTFExportOptions* fOptions;
    std::unique_ptr<TBaseLayerInstance> fLayerInstanceSrc;
    TFontMaster* fMasterDst = nullptr;
    std::atomic<bool> fAborted{false};
    int32_t fHintExitCode = 0;
    QString fHintMessage;
    TFixedRec fVersion;
    std::unique_ptr<TFontTables> fFontTables;
    QString fLastActivity;
    std::unique_ptr<TOpenTypeFeatureTagRecList> fFeatureTags;
    TStream* fStream = nullptr;
    int64_t fStreamStartPos = 0;
    int64_t fNextTableOffset = 0;
    int64_t fChecksumAdjust = 0;
    int64_t fTotalChecksum = 0;
    int32_t fNumberOfExports = 1;
    int32_t fCurrentExport = 0;
    std::unique_ptr<TVarInstances> fVarInstances;
    std::unique_ptr<TCalculatedProperties> fCalculatedProperties;
    std::function<TDateTime()> fClock;
    QString fHinterProgram;
    std::chrono::milliseconds fHinterTimeLimit{std::chrono::seconds(120)};
    QString fLastFileName;
    QStringList fWarnings;
    // The web font writer while it runs, for Abort from another thread.
    std::mutex fWebWriterLock;
    TWOFFExporter* fWebWriter = nullptr;
};

}  // namespace qm
