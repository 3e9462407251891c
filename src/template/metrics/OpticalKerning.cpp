/*
 * Builds or refreshes class kerning on a worker thread. A new run groups Latin glyphs by how each
 * side kerns, measures one representative per class pair, and adds pairs directly to the
 * sub-table; a repeat run only collects new values. Both routes end in Commit, which under a lock
 * either writes the collected values or undoes the additions and raises. Two free functions frame
 * a new run: one makes the named lookup to fill, the other swaps it for the set's previous one and
 * deletes classes that nothing uses any longer.
 */
#include "template/metrics/OpticalKerning.h"

#include <algorithm>
#include <cstdlib>

#include "fontdata/unicode/UnicodeMapping.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/layers/OutlineMetrics.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/PairAdjustment.h"
#include "rtl/MathUtils.h"
#include "template/generation/StageTimer.h"
#include "template/metrics/OpticalMetrics.h"
#include "variations/masters/FontMasters.h"

namespace qm {

namespace {

// Creation and installation both go through this name: the previous kerning is found by it alone,
// so a lookup stored under a different name would stay beside the new one.
QString AutoKernLookupName() {
    return QStringLiteral("latn_kern");
}

bool HasCategory(int32_t aCodePoint, TGeneralCategory aCategory) {
    // Without the name database, or for a character it does not know, the answer is False, so the
    // exclusion settings then leave no pair out.
    const TUnicodeMapping* info =
        UnicodeNames != nullptr ? UnicodeNames->GetUnicodeCodePointInfo(aCodePoint) : nullptr;
    return info != nullptr && info->GeneralCategory == aCategory;
}

// Whether the settings leave out the pair of these two characters.
bool Excluded(const TOpticalMetrics& aMetrics, int32_t aLeft, int32_t aRight) {
    // Order matters here: with this setting "aT" is left out while "Ta" is still kerned.
    if (aMetrics.ExcludeLowerUpper && HasCategory(aLeft, gcLowercaseLetter) &&
        HasCategory(aRight, gcUppercaseLetter))
        return true;
    return aMetrics.ExcludeLowerLower && HasCategory(aLeft, gcLowercaseLetter) &&
           HasCategory(aRight, gcLowercaseLetter);
}

// XAdvance is a signed 16-bit field: a larger adjustment keeps its direction
// instead of wrapping into the opposite one.
int16_t ClampedAdvance(int64_t aValue) {
    // The clamp works on the 64-bit value before narrowing: 40000 becomes 32767, where a bare cast
    // would give -25536.
    return int16_t(std::clamp<int64_t>(aValue, INT16_MIN, INT16_MAX));
}

// The optical distance less the bearings the pair already has, from the
// default-master layers; False when either glyph lacks that layer (its
// bearings are unknown then).
bool Adjustment(int32_t aOpticalDistance, const TGlyphContainer& aLeft,
                const TGlyphContainer& aRight, const TFontMaster* aMaster, int64_t& aValue) {
    const TGlyphLayerMaster* left = aLeft.Layers().FindByMaster(aMaster);
    const TGlyphLayerMaster* right = aRight.Layers().FindByMaster(aMaster);
    if (left == nullptr || right == nullptr) return false;
    // With an optical distance of 60, a right bearing of 50 and a left bearing of 40, the unkerned
    // gap is 90 and the adjustment -30. The first operand is widened so that the subtraction runs
    // in 64 bits.
    aValue = int64_t(aOpticalDistance) - left->Metrics()->IntValueRSB() -
             right->Metrics()->IntValueLSB();
    return true;
}

// The least adjustment at which every glyph of aFirst, followed by every glyph
// of aSecond, keeps the ink clearance on every row both ink, at the bearings
// the glyphs have; False when no such pair shares a row.
bool ClearAdjustment(TOpticalMetrics& aMetrics, const TGlyphClass& aFirst,
                     const TGlyphClass& aSecond, const TFontMaster* aMaster, int64_t& aLeast) {
    // While this stays False aLeast is not written, so a caller may use it only after a True
    // result.
    bool found = false;
    for (const TGlyphContainer* left : aFirst.Glyphs()) {
        const TGlyphLayerMaster* leftLayer = left->Layers().FindByMaster(aMaster);
        if (leftLayer == nullptr) continue;
        for (const TGlyphContainer* right : aSecond.Glyphs()) {
            const TGlyphLayerMaster* rightLayer = right->Layers().FindByMaster(aMaster);
            int32_t distance = 0;
            // A pair without a common inked row sets no limit, and neither does a glyph without
            // the master's layer; both are passed over rather than counted as 0.
            if (rightLayer == nullptr ||
                !aMetrics.ClearDistance(left->GlyphIndex(), right->GlyphIndex(), distance))
                continue;
            const int64_t least = int64_t(distance) - leftLayer->Metrics()->IntValueRSB() -
                                  rightLayer->Metrics()->IntValueLSB();
            // The tightest pair decides: needs of -40 and -15 give -15, since -40 would bring the
            // second pair too close. The first value found replaces whatever the caller passed in.
            aLeast = found ? std::max(aLeast, least) : least;
            found = true;
        }
    }
    return found;
}

// Kerning brings a pair closer only as far as its inks stay clear: an
// adjustment below the least is raised to it, and a pair already too close
// unkerned is not closed further (nor opened: that is the bearings' business).
int64_t KeptClear(TOpticalMetrics& aMetrics, const TGlyphClass& aFirst, const TGlyphClass& aSecond,
                  const TFontMaster* aMaster, int64_t aAdjustment) {
    int64_t least = 0;
    // An adjustment of 0 or more closes nothing, so the costly walk over all glyph combinations is
    // skipped for it.
    if (aAdjustment >= 0 || !ClearAdjustment(aMetrics, aFirst, aSecond, aMaster, least))
        return aAdjustment;
    // For an adjustment of -50, a least of -20 gives -20 and a least of 10 gives 0; an adjustment
    // of -10 with a least of -20 stays -10.
    return std::max(aAdjustment, std::min<int64_t>(least, 0));
}

}  // namespace

TOpticalKerningThread::TOpticalKerningThread()
    : TProgressThreadEx(QStringLiteral("TOpticalKerningThread"), true, false,
                        TCarrierStart::OnStart) {}

TOpticalKerningThread::~TOpticalKerningThread() {
    // Called here because the lock, the lists and this class's overrides still exist; once a base
    // destructor runs, they are gone.
    BeforeDestruction();
}

bool TOpticalKerningThread::StopRequested() {
    // Must not take fCommitLock: Commit calls this while holding it, and std::mutex is not
    // recursive.
    return Terminated() || Aborted();
}

void TOpticalKerningThread::Abort() {
    // Shares the lock with Commit, so a request lands either before Commit's check, and undoes the
    // run, or after the hand-over, and is ignored. It cannot fall between the check and the
    // writing.
    std::lock_guard<std::mutex> lock(fCommitLock);
    if (!fCommitted) TProgressThreadEx::Abort();
}

void TOpticalKerningThread::Commit() {
    std::lock_guard<std::mutex> lock(fCommitLock);
    if (StopRequested()) {
        // Set only by a run that builds new kerning. BuildKerning may already have removed its
        // additions; a second removal then finds the old pair count and an empty class list and
        // changes nothing.
        if (fSubTable != nullptr) RemoveAdded(*fSubTable, fFirstPair);
        fNewValues.clear();
        RaiseAborted();
    }
    TFontMaster* master = OpticalMetrics->FontContainer()->FontMasters().DefaultMaster();
    // Empty after building new kerning, whose pairs got their values as they were made; only a
    // recomputation has something to write here.
    for (const auto& [pair, advance] : fNewValues) {
        TGPOSValueLayerMasterPrimary* value = pair->LayersFirst().DefaultMaster();
        // A pair without a value for the default master gets one now, so that the measured advance
        // has a place to go.
        if (value == nullptr) value = pair->LayersFirst().AddMaster(master);
        value->Value().XAdvance = advance;
    }
    fNewValues.clear();
    fCommitted = true;
}

void TOpticalKerningThread::DoExecute() {
    TOpticalMetrics& metrics = *OpticalMetrics;
    metrics.ProgressEvent = [this](const QString& aText, double aPercentage) {
        ReportProgress(aText, int32_t(Round(aPercentage)));
    };
    metrics.CheckTerminatedEvent = [this](bool& aStop) { aStop = Terminated(); };
    // The measuring engine outlives this thread: it must not call back into it.
    struct TUnhook {
        TOpticalMetrics& Metrics;
        // A destructor does this so that the hooks, which capture this thread, also go when Commit
        // or a measurement raises.
        ~TUnhook() {
            Metrics.ProgressEvent = nullptr;
            Metrics.CheckTerminatedEvent = nullptr;
        }
    } unhook{metrics};
    metrics.SetRasterHeight(400);
    metrics.Clear();
    // Forgets the sub-table of an earlier run; otherwise a cancelled recomputation would cut that
    // table back in Commit.
    fSubTable = nullptr;
    fNewValues.clear();
    {
        std::lock_guard<std::mutex> lock(fCommitLock);
        fCommitted = false;
    }
    if (PerformOnExistingLookup)
        RecomputeLookup();
    else
        BuildKerning();
    // Also reached when the work returned early on a stop request: Commit then turns that quiet
    // return into the exception.
    Commit();
}

void TOpticalKerningThread::BuildKerning() {
    TOpticalMetrics& metrics = *OpticalMetrics;
    TFontContainer& font = *metrics.FontContainer();
    TCharList candidates, references;
    // Without the script database both lists stay empty, and the run ends without classes or
    // pairs.
    if (UnicodeScripts != nullptr) {
        const TOpenTypeScriptTag latin = UnicodeScripts->GetScript('A');
        for (TGlyphContainer* glyph : font) {
            const int32_t c = FirstCodePointOf(*glyph);
            // Glyphs without a positive code point are left out, since candidates are handled by
            // character from here on.
            if (c <= 0 || UnicodeScripts->GetScript(c) != latin) continue;
            if (metrics.Figures == 0 && c >= '0' && c <= '9') continue;
            candidates.Add(c);
            // The references are the plain letters among the candidates: an accented Latin letter
            // is sorted into a class but is not itself one of the shapes passed for comparison.
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) references.Add(c);
        }
    }
    if (StopRequested()) return;

    // Until they are named the classes belong to these lists alone.
    TObjectList<TGlyphClass> lefts, rights;
    {
        TStageTimer timer(StageTimes != nullptr ? &StageTimes->ClassBuilding : nullptr);
        // Progress is split by stage: left classes take 0 to 25, right classes 25 to 50 and pair
        // measurement 50 to 100.
        if (!BuildClasses(lefts, candidates, references, true, 0)) return;
        if (!BuildClasses(rights, candidates, references, false, 25)) return;
    }

    if (Lookup->SubTables().IsEmpty()) Lookup->AddSubTable();
    TGPOSPairLookupSub& subTable = *Lookup->SubTable(0);
    TOpenTypeFeatureSet& set = *Lookup->FeatureSet();
    TGlyphClassList& classes = set.GlyphClasses();
    // Taken before anything is added: an undo cuts the sub-table back to this count, so pairs that
    // were there earlier survive.
    const qsizetype firstPair = subTable.Items().Count();
    fSubTable = &subTable;
    fFirstPair = firstPair;
    fAddedClasses.clear();
    try {
        auto adopt = [&](TObjectList<TGlyphClass>& aList, const QString& aPrefix) {
            std::vector<TGlyphClass*> adopted;
            while (!aList.IsEmpty()) {
                // Ownership moves from the local list to the feature set, while the raw pointers
                // gathered here stay valid because the object itself does not move.
                std::unique_ptr<TGlyphClass> glyphClass = aList.ExtractAt(0);
                glyphClass->SortByCodePoint();
                classes.CreateUniqueAutoClassName(glyphClass.get(), aPrefix);
                adopted.push_back(glyphClass.get());
                fAddedClasses.push_back(glyphClass.get());
                classes.Add(std::move(glyphClass));
            }
            return adopted;
        };
        const std::vector<TGlyphClass*> left = adopt(lefts, QStringLiteral("Kern_First"));
        const std::vector<TGlyphClass*> right = adopt(rights, QStringLiteral("Kern_Second"));
        bool completed = false;
        {
            TStageTimer timer(StageTimes != nullptr ? &StageTimes->PairMeasurement : nullptr);
            completed = MeasurePairs(subTable, left, right);
        }
        if (completed) {
            std::vector<TGlyphClass*> used;
            // MeasurePairs references both classes of each pair it adds, so a count of 0 marks a
            // class that got no pair. Only the kept classes remain listed, so that a later undo
            // does not look for removed ones.
            for (TGlyphClass* glyphClass : fAddedClasses)
                if (glyphClass->RefCount() > 0)
                    used.push_back(glyphClass);
                else
                    classes.RemoveUnreferenced(glyphClass);
            fAddedClasses = std::move(used);
        }
        // The caller frees the lookup of a run that does not complete.
        if (StopRequested()) RemoveAdded(subTable, firstPair);
    } catch (...) {
        // An exception midway leaves pairs and classes behind just as a cancel does, so both are
        // taken out before it travels on.
        RemoveAdded(subTable, firstPair);
        throw;
    }
}

bool TOpticalKerningThread::BuildClasses(TObjectList<TGlyphClass>& aClasses,
                                         const TCharList& aCandidates, const TCharList& aReferences,
                                         bool aLeft, double aProgressStart) {
    TOpticalMetrics& metrics = *OpticalMetrics;
    TFontContainer& font = *metrics.FontContainer();
    TOpenTypeFeatureSet* set = Lookup->FeatureSet();
    const qsizetype count = aCandidates.Count();
    for (qsizetype i = 0; i < count; ++i) {
        const int32_t c = aCandidates.Items(i);
        // With a start of 25, candidate 50 of 200 reports 25 + 0.25 * 25 = 31.25.
        metrics.Progress(c, aProgressStart + double(i) / double(count) * 25);
        if (StopRequested()) return false;
        TGlyphContainer* glyph = nullptr;
        if (!font.GlyphByCodepoint(c, glyph)) continue;
        TGlyphClass* match =
            aLeft ? metrics.FindMatchingGlyphClassLeft(aClasses, glyph, aReferences, true)
                  : metrics.FindMatchingGlyphClassRight(aClasses, glyph, aReferences, true);
        // Classes grow greedily: a glyph joins the match among the classes made so far or founds a
        // new one, so the order of the candidates can affect the grouping.
        if (match == nullptr) match = aClasses.AddNew<TGlyphClass>(set, gcsAuto);
        match->AddUniqueByGlyph(glyph);
    }
    return true;
}

bool TOpticalKerningThread::MeasurePairs(TGPOSPairLookupSub& aSubTable,
                                         const std::vector<TGlyphClass*>& aLeft,
                                         const std::vector<TGlyphClass*>& aRight) {
    TOpticalMetrics& metrics = *OpticalMetrics;
    TFontMaster* master = metrics.FontContainer()->FontMasters().DefaultMaster();
    const double outerCount = double(aLeft.size()), innerCount = double(aRight.size());
    for (size_t o = 0; o < aLeft.size(); ++o) {
        TGlyphClass* first = aLeft[o];
        const TGlyphContainer* leftGlyph = first->PrimaryGlyph();
        const int32_t s = FirstCodePointOf(*leftGlyph);
        // The row's pairs on all threads first; the loop below then reads them.
        std::vector<std::pair<int32_t, int32_t>> row;
        for (const TGlyphClass* second : aRight) {
            const int32_t t = FirstCodePointOf(*second->PrimaryGlyph());
            // Must use the same test as the loop below, so that exactly the pairs read there are
            // prepared.
            if (!Excluded(metrics, s, t)) row.emplace_back(s, t);
        }
        metrics.PrepareCharPairs(row);
        for (size_t i = 0; i < aRight.size(); ++i) {
            // With 4 left and 10 right classes, o = 1 and i = 5 give 50 + 15 / 40 * 50 = 68.75.
            metrics.Progress(
                s, 50 + (double(i) + innerCount * double(o)) / (innerCount * outerCount) * 50);
            if (StopRequested()) return false;
            TGlyphClass* second = aRight[i];
            const TGlyphContainer* rightGlyph = second->PrimaryGlyph();
            const int32_t t = FirstCodePointOf(*rightGlyph);
            if (Excluded(metrics, s, t)) continue;
            const TKernPair* pair = metrics.KernValueOfChars(s, t);
            int64_t adjustment = 0;
            if (pair == nullptr || !pair->Found ||
                !Adjustment(pair->Value, *leftGlyph, *rightGlyph, master, adjustment))
                continue;
            // The value comes from the two primary glyphs alone; this step checks it against all
            // members of both classes, whose shapes may reach further.
            adjustment = KeptClear(metrics, *first, *second, master, adjustment);
            // Trimming comes after the clearance check: an adjustment of -30 raised to -3 is
            // dropped when TrimValue is 5.
            if (std::abs(adjustment) < metrics.TrimValue) continue;
            first->Reference();
            second->Reference();
            auto* kerning =
                aSubTable.Items().AddNew<TGPOSPair>(aSubTable.FeatureSet(), first, second);
            // The whole adjustment sits in the first glyph's advance, which moves the second
            // glyph; the second glyph's value is added without an advance being set.
            kerning->LayersFirst().AddMaster(master)->Value().XAdvance = ClampedAdvance(adjustment);
            kerning->LayersSecond().AddMaster(master);
        }
    }
    return true;
}

void TOpticalKerningThread::RemoveAdded(TGPOSPairLookupSub& aSubTable, qsizetype aFirstPair) {
    TGPOSPairList& pairs = aSubTable.Items();
    // Pairs go before the classes they point to, and from the end, so the indexes of earlier pairs
    // do not shift.
    while (pairs.Count() > aFirstPair)
        pairs.Delete(pairs.Count() - 1);
    TGlyphClassList& classes = Lookup->FeatureSet()->GlyphClasses();
    for (TGlyphClass* glyphClass : fAddedClasses) {
        const qsizetype index = classes.IndexOf(glyphClass);
        // A class noted for undo may not have reached the set if adding it raised, hence the
        // check.
        if (index >= 0) classes.DeleteClass(index);
    }
    fAddedClasses.clear();
}

void TOpticalKerningThread::RecomputeLookup() {
    TOpticalMetrics& metrics = *OpticalMetrics;
    TFontMaster* master = metrics.FontContainer()->FontMasters().DefaultMaster();
    qsizetype total = 0;
    for (TAbstractFeatureSetLookupSub* subTable : Lookup->SubTables())
        total += static_cast<TGPOSPairLookupSub*>(subTable)->Items().Count();
    if (total == 0) return;
    qsizetype done = 0;
    for (TAbstractFeatureSetLookupSub* subTable : Lookup->SubTables())
        for (TGPOSPair* pair : static_cast<TGPOSPairLookupSub*>(subTable)->Items()) {
            // Counted before any skip, so that progress still matches the total when pairs are
            // passed over.
            const qsizetype index = done++;
            if (StopRequested()) return;
            // An empty class has no primary glyph to measure, so such a pair keeps its value.
            if (pair->ClassFirst() == nullptr || pair->ClassSecond() == nullptr ||
                pair->ClassFirst()->Empty() || pair->ClassSecond()->Empty())
                continue;
            const TGlyphContainer* left = pair->ClassFirst()->PrimaryGlyph();
            const TGlyphContainer* right = pair->ClassSecond()->PrimaryGlyph();
            const int32_t s = FirstCodePointOf(*left);
            metrics.Progress(s, double(index) / double(total) * 100);
            // Measured by glyph index, because an existing pair, unlike one built from the
            // candidates, may hold glyphs without a code point.
            const TKernPair* measured = metrics.KernValueOfGlyphIndexes(
                left->GlyphIndex(), right->GlyphIndex(), s, FirstCodePointOf(*right));
            int64_t adjustment = 0;
            // A pair that cannot be measured keeps its old value rather than being set to 0.
            if (!measured->Found || !Adjustment(measured->Value, *left, *right, master, adjustment))
                continue;
            adjustment = KeptClear(metrics, *pair->ClassFirst(), *pair->ClassSecond(), master,
                                   adjustment);
            // TrimValue is not applied here: a pair whose new adjustment is tiny stays in the
            // lookup with that small value.
            fNewValues.emplace_back(pair, ClampedAdvance(adjustment));
        }
}

std::unique_ptr<TGPOSPairLookup> CreateAutoKernLookup(TOpenTypeFeatureSet& aFeatureSet) {
    auto lookup = std::make_unique<TGPOSPairLookup>(&aFeatureSet);
    lookup->SetName(AutoKernLookupName());
    lookup->AddSubTable();
    return lookup;
}

void InstallAutoKernLookup(TOpenTypeFeatureSet& aFeatureSet,
                           std::unique_ptr<TGPOSPairLookup> aLookup) {
    // Kept because aLookup is empty after the move below, while the feature still has to be linked
    // to the lookup.
    TGPOSPairLookup* lookup = aLookup.get();
    // The classes the previous kerning made are of no use once it is gone:
    // left behind they would pile up with every run.
    std::vector<TGlyphClass*> previous;
    // Collected before the old lookup is deleted, since its pairs are the only record of which
    // classes it used. Just automatic classes qualify, and each is listed once: a class shared by
    // two pairs would otherwise be deleted twice.
    if (auto* old = dynamic_cast<TGPOSPairLookup*>(
            aFeatureSet.Lookups().FindByName(AutoKernLookupName()))) {
        for (TAbstractFeatureSetLookupSub* subTable : old->SubTables())
            for (TGPOSPair* pair : static_cast<TGPOSPairLookupSub*>(subTable)->Items())
                for (TGlyphClass* glyphClass : {pair->ClassFirst(), pair->ClassSecond()})
                    if (glyphClass != nullptr && glyphClass->Source() == gcsAuto &&
                        std::find(previous.begin(), previous.end(), glyphClass) == previous.end())
                        previous.push_back(glyphClass);
    }
    // Old and new lookup carry the same name, so the deletion by name has to come before the new
    // one joins the list.
    aFeatureSet.DeleteLookup(AutoKernLookupName());
    aFeatureSet.Lookups().Add(std::move(aLookup));
    TGlyphClassList& classes = aFeatureSet.GlyphClasses();
    // Counts are rebuilt from zero with the new lookup already in the list; stale counts from the
    // deleted one would keep its classes alive.
    classes.ClearReferences();
    aFeatureSet.Lookups().ReferenceClasses(false);
    for (TGlyphClass* glyphClass : previous) {
        // The count alone does not settle it: a class can also serve as an attachment or filter
        // class, inside another class, or as a lookup's filter, and deleting it would leave those
        // uses dangling.
        bool used = glyphClass->RefCount() > 0 ||
                    aFeatureSet.AttachClasses().Contains(glyphClass) ||
                    aFeatureSet.FilterClasses().Contains(glyphClass);
        for (TGlyphClass* other : classes)
            used = used || other->SubClasses().Contains(glyphClass);
        for (TAbstractFeatureSetLookup* other : aFeatureSet.Lookups())
            used = used || other->FilterClass() == glyphClass;
        if (!used) classes.DeleteClass(classes.IndexOf(glyphClass));
    }
    aFeatureSet.AddLookupToFeature(TOpenTypeScriptTag("latn"), TOpenTypeFeatureTagRec("kern"),
                                   false, lookup);
}

}  // namespace qm
