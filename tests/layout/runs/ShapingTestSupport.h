#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>

#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/runs/GlyphRun.h"
#include "layout/runs/ShapingTrace.h"

namespace qm::test {

// The font's glyph class of exactly the glyphs named, made when missing.
inline TGlyphClass* ClassOfGlyphs(TFontContainer& aFont,
                                  std::initializer_list<const char*> aNames) {
    TGlyphClassList& classes = aFont.FeatureSet().GlyphClasses();
    auto made = classes.AddGlyphClass(gcsAuto, QStringLiteral("Test"));
    for (const char* name : aNames)
        made->AddGlyphByID(aFont.GlyphIndexByName(QString::fromLatin1(name)));
    TGlyphClass* result = nullptr;
    classes.ForceByClass(made, result);
    return result;
}

inline void CollectTraceLines(const TOTLFDebugBase& aNode, QStringList& aLines,
                              const QString& aPrefix) {
    aLines << aPrefix + aNode.DisplayName();
    const auto* actions = dynamic_cast<const TOTLFDebugActions*>(&aNode);
    if (actions == nullptr) return;
    const QString prefix = dynamic_cast<const TOTLFDebugGeneric*>(&aNode) != nullptr
                               ? aNode.DisplayName() + '/'
                               : QString();
    for (const TOTLFDebugBase* child : actions->Actions())
        CollectTraceLines(*child, aLines, prefix);
}

// Every trace node's display name, depth first; the lines of the named groups
// ("Normalization" and the others) read "group/line".
inline QStringList TraceLines(const TGlyphRun& aRun) {
    QStringList lines;
    CollectTraceLines(aRun.DebugRoot(), lines, QString());
    return lines;
}

}  // namespace qm::test
