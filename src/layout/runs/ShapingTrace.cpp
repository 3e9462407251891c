#include "layout/runs/ShapingTrace.h"

#include "fontdata/registries/OpenTypeLookupTypes.h"
#include "layout/runs/GlyphRun.h"

namespace qm {

namespace {

constexpr int32_t kWarningIcon = 158;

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
    return QStringLiteral("Cluster: %1 - ").arg(ScriptTagToName(fClusterScript)) +
           QStringLiteral("no OpenType layout features available.");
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
