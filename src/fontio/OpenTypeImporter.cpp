#include "fontio/OpenTypeImporter.h"

#include <QDomDocument>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <exception>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <typeinfo>
#include <vector>

#include "core/GarbageCollector.h"
#include "core/PerformanceManager.h"
#include "core/crash/ExceptionHandler.h"
#include "core/streams/StreamUtils.h"
#include "core/streams/SubStream.h"
#include "core/threading/ParallelLoop.h"
#include "fontdata/ByteReader.h"
#include "fontdata/FontException.h"
#include "fontdata/GlobalMetrics.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/registries/FontDataRegistries.h"
#include "fontdata/tables/TableName.h"
#include "fontdata/tables/TableStream.h"
#include "fontio/XmlDocument.h"
#include "fontio/cff/CFF2Importer.h"
#include "fontio/cff/TableCFF.h"
#include "fontio/tables/ColorTables.h"
#include "fontio/tables/FontTables.h"
#include "fontio/tables/GlyphDataTables.h"
#include "fontio/tables/KernTableConverter.h"
#include "fontio/tables/LayoutAndVariationTables.h"
#include "fontio/tables/MetricsHeaderTables.h"
#include "fontio/tables/TableCatalog.h"
#include "fontio/tables/TableHead.h"
#include "fontio/tables/TableKern.h"
#include "fontio/tables/TableMaxp.h"
#include "fontio/tables/TableOS2.h"
#include "fontio/tables/TablePost.h"
#include "fontio/tables/cmap/TableCmap.h"
#include "glyph/anchors/GlyphAnchors.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "glyph/outline/CompositeMember.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "layout/featureset/FeatureArray.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/Features.h"
#include "layout/featureset/Scripts.h"
#include "layout/lookups/LookupKind.h"
#include "layout/tables/GDEFTable.h"
#include "layout/tables/LayoutTableReader.h"
#include "rtl/MathUtils.h"
#include "rtl/Streams.h"
#include "variations/designspace/StyleAttributes.h"
#include "variations/designspace/VarInstances.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/masters/FontMaster.h"
#include "variations/masters/FontMasters.h"
#include "variations/masters/VariationMetrics.h"
#include "variations/model/GlyphOutlineModel.h"
#include "variations/tables/VarImporter.h"

namespace qm {

namespace {

constexpr uint32_t kVersionTrueType = 0x00010000;

// The timer of one table's load, named after the table's class.
QString TableLoadTimer(const TFontTable& aTable) {
    return QStringLiteral("NewFontTable.LoadFromStream ") + ClassNameOf(typeid(aTable));
}
constexpr uint32_t kVersionOTTO = 0x4F54544F;
constexpr uint32_t kVersionOTTOSwapped = 0x544F4F54;

// Tables of tools and of rendering details the font model does not carry and
// that would be stale after any edit: never kept.
bool IsDroppedTag(const TTag& aTag) {
    static const char* const kDropped[] = {
        "JSTF", "DSIG", "hdmx", "LTSH", "PCLT", "VDMX", "VORG", "cvar", "PfEd", "TeX ",
        "BDF ", "FFTM", "TSI0", "TSI1", "TSI2", "TSI3", "TSI4", "TSI5", "TSIB", "TSID",
        "TSIJ", "TSIP", "TSIS", "Silf", "Sile", "Sill", "Silt", "Gloc", "Glat", "Feat"};
    for (const char* tag : kDropped)
        if (aTag == TTag(tag)) return true;
    return aTag.Length() == 4 && aTag[0] == 'T' && aTag[1] == 'S' && aTag[2] == 'I' &&
           aTag[3] == 0xA9;
}

// A table kept as its bytes only so that a later reader or the WOFF writer
// can use it; it never moves into the font.
class TTableRawBytes : public TStreamTable {
public:
    using TStreamTable::TStreamTable;
};

// A table kept as its bytes takes them from the file read into memory without
// a copy. The tables that move into the font are small and copy theirs, so
// that the font does not keep the whole file alive.
// The post table, too, keeps a window onto its strings, until the import has
// made the names from them.
bool SharesFileBytes(const TFontTable& aTable) {
    if (dynamic_cast<const TTablePost*>(&aTable) != nullptr) return true;
    return dynamic_cast<const TStreamTable*>(&aTable) != nullptr &&
           dynamic_cast<const TTableStream*>(&aTable) == nullptr;
}

QString TagText(const TTag& aTag) {
    return QString::fromLatin1(aTag.ToByteArray());
}

}  // namespace

TOpenTypeImporter::TOpenTypeImporter(TFontContainer* aFontContainer)
    : fFontContainer(aFontContainer), fFontTables(std::make_unique<TFontTables>()) {}

TOpenTypeImporter::~TOpenTypeImporter() {
    // The tables still hold thousands of objects (a name per glyph, the kern
    // pairs): freed on the collector's thread, not by the caller waiting for
    // the import. Nothing of them refers to the font. At shut-down the
    // collector may be gone: the tables are then freed here.
    TGarbageCollector::CollectOrFree(std::move(fFontTables));
}

// --- table getters -----------------------------------------------------------------------

TFontTable* TOpenTypeImporter::TableByTag(const TTag& aTag) const {
    return fFontTables->TableByName(aTag);
}

#define QM_TABLE_GETTER(name, type, tag)                           \
    type* TOpenTypeImporter::name() const {                        \
        return dynamic_cast<type*>(fFontTables->TableByName(tag)); \
    }
QM_TABLE_GETTER(FontTableCmap, TTableCmap, "cmap")
QM_TABLE_GETTER(FontTableCOLR, TTableCOLR, "COLR")
QM_TABLE_GETTER(FontTableCPAL, TTableCPAL, "CPAL")
QM_TABLE_GETTER(FontTableHead, TTableHead, "head")
QM_TABLE_GETTER(FontTableHhea, TTableHhea, "hhea")
QM_TABLE_GETTER(FontTableHmtx, TTableHmtx, "hmtx")
QM_TABLE_GETTER(FontTableLoca, TTableLoca, "loca")
QM_TABLE_GETTER(FontTableMaxp, TTableMaxp, "maxp")
QM_TABLE_GETTER(FontTableName, TTableName, "name")
QM_TABLE_GETTER(FontTableOS_2, TTableOS_2, "OS/2")
QM_TABLE_GETTER(FontTablePost, TTablePost, "post")
QM_TABLE_GETTER(FontTableSVG, TTableSVG, "SVG ")
QM_TABLE_GETTER(FontTableVhea, TTableVhea, "vhea")
QM_TABLE_GETTER(FontTableVmtx, TTableVmtx, "vmtx")
#undef QM_TABLE_GETTER

bool TOpenTypeImporter::HasPostscriptNames() const {
    TTablePost* post = FontTablePost();
    return post != nullptr && post->GetNumberOfEntries() != 0;
}

// --- entry points ------------------------------------------------------------------------

void TOpenTypeImporter::ImportFromFile(const QString& aFilename, TImportContext aContext) {
    TExceptionHandler::StoreInfo(QStringLiteral("FileOpen.Font"), aFilename);
    TMemoryStream stream;
    stream.LoadFromFile(aFilename);
    stream.SetPosition(0);
    ImportFromStream(stream, aContext);
}

void TOpenTypeImporter::ImportFromStream(TStream& aStream, TImportContext aContext) {
    fContext = aContext;
    fWarnings.clear();
    TWarningScope warnings(fWarnings);
    if (aStream.Position() == aStream.Size())
        RaiseFontException(QStringLiteral("Stream is empty!"));
    // An import runs one parallel loop after another with serial steps
    // between them: the workers poll through it rather than sleep.
    std::optional<TWarmLoops> warm;
    if (fThreads != 1) warm.emplace();
    try {
        ImportFont(aStream);
    } catch (...) {
        TExceptionHandler::HandleException(std::current_exception());
        throw;
    }
}

bool TOpenTypeImporter::IsValidTrueType(const QString& aFilename) {
    try {
        QFile file(aFilename);
        if (!file.open(QIODevice::ReadOnly)) return false;
        const QByteArray bytes = file.readAll();
        TByteReader font(bytes);
        const int64_t size = font.Size();
        font.Skip(4);
        const uint16_t numTables = font.U16();
        font.Skip(6);
        if (font.Cut() || numTables == 0) return false;
        for (uint16_t i = 0; i < numTables; ++i) {
            const uint32_t tag = font.U32();
            font.Skip(4);
            const uint32_t offset = font.U32();
            const uint32_t length = font.U32();
            if (font.Cut()) return false;
            if (int64_t(offset) + int64_t(length) > size) return false;
            if (tag == 0x68656164) {  // 'head'
                if (int64_t(offset) + 16 > size) return false;
                return font.U32At(int64_t(offset) + 12) == TTableHead::kMagicNumber;
            }
        }
        return false;
    } catch (...) {
        return false;
    }
}

// --- the road ----------------------------------------------------------------------------

void TOpenTypeImporter::CheckAbort() {
    if (!fOnCheckAbort) return;
    bool abort = false;
    fOnCheckAbort(this, abort);
    if (abort) throw TAbort{};
}

void TOpenTypeImporter::Progress(int32_t aPercentage) {
    if (fOnProgress) fOnProgress(this, fProgressActivity, aPercentage, false);
}

void TOpenTypeImporter::ImportFont(TStream& aStream) {
    fProgressActivity = QStringLiteral("Loading Font...");
    Progress(1);
    bool fixNames = fFixGlyphNames == fgnAlways;
    fFontWasCFF = false;
    fLegacyKern = false;
    fLastResort = false;
    fFontTables->Clear();

    TFontContainer& font = *fFontContainer;
    fComposites.reset();
    font.BeginUpdate();
    try {
        TWarningCollector::Clear();
        font.ClearAll();
        // A font reused for another import does not stay a symbol font.
        font.SetIsSymbol(false);
        ReadTableDirectory(aStream);

        CheckRequiredTables();
        TTableMaxp* maxp = FontTableMaxp();
        CutGlyphCountToOutlines(*maxp);
        if (TTablePost* post = FontTablePost()) {
            if (post->GetNumberOfEntries() != 0 && post->GetNumberOfEntries() != maxp->fNumGlyphs)
                TWarningCollector::AddFmt(
                    QStringLiteral("Post numberOfGlyphs (%d) does not equal Maxp numGlyphs (%d)."),
                    {int(post->GetNumberOfEntries()), int(maxp->fNumGlyphs)});
        }
        CheckAbort();

        font.SetGlyphCount(maxp->fNumGlyphs);
        if (FontTableCmap() != nullptr) ImportCharacterMap();
        ImportGlobalMetrics();
        if (fContext == TImportContext::FromProject)
            for (const char* tag : {"avar", "cvar", "fvar", "gvar", "HVAR", "MVAR", "STAT", "VVAR"})
                fFontTables->DeleteTableByName(TTag(tag));
        MoveRawTablesToFont();

        // The variation tables: fvar before the default instance exists, the
        // others once the glyphs are read.
        TVarImporter varImporter(&font);
        auto readVariationTable = [&](const char* aTag, void (TVarImporter::*aRead)(TStream&)) {
            auto* table = dynamic_cast<TStreamTable*>(TableByTag(aTag));
            if (table == nullptr) return;
            table->MemoryStream().SetPosition(0);
            (varImporter.*aRead)(table->MemoryStream());
        };
        readVariationTable("fvar", &TVarImporter::LoadFromStreamFvar);
        font.ForceDefaultInstance();
        ImportInstanceData();
        ImportMasterMetrics();
        ImportOutlines();
        CheckAbort();
        if (!fAllowNonZeroOffset) ImportGlyphMetrics();
        CheckAbort();
        // Before the masters are made: they start from the default master's metrics.
        TTableCatalog::ImportIntoFont(*fFontTables, font);
        readVariationTable("gvar", &TVarImporter::LoadFromStreamGvar);
        CheckAbort();
        readVariationTable("avar", &TVarImporter::LoadFromStreamAvar);
        CheckAbort();
        readVariationTable("STAT", &TVarImporter::LoadFromStreamSTAT);
        CheckAbort();
        readVariationTable("MVAR", &TVarImporter::LoadFromStreamMVAR);
        CheckAbort();
        varImporter.InstantiateMasters();
        varImporter.ImportItalicAngles();
        font.CalcCaretOffsets();
        CheckAbort();
        if (TableByTag("CFF2") != nullptr) {
            // The masters' layers of a CFF2 font start without advances: HVAR
            // varies the default ones, and without it (or where it is not
            // read) they stay the default's.
            if (TableByTag("CFF ") == nullptr)
                for (TGlyphContainer* glyph : font) {
                    const double advance = glyph->DefaultMetrics()->ValueAW();
                    for (TGlyphLayerMaster* layer : glyph->Layers())
                        if (layer != glyph->Layers().DefaultMaster())
                            layer->Metrics()->InitAW(advance);
                }
            readVariationTable("HVAR", &TVarImporter::LoadFromStreamHVAR);
            readVariationTable("VVAR", &TVarImporter::LoadFromStreamVVAR);
        }
        CheckAbort();

        // The web export reads outlines, metrics and variations only.
        if (fContext != TImportContext::ForWoffExport) ImportRoadEnd(fixNames);
    } catch (const TAbort&) {
        FinishTables();
        font.EndUpdate(true);
        return;
    } catch (...) {
        FinishTables();
        font.EndUpdate(true);
        throw;
    }
    FinishTables();
    font.EndUpdate(true);
    // Every instance of a glyph starts from its model: built here side by
    // side rather than one glyph after another at first need.
    if (font.IsVariable()) PrepareGlyphModels(font);
}

// Colour, layout, names and kerning, the glyph metrics kept as stored, and
// the masters: every step after the variation tables.
void TOpenTypeImporter::ImportRoadEnd(bool aFixNames) {
    TFontContainer& font = *fFontContainer;
    ImportColorData();
    font.UpdateIndexes();
    ImportOpenTypeFeatures();
    CheckAbort();
    if (fContext == TImportContext::Normal && fFixGlyphNames == fgnAuto && !fFontWasCFF &&
        !HasPostscriptNames())
        aFixNames = true;
    if (aFixNames) font.AutoNameGlyphs();
    CheckAbort();
    // Only a composite can take its metrics from a member; the glyph
    // reading listed them, unless the font has other glyphs since.
    {
        const TPerformanceTimerScope timer(
            QStringLiteral("TOpenTypeImporter fFontContainer.SetUseMetricsExpressions"));
        if (fComposites && font.Count() == FontTableMaxp()->fNumGlyphs)
            font.SetUseMetricsExpressions(*fComposites);
        else
            font.SetUseMetricsExpressions();
    }
    CheckAbort();
    if (fContext == TImportContext::Normal) {
        const TPerformanceTimerScope timer(QStringLiteral("TOpenTypeImporter More1"));
        ImportNames();
        ImportKerning();
    }
    CheckAbort();
    if (fAllowNonZeroOffset) {
        const TPerformanceTimerScope timer(QStringLiteral("TOpenTypeImporter More2"));
        TTableHmtx* hmtx = FontTableHmtx();
        TTableVmtx* vmtx = FontTableVmtx();
        for (TGlyphContainer* glyph : font) {
            const qsizetype i = glyph->GlyphIndex();
            TOutlineMetrics* metrics = glyph->DefaultMetrics();
            if (hmtx != nullptr && i < hmtx->Count())
                metrics->InitMetricsGY13(hmtx->GetHorizontalMetricsLeftSide(i),
                                         hmtx->GetHorizontalMetricsWidth(i));
            if (vmtx != nullptr && i < vmtx->Count())
                metrics->InitVerticalMetrics(vmtx->GetVerticalMetricsTopSide(i),
                                             vmtx->GetVerticalMetricsHeight(i));
        }
    }
    CheckAbort();
    {
        const TPerformanceTimerScope timer(
            QStringLiteral("TOpenTypeImporter fFontContainer.ProcessFontMasters"));
        font.ProcessFontMasters();
    }
}

void TOpenTypeImporter::FinishTables() {
    // The table list outlives the import complete, whichever way it ended.
    if (TTablePost* post = FontTablePost()) post->FinishNames();
}

// --- table directory ---------------------------------------------------------------------

namespace {

// One directory entry of the second pass. It is looked at and its table set up
// in directory order, the tables are read side by side, and then everything
// they found is taken in directory order again, as if read one after another.
struct TTableJob {
    std::unique_ptr<TFontTable> Table;
    int64_t Offset = 0;
    int64_t Length = 0;
    // Passed the offset check, so it counts for the progress.
    bool Handled = false;
    QStringList Warnings;
    std::exception_ptr Failure;
};

}  // namespace

void TOpenTypeImporter::ReadTableDirectory(TStream& aStream) {
    const int64_t start = aStream.Position();
    // A header cut short reads as zeros: no tables.
    const QByteArray headerBytes =
        ReadSharedBytes(aStream, std::clamp<int64_t>(aStream.Size() - start, 0, 6));
    TByteReader header(headerBytes);
    fVersion = header.FixedRec();
    const uint16_t numTables = header.U16();
    if (numTables == 0) return;  // the missing head is reported by the caller
    const int64_t directoryEnd = start + 12 + 16 * int64_t(numTables);
    aStream.SetPosition(start + 12);
    const QByteArray directoryBytes = ReadSharedBytes(aStream, 16 * int64_t(numTables));
    const TByteReader directory(directoryBytes);
    const int64_t size = aStream.Size();
    // Each table reads from a stream of its own; the bytes are shared.
    auto* memory = dynamic_cast<TMemoryStream*>(&aStream);
    int32_t handled = 0;
    const auto countHandled = [&] {
        ++handled;
        Progress(Round(double(handled) / numTables * 20));
    };
    std::vector<TTableJob> jobs;
    for (int pass = 0; pass < 2; ++pass) {
        // The tables the others are set up from are known after the first pass;
        // failing here names what is missing before any other table is read.
        if (pass == 1) CheckRequiredTables();
        std::vector<const TFontTable*> pending;
        for (uint16_t i = 0; i < numTables; ++i) {
            TByteReader entry = directory.At(16 * int64_t(i), 16);
            const TTag tag = entry.Tag();
            const bool firstPass = tag == TTag("head") || tag == TTag("hhea") ||
                                   tag == TTag("maxp") || tag == TTag("vhea");
            if (firstPass != (pass == 0)) continue;
            entry.Skip(4);  // the checksum is not verified
            const int64_t offset = entry.U32();
            const int64_t length = entry.U32();
            TTableJob& job = jobs.emplace_back();
            TWarningCapture capture(job.Warnings);
            // A table may start right after the directory; nothing can lie inside it.
            if (offset < directoryEnd || offset > size) {
                TWarningCollector::AddFmt(QStringLiteral("Invalid table offset: %d"),
                                          {int64_t(offset)});
                continue;
            }
            job.Handled = true;
            job.Offset = offset;
            job.Length = std::min(length, size - offset);
            job.Table = PrepareTable(tag, job.Length, pending);
            if (job.Table) pending.push_back(job.Table.get());
            // The first pass's tables set the others up: they are read at once.
            if (pass == 0 && job.Table) {
                try {
                    const TPerformanceTimerScope timer(TableLoadTimer(*job.Table));
                    TSubStream window(aStream, job.Offset, job.Length);
                    job.Table->LoadFromStream(window);
                } catch (...) {
                    job.Failure = std::current_exception();
                    break;
                }
            }
        }
        if (pass == 1) {
            // The big tables first, so that none starts last.
            std::vector<size_t> order(jobs.size());
            for (size_t k = 0; k < order.size(); ++k)
                order[k] = k;
            std::stable_sort(order.begin(), order.end(),
                             [&](size_t a, size_t b) { return jobs[a].Length > jobs[b].Length; });
            RunInGroups(
                order.size(), 1,
                [&](size_t aIndex) {
                    TTableJob& job = jobs[order[aIndex]];
                    if (!job.Table) return;
                    TWarningCapture capture(job.Warnings);
                    try {
                        const TPerformanceTimerScope timer(TableLoadTimer(*job.Table));
                        if (memory != nullptr && SharesFileBytes(*job.Table)) {
                            TMemoryStream bytes(
                                SharedBytes(memory->Bytes(), job.Offset, job.Length));
                            job.Table->LoadFromStream(bytes);
                        } else if (memory != nullptr) {
                            TMemoryStream own(memory->Bytes());
                            TSubStream window(own, job.Offset, job.Length);
                            job.Table->LoadFromStream(window);
                        } else {
                            TSubStream window(aStream, job.Offset, job.Length);
                            job.Table->LoadFromStream(window);
                        }
                    } catch (...) {
                        job.Failure = std::current_exception();
                    }
                },
                memory != nullptr ? fThreads : 1);
        }
        // A table joins the list whether or not it could be read; a failure
        // ends the directory there.
        for (TTableJob& job : jobs) {
            TWarningCapture::Replay(job.Warnings);
            if (job.Table) fFontTables->Add(std::move(job.Table));
            if (job.Failure) std::rethrow_exception(job.Failure);
            if (job.Handled) countHandled();
        }
        jobs.clear();
    }
    fFontTables->RemoveEmptyTables();
}

void TOpenTypeImporter::CheckRequiredTables() const {
    if (FontTableHead() == nullptr)
        RaiseFontException(QStringLiteral("The font is not valid, as the head table is missing."));
    if (FontTableMaxp() == nullptr)
        RaiseFontException(QStringLiteral("The font is not valid, as the maxp table is missing."));
    // Every metric of the font starts from hhea, and hmtx cannot be read without it.
    if (FontTableHhea() == nullptr)
        RaiseFontException(QStringLiteral("The font is not valid, as the hhea table is missing."));
}

// A maxp that claims more glyphs than loca holds (65,535 for a few, say) would
// give the font every glyph it claims, the rest empty: tens of thousands of
// glyph objects for nothing. Only a glyph loca has a place for is read. (A
// CFF font keeps the glyphs beyond its charstrings: post names them.)
void TOpenTypeImporter::CutGlyphCountToOutlines(TTableMaxp& aMaxp) {
    TTableLoca* loca = FontTableLoca();
    if (loca == nullptr || TableByTag("glyf") == nullptr || loca->NumGlyphs >= aMaxp.fNumGlyphs)
        return;
    TWarningCollector::AddFmt(
        QStringLiteral("maxp claims %d glyphs, but the loca table holds %d; only those were read."),
        {int(aMaxp.fNumGlyphs), int(loca->NumGlyphs)});
    aMaxp.fNumGlyphs = loca->NumGlyphs;
}

std::unique_ptr<TFontTable> TOpenTypeImporter::CreateTable(const TTag& aTag) const {
    if (std::unique_ptr<TFontTable> table = TTableCatalog::Create(aTag)) return table;
    if (IsDroppedTag(aTag)) return nullptr;
    if (fOptionAllowUnknownTables) return std::make_unique<TTableUnknown>(aTag);
    return nullptr;
}

std::unique_ptr<TFontTable> TOpenTypeImporter::PrepareTable(
    const TTag& aTag, int64_t aLength, const std::vector<const TFontTable*>& aPending) const {
    std::unique_ptr<TFontTable> table = CreateTable(aTag);
    if (!table) return nullptr;
    const bool pending = std::any_of(aPending.begin(), aPending.end(),
                                     [&](const TFontTable* a) { return a->TableTag() == aTag; });
    if (pending || fFontTables->TableByName(aTag) != nullptr) {
        TWarningCollector::AddFmt(QStringLiteral("Duplicate font table: %s"), {TagText(aTag)});
        return nullptr;
    }
    TTableMaxp* maxp = FontTableMaxp();
    if (auto* cmap = dynamic_cast<TTableCmap*>(table.get())) {
        if (maxp != nullptr) cmap->InitializeNumGlyphs(maxp->fNumGlyphs);
    } else if (auto* hmtx = dynamic_cast<TTableHmtx*>(table.get())) {
        if (TTableHhea* hhea = FontTableHhea()) hmtx->SetnumberOfHMetrics(hhea->NumberOfHMetrics());
        if (maxp != nullptr) hmtx->InitializeNumGlyphs(maxp->fNumGlyphs);
    } else if (auto* vmtx = dynamic_cast<TTableVmtx*>(table.get())) {
        if (TTableVhea* vhea = FontTableVhea())
            vmtx->SetNumOfLongVerMetrics(vhea->NumOfLongVerMetrics());
        if (maxp != nullptr) vmtx->InitializeNumGlyphs(maxp->fNumGlyphs);
    } else if (auto* post = dynamic_cast<TTablePost*>(table.get())) {
        // Its names are made beside the glyph records, which need them.
        post->SetDeferNames(true);
    } else if (auto* cff = dynamic_cast<TTableCFF*>(table.get())) {
        if (TTableHead* head = FontTableHead()) cff->SetUnitsPerEm(head->fUnitsPerEm);
    } else if (auto* loca = dynamic_cast<TTableLoca*>(table.get())) {
        if (TTableHead* head = FontTableHead()) loca->indexToLocFormat = head->IndexToLocFormat;
        int64_t count = -1;
        if (loca->indexToLocFormat == 0)
            count = aLength / 2 - 1;
        else if (loca->indexToLocFormat == 1)
            count = aLength / 4 - 1;
        if (count >= 0) {
            loca->NumGlyphs = uint16_t(std::min<int64_t>(count, 0xFFFF));
            if (maxp != nullptr && count != maxp->fNumGlyphs)
                TWarningCollector::AddFmt(
                    QStringLiteral("numglyphs loca (%d) and maxp (%d) are different."),
                    {count, int(maxp->fNumGlyphs)});
        }
    }
    return table;
}

// --- character map -----------------------------------------------------------------------

namespace {

// Glyphs whose character entries are made per task of the shared pool.
constexpr size_t kCharacterGlyphsPerGroup = 256;

// The font's character entries for (code point, glyph index) pairs of valid
// glyphs, as adding them one by one in order gives. An entry adds its code
// point to its glyph's own list, so one task makes all the entries of a glyph,
// in order; the entries are then appended in order.
void AddCharacters(TFontContainer& aFont,
                   const std::vector<std::pair<int32_t, int32_t>>& aMappings) {
    constexpr int32_t kNone = -1;
    std::vector<int32_t> first(size_t(aFont.Count()), kNone);
    std::vector<int32_t> last(size_t(aFont.Count()), kNone);
    std::vector<int32_t> next(aMappings.size(), kNone);
    for (size_t i = 0; i < aMappings.size(); ++i) {
        const auto glyph = size_t(aMappings[i].second);
        if (last[glyph] == kNone)
            first[glyph] = int32_t(i);
        else
            next[size_t(last[glyph])] = int32_t(i);
        last[glyph] = int32_t(i);
    }
    std::vector<std::unique_ptr<TCharacterContainer>> made(aMappings.size());
    RunInGroups(first.size(), kCharacterGlyphsPerGroup, [&](size_t aGlyph) {
        TGlyphContainer* glyph = aFont.Items(qsizetype(aGlyph));
        for (int32_t i = first[aGlyph]; i != kNone; i = next[size_t(i)])
            made[size_t(i)] =
                std::make_unique<TCharacterContainer>(aMappings[size_t(i)].first, glyph);
    });
    TCharacterList& characters = aFont.Characters();
    if (characters.Count() > 0) {
        for (std::unique_ptr<TCharacterContainer>& character : made)
            characters.Add(std::move(character));
        return;
    }
    // Each code comes once, so adding them one by one into the empty map,
    // which keeps itself sorted, gives them sorted by code. They are put in
    // that order from the codes here, and the entries (made on other threads)
    // go to the end of the map without a look at each. The codes mostly
    // ascend already, with a few (the Mac control codes) after them.
    const auto byCode = [&](uint32_t a, uint32_t b) {
        return aMappings[a].first < aMappings[b].first;
    };
    std::vector<uint32_t> order(aMappings.size());
    std::iota(order.begin(), order.end(), 0u);
    const auto unsorted = std::is_sorted_until(order.begin(), order.end(), byCode);
    std::sort(unsorted, order.end(), byCode);
    std::inplace_merge(order.begin(), unsorted, order.end(), byCode);
    std::vector<std::unique_ptr<TCharacterContainer>> sorted(made.size());
    for (size_t i = 0; i < order.size(); ++i)
        sorted[i] = std::move(made[order[i]]);
    characters.AppendAscending(sorted);
}

// The mappings that count, in the order they are handed in: the first of
// each code to a glyph the font has, glyphs below aLowestGlyph left out.
class TFirstMappings {
public:
    TFirstMappings(int32_t aLowestGlyph, qsizetype aGlyphCount)
        : fLowestGlyph(aLowestGlyph), fGlyphCount(aGlyphCount) {}

    // Called for every pair of the subtables read, mostly Unicode codes that
    // the full subtable repeats after the BMP one: those are passed over on
    // one test here, the rest is out of line.
    void Add(int32_t aCode, int32_t aGlyph) {
        const uint32_t word = uint32_t(aCode) >> 6;
        if (word < fUnicode.size() && aCode <= 0x10FFFF &&
            ((fUnicode[word] >> (aCode & 63)) & 1) != 0)
            return;
        AddNew(aCode, aGlyph);
    }
    std::vector<std::pair<int32_t, int32_t>>& Mappings() { return fMappings; }

private:
    // A code not mapped to a glyph the font has before.
    [[gnu::noinline]] void AddNew(int32_t aCode, int32_t aGlyph) {
        if (aGlyph < fLowestGlyph || aGlyph >= fGlyphCount) return;
        if (aCode < 0 || aCode > 0x10FFFF) {
            const qsizetype before = fOther.size();
            fOther.insert(aCode);
            if (fOther.size() != before) fMappings.emplace_back(aCode, aGlyph);
            return;
        }
        const size_t word = size_t(aCode) >> 6;
        if (word >= fUnicode.size()) fUnicode.resize(std::max(word + 1, 2 * fUnicode.size()));
        fUnicode[word] |= uint64_t(1) << (aCode & 63);
        fMappings.emplace_back(aCode, aGlyph);
    }

    int32_t fLowestGlyph;
    qsizetype fGlyphCount;
    // The codes mapped so far: Unicode's in a bit per code (grown by
    // doubling), any other in a set.
    std::vector<uint64_t> fUnicode;
    QSet<int32_t> fOther;
    std::vector<std::pair<int32_t, int32_t>> fMappings;
};

}  // namespace

void TOpenTypeImporter::ImportCharacterMap() {
    TFontContainer& font = *fFontContainer;
    TTableCmap& cmap = *FontTableCmap();
    font.Characters().Clear();
    const bool skipGlyph0 =
        font.Count() > 0 &&
        (font.Items(0)->Name().isEmpty() || font.Items(0)->Name() == QStringLiteral(".notdef"));
    TFirstMappings first(skipGlyph0 ? 1 : 0, font.Count());
    // Entered once every subtable was read.
    std::vector<std::pair<int32_t, int32_t>>& mappings = first.Mappings();
    const auto add = [&](int32_t aCode, int32_t aGlyph) { first.Add(aCode, aGlyph); };
    const auto addAll = [&](const TCmapEncodingSubTable* aSub) {
        if (aSub == nullptr) return;
        for (const TCharacterToGlyphIndexMapping& m : aSub->CharacterToGlyphIndexMappings)
            first.Add(m.Character, m.GlyphIndex);
    };

    const TCmapEncodingSubTable* bmp = cmap.GetCmapEncodingSubTable(3, 1);
    const TCmapEncodingSubTable* full = cmap.GetCmapEncodingSubTable(3, 10);
    mappings.reserve(size_t((bmp != nullptr ? bmp->CharacterToGlyphIndexMappings.Count() : 0) +
                            (full != nullptr ? full->CharacterToGlyphIndexMappings.Count() : 0)));
    addAll(bmp);
    if (full != nullptr) {
        fLastResort = full->SubTableFormat() == 13;
        addAll(full);
    }
    if (mappings.empty()) {
        if (const TCmapEncodingSubTable* symbol = cmap.GetCmapEncodingSubTable(3, 0)) {
            font.SetIsSymbol(true);
            addAll(symbol);
        }
    }
    if (!font.IsSymbol()) {
        const qsizetype entries = cmap.GetNumberOfEncodingTables();
        if (mappings.empty()) {
            for (qsizetype i = 0; i < entries; ++i) {
                const TCmapEncodingTableEntry* entry = cmap.GetCmapEncodingTableEntry(i);
                const uint16_t encoding = entry->PlatformSpecificEncodingID;
                if (entry->PlatFormID == 3 && ((encoding >= 2 && encoding <= 9) || encoding > 10))
                    addAll(entry->CmapEncodingSubTable.get());
            }
        }
        if (const TCmapEncodingSubTable* mac = cmap.GetCmapEncodingSubTable(1, 0)) {
            const bool wasEmpty = mappings.empty();
            for (const TCharacterToGlyphIndexMapping& m : mac->CharacterToGlyphIndexMappings) {
                const int32_t code = m.Character;
                if (code == 0 || code == 8 || code == 9 || code == 13 || code == 29) {
                    add(code, m.GlyphIndex);
                } else if (wasEmpty) {
                    const int32_t unicode =
                        code >= 0 && code <= 0xFF ? MacRomanToUnicode(code) : -1;
                    if (unicode > 0) add(unicode, m.GlyphIndex);
                }
            }
        }
        if (mappings.empty()) {
            for (qsizetype i = 0; i < entries; ++i) {
                const TCmapEncodingTableEntry* entry = cmap.GetCmapEncodingTableEntry(i);
                if (entry->PlatFormID == 0) addAll(entry->CmapEncodingSubTable.get());
            }
        }
    }
    AddCharacters(font, mappings);
    if (const TCmapEncodingSubTable* uvs = cmap.GetCmapEncodingSubTable(0, 5)) {
        for (const TVariationSequence& s : uvs->UnicodeVariationSequences().Items()) {
            if (s.GlyphIndex < 0) {
                TGlyphContainer* glyph = nullptr;
                if (font.GlyphByCodepoint(s.Base, glyph))
                    font.UniVarSequences().AddSequence(s.Base, s.Selector, glyph);
            } else if (font.ValidGlyphId(s.GlyphIndex)) {
                font.UniVarSequences().AddSequence(s.Base, s.Selector, font.Items(s.GlyphIndex));
            }
        }
    }
}

// --- font-wide values --------------------------------------------------------------------

void TOpenTypeImporter::ImportGlobalMetrics() {
    TGlobalMetrics& gm = fFontContainer->GlobalMetrics();
    FontTableHead()->GlobalMetricsImport(gm);
    if (TTableOS_2* os2 = FontTableOS_2()) os2->GlobalMetricsImport(gm);
    if (TTableMaxp* maxp = FontTableMaxp()) maxp->GlobalMetricsImport(gm);
    if (fLastResort) gm.SetFlags(gm.Flags() | TGlobalMetrics::kLastResortFlag);
}

void TOpenTypeImporter::MoveRawTablesToFont() {
    for (qsizetype i = fFontTables->Count() - 1; i >= 0; --i) {
        TFontTable* table = fFontTables->Get(i);
        if (dynamic_cast<TTableUnknown*>(table) != nullptr) {
            std::unique_ptr<TFontTable> owned = fFontTables->Extract(i);
            fFontContainer->UnknownTables().Add(
                std::unique_ptr<TTableUnknown>(static_cast<TTableUnknown*>(owned.release())));
        } else if (dynamic_cast<TTableHinting*>(table) != nullptr) {
            std::unique_ptr<TFontTable> owned = fFontTables->Extract(i);
            fFontContainer->HintingTables().Add(
                std::unique_ptr<TTableHinting>(static_cast<TTableHinting*>(owned.release())));
        }
    }
}

void TOpenTypeImporter::ImportInstanceData() {
    TFontContainer& font = *fFontContainer;
    TVarInstance* defaultInstance = font.GetDefaultVarInstance();
    if (TTableOS_2* os2 = FontTableOS_2()) os2->VarInstanceImport(*defaultInstance);
    for (TVarInstance* instance : font.VarInstances()) {
        if (instance == defaultInstance) continue;
        instance->SetWeightClass(defaultInstance->WeightClass());
        instance->SetWidthClass(defaultInstance->WidthClass());
        instance->SetFamilyClass(defaultInstance->FamilyClass());
        instance->SetPanose(defaultInstance->Panose());
    }
    for (TVarInstance* instance : font.VarInstances())
        font.UpdateAxisValues(*instance);
}

void TOpenTypeImporter::ImportMasterMetrics() {
    TFontMaster& master = *fFontContainer->FontMasters().DefaultMaster();
    TVariationMetrics& m = master.Metrics();
    TMetricsExtended& x = master.MetricsEx();
    const int32_t unitsPerEm = fFontContainer->GlobalMetrics().UnitsPerEm();
    FontTableHhea()->VariationMetricsImport(m, x);
    if (TTablePost* post = FontTablePost()) post->GlobalMetricsImport(x);
    if (TTableVhea* vhea = FontTableVhea()) {
        fFontContainer->SetIncludesVertical(true);
        vhea->VariationMetricsImport(m);
    } else {
        if (m.VertTypoAscender() == 0) m.SetVertTypoAscender(Round(unitsPerEm * 0.5));
        if (m.VertTypoDescender() == 0) m.SetVertTypoDescender(-Round(unitsPerEm * 0.5));
    }
    if (TTableOS_2* os2 = FontTableOS_2()) {
        os2->VariationMetricsImport(m);
    } else {
        m.SetTypoAscender(x.Ascender());
        m.SetTypoDescender(x.Descender());
        m.SetTypoLineGap(x.LineGap());
        m.SetWinAscent(x.Ascender());
        m.SetWinDescent(x.Descender());
    }
    if (m.WinAscent() == 0 && m.WinDescent() == 0) {
        m.SetWinAscent(x.Ascender());
        m.SetWinDescent(x.Descender());
    }
    if (m.xHeight() == 0) m.SetxHeight(Round(unitsPerEm * 0.5));
    if (m.CapHeight() == 0) m.SetCapHeight(Round(unitsPerEm * 0.7));
    if (TTablePost* post = FontTablePost()) post->VariationMetricsImport(m);
}

// --- outlines and glyph metrics ----------------------------------------------------------

namespace {

// Whether the glyphs of a glyf font take their advances as their records are
// read: hmtx gives them nothing but the advances (head flags bit 1: the side
// bearings are the outlines' own; no vmtx), and every glyph's layer is made
// with its record. Then no pass of its own over the glyphs is needed.
bool AdvancesWithRecords(const TOpenTypeImporter& aImporter, const TFontContainer& aFont) {
    const TTableMaxp* maxp = aImporter.FontTableMaxp();
    return !aImporter.AllowNonZeroOffset() && !aImporter.FontWasCFF() &&
           (aFont.GlobalMetrics().Flags() & 2) != 0 && aImporter.FontTableVmtx() == nullptr &&
           aImporter.FontTableHmtx() != nullptr && maxp != nullptr &&
           aFont.Count() == maxp->fNumGlyphs;
}

// The members of a font's composites by glyph index, in element order: a
// group of glyphs keeps its members in one list, each glyph a run of it.
struct TMemberIndexes {
    static constexpr int32_t kDropped = -1;

    explicit TMemberIndexes(int32_t aGlyphs, int32_t aGroupSize)
        : GroupSize(aGroupSize),
          Groups(size_t((aGlyphs + aGroupSize - 1) / aGroupSize)),
          Runs(size_t(aGlyphs)) {}

    std::span<int32_t> Of(int32_t aGlyph) {
        const auto [start, count] = Runs[size_t(aGlyph)];
        return std::span<int32_t>(Groups[size_t(aGlyph / GroupSize)]).subspan(start, count);
    }

    int32_t GroupSize;
    std::vector<std::vector<int32_t>> Groups;
    std::vector<std::pair<uint32_t, uint32_t>> Runs;  // start in its group's list, count
};

// Connects composites one after another in index order as checking each
// member's glyph against the glyphs would: a member is dropped when its index
// is outside the font or its glyph leads back to the composite through the
// composites connected before it. The walk reads the indexes only, never the
// glyphs.
class TMemberWalk {
public:
    static constexpr int32_t kDropped = TMemberIndexes::kDropped;

    explicit TMemberWalk(TMemberIndexes& aMembers)
        : fMembers(aMembers), fOnWalk(aMembers.Runs.size()) {}

    // Decides every member of aOwner, warning for each one dropped.
    void Connect(int32_t aOwner) {
        for (int32_t& target : fMembers.Of(aOwner)) {
            if (target >= int32_t(fOnWalk.size())) {
                TWarningCollector::AddFmt(
                    QStringLiteral("Invalid composite glyph index %d in glyph %d"),
                    {target, aOwner});
                target = kDropped;
            } else if (target == aOwner || Leads(target, aOwner, aOwner)) {
                TWarningCollector::AddFmt(
                    QStringLiteral("Composite glyph %d would use itself through glyph %d"),
                    {aOwner, target});
                target = kDropped;
            }
        }
    }

private:
    // Whether aGlyph's members lead to aIndex. The composites from aOwner on
    // are not connected yet; a glyph met again on the way counts as leading
    // there, and every level down is counted against the nesting limit.
    bool Leads(int32_t aGlyph, int32_t aIndex, int32_t aOwner) {
        if (fOnWalk[size_t(aGlyph)] != 0) return true;
        if (aGlyph >= aOwner) return false;
        fOnWalk[size_t(aGlyph)] = 1;
        struct TLeave {
            uint8_t& fMark;
            ~TLeave() { fMark = 0; }
        } leave{fOnWalk[size_t(aGlyph)]};
        for (const int32_t target : fMembers.Of(aGlyph)) {
            if (target == kDropped) continue;
            if (target == aIndex) return true;
            TComponentWalkGuard guard;
            if (Leads(target, aIndex, aOwner)) return true;
        }
        return false;
    }

    TMemberIndexes& fMembers;
    std::vector<uint8_t> fOnWalk;
};

}  // namespace

void TOpenTypeImporter::ImportOutlines() {
    TFontContainer& font = *fFontContainer;
    TFontMaster* master = font.FontMasters().DefaultMaster();
    if (FontTableLoca() != nullptr && TableByTag("glyf") != nullptr) {
        if (uint32_t(fVersion.Raw()) != kVersionTrueType) {
            TWarningCollector::AddFmt(QStringLiteral("Unknown font format (version number %d.%d)."),
                                      {int(fVersion.Major), int(fVersion.Minor)});
            fVersion.Major = 1;
        }
        // The composites come back connected; only the glyphs with matched
        // points have members to place.
        std::vector<int32_t> toPlace;
        if (RetrieveOutlinesFromGlyfTable(master, toPlace)) {
            for (const int32_t i : toPlace)
                font.Items(i)->MainOutline()->FixAllNotAreXYValues();
            return;
        }
    } else {
        font.AddMasterLayers(master);
        const uint32_t raw = uint32_t(fVersion.Raw());
        // A TrueType font without its glyph tables is refused for that, not for
        // its version.
        if (raw == kVersionTrueType)
            RaiseFontException(
                QStringLiteral("The font is not valid, as maxp, glyf, loca, post and/ or hmtx "
                               "table(s) are missing!"));
        if (raw != kVersionOTTO && raw != kVersionOTTOSwapped)
            RaiseFontExceptionFmt(
                QStringLiteral("The font contains an unknown sfnt version (version number %d.%d)."),
                {int(fVersion.Major), int(fVersion.Minor)});
        fVersion = TFixedRec::FromRaw(int32_t(kVersionOTTO));
        if (TTablePost* post = FontTablePost()) post->FinishNames();
        RetrieveOutlinesFromCFFTable();
        fFontWasCFF = true;
    }
    font.InitCompositeConnections();
    for (TGlyphContainer* glyph : font)
        glyph->MainOutline()->FixAllNotAreXYValues();
}

bool TOpenTypeImporter::RetrieveOutlinesFromGlyfTable(TFontMaster* aMaster,
                                                      std::vector<int32_t>& aToPlace) {
    TExceptionHandler::StoreInfo(QStringLiteral("RetrieveOutlines"), QStringLiteral("GLYF"));
    TTableLoca* loca = FontTableLoca();
    auto* glyf = dynamic_cast<TTableGlyf*>(TableByTag("glyf"));
    TTableMaxp* maxp = FontTableMaxp();
    if (loca == nullptr || glyf == nullptr || maxp == nullptr || FontTableHmtx() == nullptr) {
        fFontContainer->AddMasterLayers(aMaster);
        RaiseFontException(
            QStringLiteral("The font is not valid, as maxp, glyf, loca, post and/ or hmtx "
                           "table(s) are missing!"));
    }
    TTablePost* post = FontTablePost();
    TTableHmtx* hmtx = FontTableHmtx();
    const QByteArray& data = glyf->MemoryStream().Bytes();
    const int64_t glyfSize = data.size();
    const int32_t numGlyphs = maxp->fNumGlyphs;
    const bool layersWithRecords = fFontContainer->Count() == numGlyphs;
    if (!layersWithRecords) fFontContainer->AddMasterLayers(aMaster);
    // Where hmtx gives nothing but the advances (see ImportGlyphMetrics), each
    // glyph takes its own as its record is read, not in a pass of its own.
    const bool advancesWithRecords = AdvancesWithRecords(*this, *fFontContainer);
    // A record fills its own glyph's outline, and a name its own glyph's name,
    // so groups of glyphs are read side by side; each group's warnings wait
    // for the progress loop below to report them in glyph order. Each glyph
    // gets its default master's layer right before its record is read into
    // it: one pass over the glyphs rather than two.
    const auto readRecord = [&](int32_t aGlyph, TOutlineBase* aOutline,
                                const TOutlineBase::TGlyfBytes& aBytes, TMemoryStream* aStream) {
        int64_t start = 0, end = 0;
        if (aGlyph < loca->NumGlyphs) {
            start = loca->Get(aGlyph);
            end = loca->Get(aGlyph + 1);
        }
        if (start == end) return;
        if (end < start || end > glyfSize) {
            TWarningCollector::AddFmt(
                QStringLiteral("[fixed] Glyph index %d offsets not correct: GlyphOffsetBegin "
                               "%d GlyphOffsetEnd %d"),
                {aGlyph, start, end});
            return;
        }
        try {
            if (aStream == nullptr)
                aOutline->LoadFromGlyfTable(aBytes, aGlyph, start, end);
            else
                aOutline->LoadFromGlyfStream(*aStream, aGlyph, start, end);
        } catch (const std::exception& e) {
            // One broken record leaves its glyph empty; the others still load.
            aOutline->Clear();
            TWarningCollector::AddFmt(
                QStringLiteral("Glyph index %d was left empty: its glyf record is damaged (%s)"),
                {aGlyph, QString::fromUtf8(e.what())});
        }
    };
    // Whether a glyph's record can give it members of its own: only a
    // composite record can, and its header says so before it is read.
    const auto mayHoldMembers = [&](int32_t aGlyph) {
        if (aGlyph >= loca->NumGlyphs) return false;
        const int64_t start = loca->Get(aGlyph);
        const int64_t end = loca->Get(aGlyph + 1);
        if (start == end || end < start || end > glyfSize) return false;
        if (end - start < 2) return true;
        return int16_t(TByteReader(data).U16At(start)) < 0;
    };
    // What the pass after the groups does with a glyph: connect its members
    // (a composite built from composites), place members matched by points,
    // both or neither.
    // kComposite marks a record that gave its glyph members.
    enum : uint8_t { kDone = 0, kConnect = 1, kPlace = 2, kComposite = 4 };
    constexpr int32_t kGroupSize = 128;
    TMemberIndexes members(std::max(numGlyphs, 0), kGroupSize);
    // Connects the members of a composite whose members are all glyphs that
    // hold no members themselves: none of them can lead back to it, whichever
    // glyphs are connected before, so no check against the font is needed and
    // nothing is dropped. Anything else is left to the pass after the groups.
    const auto connectPlainMembers = [&](int32_t aGlyph, TOutlineElements& aElements) {
        bool plain = true;
        bool matched = false;
        std::vector<int32_t>& targets = members.Groups[size_t(aGlyph / kGroupSize)];
        members.Runs[size_t(aGlyph)].first = uint32_t(targets.size());
        for (const TOutlineElement* element : aElements) {
            if (const TOutlineComponent* component = element->AsComponent()) {
                const TCompositeMember* member = component->CompositeMember();
                const int32_t target = member->GlyphIndexOrg;
                targets.push_back(target);
                ++members.Runs[size_t(aGlyph)].second;
                matched = matched || !member->AreXYValues;
                if (target == aGlyph || target >= numGlyphs || mayHoldMembers(target))
                    plain = false;
            } else if (element->IsInvalid()) {
                plain = false;
            }
        }
        const uint8_t place = matched ? kPlace : kDone;
        const uint8_t composite = members.Runs[size_t(aGlyph)].second > 0 ? kComposite : kDone;
        if (!plain) return uint8_t(kConnect | place | composite);
        for (TOutlineElement* element : aElements)
            if (TOutlineComponent* component = element->AsComponent())
                component->CompositeMember()->SetGlyph(
                    fFontContainer->Items(component->CompositeMember()->GlyphIndexOrg));
        return uint8_t(place | composite);
    };
    const int32_t groups = (numGlyphs + kGroupSize - 1) / kGroupSize;
    std::vector<QStringList> warnings(size_t(std::max(groups, 0)));
    std::vector<uint8_t> pending(size_t(std::max(numGlyphs, 0)), kDone);
    const auto readGroup = [&](size_t aGroup) {
        TWarningCapture capture(warnings[aGroup]);
        // Building every outline now reads through a stream; each group has its own.
        std::unique_ptr<TMemoryStream> stream;
        if (!fDeferOutlines) stream = std::make_unique<TMemoryStream>(data);
        // The group's own holder of the bytes its waiting records keep.
        const auto bytes = std::make_shared<const QByteArray>(data);
        const int32_t first = int32_t(aGroup) * kGroupSize;
        const int32_t last = std::min(numGlyphs, first + kGroupSize);
        if (post != nullptr) post->MakeNames(first, last);
        for (int32_t i = first; i < last; ++i) {
            TGlyphContainer* glyph = fFontContainer->Items(i);
            // A glyph's one layer is its default one: no need to look it up.
            TGlyphLayerMaster* layer =
                layersWithRecords ? glyph->Layers().AddMaster(aMaster) : nullptr;
            if (layer == nullptr || glyph->Layers().Count() != 1 || layer->Ignore())
                layer = glyph->Layers().DefaultMaster();
            TOutlineBase* outline = layer->Outline();
            readRecord(i, outline, bytes, stream.get());
            if (advancesWithRecords && i < hmtx->Count())
                layer->Metrics()->InitAW(hmtx->GetHorizontalMetricsWidth(i));
            if (layersWithRecords && !outline->RecordWaits() && outline->Elements().Count() > 0)
                pending[size_t(i)] = connectPlainMembers(i, outline->Elements());
            if (post != nullptr) glyph->SetName(post->GetPostScriptName(i));
        }
    };
    RunInGroups(size_t(std::max(groups, 0)), 1, readGroup, fThreads);
    if (post != nullptr) post->FinishNames();
    // A glyph's progress is worked out only for someone who listens: a font
    // has thousands of glyphs, and the caller waits for this loop.
    if (fOnProgress) {
        for (int32_t i = 0; i < numGlyphs; ++i) {
            if (i % kGroupSize == 0) TWarningCapture::Replay(warnings[size_t(i / kGroupSize)]);
            Progress(20 + Round(double(i) / numGlyphs * 80));
        }
    } else {
        for (const QStringList& group : warnings)
            TWarningCapture::Replay(group);
    }
    if (!layersWithRecords) return false;
    // The composites left by the groups, in index order: each member is
    // decided on the indexes, then set or dropped on the glyph's own elements.
    fFontContainer->UpdateIndexes();
    TMemberWalk walk(members);
    std::vector<int32_t> connected;
    // Every composite of the font is among these: a glyph whose record gave it
    // no members, or whose record waits (a simple glyph's), has none.
    std::vector<int32_t>& composites = fComposites.emplace();
    for (int32_t i = 0; i < numGlyphs; ++i) {
        if (pending[size_t(i)] & kComposite) composites.push_back(i);
        // Only a matched member has anything to place: the others' composites
        // are left out of the placing, which would find nothing in them.
        if (pending[size_t(i)] & kPlace) aToPlace.push_back(i);
        if (!(pending[size_t(i)] & kConnect)) continue;
        walk.Connect(i);
        connected.push_back(i);
    }
    // The decisions are all made: each composite takes them into its own
    // elements, which no other glyph's touch, so groups of them run side by
    // side.
    const auto setMembers = [&](size_t aIndex) {
        const int32_t i = connected[aIndex];
        TOutlineElements& elements = fFontContainer->Items(i)->MainOutline()->Elements();
        auto target = members.Of(i).begin();
        for (TOutlineElement* element : elements)
            if (TOutlineComponent* component = element->AsComponent()) {
                component->CompositeMember()->SetGlyph(
                    *target == TMemberWalk::kDropped ? nullptr : fFontContainer->Items(*target));
                ++target;
            }
        elements.DeleteInvalidElements();
    };
    RunInGroups(connected.size(), kGroupSize, setMembers, fThreads);
    return true;
}

void TOpenTypeImporter::RetrieveOutlinesFromCFFTable() {
    TExceptionHandler::StoreInfo(QStringLiteral("RetrieveOutlines"), QStringLiteral("CFF"));
    auto* cff = dynamic_cast<TTableCFF*>(TableByTag("CFF "));
    TTableCmap* cmap = FontTableCmap();
    TTablePost* post = FontTablePost();
    if (cmap != nullptr && cff != nullptr && post != nullptr && FontTableHmtx() != nullptr) {
        const TPerformanceTimerScope timer(
            QStringLiteral("TFontOutlines.RetrieveOutlinesFromCFFTable"));
        TFontContainer& font = *fFontContainer;
        font.BeginUpdate();
        const qsizetype count = std::min<qsizetype>(font.Count(), cff->GlyphCount());
        for (qsizetype i = 0; i < count; ++i) {
            TGlyphContainer* glyph = font.Items(i);
            TOutlineBase* outline = glyph->MainOutline();
            try {
                cff->GetGlyphOutlines(i, cmap, outline->Elements());
            } catch (const std::exception& e) {
                // One broken charstring leaves its glyph empty; the others still load.
                outline->Clear();
                TWarningCollector::AddFmt(
                    QStringLiteral(
                        "Glyph index %d was left empty: its CFF charstring is damaged (%s)"),
                    {int64_t(i), QString::fromUtf8(e.what())});
            }
            // The charset names the glyphs of a CFF font; post only stands in
            // where the charset has no name (the predefined charsets).
            QString name = cff->GlyphName(i);
            if (name.isEmpty()) name = post->GetPostScriptName(int32_t(i));
            glyph->SetName(name);
            Progress(20 + Round(double(i) / double(count) * 80));
        }
        for (qsizetype i = count; i < font.Count(); ++i)
            font.Items(i)->SetName(post->GetPostScriptName(int32_t(i)));
        font.EndUpdate(true);
    } else if (auto* cff2 = dynamic_cast<TTableCFF2*>(TableByTag("CFF2"))) {
        TCFF2Importer(fFontContainer).LoadFromCFF2Table(cff2->Data().Bytes());
        // CFF2 has no charset: the names are post's.
        if (TTablePost* post = FontTablePost())
            for (TGlyphContainer* glyph : *fFontContainer)
                glyph->SetName(post->GetPostScriptName(glyph->GlyphIndex()));
    } else {
        RaiseFontException(
            QStringLiteral("The font is not valid, as maxp, CFF, CFF2, post and/ or hmtx "
                           "table(s) are missing!"));
    }
}

void TOpenTypeImporter::ImportGlyphMetrics() {
    TFontContainer& font = *fFontContainer;
    TTableHmtx* hmtx = FontTableHmtx();
    TTableVmtx* vmtx = FontTableVmtx();
    const bool advanceOnly = fFontWasCFF || (font.GlobalMetrics().Flags() & 2) != 0;
    // A glyf font's advances may have come with its records already.
    if (AdvancesWithRecords(*this, font)) return;
    if (advanceOnly && vmtx == nullptr) {
        // An advance touches nothing but its own glyph's metrics: set side by
        // side. No side bearing is taken, so no glyph gets a horizontal
        // difference: no outline and no member has anything to move by.
        constexpr size_t kGlyphsPerGroup = 256;
        RunInGroups(
            size_t(font.Count()), kGlyphsPerGroup,
            [&](size_t aIndex) {
                const qsizetype i = qsizetype(aIndex);
                if (hmtx != nullptr && i < hmtx->Count())
                    font.Items(i)->DefaultMetrics()->InitAW(hmtx->GetHorizontalMetricsWidth(i));
            },
            fThreads);
        return;
    }
    for (TGlyphContainer* glyph : font) {
        const qsizetype i = glyph->GlyphIndex();
        TOutlineMetrics* metrics = glyph->DefaultMetrics();
        if (hmtx != nullptr && i < hmtx->Count()) {
            if (advanceOnly)
                metrics->InitAW(hmtx->GetHorizontalMetricsWidth(i));
            else
                metrics->InitHmtxMetrics(hmtx->GetHorizontalMetricsLeftSide(i),
                                         hmtx->GetHorizontalMetricsWidth(i));
        }
        if (vmtx != nullptr && i < vmtx->Count())
            metrics->InitVerticalMetrics(vmtx->GetVerticalMetricsTopSide(i),
                                         vmtx->GetVerticalMetricsHeight(i));
    }
    for (TGlyphContainer* glyph : font)
        glyph->Layers().DefaultMaster()->ProcessHorDiff();
}

// --- colour ------------------------------------------------------------------------------

void TOpenTypeImporter::ImportColorData() {
    TFontContainer& font = *fFontContainer;
    if (TTableCPAL* cpal = FontTableCPAL()) {
        for (const TCPALPalette* source : cpal->Palettes) {
            auto palette = std::make_unique<TFontPalette>();
            for (int32_t e = 0; e < cpal->NumPaletteEntries; ++e) {
                const qsizetype index = qsizetype(source->FirstColorIndex) + e;
                const TAlphaColor color =
                    index < cpal->Colors.Count() ? cpal->Colors.Items(index)->Color : 0xFF000000;
                palette->Add(std::make_unique<TFontColor>(color));
            }
            font.Palettes().Add(std::move(palette));
        }
    }
    font.InitPalette();

    if (TTableCOLR* colr = FontTableCOLR()) {
        for (const TColrBaseGlyph* base : colr->BaseGlyphs) {
            if (!font.ValidGlyphId(base->GlyphIndex) || base->NumLayers <= 0) continue;
            for (int64_t l = base->FirstLayerIndex;
                 l < int64_t(base->FirstLayerIndex) + base->NumLayers; ++l) {
                if (l < 0 || l >= colr->GlyphLayers.Count()) continue;
                const TColrGlyphLayer* layer = colr->GlyphLayers.Items(l);
                if (font.ValidGlyphId(layer->GlyphIndex) &&
                    font.ValidPaletteId(layer->PaletteIndex))
                    font.AddColorLayer(base->GlyphIndex, layer->GlyphIndex, layer->PaletteIndex);
            }
        }
    }

    if (TTableSVG* svg = FontTableSVG()) {
        for (TSVGDocument* document : svg->SVGDocuments) {
            if (document->EndGlyphID < document->StartGlyphID) continue;
            CheckAbort();
            const int32_t glyphIndex = document->StartGlyphID;
            if (!font.ValidGlyphId(glyphIndex)) continue;
            TMemoryStream& target = font.Items(glyphIndex)->ColorSVGDocument();
            target.Clear();
            const QByteArray& bytes = document->Document.Bytes();
            QDomDocument xml = CreateXMLDocument();
            if (!xml.setContent(bytes)) {
                target.WriteBytes(bytes);
            } else {
                QDomElement root = xml.documentElement();
                const QString id = QStringLiteral("id");
                if (!root.isNull() && root.hasAttribute(id) &&
                    root.attribute(id) == QStringLiteral("glyph%1").arg(glyphIndex))
                    root.removeAttribute(id);
                target.WriteBytes(xml.toByteArray(-1));
            }
            target.SetPosition(0);
        }
    }
}

// --- layout, names, kerning --------------------------------------------------------------

void TOpenTypeImporter::ImportOpenTypeFeatures() {
    TOpenTypeFeatureSet& features = fFontContainer->FeatureSet();
    features.Clear(true);
    // Reported when the road's update bracket closes.
    fFontContainer->OpenTypeFeaturesChanged();
    features.SetIsReadOnly(fIsReadOnly);
    auto* gdef = dynamic_cast<TTableOTBase*>(TableByTag("GDEF"));
    auto* gsub = dynamic_cast<TTableOTBase*>(TableByTag("GSUB"));
    auto* gpos = dynamic_cast<TTableOTBase*>(TableByTag("GPOS"));
    if (gdef == nullptr && gsub == nullptr && gpos == nullptr) return;
    features.SetTablesRead(gdef != nullptr && !gdef->IsEmpty(),
                           gpos != nullptr && !gpos->IsEmpty());
    if (gdef != nullptr && !gdef->IsEmpty()) {
        const TPerformanceTimerScope timer(
            QStringLiteral("TOpenTypeImporter.ImportOpenTypeFeatures GDEF"));
        gdef->Data().SetPosition(0);
        TGDEFOpenTypeFeatureSetReader(&features).LoadFromStream(gdef->Data());
    }
    // Lookups of a type without a reader stay in the set without their data
    // and are not written again: the caller hears of each table that had some.
    auto read = [&](TTableOTBase* aTable, auto aReader, const char* aTag) {
        if (aTable == nullptr || aTable->IsEmpty()) return;
        const qsizetype before = features.Lookups().Count();
        {
            const TPerformanceTimerScope timer(
                QStringLiteral("TOpenTypeImporter.ImportOpenTypeFeatures ") +
                QString::fromLatin1(aTag));
            aTable->Data().SetPosition(0);
            aReader.LoadFromStream(aTable->Data());
        }
        // The reader warned of each; an export says again what the font lost.
        for (const QString& damaged : aReader.DamagedLookups())
            fFontContainer->AddReadingLoss(damaged);
        std::vector<qsizetype> positions;
        for (qsizetype i = before; i < features.Lookups().Count(); ++i)
            if (features.Lookups()[i]->IsUnknown()) positions.push_back(i - before);
        if (positions.empty()) return;
        // The positions in the table, runs of consecutive ones as "first-last".
        QStringList unknown;
        for (size_t k = 0; k < positions.size();) {
            size_t last = k;
            while (last + 1 < positions.size() && positions[last + 1] == positions[last] + 1)
                ++last;
            unknown << (last == k ? QString::number(positions[k])
                                  : QStringLiteral("%1-%2").arg(positions[k]).arg(positions[last]));
            k = last + 1;
        }
        const QString loss = Format(
            QStringLiteral("%d of the %d %s lookups are of types that are not read; they are left "
                           "out (lookups %s)."),
            {int64_t(positions.size()), int64_t(features.Lookups().Count() - before),
             QString::fromLatin1(aTag), unknown.join(QStringLiteral(", "))});
        TWarningCollector::Add(loss);
        fFontContainer->AddReadingLoss(loss);
    };
    read(gsub, TGSUBOpenTypeFeatureSetReader(&features), "GSUB");
    read(gpos, TGPOSOpenTypeFeatureSetReader(&features), "GPOS");
    if (fIsReadOnly) return;
    // References are counted once, after the names: naming and sorting the
    // scripts and features change nothing that refers to anything.
    features.BeginUpdate();
    features.PrepareAfterLoad();
    features.AnchorClasses().RebuildIds();
    features.CreatePrettyNamesEx(true, true);
    features.EndUpdate();
    features.MarkGlyphFlags(true);
    // The ligature lookups count the components while marking the glyphs. A
    // glyph no lookup counted keeps its count, and so does one whose GPOS
    // attachment data knows more components: fewer would drop their anchors.
    for (TGlyphContainer* glyph : *fFontContainer) {
        const int32_t counted = glyph->LigaCompCountCalc();
        if (glyph->OTType() == gotLigature && counted > 0)
            glyph->SetLigaCompCount(std::max(counted, glyph->LigaCompCount()));
    }
}

void TOpenTypeImporter::ImportNames() {
    TTableName* name = FontTableName();
    if (name == nullptr) return;
    TFontContainer& font = *fFontContainer;
    const bool symbol = font.IsSymbol();
    for (int32_t id = 0; id <= 25; ++id) {
        if (id == 15) continue;
        if (TSingleNameList* list = font.GetSingleNameListByNameID(id))
            name->FillSingleNameList(*list, uint16_t(id), symbol);
    }
    if (TNamePlatformList* platform = name->GetPlatform(3, symbol ? 0 : 1)) {
        for (const TNameLanguageList* language : platform->NameLanguageList) {
            for (const TNameField* field : language->NameLanguageList) {
                const int32_t languageID = language->LanguageID;
                font.FeatureSet().FeatureParams().ProcessNaming(languageID, field->NameID,
                                                                field->NameString);
                font.VariationAxes().ProcessNaming(languageID, field->NameID, field->NameString);
                font.VarInstances().ProcessNaming(languageID, field->NameID, field->NameString);
                font.StyleAttributes().ProcessNaming(languageID, field->NameID, field->NameString);
            }
        }
    }
    font.FixFontNames();
}

void TOpenTypeImporter::ImportKerning() {
    auto* kern = dynamic_cast<TTableKern*>(TableByTag("kern"));
    if (kern == nullptr) return;
    TOpenTypeFeatureSet& features = fFontContainer->FeatureSet();
    const QString name = QStringLiteral("KerningFromKernTable");
    fLegacyKern = true;
    TOpenTypeFeatureArray pairKerning(&features);
    pairKerning.Update();
    pairKerning.RemoveGSUB();
    pairKerning.RemoveAllFeaturesExcept(TOpenTypeFeatureTagRec("kern").Signature);
    pairKerning.RemoveAllGPOSLookupsExcept(TLookupKind::PairAdjustment);
    if (pairKerning.Count() != 0) {
        // The font's own GPOS kerning wins over the legacy table: its pairs
        // are not converted, only the glyph classes they name are made.
        TKerningConverter::KernGlyphClasses(features, *kern);
        return;
    }
    TKerningConverter::KernToGPOS(features, *kern);
    TAbstractFeatureSetLookup* converted = features.Lookups().FindByName(name);
    if (converted == nullptr) return;
    const TOpenTypeScriptTag latin("latn");
    const TOpenTypeFeatureTagRec kernTag("kern");
    features.AddLookupToFeature(latin, kernTag, false, converted);
    if (TOpenTypeFeature* feature =
            features.FindFeature(latin, TOpenTypeLanguageTag(uint32_t(0)), kernTag))
        feature->SetName(name);
}

}  // namespace qm
