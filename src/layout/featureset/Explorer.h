#pragma once

#include <QString>
#include <cstdint>

#include "rtl/ObjectList.h"

// The nodes of the layout explorer: for a glyph or a class, the classes and
// lookup items that use it.

namespace qm {

class TGlyphClass;

class TOTLFExplorerBase {
public:
    explicit TOTLFExplorerBase(TOTLFExplorerBase* aParent) : fParent(aParent) {}
    virtual ~TOTLFExplorerBase() = default;
    TOTLFExplorerBase(const TOTLFExplorerBase&) = delete;
    TOTLFExplorerBase& operator=(const TOTLFExplorerBase&) = delete;

    TOTLFExplorerBase* Parent() const { return fParent; }
    virtual QString DisplayName() const = 0;
    virtual bool IsEmpty() const { return false; }
    virtual void RemoveUnused() {}
    virtual int32_t GetIcon() const { return -1; }

private:
    TOTLFExplorerBase* fParent;
};

// A captioned node that owns the nodes found for it.
class TOTLFExplorerGroup : public TOTLFExplorerBase {
public:
    TOTLFExplorerGroup(TOTLFExplorerBase* aParent, const QString& aCaption)
        : TOTLFExplorerBase(aParent), fCaption(aCaption) {}
    QString DisplayName() const override { return fCaption; }
    bool IsEmpty() const override { return fNodes.IsEmpty(); }
    // Drops child groups that found nothing.
    void RemoveUnused() override;
    TObjectList<TOTLFExplorerBase>& Nodes() { return fNodes; }
    const TObjectList<TOTLFExplorerBase>& Nodes() const { return fNodes; }
    template <typename T, typename... Args>
    T* AddNode(Args&&... aArgs) {
        return fNodes.AddNew<T>(this, std::forward<Args>(aArgs)...);
    }

private:
    QString fCaption;
    TObjectList<TOTLFExplorerBase> fNodes;
};

class TOTLFExplorerClass : public TOTLFExplorerBase {
public:
    TOTLFExplorerClass(TOTLFExplorerBase* aParent, TGlyphClass* aGlyphClass)
        : TOTLFExplorerBase(aParent), fGlyphClass(aGlyphClass) {}
    TGlyphClass* GlyphClass() const { return fGlyphClass; }
    QString DisplayName() const override;

private:
    TGlyphClass* fGlyphClass;
};

// The base of the nodes that show one lookup item.
class TOTLFExplorerAction : public TOTLFExplorerBase {
public:
    using TOTLFExplorerBase::TOTLFExplorerBase;
};

}  // namespace qm
