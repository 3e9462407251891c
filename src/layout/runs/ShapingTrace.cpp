#include "layout/runs/ShapingTrace.h"

#include "fontdata/registries/OpenTypeLookupTypes.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureVariations.h"
#include "layout/featureset/Features.h"
#include "layout/featureset/Scripts.h"
#include "layout/lookups/FeatureSetLookup.h"
#include "layout/runs/GlyphRun.h"

namespace qm {

namespace {

constexpr int32_t kWarningIcon = 158;

template <typename T, typename... Args>
T* AddNode(TOTLFDebugActions& aParent, Args&&... aArgs) {
    auto node = std::make_unique<T>(aParent.Root(), &aParent, std::forward<Args>(aArgs)...);
    T* result = node.get();
    aParent.Actions().Add(std::move(node));
    return result;
}

}  // namespace

TOTLFDebugBase::TOTLFDebugBase(TGlyphRun* aRoot, TOTLFDebugBase* aParent, bool aNumbered)
    : fRoot(aRoot), fParent(aParent) {
    if (aNumbered && aRoot != nullptr) fInternalIndex = aRoot->NextInternalIndex();
}

TOTLFDebugBase::~TOTLFDebugBase() = default;

TBreakPointState TOTLFDebugBase::BreakPointState() const {
    if (fRoot == nullptr || !fRoot->EnableBreakPoint() || fRoot->BreakPointIndex() < 0)
        return bpsNone;
    if (fInternalIndex < fRoot->BreakPointIndex()) return bpsProcessed;
    return fInternalIndex == fRoot->BreakPointIndex() ? bpsAtBreakPoint : bpsIgnored;
}

bool TOTLFDebugActions::IsEmpty() const {
    for (const TOTLFDebugBase* child : fActions)
        if (!child->IsEmpty()) return false;
    return true;
}

void TOTLFDebugActions::RemoveUnused() {
    for (qsizetype i = fActions.Count() - 1; i >= 0; --i) {
        if (fActions.Items(i)->IsEmpty())
            fActions.Delete(i);
        else
            fActions.Items(i)->RemoveUnused();
    }
}

void TOTLFDebugActions::StoreInformation(const QString& aInfo, TOTLFDebugMessageType aMessageType,
                                         bool aInsert) {
    auto info = std::make_unique<TOTLFDebugInfo>(Root(), this, aInfo, aMessageType);
    if (aInsert)
        fActions.Insert(0, std::move(info));
    else
        fActions.Add(std::move(info));
}

TOTLFDebugData::TOTLFDebugData(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                               const TOpenTypeScriptTag& aClusterScript)
    : TOTLFDebugActions(aRoot, aParent, false), fClusterScript(aClusterScript) {}

void TOTLFDebugData::Start() {
    if (Root() != nullptr) SetInternalIndex(Root()->NextInternalIndex());
}

QString TOTLFDebugData::DisplayName() const {
    // The feature set's script and language come with shaping; until a segment
    // was shaped it has none.
    const QString head = QStringLiteral("Cluster: %1 - ").arg(ScriptTagToName(fClusterScript));
    if (fScript == nullptr || fLanguage == nullptr)
        return head + QStringLiteral("no OpenType layout features available.");
    return head + QStringLiteral("using features from ") + fScript->DisplayName() + ' ' +
           fLanguage->DisplayName();
}

void TOTLFDebugData::StoreScriptLanguage(TOpenTypeFeatureScript* aScript,
                                         TOpenTypeFeatureLanguage* aLang,
                                         const TOpenTypeScriptTag& aClusterScript) {
    fScript = aScript;
    fLanguage = aLang;
    fClusterScript = aClusterScript;
}

void TOTLFDebugData::StoreFeature(TOpenTypeFeatureEx& aFeatureEx) {
    if (fLastFeature != nullptr && fLastFeature->SourceFeature() == aFeatureEx.SourceFeature() &&
        fLastFeature->TargetFeature() == aFeatureEx.TargetFeature())
        return;
    fLastFeature =
        AddNode<TOTLFDebugFeature>(*this, aFeatureEx.SourceFeature(), aFeatureEx.TargetFeature());
    fLastLookup = nullptr;
    fLastLookupSub = nullptr;
}

void TOTLFDebugData::StoreLookup(TAbstractFeatureSetLookup* aLookup, int32_t aSequence) {
    if (fLastLookup != nullptr && fLastLookup->Lookup() == aLookup &&
        fLastLookup->Sequence() == aSequence)
        return;
    TOTLFDebugActions* parent = fLastFeature != nullptr
                                    ? static_cast<TOTLFDebugActions*>(fLastFeature)
                                    : static_cast<TOTLFDebugActions*>(this);
    fLastLookup = AddNode<TOTLFDebugLookup>(*parent, aLookup, aSequence);
    fLastLookupSub = nullptr;
}

void TOTLFDebugData::StoreLookupSub(TAbstractFeatureSetLookupSub* aLookupSub) {
    if (fLastLookup == nullptr) return;
    if (fLastLookupSub != nullptr && fLastLookupSub->LookupSub() == aLookupSub) return;
    fLastLookupSub = AddNode<TOTLFDebugLookupSub>(*fLastLookup, aLookupSub);
}

void TOTLFDebugData::StoreLookupDone() {
    fLastLookup = nullptr;
    fLastLookupSub = nullptr;
}

void TOTLFDebugData::StorePair(TGPOSPair* aItem, TGlyphContainer* aGlyphFirst,
                               TGlyphContainer* aGlyphSecond, const QString& aInfo, int32_t aIndex,
                               int32_t aNextIndex) {
    if (fLastLookupSub == nullptr) {
        StoreError(QStringLiteral("Failed to store pair"));
        return;
    }
    AddNode<TOTLFDebugActionPair>(*fLastLookupSub, aItem, aGlyphFirst, aGlyphSecond, aInfo, aIndex,
                                  aNextIndex);
}

TOTLFDebugFeature::TOTLFDebugFeature(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                                     TOpenTypeFeature* aSourceFeature,
                                     TOpenTypeFeature* aTargetFeature)
    : TOTLFDebugActions(aRoot, aParent, true),
      fSourceFeature(aSourceFeature),
      fTargetFeature(aTargetFeature) {}

QString TOTLFDebugFeature::DisplayName() const {
    const TOpenTypeFeature* feature = fTargetFeature != nullptr ? fTargetFeature : fSourceFeature;
    const QString name = feature != nullptr ? feature->DisplayName() : QString();
    return name.isEmpty() ? QStringLiteral("Feature") : name;
}

TOTLFDebugLookup::TOTLFDebugLookup(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                                   TAbstractFeatureSetLookup* aLookup, int32_t aSequence)
    : TOTLFDebugActions(aRoot, aParent, true), fLookup(aLookup), fSequence(aSequence) {}

QString TOTLFDebugLookup::DisplayName() const {
    QString name = fLookup != nullptr ? fLookup->DisplayName() : QString();
    if (name.isEmpty()) name = QStringLiteral("Lookup");
    QString result = QStringLiteral("%1 (%2)").arg(
        name, fLookup != nullptr ? fLookup->LookupTypeDescription() : QString());
    if (fSequence >= 0) result += QStringLiteral(" (SequenceIndex = %1)").arg(fSequence);
    return result;
}

TOTLFDebugLookupSub::TOTLFDebugLookupSub(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                                         TAbstractFeatureSetLookupSub* aLookupSub)
    : TOTLFDebugActions(aRoot, aParent, true), fLookupSub(aLookupSub) {}

QString TOTLFDebugLookupSub::DisplayName() const {
    const QString name = fLookupSub != nullptr ? fLookupSub->DisplayName() : QString();
    return name.isEmpty() ? QStringLiteral("LookupSub") : name;
}

TOTLFDebugActionPair::TOTLFDebugActionPair(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                                           TGPOSPair* aItem, TGlyphContainer* aGlyphFirst,
                                           TGlyphContainer* aGlyphSecond, const QString& aInfo,
                                           int32_t aIndex, int32_t aNextIndex)
    : TOTLFDebugBase(aRoot, aParent, true),
      fItem(aItem),
      fGlyphFirst(aGlyphFirst),
      fGlyphSecond(aGlyphSecond),
      fInfo(aInfo),
      fIndex(aIndex),
      fNextIndex(aNextIndex) {}

QString TOTLFDebugActionPair::DisplayName() const {
    return QStringLiteral("Index %1 %2 : %3 %4 -> %5")
        .arg(fIndex)
        .arg(fNextIndex)
        .arg(fGlyphFirst != nullptr ? fGlyphFirst->Name() : QString(),
             fGlyphSecond != nullptr ? fGlyphSecond->Name() : QString(), fInfo);
}

int32_t TOTLFDebugData::GetIcon() const {
    return LookupImageIndex(1);
}

TOTLFDebugInfo::TOTLFDebugInfo(TGlyphRun* aRoot, TOTLFDebugBase* aParent, const QString& aInfo,
                               TOTLFDebugMessageType aMessageType)
    : TOTLFDebugBase(aRoot, aParent, true), fInfo(aInfo), fMessageType(aMessageType) {}

QString TOTLFDebugInfo::DisplayName() const {
    static const char* const kPrefixes[] = {"", "Info: ", "Hint: ", "Warning: ", "Error: "};
    return QString::fromLatin1(kPrefixes[fMessageType]) + fInfo;
}

int32_t TOTLFDebugInfo::GetIcon() const {
    return fMessageType == dmtWarning || fMessageType == dmtError ? kWarningIcon : -1;
}

}  // namespace qm
