#pragma once

#include <QString>
#include <cstdint>

#include "core/ObjectEx.h"
#include "fontdata/registries/OpenTypeScripts.h"
#include "rtl/ObjectList.h"

namespace qm {

class TGlyphRun;

enum TOTLFDebugMessageType : uint8_t { dmtPlain, dmtInfo, dmtHint, dmtWarning, dmtError };

enum TBreakPointState : uint8_t { bpsNone, bpsProcessed, bpsAtBreakPoint, bpsIgnored };

// A node of the tree a glyph run writes while it is shaped, for display and
// for stepping through shaping with a break point.
class TOTLFDebugBase : public TObjectEx {
public:
    // With a run the node takes the run's next internal index.
    TOTLFDebugBase(TGlyphRun* aRoot, TOTLFDebugBase* aParent, bool aNumbered);
    ~TOTLFDebugBase() override;

    TGlyphRun* Root() const { return fRoot; }
    TOTLFDebugBase* Parent() const { return fParent; }
    int32_t InternalIndex() const { return fInternalIndex; }
    void SetInternalIndex(int32_t aValue) { fInternalIndex = aValue; }
    TBreakPointState BreakPointState() const;

    virtual QString DisplayName() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual void RemoveUnused() = 0;
    virtual int32_t GetIcon() const { return -1; }

private:
    TGlyphRun* fRoot;
    TOTLFDebugBase* fParent;
    int32_t fInternalIndex = 0;
};

using TOTLFDebugBases = TObjectList<TOTLFDebugBase>;

// A node with children.
class TOTLFDebugActions : public TOTLFDebugBase {
public:
    using TOTLFDebugBase::TOTLFDebugBase;

    TOTLFDebugBases& Actions() { return fActions; }
    const TOTLFDebugBases& Actions() const { return fActions; }
    bool IsEmpty() const override;
    void RemoveUnused() override;
    void Clear() { fActions.Clear(); }
    void StoreInformation(const QString& aInfo, TOTLFDebugMessageType aMessageType, bool aInsert);
    void StoreRootPlain(const QString& aInfo) { StoreInformation(aInfo, dmtPlain, false); }

private:
    TOTLFDebugBases fActions;
};

// The run's root: the segments' nodes and the run's messages.
class TOTLFDebugRoot : public TOTLFDebugActions {
public:
    explicit TOTLFDebugRoot(TGlyphRun* aRoot) : TOTLFDebugActions(aRoot, nullptr, false) {}
    QString DisplayName() const override { return QStringLiteral("Glyph Run"); }
};

// One segment's node; numbered when the segment is shaped.
class TOTLFDebugData : public TOTLFDebugActions {
public:
    TOTLFDebugData(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                   const TOpenTypeScriptTag& aClusterScript);
    const TOpenTypeScriptTag& ClusterScript() const { return fClusterScript; }
    void SetClusterScript(const TOpenTypeScriptTag& aValue) { fClusterScript = aValue; }
    // Takes the run's next internal index.
    void Start();
    QString DisplayName() const override;
    int32_t GetIcon() const override;

private:
    TOpenTypeScriptTag fClusterScript;
};

// A message: plain, info, hint, warning or error.
class TOTLFDebugInfo : public TOTLFDebugBase {
public:
    TOTLFDebugInfo(TGlyphRun* aRoot, TOTLFDebugBase* aParent, const QString& aInfo,
                   TOTLFDebugMessageType aMessageType);
    const QString& Info() const { return fInfo; }
    TOTLFDebugMessageType MessageType() const { return fMessageType; }
    QString DisplayName() const override;
    bool IsEmpty() const override { return false; }
    void RemoveUnused() override {}
    int32_t GetIcon() const override;

private:
    QString fInfo;
    TOTLFDebugMessageType fMessageType;
};

}  // namespace qm
