#pragma once

#include <QString>
#include <cstdint>

#include "core/ObjectEx.h"
#include "fontdata/registries/OpenTypeScripts.h"
#include "rtl/ObjectList.h"

namespace qm {

class TAbstractFeatureSetLookup;
class TAbstractFeatureSetLookupSub;
class TGlyphContainer;
class TGlyphRun;
class TGPOSPair;
class TOTLFDebugFeature;
class TOTLFDebugLookup;
class TOTLFDebugLookupSub;
class TOpenTypeFeature;
class TOpenTypeFeatureEx;
class TOpenTypeFeatureLanguage;
class TOpenTypeFeatureScript;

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

    TOpenTypeFeatureScript* Script() const { return fScript; }
    TOpenTypeFeatureLanguage* Language() const { return fLanguage; }
    void StoreScriptLanguage(TOpenTypeFeatureScript* aScript, TOpenTypeFeatureLanguage* aLang,
                             const TOpenTypeScriptTag& aClusterScript);
    // The last feature node is the segment's current feature.
    TOTLFDebugFeature* LastFeature() const { return fLastFeature; }
    void StoreFeature(TOpenTypeFeatureEx& aFeatureEx);
    void StoreLookup(TAbstractFeatureSetLookup* aLookup, int32_t aSequence);
    void StoreLookupSub(TAbstractFeatureSetLookupSub* aLookupSub);
    void StoreLookupDone();
    // An action under the current sub-table; "Failed to store pair" without one.
    void StorePair(TGPOSPair* aItem, TGlyphContainer* aGlyphFirst, TGlyphContainer* aGlyphSecond,
                   const QString& aInfo, int32_t aIndex, int32_t aNextIndex);
    void StoreWarning(const QString& aInfo) { StoreInformation(aInfo, dmtWarning, false); }
    void StoreError(const QString& aInfo) { StoreInformation(aInfo, dmtError, false); }
    void StorePlain(const QString& aInfo) { StoreInformation(aInfo, dmtPlain, false); }

private:
    TOpenTypeScriptTag fClusterScript;
    TOpenTypeFeatureScript* fScript = nullptr;
    TOpenTypeFeatureLanguage* fLanguage = nullptr;
    TOTLFDebugFeature* fLastFeature = nullptr;
    TOTLFDebugLookup* fLastLookup = nullptr;
    TOTLFDebugLookupSub* fLastLookupSub = nullptr;
};

// A feature applied to a segment, with the feature a variation put in its place.
class TOTLFDebugFeature : public TOTLFDebugActions {
public:
    TOTLFDebugFeature(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TOpenTypeFeature* aSourceFeature,
                      TOpenTypeFeature* aTargetFeature);
    TOpenTypeFeature* SourceFeature() const { return fSourceFeature; }
    TOpenTypeFeature* TargetFeature() const { return fTargetFeature; }
    QString DisplayName() const override;

private:
    TOpenTypeFeature* fSourceFeature;
    TOpenTypeFeature* fTargetFeature;
};

class TOTLFDebugLookup : public TOTLFDebugActions {
public:
    TOTLFDebugLookup(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TAbstractFeatureSetLookup* aLookup,
                     int32_t aSequence);
    TAbstractFeatureSetLookup* Lookup() const { return fLookup; }
    int32_t Sequence() const { return fSequence; }
    QString DisplayName() const override;

private:
    TAbstractFeatureSetLookup* fLookup;
    int32_t fSequence;
};

class TOTLFDebugLookupSub : public TOTLFDebugActions {
public:
    TOTLFDebugLookupSub(TGlyphRun* aRoot, TOTLFDebugBase* aParent,
                        TAbstractFeatureSetLookupSub* aLookupSub);
    TAbstractFeatureSetLookupSub* LookupSub() const { return fLookupSub; }
    QString DisplayName() const override;

private:
    TAbstractFeatureSetLookupSub* fLookupSub;
};

// What a pair adjustment did to two slots.
class TOTLFDebugActionPair : public TOTLFDebugBase {
public:
    TOTLFDebugActionPair(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TGPOSPair* aItem,
                         TGlyphContainer* aGlyphFirst, TGlyphContainer* aGlyphSecond,
                         const QString& aInfo, int32_t aIndex, int32_t aNextIndex);
    TGPOSPair* Item() const { return fItem; }
    const QString& Info() const { return fInfo; }
    QString DisplayName() const override;
    bool IsEmpty() const override { return false; }
    void RemoveUnused() override {}

private:
    TGPOSPair* fItem;
    TGlyphContainer* fGlyphFirst;
    TGlyphContainer* fGlyphSecond;
    QString fInfo;
    int32_t fIndex;
    int32_t fNextIndex;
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
