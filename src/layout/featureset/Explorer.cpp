/*
 * Prunes explorer groups that found nothing and names class nodes by their glyph class.
 */
#include "layout/featureset/Explorer.h"

#include "layout/featureset/GlyphClass.h"

namespace qm {

void TOTLFExplorerGroup::RemoveUnused() {
    // Children prune first, so a group holding just empty groups goes too; walking backwards keeps
    // the remaining indexes valid.
    for (qsizetype i = fNodes.Count() - 1; i >= 0; --i) {
        TOTLFExplorerBase* node = fNodes.Items(i);
        node->RemoveUnused();
        if (dynamic_cast<TOTLFExplorerGroup*>(node) != nullptr && node->IsEmpty()) fNodes.Delete(i);
    }
}

QString TOTLFExplorerClass::DisplayName() const {
    return fGlyphClass->DisplayName();
}

}  // namespace qm
