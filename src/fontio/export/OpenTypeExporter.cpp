/*
 * Turns a font into finished files: it copies the source font, reduces the copy to the variable
 * font, master or instance wanted, builds the tables and writes them as one sfnt image. That image
 * goes to a stream, or to files by way of the external hinter or the WOFF writer where the options
 * ask for them. The ExportTo methods settle the options, then prepare and save each font in turn.
 * Preparing must come first, as saving works on the copy and the destination master it leaves
 * behind. Cancelling raises a flag, which CheckAbort turns into an exception.
 */
#include "fontio/export/OpenTypeExporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string_view>

#include "core/settings/AppSettings.h"
#include "core/system/SystemUtils.h"
#include "core/system/UserFileWriter.h"
#include "fontdata/FontException.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/NameDataTypes.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/registries/OpenTypeFeatures.h"
#include "fontdata/tables/TableName.h"
#include "fontio/cff/TableCFF.h"
#include "fontio/cff/TrueTypeToCFF.h"
#include "fontio/export/ExportOptions.h"
#include "fontio/export/TTFAutoHintRunner.h"
#include "fontio/installed/InstalledFonts.h"
#include "fontio/tables/ColorTables.h"
#include "fontio/tables/FontTables.h"
#include "fontio/tables/GlyphDataTables.h"
#include "fontio/tables/LayoutAndVariationTables.h"
#include "fontio/tables/MetricsHeaderTables.h"
#include "fontio/tables/TableCatalog.h"
#include "fontio/tables/TableDSIG.h"
#include "fontio/tables/TableHead.h"
#include "fontio/tables/TableMaxp.h"
#include "fontio/tables/TableOS2.h"
#include "fontio/tables/TablePost.h"
#include "fontio/tables/cmap/TableCmap.h"
#include "fontio/woff/WOFFExporter.h"
#include "glyph/container/FontContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/FeatureSplitter.h"
#include "layout/featureset/FeatureVariations.h"
#include "layout/featureset/Features.h"
#include "layout/gpos/TableOptimizer.h"
#include "layout/lookups/FeatureSetLookup.h"
#include "layout/lookups/LookupKind.h"
#include "rtl/Format.h"
#include "rtl/MathUtils.h"
#include "rtl/Streams.h"
#include "variations/designspace/StyleAttributes.h"
#include "variations/designspace/VarInstances.h"
#include "variations/designspace/VariableFonts.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/designspace/VariationAxis.h"
#include "variations/masters/BaseLayer.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/tables/VarExporter.h"

namespace qm {

namespace {

// The 32-bit sum over a whole font, with the adjustment field of head filled in, must come to this
// value. SaveFontToStream therefore stores this number minus the sum taken while the field was
// still zero.
constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;
// The sfnt version of a font with CFF outlines: "OTTO".
constexpr uint32_t kVersionOTTO = 0x4F54544F;
// Below this glyf length every odd glyph is padded, so that short loca
// offsets (stored halved) stay exact.
constexpr int64_t kShortLocaLimit = 0x20000;

TAppSettings& Settings() {
    return ProgramSettings();
}

template <typename T>
T* AddTable(TFontTables& aTables) {
    // The list owns the table from here on, and the returned pointer is borrowed: it dies when the
    // list is cleared for the next font.
    return static_cast<T*>(aTables.Add(std::make_unique<T>()));
}

template <typename T>
T* TableOf(const TFontTables& aTables, const char* aTag) {
    // The cast is unchecked, so the tag must be the one that belongs to T. Tags of three letters
    // keep their trailing space, as in "CFF " and "SVG ". The result is null when the table is not
    // in the list, which matters for vmtx and other tables added on a condition.
    return static_cast<T*>(aTables.TableByName(TTag(aTag)));
}

bool IsEmptyTable(const TFontTables& aTables, const char* aTag) {
    // A table that was never added counts as empty, so callers need no separate test for its
    // presence.
    TFontTable* table = aTables.TableByName(TTag(aTag));
    return table == nullptr || table->IsEmpty();
}

// The bytes must at least begin like a TrueType font for the hinter's output
// to replace the unhinted one.
bool LooksLikeTrueType(const QByteArray& aBytes) {
    // The signature's length is given because it begins with a zero byte, at which a plain C
    // string would already end. Twelve bytes is the size of the sfnt header that stands before the
    // table directory.
    return aBytes.size() >= 12 && aBytes.startsWith(QByteArray("\x00\x01\x00\x00", 4));
}

// One of the hinter's two files, in the system's temporary folder: the
// user's folder never sees them, and they go on every path.
std::unique_ptr<QTemporaryFile> HinterFile(QString& aFailure) {
    // Qt gives no folder for a temporary folder that does not exist; a name
    // without one would land in the working folder.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty()) {
        aFailure = QStringLiteral("the temporary folder does not exist");
        return nullptr;
    }
    // aFailure is left alone on success. HintedBytes relies on that, as it tells success from
    // failure by whether the text is still empty. The object removes its file when it is
    // destroyed.
    auto file = std::make_unique<QTemporaryFile>(
        QDir(folder).filePath(QStringLiteral("quillmark-hint-XXXXXX.ttf")));
    if (!file->open()) {
        aFailure = QStringLiteral("%1: %2").arg(file->fileTemplate(), file->errorString());
        return nullptr;
    }
    return file;
}

bool WriteWhole(QFile& aFile, const QByteArray& aBytes) {
    // A write may take fewer bytes than it was offered, so the loop goes on behind the last byte
    // taken. A result of zero counts as failure, since the loop would otherwise never end. The
    // final flush brings out errors that Qt's buffer would hide until the file is closed.
    for (qsizetype done = 0; done < aBytes.size();) {
        const qint64 written = aFile.write(aBytes.constData() + done, aBytes.size() - done);
        if (written <= 0) return false;
        done += written;
    }
    return aFile.flush();
}

// Shared by every exporter in the process. It is atomic because it may be replaced while an export
// on another thread reads it.
std::atomic<TDateTime (*)()> gDefaultClock{nullptr};

TDateTime DefaultClock() {
    // The pointer is loaded at each call and not once per exporter, so a clock set later still
    // reaches exporters that use this default. Setting null brings back the system time.
    if (TDateTime(*read)() = gDefaultClock.load(std::memory_order_acquire)) return read();
    return NowUTC();
}

}  // namespace

void SetExportDefaultClock(TDateTime (*aRead)()) {
    gDefaultClock.store(aRead, std::memory_order_release);
}

// The source font and the options are borrowed and must outlive the exporter, which also writes
// normalised values back into the options. The container created here is a placeholder until
// CopySource puts a copy of the source in its place.
TOpenTypeExporter::TOpenTypeExporter(TFontContainer* aFontContainer,
                                     TAbstractTTFExportOptions* aOptions, TBaseLayer* aLayer)
    : fFontContainerOrg(aFontContainer),
      fFontContainer(std::make_unique<TFontContainer>()),
      fVariableFonts(std::make_unique<TVFVariableFonts>()),
      fOptions(aOptions),
      fLayerInstanceSrc(std::make_unique<TBaseLayerInstance>()),
      fFontTables(std::make_unique<TFontTables>()),
      fFeatureTags(std::make_unique<TOpenTypeFeatureTagRecList>()),
      fVarInstances(std::make_unique<TVarInstances>(&aFontContainer->VariationAxes())),
      fCalculatedProperties(std::make_unique<TCalculatedProperties>()),
      fClock(DefaultClock) {
    // This layer gives the location of a single-instance export. Without one from the caller, the
    // font's default master stands in.
    fLayerInstanceSrc->SetLayer(aLayer != nullptr ? aLayer
                                                  : aFontContainer->FontMasters().DefaultMaster());
}

TOpenTypeExporter::~TOpenTypeExporter() = default;

void TOpenTypeExporter::Abort() {
    // The flag goes up before the lock is taken. SaveWebFontFiles registers its writer under the
    // same lock and then looks at the flag, so a cancel reaches the writer in either order: it is
    // already registered and told here, or it registers later and finds the flag set.
    fAborted = true;
    const std::lock_guard<std::mutex> lock(fWebWriterLock);
    if (fWebWriter != nullptr) fWebWriter->Abort();
}

void TOpenTypeExporter::SaveToStreamQM(TStream&) {}

void TOpenTypeExporter::SaveToFileQM(const QString& aFileName) {
    TMemoryStream stream;
    SaveToStreamQM(stream);
    TUserFileWriter(aFileName).Save(stream.Bytes());
}

bool TOpenTypeExporter::DidHintingFail() const {
    // The exit code is written only on the hinter's route, which SfntBytes takes for tsvAlways
    // with TrueType outlines. For the other settings the code says nothing and is ignored.
    return fOptions->IncludeHinting == tsvAlways && fHintExitCode != 0;
}

// --- progress and abort ------------------------------------------------------------

void TOpenTypeExporter::CheckAbort() {
    LogString(Format(QStringLiteral("CHECK ABORT %s"),
                     {fAborted ? QStringLiteral("True") : QStringLiteral("False")}));
    // A cancel unwinds the export as an exception, so no method has to pass a result back. It
    // takes effect only where this method is called, which is why long loops and slow steps have
    // calls of their own.
    if (fAborted) throw ETTFExportAborted(QString());
}

void TOpenTypeExporter::DoProgress(const QString& aActivity, int32_t aPercentage, bool aForced) {
    // Each of several exports gets an equal share of the bar. The second of four (fCurrentExport
    // 1) at 50 percent gives (50 + 100) / 4 = 37, as the division drops the fraction.
    const int32_t value = fNumberOfExports >= 2
                              ? (aPercentage + fCurrentExport * 100) / fNumberOfExports
                              : aPercentage;
    // Kept for the overload that takes a percentage only and repeats the last activity's text.
    fLastActivity = aActivity;
    LogString(Format(QStringLiteral("PROGRESS: %s - %d%%"), {aActivity, value}));
    if (fOnProgress) fOnProgress(this, aActivity, value, aForced);
}

void TOpenTypeExporter::DoProgress(int32_t aPercentage) {
    DoProgress(fLastActivity, aPercentage, true);
}

void TOpenTypeExporter::DoProgressRange(int32_t aFrom, int32_t aTo, double aQ) {
    // aQ is itself a percentage, of the way from aFrom to aTo: 50 between 91 and 99 gives 91 + 4 =
    // 95.
    DoProgress(aFrom + Round(aQ * 0.01 * (aTo - aFrom)));
}

// --- entry points ----------------------------------------------------------------

void TOpenTypeExporter::BuildVariableFonts() {
    TFontContainer& source = *fFontContainerOrg;
    fVariableFonts->Assign(source.VariableFonts());
    if (fVariableFonts->Count() > 0) return;
    // Without definitions of its own, a font with a discrete axis (italic
    // beside upright, say) is split along it: one variable font over the
    // continuous axes, which SubSet places at each discrete default.
    auto definition = std::make_unique<TVFVariableFont>();
    definition->SetFileName(source.GlobalMetrics().FontName().DefaultName());
    bool discrete = false;
    for (TVariationAxis* axis : source.VariationAxes()) {
        // Axes not in use take no part: they neither make the font count as discrete nor become a
        // subset.
        if (!axis->axisUsed) continue;
        if (axis->axisDiscrete) {
            discrete = true;
            continue;
        }
        definition->AddSubset()->SetName(axis->Names.DefaultName());
    }
    // Without a discrete axis the definition is thrown away and the list stays empty. The callers
    // then pass index -1 to PrepareVariableFont, which exports the font without a definition.
    if (discrete) fVariableFonts->Add(std::move(definition));
}

void TOpenTypeExporter::NormaliseOptions() {
    // This must come first: a static font has one thing to export, whatever the options ask for,
    // and the branches below must not build an instance list for it. The changes go into the
    // caller's options object, and file naming and table building read them from there.
    if (!fFontContainerOrg->IsVariable()) fOptions->ExportVar = evSingleInstance;
    if (fOptions->ExportVar == evAllInstances) {
        fVarInstances->Assign(fFontContainerOrg->VarInstances());
    } else if (fOptions->ExportVar == evFromAxisValues) {
        // From here on the two choices are one: the generated instances take the place of the
        // font's own in fVarInstances, and later steps see evAllInstances.
        fOptions->ExportVar = evAllInstances;
        fVarInstances->Clear();
        fFontContainerOrg->GenerateInstancesFromAxisValues(*fVarInstances);
    }
    // Variable fonts always carry TrueType outlines and gvar.
    if (fOptions->ExportVar == evVariable) fOptions->ExportAsCFF = false;
}

void TOpenTypeExporter::ReportReadingLosses() {
    for (const QString& loss : fFontContainerOrg->ReadingLosses())
        TWarningCollector::AddFmt(QStringLiteral("Left out when the font was read: %s"), {loss});
}

void TOpenTypeExporter::ExportToFile(const QString& aFilename) {
    fWarnings.clear();
    TWarningScope warnings(fWarnings);
    ReportReadingLosses();
    BuildVariableFonts();
    // One file name can take one font, so the choices that give many files become a variable font.
    // This has to precede NormaliseOptions, which would otherwise expand the axis values into a
    // list of instances.
    if (!fFontContainerOrg->IsVariable())
        fOptions->ExportVar = evSingleInstance;
    else if (fOptions->ExportVar == evAllMasters || fOptions->ExportVar == evAllInstances ||
             fOptions->ExportVar == evFromAxisValues)
        fOptions->ExportVar = evVariable;
    NormaliseOptions();
    fNumberOfExports = 1;
    // Of several variable font definitions only the first is written, again because there is a
    // single file name. Index -1 stands for no definition.
    if (fOptions->ExportVar == evVariable)
        PrepareVariableFont(fVariableFonts->Count() > 0 ? 0 : -1);
    else
        PrepareSingleInstance();
    ExportFontFile(aFilename);
}

void TOpenTypeExporter::ExportToFolder(const QString& aFolder) {
    fWarnings.clear();
    TWarningScope warnings(fWarnings);
    ReportReadingLosses();
    BuildVariableFonts();
    NormaliseOptions();
    // Counts the exports already passed. Together with fNumberOfExports, which each case sets for
    // itself, it gives DoProgress the file's share of the bar.
    fCurrentExport = 0;
    switch (fOptions->ExportVar) {
        case evVariable:
            if (fVariableFonts->Count() > 0) {
                fNumberOfExports = int32_t(fVariableFonts->Count());
                for (int32_t i = 0; i < fNumberOfExports; ++i) {
                    PrepareVariableFont(i);
                    ExportFontFile(VariableFontFileName(aFolder, i));
                    ++fCurrentExport;
                }
            } else {
                fNumberOfExports = 1;
                PrepareVariableFont(-1);
                ExportFontFile(InstanceFileName(aFolder));
            }
            break;
        case evAllMasters: {
            // The caller's masters, by name, each from a fresh copy.
            TFontMasters& masters = fFontContainerOrg->FontMasters();
            fNumberOfExports = int32_t(masters.Count());
            for (qsizetype i = 0; i < masters.Count(); ++i) {
                PrepareMaster(*masters.Items(i));
                ExportFontFile(InstanceFileName(aFolder));
                ++fCurrentExport;
            }
            break;
        }
        case evAllInstances:
        case evFromAxisValues:
            // NormaliseOptions has filled this list, either from the font's own instances or from
            // the axis values.
            fNumberOfExports = int32_t(fVarInstances->Count());
            for (qsizetype i = 0; i < fVarInstances->Count(); ++i) {
                const TVarInstance& instance = *fVarInstances->Items(i);
                if (instance.Include()) {
                    PrepareInstance(instance);
                    ExportFontFile(InstanceFileName(aFolder));
                }
                // Counted for instances left out as well, because fNumberOfExports includes them.
                // Without this the bar would fall behind with each one passed over.
                ++fCurrentExport;
            }
            break;
        case evSingleInstance:
            PrepareSingleInstance();
            ExportFontFile(InstanceFileName(aFolder));
            break;
    }
}

void TOpenTypeExporter::ExportToStream(TStream& aStream) {
    fWarnings.clear();
    TWarningScope warnings(fWarnings);
    ReportReadingLosses();
    BuildVariableFonts();
    NormaliseOptions();
    // A stream takes one font, and here a choice of several is refused rather than changed as
    // ExportToFile does. The test follows NormaliseOptions, so a static font passes whatever it
    // was set to, having become evSingleInstance.
    if (fOptions->ExportVar != evSingleInstance && fOptions->ExportVar != evVariable)
        throw Exception(QStringLiteral("This ExportVar is not supported!"));
    fNumberOfExports = 1;
    if (fOptions->ExportVar == evVariable)
        PrepareVariableFont(fVariableFonts->Count() > 0 ? 0 : -1);
    else
        PrepareSingleInstance();
    // This writes the plain sfnt image. Hinting by the external program and WOFF packing belong to
    // the file routes and do not happen here.
    SaveFontToStream(aStream);
    DoProgress(100);
}

QString TOpenTypeExporter::InstanceFileName(const QString& aFolder) const {
    // A hyphen separates family from style in the file name, so hyphens and spaces within either
    // part are removed. "My-Font Pro" with "Semi Bold" gives "MyFontPro-SemiBold" and the
    // extension.
    auto clean = [](QString aText) {
        aText.remove(QLatin1Char('-'));
        aText.remove(QLatin1Char(' '));
        return aText.trimmed();
    };
    // The names come from the prepared copy and fMasterDst, so one of the Prepare methods must
    // have run for this very font.
    TFontContainer& font = *fFontContainer;
    QString family = clean(font.GlobalMetrics().FontName().DefaultName());
    QString style;
    switch (fOptions->ExportVar) {
        case evAllMasters:
            style = fMasterDst->Name();
            break;
        case evAllInstances:
        case evFromAxisValues:
            style = font.GetDefaultVarInstance()->StyleName().DefaultName();
            break;
        case evSingleInstance: {
            TVarInstance* instance = nullptr;
            // An instance at the same coordinates names the style; the master's own name serves
            // when there is none.
            style = font.VarInstances().FindByCoordinates(fMasterDst->Coordinates(), instance)
                        ? instance->StyleName().DefaultName()
                        : fMasterDst->Name();
            break;
        }
        case evVariable:
            style = QStringLiteral("VF");
            break;
    }
    style = clean(style);
    // Tested after the clean-up, so a name made of nothing but spaces and hyphens also falls back
    // to these words.
    if (family.isEmpty()) family = QStringLiteral("Font");
    if (style.isEmpty()) style = QStringLiteral("Regular");
    return QDir(aFolder).filePath(TSystemUtils::GetValidFileName(family + QLatin1Char('-') + style +
                                                                 fOptions->GetFileExtension()));
}

QString TOpenTypeExporter::VariableFontFileName(const QString& aFolder, int32_t aIndex) const {
    const TVFVariableFont& definition = *fVariableFonts->Items(aIndex);
    // The definition's file name may carry a folder and an extension: only
    // the extension goes.
    QString base = definition.FileName().trimmed();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // A dot starts an extension only when it stands behind the last slash: "out/MyFont.ttf"
    // becomes "out/MyFont", while "v1.2/MyFont" stays whole. With neither character present both
    // searches give -1 and nothing is cut.
    if (dot > base.lastIndexOf(QLatin1Char('/'))) base.truncate(dot);
    if (base.isEmpty()) base = definition.Name().trimmed();
    if (base.isEmpty()) base = QStringLiteral("Font");
    QString folder = aFolder;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder + base + fOptions->GetFileExtension();
}

// --- preparing the copy -------------------------------------------------------------

void TOpenTypeExporter::CopySource() {
    CheckAbort();
    DoProgress(QStringLiteral("Preparing font for export..."), 1);
    // Each exported font starts from a new copy, since the later steps delete glyphs, change the
    // default master and convert curves. None of that may reach the caller's font or the next
    // file. fMasterDst still points into the old copy at this moment, so each caller sets it anew
    // right afterwards.
    fFontContainer = std::make_unique<TFontContainer>();
    fFontContainer->AssignGY14(*fFontContainerOrg);
    // This stands before the count test: with the setting on, an empty font receives a .notdef
    // glyph and is no longer empty.
    if (Settings().FontExportForceNotdef) ForceNotdefGlyph();
    if (fFontContainer->Count() == 0)
        RaiseFontException(QStringLiteral("Can't save font files with zero glyphs."));
}

void TOpenTypeExporter::ForceNotdefGlyph() {
    TFontContainer& font = *fFontContainer;
    font.BeginUpdate();
    TGlyphContainer* notdef = nullptr;
    // An exported glyph of that name moves to index 0. Failing that, an exported first glyph
    // without a character is taken over and renamed, and otherwise a new glyph is inserted. Glyphs
    // left out of this export are not used, as RemoveExcludedGlyphs would delete them later and
    // some other glyph would slide to index 0.
    if (font.GlyphByName(QStringLiteral(".notdef"), notdef) && IsExported(*notdef)) {
        font.MoveGlyph(notdef->GlyphIndex(), 0);
    } else if (font.Count() > 0 && !font.Items(0)->IsMapped() && IsExported(*font.Items(0))) {
        notdef = font.Items(0);
    } else {
        notdef = font.InsertGlyph(0);
    }
    notdef->SetName(QStringLiteral(".notdef"));
    font.ForceNotdefOutline(notdef);
    font.UpdateIndexes();
    font.EndUpdate(false);
}

void TOpenTypeExporter::PrepareSingleInstance() {
    fNumberOfExports = 1;
    CopySource();
    TVarTuple tuple;
    // The layer belongs to the source font, so only its location is carried over. The master that
    // fMasterDst points to has to come from the copy.
    if (const TBaseLayer* layer = fLayerInstanceSrc->Layer()) tuple.Assign(layer->Tuple());
    fMasterDst = fFontContainer->FontMasters().ForceMaster(tuple, true);
    if (fMasterDst->Name().isEmpty()) fMasterDst->SetNameFromCoordinates();
    PrepareCopy();
}

void TOpenTypeExporter::PrepareMaster(const TFontMaster& aMaster) {
    CopySource();
    // Looked up by name because aMaster belongs to the source font, while the later steps need its
    // counterpart in the copy.
    fMasterDst = fFontContainer->FontMasters().FindByName(aMaster.Name());
    if (fMasterDst == nullptr)
        RaiseFontException(Format(QStringLiteral("Master %s not found"), {aMaster.Name()}));
    PrepareCopy();
}

void TOpenTypeExporter::PrepareInstance(const TVarInstance& aInstance) {
    CopySource();
    TFontContainer& font = *fFontContainer;
    font.VariationAxes().RebuildIds();
    TVarTuple tuple;
    font.VariationAxes().SetTuple(tuple, aInstance.Coordinates());
    fMasterDst = font.FontMasters().ForceMaster(tuple, true);
    TVarInstance* instance = nullptr;
    // Instances generated from axis values may exist in fVarInstances alone. The copy needs one at
    // this location too, because the file name and the style flags are taken from its default
    // instance.
    if (!font.VarInstances().FindByCoordinates(aInstance.Coordinates(), instance))
        font.VarInstances().ForceInstance(aInstance.Coordinates())->Assign(aInstance);
    PrepareCopy();
}

void TOpenTypeExporter::PrepareVariableFont(int32_t aIndex) {
    CopySource();
    TFontContainer& font = *fFontContainer;
    if (aIndex < 0)
        font.TruncateVariableFont();
    else
        font.SubSet(*fVariableFonts->Items(aIndex));
    font.FontMasters().SortByTags();
    font.VarInstances().SortByTags();
    // Taken only after the cut above, which decides what masters the copy still has.
    fMasterDst = font.FontMasters().DefaultMaster();
    PrepareCopy();
}

void TOpenTypeExporter::PrepareCopy() {
    TFontContainer& font = *fFontContainer;
    CheckAbort();
    DoProgress(QStringLiteral("Preparing font for export..."), 3);
    font.BeginUpdate();
    font.VariationAxes().FixOrder();
    // The chosen master becomes the default before the variations are applied and the other layers
    // dropped, as those steps keep what belongs to the default location.
    font.ForceDefault(fMasterDst);
    if (fOptions->ExportVar != evVariable) {
        // A static font is the copy at its new default: substitutions chosen
        // for that location replace their features, and every other layer goes.
        font.ApplyVariations(fMasterDst);
        TOpenTypeFeatureSet& featureSet = font.FeatureSet();
        featureSet.Variations().Clear();
        TOpenTypeFeatureList& features = featureSet.Features();
        // Runs from the end, since a deletion moves the features behind it. The rvrn feature
        // carries substitutions that depend on the location, and these have been settled for a
        // static font.
        for (qsizetype i = features.Count() - 1; i >= 0; --i)
            if (features.Items(i)->Tag() == TOpenTypeFeatureTagRec("rvrn"))
                featureSet.DeleteFeature(features.Items(i));
        font.ForceSingleInstance();
    }
    if (Settings().FontExportFlattenComponents) {
        DoProgress(QStringLiteral("Flatten components..."), 4);
        for (TGlyphContainer* glyph : font)
            glyph->Layers().FlattenComponents();
    }
    // Only TrueType output keeps components. For CFF the later curve conversion turns them into
    // contours anyway.
    if (!fOptions->ExportAsCFF)
        for (TGlyphContainer* glyph : font)
            glyph->Layers().ForceSupportedComponents();
    const TColorFormat colorFormat = fOptions->ColorFormat;
    if (colorFormat == cfBoth || colorFormat == cfSVGCPAL || colorFormat == cfSVG)
        font.ConvertCOLRtoSVG(
            colorFormat == cfSVGCPAL,
            fOptions->OpenContours == ocSingleStroke || fOptions->OpenContours == ocDoubleStroke);
    // The SVG documents are made from the colour glyphs, so the conversion has to come before they
    // are cleared. With cfSVG, for example, the documents are built first and the colour layers
    // then go. BuildGlyphTables finds layers to write only for cfBoth and cfCOLR.
    if (colorFormat != cfBoth && colorFormat != cfCOLR) font.ClearColorGlyphs();
    font.FeatureSet().CheckRanges();
    font.EndUpdate(false);

    // Excluded glyphs leave before the outline steps, which then work on the glyphs that will be
    // written and no others. The call stands outside the update blocks here because it opens its
    // own.
    RemoveExcludedGlyphs();
    if (font.Count() == 0)
        RaiseFontException(QStringLiteral(
            "There are no glyphs included for this export. Can't save font files without glyphs."));
    // Font tables store the glyph count in 16 bits, so 65535 is the largest that fits. The count
    // is taken after the removal: a larger source font passes when few enough of its glyphs belong
    // to this export.
    if (font.Count() > 65535)
        RaiseFontException(QStringLiteral("Can't save font files with more than 65535 glyphs."));

    CheckAbort();
    font.BeginUpdate();
    switch (fOptions->OpenContours) {
        case ocExclude:
            font.DeleteOpenContours();
            break;
        case ocSingleStroke:
            font.PerformSingleStroke();
            break;
        case ocDoubleStroke:
            font.PerformDoubleStroke();
            break;
        // Closing takes no work, as contours in glyf and CFF data are closed by definition.
        case ocClose:
            break;
    }
    DoProgress(QStringLiteral("Processing components..."), 6);
    font.ProcessComponentAction(fOptions->ComponentAction);
    // Overlap removal follows the component action, so it sees each glyph in its final make-up. It
    // can be slow on a large font, hence a cancel check for each glyph.
    if (fOptions->ContourAction == conRemoveOverlap) {
        for (TGlyphContainer* glyph : font) {
            CheckAbort();
            DoProgress(Format(QStringLiteral("Removing overlap glyph %d (%s)"),
                              {glyph->GlyphIndex(), glyph->Name()}),
                       8, false);
            glyph->Layers().RemoveOverlap();
        }
    }
    // Calculated only now, so that ranges and metrics describe the glyphs that remain and their
    // changed outlines, not those of the source.
    if (fOptions->AutoCalcs.Contains(eacCharRanges)) font.AutoCalcCharRanges();
    if (fOptions->AutoCalcs.Contains(eacMetrics)) font.AutoCalcAdditionalMetrics();
    if (fOptions->AutoCalcs.Contains(eacModified))
        font.GlobalMetrics().SetModified(DateTimeToLongDateTime(fClock()));
    // The family name for this export goes in before the variables are replaced and the naming is
    // worked out, so that both start from it.
    if (!fOptions->FontFamily.isEmpty()) font.SetFontTestName(fOptions->FontFamily);
    font.ReplaceNameVariables();
    font.AutoCalcNaming(fOptions->ExportVar == evVariable,
                        fOptions->AutoCalcs.Contains(eacFamilyNames),
                        fOptions->AutoCalcs.Contains(eacExtendedNames));
    font.EndUpdate(false);
    DoProgress(9);
}

bool TOpenTypeExporter::IsExported(const TGlyphContainer& aGlyph) const {
    const TGlyphExportOptions options = aGlyph.ExportOptions();
    // A glyph marked for all exports passes without a look at the option this export asks for.
    if (options.Contains(eoAll)) return true;
    // An option beyond the stored 16 bits is held by no glyph.
    const TGlyphExportOption option = fOptions->ExportOption;
    return uint8_t(option) < 16 && options.Contains(option);
}

void TOpenTypeExporter::RemoveExcludedGlyphs() {
    // Removing a composite can leave its components unused, hence the passes.
    TFontContainer& font = *fFontContainer;
    const bool excludeUnused = Settings().FontExportExcludeUnusedGlyphs;
    // The loop ends when a pass marks nothing, or when the count did not change despite marks,
    // which keeps it from running forever. With unused glyphs excluded, a first pass may remove a
    // composite, a second its component that nothing else uses, and a third finds nothing more to
    // do.
    for (;;) {
        const qsizetype before = font.Count();
        font.BeginUpdate();
        font.UpdateUsageFlags(false);
        bool any = false;
        for (TGlyphContainer* glyph : font)
            if (!IsExported(*glyph) || (excludeUnused && !glyph->IsUsed())) {
                glyph->MarkForDeletion();
                any = true;
            }
        if (any) {
            // A remaining glyph may be built from a marked one and must take over its outline
            // while that still exists. The marking is therefore finished before this second round
            // begins.
            for (TGlyphContainer* glyph : font)
                if (!glyph->States().Contains(gsDeletePending))
                    glyph->Layers().DecomposedComponentsMarkedForDeletion();
            font.RemoveDeletedGlyphsFromColor();
            font.PrepareForGlyphDeletion();
            font.DataForUndoStored();
        }
        font.EndUpdate(false);
        if (!any || font.Count() == before) break;
    }
    font.UpdateIndexes();
}

// --- the sfnt core --------------------------------------------------------------------

void TOpenTypeExporter::SaveFontToStream(TStream& aStream) {
    fStream = &aStream;
    // The font may start anywhere in the stream. Table offsets and the final checksum count from
    // this position, so bytes already in front of it are left as they are.
    fStreamStartPos = aStream.Position();
    // A folder export comes through here once for each file, so sums, positions and tables of the
    // previous font must go first.
    fTotalChecksum = 0;
    fChecksumAdjust = 0;
    fFontTables->Clear();

    fFontContainer->BeginUpdate();
    // The update block has to be closed on failure too, and a cancel raised by CheckAbort inside
    // PrepareTables is one of those failures.
    try {
        PrepareTables();
    } catch (...) {
        fFontContainer->EndUpdate(false);
        throw;
    }
    fFontContainer->EndUpdate(false);
    // The set of tables must be final after these three calls: the header below stores the count,
    // and WriteTables derives the place of the first table from it.
    AddFurtherTables();
    ApplyColorFormatRule();
    CopyUnknownTables();

    CheckAbort();
    DoProgress(67);
    const int32_t n = int32_t(fFontTables->Count());
    TBinarySearchHeader search;
    // These values let a reader search the directory by halves. For 10 tables with entries of 16
    // bytes they are 128 (8 entries), 3 (8 is 2 to the third) and 32 (the two entries left over).
    CalcBinarySearchParams(n, 16, search);
    aStream.SetPosition(fStreamStartPos);
    WriteUInt32BE(aStream, uint32_t(fVersion.Raw()));
    WriteUInt16BE(aStream, uint16_t(n));
    WriteUInt16BE(aStream, search.SearchRange);
    WriteUInt16BE(aStream, search.EntrySelector);
    WriteUInt16BE(aStream, search.RangeShift);
    DoProgress(68);

    CheckAbort();
    DoProgress(69);
    // Where a table's data lies and where its directory entry stands are separate matters. The
    // data follows this preferred order, while each entry goes to the slot given by its
    // OffsetTableIndex.
    fFontTables->InitialisePreferredTableOffsetOrder(
        PreferredTableOffsetOrderList(fOptions->ExportAsCFF));
    DoProgress(70);

    WriteTables();

    CheckAbort();
    DoProgress(81);
    const int64_t end = aStream.Position();
    // Possible only now, as the sum covers the directory and every table. The subtraction wraps in
    // 32 bits: a sum one above the magic number gives 0xFFFFFFFF. The directory keeps the checksum
    // of head that was taken with a zero field, as the format wants it. The stream ends up behind
    // the font again.
    if (fChecksumAdjust > 0 && end > fStreamStartPos) {
        const uint32_t sum = CalcTableChecksum(aStream, fStreamStartPos, end - fStreamStartPos);
        aStream.SetPosition(fChecksumAdjust);
        WriteUInt32BE(aStream, kChecksumMagic - sum);
        aStream.SetPosition(end);
    }
    DoProgress(90);
}

void TOpenTypeExporter::WriteTables() {
    CheckAbort();
    DoProgress(QStringLiteral("Export font data"), 71);
    const qsizetype n = fFontTables->Count();
    const int64_t directory = fStreamStartPos + 12;
    // The header takes 12 bytes and each directory entry 16, so with 10 tables the data begins 172
    // bytes after the font's start. The directory stays blank at first, and WriteTable fills in an
    // entry once that table's length and checksum are known.
    fNextTableOffset = directory + 16 * n;
    TPreferredTableOffsetOrder& order = fFontTables->PreferredTableOffsetOrder();
    for (qsizetype i = 0; i < order.Count(); ++i) {
        CheckAbort();
        WriteTable(i, directory);
        DoProgressRange(71, 80, double(i) * 100.0 / double(n));
    }
    DoProgress(80);
}

void TOpenTypeExporter::WriteTable(qsizetype aPlacementIndex, int64_t aDirectoryStart) {
    TStream& s = *fStream;
    const TPreferredTableOffsetOrderItem* item =
        fFontTables->PreferredTableOffsetOrder().Get(aPlacementIndex);
    TFontTable& table = *item->FontTable;
    const int64_t offset = fNextTableOffset;
    // The adjustment field lies 8 bytes into head. Its position is kept so that SaveFontToStream
    // can fill it in when the whole font is written.
    if (table.TableTag() == TTag("head")) fChecksumAdjust = offset + 8;
    s.SetPosition(offset);
    table.SaveToStream(s);
    const int64_t length = s.Position() - offset;
    // Tables align on four bytes from the font's first byte, which need not be
    // aligned in the stream.
    static const char kZeros[4] = {};
    // A length of 10 gets 2 zero bytes. The outer modulo turns the 4 that an already aligned
    // length would give into 0.
    s.WriteBuffer(kZeros, (4 - length % 4) % 4);
    fNextTableOffset = s.Position();
    // The checksum covers the padding, while the directory entry below holds the length without
    // it.
    const uint32_t checksum = CalcTableChecksum(s, offset, fNextTableOffset - offset);
    fTotalChecksum += checksum;
    s.SetPosition(aDirectoryStart + 16 * int64_t(item->OffsetTableIndex));
    const QByteArray tag = table.TableTag().ToByteArray().leftJustified(4, ' ', true);
    s.WriteBuffer(tag.constData(), 4);
    WriteUInt32BE(s, checksum);
    WriteUInt32BE(s, uint32_t(offset - fStreamStartPos));
    WriteUInt32BE(s, uint32_t(length));
    // The stream must stand behind the padding again, because SaveFontToStream takes the position
    // after the last table as the end of the font.
    s.SetPosition(fNextTableOffset);
}

// --- preparing the tables -------------------------------------------------------------

void TOpenTypeExporter::PrepareTables() {
    TFontContainer& font = *fFontContainer;
    TFontTables& tables = *fFontTables;
    CheckAbort();
    DoProgress(QStringLiteral("Prepare for save"), 10);
    const bool asCFF = fOptions->ExportAsCFF;
    if (asCFF) {
        AddTable<TTableCFF>(tables);
    } else {
        AddTable<TTableGlyf>(tables);
        // Nothing is lost in the cast to 16 bits, as PrepareCopy refuses a font with more than
        // 65535 glyphs.
        AddTable<TTableLoca>(tables)->NumGlyphs = uint16_t(font.Count());
    }
    AddTable<TTableCmap>(tables);
    // The colour tables are added whatever the options say, so that the steps below can fill them
    // without testing. ApplyColorFormatRule removes those that stay empty or are not wanted.
    AddTable<TTableCOLR>(tables);
    AddTable<TTableCPAL>(tables);
    AddTable<TTableSVG>(tables);
    AddTable<TTableHead>(tables);
    AddTable<TTableHhea>(tables);
    AddTable<TTableHmtx>(tables);
    AddTable<TTableMaxp>(tables);
    AddTable<TTableOS_2>(tables);
    AddTable<TTablePost>(tables);
    if (font.IncludesVertical()) {
        AddTable<TTableVhea>(tables);
        AddTable<TTableVmtx>(tables);
    }
    // A CFF font stores its glyph names in any case, so they are made valid for it even when the
    // options ask for no names.
    if (fOptions->IncludeGlyphNames == gnsRelease || asCFF) font.ForceValidPostScriptNames(asCFF);

    font.DecomposeHybrids();
    if (asCFF) {
        // Charstrings hold contours only: the conversion to cubic curves turns
        // components into contours first.
        DoProgress(QStringLiteral("Force cubic bezier curves"), 15);
        font.ForceCubicBezierCurves();
    } else {
        DoProgress(QStringLiteral("Force quadratic bezier curves"), 15);
        font.ForceQuadraticBezierCurves();
    }
    font.ProcessElementsOutOfBounds();
    if (fOptions->ExportVar == evVariable) font.ConvertVariableComposites();
    // ExportMetrics hands the instance to head and OS/2, so its style bits have to be right before
    // then.
    SetStyleFlags();

    CheckAbort();
    TTableCPAL& cpal = *TableOf<TTableCPAL>(tables, "CPAL");
    cpal.Clear();
    TPalettesList& palettes = font.Palettes();
    if (palettes.Count() > 0) {
        // The first palette's size is written for all of them. Colour records lie end to end, and
        // each palette stores where its run begins: with 4 colours each, the third palette starts
        // at index 8.
        cpal.NumPaletteEntries = uint16_t(palettes.Items(0)->Count());
        for (const TFontPalette* palette : palettes) {
            auto record = std::make_unique<TCPALPalette>();
            record->FirstColorIndex = int32_t(cpal.Colors.Count());
            cpal.Palettes.Add(std::move(record));
            for (const TFontColor* color : *palette) {
                auto entry = std::make_unique<TCPALColor>();
                entry->Color = color->Color();
                cpal.Colors.Add(std::move(entry));
            }
        }
    }

    // The glyph data's metrics flags of composites, set before the font-wide
    // values: setting them announces an outline change, after which the boxes
    // would be computed a second time.
    if (!asCFF) font.UpdateUseMyMetrics();
    *fCalculatedProperties = font.CalcCalculatedProperties(fMasterDst);
    // For CFF the outlines are written here, from the finished cubic contours. BuildGlyphTables
    // then adds metrics and colour data for them but no glyph data.
    if (asCFF)
        TTrueTypeToCFFConverter(&font, TableOf<TTableCFF>(tables, "CFF "), *fCalculatedProperties,
                                fMasterDst)
            .Convert();
    const TColorFormat format = fOptions->ColorFormat;
    BuildGlyphTables(format == cfBoth || format == cfCOLR,
                     format == cfBoth || format == cfSVGCPAL || format == cfSVG);
    CheckAbort();
    FillCmap();
    ExportMetrics();
    DoProgress(20);
}

void TOpenTypeExporter::SetStyleFlags() {
    TFontContainer& font = *fFontContainer;
    TVarInstance* instance = font.GetDefaultVarInstance();
    if (instance == nullptr) return;
    // The added spaces make each test below match whole words: " Bold " is found in " Bold Italic
    // " but not in " SemiBold ".
    const QString style = QLatin1Char(' ') + instance->StyleName().DefaultName() + QLatin1Char(' ');
    // The bits are those of fsSelection in OS/2: 0 for italic, 5 for bold, 6 for regular and 8 for
    // names that follow weight, width and slope. "Bold Italic" gives 1 + 32 = 33 before bit 8 is
    // considered.
    int32_t selection = 0;
    if (style != QStringLiteral(" Regular ")) {
        if (style.contains(QStringLiteral(" Italic "))) selection |= 1 << 0;
        if (style.contains(QStringLiteral(" Bold "))) selection |= 1 << 5;
    } else {
        // Regular unless the name table will carry a typographic family apart
        // from the family: the family is written from the typographic one when
        // it is empty.
        const QString typographic = font.GlobalMetrics().FontName().DefaultName();
        const QString family = instance->NameFontFamily().DefaultName();
        if (typographic.isEmpty() || family.isEmpty() || typographic == family) selection |= 1 << 6;
    }
    // Bit 8 states that the family and style names already follow weight, width and slope.
    // Separate WWS names exist for fonts where that is not so, hence the test that both are empty.
    if (!font.IsSymbol() && !font.IsVariable() &&
        instance->NameWWSFamily().DefaultName().isEmpty() &&
        instance->NameWWSSubfamily().DefaultName().isEmpty())
        selection |= 1 << 8;
    instance->SetSelection(selection);
    TGlobalMetrics& global = font.GlobalMetrics();
    global.SetFlags(global.Flags() | 3);
}

void TOpenTypeExporter::BuildGlyphTables(bool aIncludeColr, bool aIncludeSvg) {
    TFontContainer& font = *fFontContainer;
    TFontTables& tables = *fFontTables;
    TTableCOLR& colr = *TableOf<TTableCOLR>(tables, "COLR");
    TTableSVG& svg = *TableOf<TTableSVG>(tables, "SVG ");
    TTableHmtx& hmtx = *TableOf<TTableHmtx>(tables, "hmtx");
    TTableVmtx* vmtx = TableOf<TTableVmtx>(tables, "vmtx");
    TTablePost& post = *TableOf<TTablePost>(tables, "post");
    // Only the instructions the font already has are written here. For tsvAlways the glyphs go out
    // without any, and the external hinter works on the finished image.
    const bool includeHinting = fOptions->IncludeHinting == tsvDefault;
    const bool asCFF = fOptions->ExportAsCFF;
    // A CFF font's glyph names live in its charset.
    const bool names = fOptions->IncludeGlyphNames != gnsNone && !asCFF;

    // The glyph records are collected end to end first, and ends[i] tells where glyph i stops.
    // Whether odd lengths need padding depends on the total, which is not known before the last
    // glyph.
    TMemoryStream scratch;
    std::vector<int64_t> ends;
    ends.reserve(size_t(font.Count()));
    for (TGlyphContainer* glyph : font) {
        const int32_t index = glyph->GlyphIndex();
        if (aIncludeColr && glyph->ColorLayerCount() > 0) {
            auto base = std::make_unique<TColrBaseGlyph>();
            base->GlyphIndex = index;
            // The layers of all glyphs share one list, and a base glyph stores the start of its
            // run. After glyphs with 3 and 2 layers the next run starts at 5.
            base->FirstLayerIndex = int32_t(colr.GlyphLayers.Count());
            base->NumLayers = int32_t(glyph->ColorGlyphs().Count());
            colr.BaseGlyphs.Add(std::move(base));
            for (qsizetype i = 0; i < glyph->ColorGlyphs().Count(); ++i) {
                const TColorGlyph* color = glyph->ColorGlyphs().Items(i);
                auto layer = std::make_unique<TColrGlyphLayer>();
                // A layer that has lost its glyph points to glyph 0 and is not skipped, so the
                // number of layers stored above still holds.
                layer->GlyphIndex = color->Glyph() != nullptr ? color->Glyph()->GlyphIndex() : 0;
                layer->PaletteIndex = color->PaletteEntryIndex();
                colr.GlyphLayers.Add(std::move(layer));
            }
        }
        if (aIncludeSvg && glyph->HasSVGDocument())
            svg.AddDocument(index, glyph->ColorSVGDocument());
        TGlyphLayerMaster* layer = glyph->Layers().FindByMaster(fMasterDst);
        if (layer != nullptr) {
            if (!asCFF) layer->SaveToStreamTTF(scratch, includeHinting);
            hmtx.AddHorizontalMetrics(layer->Metrics()->IntValueHmxtLSB(),
                                      layer->Metrics()->IntValueAW());
            if (vmtx != nullptr)
                vmtx->AddVerticalMetrics(layer->Metrics()->IntValueHmxtTSB(),
                                         layer->Metrics()->IntValueAH());
        } else {
            // A glyph without a layer at this master still needs its metrics entry, and its end
            // position below. These tables are read by glyph index, so a gap would shift every
            // glyph behind it.
            hmtx.AddHorizontalMetrics(0, 0);
            if (vmtx != nullptr) vmtx->AddVerticalMetrics(0, 0);
        }
        ends.push_back(scratch.Position());
        if (names) post.AddPostScriptName(glyph->Name());
    }
    // For CFF the rest has no purpose: PrepareTables adds neither glyf nor loca for it.
    if (asCFF) return;

    int64_t total = 0;
    for (size_t i = 0; i < ends.size(); ++i) {
        const int64_t length = ends[i] - (i == 0 ? 0 : ends[i - 1]);
        // The total is counted as if odd lengths were padded, so 13 bytes count as 14. The loop
        // below must reach the same sum when it decides to pad.
        total += length + (length % 2);
    }
    TTableGlyf& glyf = *TableOf<TTableGlyf>(tables, "glyf");
    TTableLoca& loca = *TableOf<TTableLoca>(tables, "loca");
    TMemoryStream& data = glyf.MemoryStream();
    loca.Clear();
    for (size_t i = 0; i < ends.size(); ++i) {
        const int64_t start = i == 0 ? 0 : ends[i - 1];
        const int64_t length = ends[i] - start;
        loca.AddOffset(uint32_t(data.Size()));
        data.WriteBuffer(scratch.Memory() + start, length);
        // Short offsets are stored halved in 16 bits and reach 65535 * 2 = 131070. A padded total
        // is even, so below the limit of 131072 it is at most 131070 and still fits. From the
        // limit on, no padding is added, as long offsets are stored whole.
        if (total < kShortLocaLimit && length % 2 == 1) WriteUInt8(data, 0);
    }
    // loca holds one offset more than there are glyphs. A glyph's length is the distance to the
    // next offset, and the last glyph needs one too.
    loca.AddOffset(uint32_t(data.Size()));
    // A font with nothing but blank glyphs would give a glyf table of no length, so it gets one
    // byte. This comes after the last offset, so every glyph still reads as empty.
    if (data.Size() == 0) WriteUInt8(data, 0);
}

void TOpenTypeExporter::FillCmap() {
    TFontContainer& font = *fFontContainer;
    TTableCmap& cmap = *TableOf<TTableCmap>(*fFontTables, "cmap");
    cmap.Clear();
    cmap.InitializeNumGlyphs(uint32_t(font.Count()));
    if (font.Characters().Count() == 0) {
        // A cmap must hold a subtable: an empty one for Windows, as font tools
        // write it.
        cmap.AddNewPlatform(3, font.IsSymbol() ? 0 : 1);
        return;
    }
    const bool legacy = !fOptions->ExcludeLegacyFontData;
    int64_t highest = 0;
    for (const TCharacterContainer* character : font.Characters())
        highest = std::max(highest, character->Codepoint());
    if (font.IsSymbol()) {
        if (legacy) cmap.AddNewPlatform(1, 0);
        cmap.AddNewPlatform(3, 0);
    } else if (font.GlobalMetrics().LastResort()) {
        cmap.AddForLastResort();
    } else {
        // Each pair is a platform and its encoding: (1,0) is Macintosh Roman, (3,1) and (0,3) are
        // Windows and Unicode for code points up to U+FFFF. The pairs (3,10) and (0,4) cover the
        // full range and are added only when a character needs it, such as U+1F600.
        if (legacy) cmap.AddNewPlatform(1, 0);
        cmap.AddNewPlatform(3, 1);
        cmap.AddNewPlatform(0, 3);
        if (highest > 0xFFFF) {
            cmap.AddNewPlatform(3, 10);
            cmap.AddNewPlatform(0, 4);
        }
    }
    // A code point the character map holds twice keeps its first glyph.
    QSet<int64_t> added;
    for (const TCharacterContainer* character : font.Characters()) {
        if (character->Glyph() == nullptr || added.contains(character->Codepoint())) continue;
        added.insert(character->Codepoint());
        cmap.AddCharacterEx(character->Glyph()->GlyphIndex(), int32_t(character->Codepoint()),
                            !font.IsSymbol());
    }
    // This waits until every character is in, as the size of the subtables is not settled earlier.
    cmap.AddFullMapsForFormat4Overflow();
    if (font.UniVarSequences().Count() > 0) {
        TCmapEncodingSubTable& sub = *cmap.AddNewPlatform(0, 5)->CmapEncodingSubTable;
        for (const TUniVarSequence* sequence : font.UniVarSequences()) {
            if (sequence->Glyph == nullptr) continue;
            TGlyphContainer* base = nullptr;
            // A sequence is a default one when it shows the glyph its base character has anyway.
            // Such a sequence is passed as the negated base code point, -19968 for U+4E00, and any
            // other as its glyph index, so the sign tells them apart.
            const bool isDefault =
                font.GlyphByCodepoint(sequence->Base, base) && base == sequence->Glyph;
            sub.UnicodeVariationSequences().AddSequence(
                sequence->Base, sequence->Selector,
                isDefault ? -sequence->Base : sequence->Glyph->GlyphIndex());
        }
    }
}

void TOpenTypeExporter::ExportMetrics() {
    TFontContainer& font = *fFontContainer;
    TFontTables& tables = *fFontTables;
    const TGlobalMetrics& global = font.GlobalMetrics();
    const TVarInstance& instance = *font.GetDefaultVarInstance();
    std::unique_ptr<TMetricsInstance> metrics = font.FontMasters().MetricsNeeded(fMasterDst);
    const TCalculatedProperties& calculated = *fCalculatedProperties;

    const bool asCFF = fOptions->ExportAsCFF;
    TTableHead& head = *TableOf<TTableHead>(tables, "head");
    head.MetricsExport(global, instance, calculated);
    if (asCFF) {
        // SaveFontToStream writes this version as the first four bytes of the font. It is called
        // after PrepareTables for that reason.
        fVersion = TFixedRec::FromRaw(int32_t(kVersionOTTO));
        head.IndexToLocFormat = 0;
    } else {
        fVersion = TFixedRec::FromRaw(0x00010000);
        TTableLoca& loca = *TableOf<TTableLoca>(tables, "loca");
        // The format can be settled now because BuildGlyphTables has added every offset. head must
        // state the same format, or a reader would take the offsets of loca at the wrong width.
        loca.UpdateIndexToLocFormat();
        head.IndexToLocFormat = loca.indexToLocFormat;
    }
    // The field has to be zero while the checksums are taken. The real value is put straight into
    // the stream once the font is written.
    head.fCheckSumAdjustment = 0;

    TTableHmtx& hmtx = *TableOf<TTableHmtx>(tables, "hmtx");
    hmtx.InitializeNumGlyphs(uint16_t(font.Count()));
    hmtx.SetAllowRepeatLastWidth(!asCFF);
    // hhea stores how many glyphs have an advance width of their own, so the number has to be
    // worked out before the call below. With a wrong one a reader would split hmtx in the wrong
    // place.
    hmtx.UpdateNumberOfHMetrics();
    TableOf<TTableHhea>(tables, "hhea")
        ->MetricsExport(global, metrics->Metrics(), metrics->MetricsEx(), calculated,
                        hmtx.numberOfHMetrics());
    TableOf<TTableMaxp>(tables, "maxp")
        ->ExportData(global, calculated, int32_t(font.Count()), asCFF,
                     fOptions->IncludeHinting == tsvDefault);
    TableOf<TTableOS_2>(tables, "OS/2")
        ->ExportData(global, metrics->Metrics(), instance, calculated, font.IsSymbol());
    TableOf<TTablePost>(tables, "post")
        ->ExportData(metrics->Metrics(), metrics->MetricsEx(), instance);
    // Present only when PrepareTables found vertical metrics in the font. The order is the one
    // used for hmtx and hhea: count first, then store the count in the header table.
    if (TTableVmtx* vmtx = TableOf<TTableVmtx>(tables, "vmtx")) {
        vmtx->InitializeNumGlyphs(uint16_t(font.Count()));
        vmtx->UpdateNumberOfVMetrics();
        TTableVhea& vhea = *TableOf<TTableVhea>(tables, "vhea");
        vhea.MetricsExport(metrics->Metrics(), calculated);
        vhea.SetNumOfLongVerMetrics(vmtx->NumOfLongVerMetrics());
    }
    // Last, so that a catalog table may read what the steps above settled.
    TTableCatalog::ExportFromFont({font, metrics->Metrics()}, tables);
}

// --- further tables --------------------------------------------------------------------

void TOpenTypeExporter::AddFurtherTables() {
    TFontContainer& font = *fFontContainer;
    CheckAbort();
    DoProgress(21);
    // The kept hinting tables serve TrueType instructions, which CFF outlines lack.
    if (fOptions->IncludeHinting == tsvDefault && !fOptions->ExportAsCFF)
        for (TTableHinting* hinting : font.HintingTables()) {
            auto table = std::make_unique<TStreamTable>(hinting->TableTag());
            // The kept stream belongs to the font copy and may have been left at some other
            // position, so it is rewound before copying.
            hinting->Stream().SetPosition(0);
            table->CopyFrom(hinting->Stream(), 0);
            fFontTables->Add(std::move(table));
        }
    // The order of these calls matters. ExportVariations adds axis and style names to the name
    // table made by FillName, and FinishLayoutTables judges the GSUB and GPOS tables that
    // ExportLayout has added.
    FillName();
    ExportLayout();
    ExportVariations();
    DoProgress(65);
    FinishLayoutTables();
    DoProgress(66);
}

void TOpenTypeExporter::ExportLayout() {
    TOpenTypeFeatureSet& featureSet = fFontContainer->FeatureSet();
    DoProgress(QStringLiteral("Collecting OpenType layout features"), 22);
    // The lookups before the clean-up, by table, to tell the caller which of
    // them the files will not hold.
    std::vector<std::pair<QString, bool>> lookupsBefore;
    for (const TAbstractFeatureSetLookup* lookup : featureSet.Lookups())
        if (!lookup->Empty()) lookupsBefore.emplace_back(lookup->Name(), lookup->IsGPOS());
    const QStringList emptied = featureSet.PrepareBeforeSplit();
    TOpenTypeFeatureSplitter splitter(&featureSet);
    splitter.Split();
    WarnLookupsNotWritten(lookupsBefore, emptied, splitter);
    DoProgress(23);
    bool written = false;
    auto writeTable = [&](TOpenTypeFeatureSet& aSet, auto aTable, int32_t aProgress,
                          bool aEvenEmpty) {
        // Lookups are reached through a script and its features, so a set without scripts has
        // nothing a shaper could use and gets no table, unless the caller asks for an empty one.
        if (aSet.Scripts().Count() == 0 && !aEvenEmpty) return;
        // Read before the set is written and kept on the table, as FinishLayoutTables needs it for
        // OS/2 when the set is no longer at hand.
        aTable->fMaxContext = aSet.GetMaxContext();
        DoProgress(aProgress);
        try {
            aSet.SaveToFontStream(aTable->Data());
        } catch (const TableOptimizerOffsetException& e) {
            // Even the compact storage left an offset too large for its field.
            // The optimiser's own text names its internal pieces; the user
            // learns the table and, where known, the lookup.
            const QString tag = QString::fromLatin1(aTable->TableTag().ToByteArray());
            QString where;
            // A negative owner means that the lookup is not known, and the message then names the
            // table alone.
            if (e.Owner() >= 0)
                where =
                    Format(QStringLiteral(", in lookup %d (%s)"),
                           {int64_t(e.Owner()),
                            LookupTypeDescription(tag == QStringLiteral("GSUB"), e.LookupType())});
            RaiseFontExceptionFmt(
                QStringLiteral("The %s table is too large to be written: a sub-table needs an "
                               "offset beyond 65535 bytes even with its repeated parts stored "
                               "once%s."),
                {tag, where});
        }
        fFontTables->Add(std::move(aTable));
        written = true;
    };
    writeTable(splitter.GSUBSet(), std::make_unique<TTableGSUB>(), 25, false);
    // A font read with GPOS keeps it, empty when none of its lookups does
    // anything: without one, shapers place the marks by rules of their own.
    writeTable(splitter.GPOSSet(), std::make_unique<TTableGPOS>(), 35,
               featureSet.PositioningTableRead());
    if (written || featureSet.DefinitionsTableRead()) {
        // Glyph classes, mark sets and caret positions belong to the whole set:
        // both layout tables read them.
        DoProgress(45);
        auto gdef = std::make_unique<TTableGDEF>();
        featureSet.SaveToFontGDEFStream(gdef->Data());
        fFontTables->Add(std::move(gdef));
    }
    for (TOpenTypeFeatureSet* set : {&splitter.GSUBSet(), &splitter.GPOSSet()})
        for (const TOpenTypeFeature* feature : set->Features())
            fFeatureTags->AddFeature(feature->Tag());
    fFeatureTags->SortByTag();
    DoProgress(46);
}

void TOpenTypeExporter::WarnLookupsNotWritten(const std::vector<std::pair<QString, bool>>& aBefore,
                                              const QStringList& aEmptied,
                                              TOpenTypeFeatureSplitter& aSplitter) {
    // Lookups are compared by name before and after the split. One missing afterwards is reported
    // as emptied when the clean-up listed it, and otherwise as not used by a feature. Each table
    // gets its own messages, GSUB first.
    QSet<QString> kept;
    for (TOpenTypeFeatureSet* set : {&aSplitter.GSUBSet(), &aSplitter.GPOSSet()})
        for (const TAbstractFeatureSetLookup* lookup : set->Lookups())
            kept.insert(lookup->Name());
    const QSet<QString> emptied(aEmptied.begin(), aEmptied.end());
    for (const bool gpos : {false, true}) {
        QStringList idle, unused;
        for (const auto& [name, isGPOS] : aBefore)
            if (isGPOS == gpos && !kept.contains(name))
                (emptied.contains(name) ? idle : unused) << name;
        const QString table = QString::fromLatin1(gpos ? "GPOS" : "GSUB");
        if (!idle.isEmpty())
            TWarningCollector::AddFmt(
                QStringLiteral("%d %s lookups were not written, as they are empty or change "
                               "nothing: %s"),
                {int64_t(idle.size()), table, idle.join(QStringLiteral(", "))});
        if (!unused.isEmpty())
            TWarningCollector::AddFmt(
                QStringLiteral("%d %s lookups were not written, as no feature of a script uses "
                               "them: %s"),
                {int64_t(unused.size()), table, unused.join(QStringLiteral(", "))});
    }
}

void TOpenTypeExporter::ExportVariations() {
    TFontContainer& font = *fFontContainer;
    CheckAbort();
    const QString collecting = QStringLiteral("Collecting variable font data");
    DoProgress(collecting, 47);
    // Done before the names are added and the tables written, so a static font carries no
    // variation data into them.
    if (fOptions->ExportVar != evVariable) font.RemoveVar();
    TVarExporter exporter(&font);
    TNameList& names = TableOf<TTableName>(*fFontTables, "name")->NameList();
    // STAT depends on the axes alone, so it is written for a static font too if axes are left. It
    // therefore stands before the return that ends the work for static fonts.
    if (font.VariationAxes().Count() > 0) {
        // Axis and style names get their IDs before STAT stores them.
        font.VariationAxes().AddToName(names);
        font.StyleAttributes().AddToName(names);
        exporter.SaveToStreamSTAT(AddTable<TTableSTAT>(*fFontTables)->MemoryStream());
    }
    if (fOptions->ExportVar != evVariable || !font.IsVariable()) return;
    font.VarInstances().AddToName(names);
    font.VariationAxes().Optimize();
    DoProgress(collecting + QStringLiteral("."), 50);
    // This table and MVAR are optional and are left out when they have nothing to say. A reader
    // then scales the axes without a map and takes the font-wide metrics as constant.
    if (font.VariationAxes().HasAxisValueMaps())
        exporter.SaveToStreamAvar(AddTable<TTableAvar>(*fFontTables)->MemoryStream());
    DoProgress(collecting + QStringLiteral(".."), 54);
    exporter.SaveToStreamFvar(AddTable<TTableFvar>(*fFontTables)->MemoryStream());
    DoProgress(collecting + QStringLiteral("..."), 58);
    exporter.SaveToStreamGvar(AddTable<TTableGvar>(*fFontTables)->MemoryStream());
    if (fOptions->ExportAsCFF)
        exporter.SaveToStreamHVAR(AddTable<TTableHVAR>(*fFontTables)->MemoryStream());
    DoProgress(collecting + QStringLiteral("...."), 62);
    font.FontMasters().NormalizeCaret();
    DoProgress(collecting + QStringLiteral("....."), 63);
    if (font.FontMasters().HasVariableMetrics())
        exporter.SaveToStreamMVAR(AddTable<TTableMVAR>(*fFontTables)->MemoryStream());
    DoProgress(collecting + QStringLiteral("......"), 63);
}

void TOpenTypeExporter::FinishLayoutTables() {
    TFontTables& tables = *fFontTables;
    int32_t maxContext = 0;
    bool anyLeft = false;
    for (const char* tag : {"GPOS", "GSUB"}) {
        if (IsEmptyTable(tables, tag)) {
            tables.DeleteTableByName(TTag(tag));
            continue;
        }
        anyLeft = true;
        const int32_t context = std::string_view(tag) == "GPOS"
                                    ? TableOf<TTableGPOS>(tables, tag)->fMaxContext
                                    : TableOf<TTableGSUB>(tables, tag)->fMaxContext;
        maxContext = std::max(maxContext, context);
    }
    // OS/2 was filled in before the layout tables existed, so this value is added late. It is the
    // larger of the two contexts, 3 for a GSUB with 3 and a GPOS with 2, capped to what its 16-bit
    // field can hold.
    TableOf<TTableOS_2>(tables, "OS/2")->usMaxContext = uint16_t(std::min(maxContext, 0xFFFF));
    if (anyLeft && !fOptions->ExcludeLegacyFontData && !fOptions->ExcludeDSIG &&
        tables.TableByName(TTag("DSIG")) == nullptr)
        AddTable<TTableDSIG>(tables);
}

void TOpenTypeExporter::FillName() {
    TFontContainer& font = *fFontContainer;
    TTableName& name = *AddTable<TTableName>(*fFontTables);
    TNameList& list = name.NameList();
    list.Clear();
    if (!fOptions->ExcludeLegacyFontData) list.AddPlatform(1, 0);
    list.AddPlatform(3, font.IsSymbol() ? 0 : 1);
    auto add = [&](TSingleNameList& aNames, uint16_t aNameID) {
        // Empty entries are dropped from a copy, so the font's own name lists stay as they are.
        TSingleNameList copy;
        copy.Assign(aNames);
        copy.ClearEmpty();
        list.FromSingleNameList(copy, aNameID);
    };
    auto familyPair = [&](uint16_t aId, uint16_t aTypographicId) {
        TSingleNameList& own = *font.GetSingleNameListByNameID(aId);
        TSingleNameList& typographic = *font.GetSingleNameListByNameID(aTypographicId);
        TSingleNameList ownCopy, typographicCopy;
        ownCopy.Assign(own);
        ownCopy.ClearEmpty();
        typographicCopy.Assign(typographic);
        typographicCopy.ClearEmpty();
        // Without an own name the typographic one is written under the basic ID and nothing under
        // the typographic ID. The second entry is also left out when both are equal. Family "Foo
        // Light" with typographic family "Foo" gives "Foo Light" under ID 1 and "Foo" under ID 16.
        const bool hasOwn = ownCopy.Count() > 0;
        list.FromSingleNameList(hasOwn ? ownCopy : typographicCopy, aId);
        if (hasOwn && !ownCopy.Same(typographicCopy))
            list.FromSingleNameList(typographicCopy, aTypographicId);
    };
    add(*font.GetSingleNameListByNameID(0), 0);
    familyPair(1, 16);
    familyPair(2, 17);
    // IDs 16 and 17 are missing because familyPair has dealt with them, and 25 because it is
    // written for variable fonts only, below. An ID for which the font has no list is passed over.
    for (uint16_t id : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 18, 19, 20, 21, 22, 23, 24})
        if (TSingleNameList* names = font.GetSingleNameListByNameID(id)) add(*names, id);
    if (font.IsVariable())
        if (TSingleNameList* names = font.GetSingleNameListByNameID(25)) add(*names, 25);
    // Stylistic set, character variant and optical size names get their name IDs
    // here, before the layout writer stores those IDs in the feature parameters.
    font.FeatureSet().FeatureParams().AddToName(list, font.FeatureSet().Features());
}

void TOpenTypeExporter::ApplyColorFormatRule() {
    TFontTables& tables = *fFontTables;
    auto drop = [&](std::initializer_list<const char*> aTags) {
        for (const char* tag : aTags)
            tables.DeleteTableByName(TTag(tag));
    };
    // With neither layers nor SVG documents nothing refers to a palette, so CPAL goes as well,
    // whatever the format asked for.
    if (IsEmptyTable(tables, "COLR") && IsEmptyTable(tables, "SVG ")) {
        drop({"COLR", "CPAL", "SVG "});
        return;
    }
    switch (fOptions->ColorFormat) {
        case cfNone:
            drop({"COLR", "CPAL", "SVG "});
            break;
        case cfBoth:
            break;
        case cfCOLR:
            drop({"SVG "});
            break;
        // SVG documents can take their colours from the palette, so CPAL stays here. For cfSVG
        // they are made without it, and CPAL goes together with COLR.
        case cfSVGCPAL:
            drop({"COLR"});
            break;
        case cfSVG:
            drop({"COLR", "CPAL"});
            break;
    }
    // A colour table without a single glyph tells a reader nothing.
    for (const char* tag : {"COLR", "SVG "})
        if (TFontTable* table = tables.TableByName(TTag(tag)); table != nullptr && table->IsEmpty())
            tables.DeleteTableByName(TTag(tag));
}

void TOpenTypeExporter::CopyUnknownTables() {
    // These tables go across as bytes. They come after the colour rule, which deletes by tag and
    // so works only on what the exporter itself has added up to then.
    for (TTableUnknown* unknown : fFontContainer->UnknownTables()) {
        std::unique_ptr<TFontTable> table = std::make_unique<TStreamTable>(unknown->TableTag());
        unknown->Stream().SetPosition(0);
        static_cast<TStreamTable&>(*table).CopyFrom(unknown->Stream(), 0);
        fFontTables->Add(table);
    }
}

// --- file output ------------------------------------------------------------------------

void TOpenTypeExporter::ExportFontFile(const QString& aFileName) {
    if (fOptions->FontDestination == fdWeb)
        SaveWebFontFiles(aFileName);
    else
        SaveFontFile(aFileName);
}

bool TOpenTypeExporter::CheckExistingFile(QString& aFileName) {
    // Called before the tables are built, so a skipped file costs little and a refusal comes
    // early. Nothing changes on disk here: replacing or moving the old file is left to PlaceFile.
    if (!QFileInfo::exists(aFileName)) return true;
    switch (fOptions->ExistingFiles) {
        case efaOverwrite:
            return true;
        case efaRenameExisting:
            // Moving an installed font's file away would take the font from
            // every program using it. Otherwise the existing file is moved
            // aside only once the new font is ready.
            if (TInstalledFonts::InFontsRegistry(aFileName))
                RaiseFontExceptionFmt(
                    QStringLiteral("You can't rename a font file that is currently installed. "
                                   "Uninstall the currently installed file\n\n\"%s\"\n\nor "
                                   "try to save the font file under a different name."),
                    {aFileName});
            return true;
        case efaSkip:
            return false;
        case efaForceUnique:
            // The caller's variable is changed, so the file has to be written under the name it
            // holds after this call.
            aFileName = TSystemUtils::ForceUniqueFileName(aFileName);
            return true;
    }
    return true;
}

QByteArray TOpenTypeExporter::SfntBytes() {
    TMemoryStream image;
    SaveFontToStream(image);
    // The hinter works on TrueType outlines, so CFF output is returned as it is even when hinting
    // was asked for.
    if (fOptions->IncludeHinting != tsvAlways || fOptions->ExportAsCFF) return image.Bytes();
    QByteArray hinted;
    // When the hinter fails, the unhinted image is written in its place. The export goes on, and
    // the failure remains readable through DidHintingFail.
    if (HintedBytes(image.Bytes(), hinted)) return hinted;
    return image.Bytes();
}

void TOpenTypeExporter::PlaceFile(const QByteArray& aBytes, const QString& aTarget) {
    TUserFileWriter(aTarget, fOptions->ExistingFiles == efaRenameExisting ? TExistingFile::MoveAside
                                                                          : TExistingFile::Replace)
        .Save(aBytes);
    // Set only when the save has returned. The callers clear it first, so it stays empty for a
    // skipped file. When both web files are written it ends as the name of the WOFF2 file.
    fLastFileName = aTarget;
}

void TOpenTypeExporter::SaveFontFile(const QString& aFileName) {
    QString target = aFileName;
    fLastFileName.clear();
    if (!CheckExistingFile(target)) return;
    // The bytes are complete before the target is touched, so a failure or a cancel while the font
    // is being built leaves an existing file as it was.
    PlaceFile(SfntBytes(), target);
    DoProgress(QStringLiteral("Finalizing..."), 100);
}

void TOpenTypeExporter::SaveWebFontFiles(const QString& aFileName) {
    fLastFileName.clear();
    const QFileInfo info(aFileName);
    // Only the last extension is cut: "Foo.v2.ttf" gives "Foo.v2.woff" and "Foo.v2.woff2".
    const QString base = info.dir().filePath(info.completeBaseName());
    QString woff = base + QStringLiteral(".woff");
    QString woff2 = base + QStringLiteral(".woff2");
    const bool wantWoff = fOptions->WOFFVersions == 0 || fOptions->WOFFVersions == 1;
    const bool wantWoff2 = fOptions->WOFFVersions == 0 || fOptions->WOFFVersions == 2;
    // The two names are checked apart, so one file can be skipped while the other is written. The
    // name passed in is not checked, as no file is written under it.
    const bool writeWoff = wantWoff && CheckExistingFile(woff);
    const bool writeWoff2 = wantWoff2 && CheckExistingFile(woff2);
    if (!writeWoff && !writeWoff2) return;

    // The sfnt font is only an intermediate here, kept in memory.
    TMemoryStream sfnt;
    sfnt.WriteBytes(SfntBytes());
    TWOFFExporter writer;
    {
        const std::lock_guard<std::mutex> lock(fWebWriterLock);
        fWebWriter = &writer;
        if (fAborted) writer.Abort();
    }
    // The writer leaves with this function, on every path.
    struct TUnregister {
        TOpenTypeExporter* Exporter;
        ~TUnregister() {
            const std::lock_guard<std::mutex> lock(Exporter->fWebWriterLock);
            Exporter->fWebWriter = nullptr;
        }
    } unregister{this};
    writer.LoadTTFFromStream(sfnt);
    auto place = [this, &writer](const QString& aTarget, bool aWoff2) {
        // Checked before each file, so a cancel during the first one still prevents the second. A
        // file already in place stays.
        CheckAbort();
        TMemoryStream bytes;
        if (aWoff2)
            writer.SaveWOFFToStreamWoff2(bytes);
        else
            writer.SaveWOFFToStreamWoff(bytes);
        PlaceFile(bytes.Bytes(), aTarget);
    };
    if (writeWoff) place(woff, false);
    if (writeWoff2) place(woff2, true);
    DoProgress(QStringLiteral("Finalizing..."), 100);
}

bool TOpenTypeExporter::NeedsSymbolHinting() {
    TFontContainer& font = *fFontContainer;
    if (font.IsSymbol()) return true;
    TGlyphContainer* glyph = nullptr;
    // The height of the small letter o decides. A font without that letter, or without an outline
    // for it at this master, is treated as a symbol font.
    if (!font.GlyphByCodepoint(0x006F, glyph)) return true;
    std::unique_ptr<TLayerInstance> layer = glyph->Layers().InstanceNeededEx(fMasterDst);
    if (layer == nullptr || layer->Layer() == nullptr) return true;
    const TDoubleRect box = layer->Layer()->Outline()->BoundingBoxInk();
    const double height = std::abs(box.Bottom - box.Top);
    const double em = font.GlobalMetrics().UnitsPerEm();
    // At 1000 units per em a height of 500 passes as ordinary text, while 250 or 850 asks for
    // symbol hinting. In this negated form, a height that is not a number also counts as symbol.
    return !(height > 0.3 * em && height < 0.8 * em);
}

bool TOpenTypeExporter::HintedBytes(const QByteArray& aInput, QByteArray& aOutput) {
    // The hinter reads and writes files: both are temporaries, and only the
    // hinted bytes read back reach the user's file.
    QString failure;
    const std::unique_ptr<QTemporaryFile> input = HinterFile(failure);
    const std::unique_ptr<QTemporaryFile> output = input ? HinterFile(failure) : nullptr;
    if (output && !WriteWhole(*input, aInput))
        failure = QStringLiteral("%1: %2").arg(input->fileName(), input->errorString());
    // An empty text means that both files were opened and the input was written in full, as each
    // step before this fills it on failure.
    if (!failure.isEmpty()) {
        // As any other failure of the hinter: the font stays unhinted.
        fHintExitCode = -1;
        fHintMessage = QStringLiteral("The hinter's files could not be written (%1)").arg(failure);
        return false;
    }
    // Closed so that another program can open them under their names. A QTemporaryFile removes its
    // file when it is destroyed, not when it is closed.
    input->close();
    output->close();
    if (!AddHinting(input->fileName(), output->fileName())) return false;
    QFile hinted(output->fileName());
    if (hinted.open(QIODevice::ReadOnly)) aOutput = hinted.readAll();
    if (LooksLikeTrueType(aOutput)) return true;
    // A hinter that ends with code 0 but leaves no usable font counts as failed. The code is
    // overwritten because DidHintingFail looks at nothing else to notice it.
    fHintExitCode = -1;
    fHintMessage = QStringLiteral("The hinted font is missing or unreadable");
    return false;
}

bool TOpenTypeExporter::AddHinting(const QString& aInput, const QString& aOutput) {
    CheckAbort();
    DoProgress(QStringLiteral("Generating hinting information..."), 91);
    TThreadExPtr<TTTFAutoHintRunner> runner(new TTTFAutoHintRunner);
    if (!fHinterProgram.isEmpty()) runner->SetFileName(fHinterProgram);
    if (NeedsSymbolHinting()) runner->Parameters() << QStringLiteral("--symbol");
    // The callbacks refer to these locals, so the method must not be left while the runner is
    // still at work. Progress is atomic, as it is read while the hinter runs. The code and the
    // message are read only after the runner has ended.
    std::atomic<int32_t> progress{-1};
    // Keeps this value when the runner ends without reporting a result, which then counts as a
    // failure.
    uint32_t code = kExitCodeUnknown;
    QString message;
    runner->fOnHintingProgress = [&progress](uint8_t aProgress) { progress = aProgress; };
    runner->fOnHintingDone = [&code, &message, this](uint32_t aCode, const QString& aMsg) {
        code = aCode;
        message = aMsg;
        LogString(QStringLiteral("HINTING DONE!"));
    };
    runner->HintFont(aInput, aOutput);
    int32_t reported = -1;
    auto report = [&] {
        const int32_t q = progress.load();
        // Progress is passed on only when it has changed. Both values start at -1, so nothing is
        // reported before the hinter's first sign of life.
        if (q == reported) return;
        reported = q;
        DoProgressRange(91, 99, q);
    };
    // A hinter that hangs must not hold the export: past its time it is ended
    // and the font stays unhinted, as after any other failure.
    const auto deadline = std::chrono::steady_clock::now() + fHinterTimeLimit;
    bool timedOut = false;
    while (!runner->WaitFor(10)) {
        if (fAborted || std::chrono::steady_clock::now() >= deadline) {
            // The runner is ended and waited for before CheckAbort may throw. The exception would
            // otherwise destroy the locals its callbacks still write to. When CheckAbort returns,
            // the reason was the time limit.
            runner->Terminate();
            runner->WaitFor();
            CheckAbort();
            timedOut = true;
            break;
        }
        report();
    }
    // Progress that arrived during the last wait has not been shown yet, as the loop ends without
    // a further report.
    report();
    fHintExitCode = int32_t(code);
    fHintMessage = message;
    if (timedOut) {
        // Replaces whatever code and message the ended hinter may have left, so the caller learns
        // about the time limit.
        fHintExitCode = -1;
        fHintMessage = Format(
            QStringLiteral("The hinter did not finish within %d seconds"),
            {int64_t(std::chrono::duration_cast<std::chrono::seconds>(fHinterTimeLimit).count())});
    }
    return fHintExitCode == 0;
}

}  // namespace qm
