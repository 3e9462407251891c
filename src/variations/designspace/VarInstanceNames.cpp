/*
 * Derives what each value of an axis is called from the style names of the instances. Once
 * AddInstance has taken in the instances, ProcessAxis is called per axis: it groups the names by
 * axis value, finds the leading words each group shares and takes them off the working names. A
 * later axis sees only the words left over, so the order of the axes affects the result. Groups()
 * holds the outcome of the latest ProcessAxis call.
 */
#include "variations/designspace/VarInstanceNames.h"

#include <algorithm>
#include <cmath>

#include "fontdata/glyphnames/GlyphNames.h"
#include "variations/designspace/VarInstances.h"
#include "variations/designspace/VariationAxis.h"

namespace qm {

namespace {

// An empty name gives no words, and repeated blanks do not produce empty ones.
QStringList Words(const QString& aName) {
    return aName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace

void TVarInstanceNamesRef::SortDefaultLast() {
    std::stable_sort(begin(), end(), [](const TVarInstanceName* a, const TVarInstanceName* b) {
        return !a->fIsDefault && b->fIsDefault;
    });
}

bool TVarAxisValueGroup::FindMatching() {
    // The first name supplies the words the others are compared with, so a default whose name is
    // empty must not come first. "Bold Condensed" and "Bold" share one word.
    fVarInstanceNamesRef.SortDefaultLast();
    fMatchingWords.clear();
    fMatchCount = 0;
    bool first = true;
    for (const TVarInstanceName* name : fVarInstanceNamesRef) {
        if (first) {
            fMatchingWords = Words(name->fName);
            fMatchCount = int32_t(fMatchingWords.size());
            first = false;
            continue;
        }
        // An empty default name does not undo the match; an empty name of another instance brings
        // it to zero.
        if (name->fIsDefault && name->fName.isEmpty()) continue;
        const QStringList words = Words(name->fName);
        int32_t shared = 0;
        while (shared < fMatchCount && shared < words.size() &&
               words[shared] == fMatchingWords[shared])
            ++shared;
        fMatchCount = shared;
    }
    return fMatchCount > 0;
}

void TVarAxisValueGroup::SplitMatching() {
    if (fMatchCount <= 0) return;
    const QStringList claimed = fMatchingWords.mid(0, fMatchCount);
    fName = claimed.join(QLatin1Char(' '));
    for (TVarInstanceName* name : fVarInstanceNamesRef) {
        const QStringList words = Words(name->fName);
        // An empty default name, which FindMatching passed over, fails this test and stays as it
        // is.
        if (words.mid(0, fMatchCount) == claimed)
            name->fName = words.mid(fMatchCount).join(QLatin1Char(' '));
    }
}

void TVarAxisValueGroups::AddByValue(double aValue, TVarInstanceName* aVarInstanceName) {
    for (TVarAxisValueGroup* group : *this)
        if (std::abs(group->fValue - aValue) <= 0.0001) {
            group->fVarInstanceNamesRef.push_back(aVarInstanceName);
            return;
        }
    TVarAxisValueGroup* group = AddNew<TVarAxisValueGroup>();
    group->fValue = aValue;
    group->fVarInstanceNamesRef.push_back(aVarInstanceName);
}

void TVarAxisValueGroups::SortByValue() {
    Sort([](const TVarAxisValueGroup* a, const TVarAxisValueGroup* b) {
        return a->fValue < b->fValue;
    });
}

void TVarAxisValueGroups::SplitMatching() {
    for (TVarAxisValueGroup* group : *this)
        group->SplitMatching();
}

void TVarInstanceNames::AddInstance(TVarInstance* aVarInstance, bool aIsDefault) {
    Add(std::make_unique<TVarInstanceName>(aVarInstance, aIsDefault,
                                           aVarInstance->StyleName().DefaultName()));
}

bool TVarInstanceNames::ProcessAxis(const TVariationAxis& aVariationAxis) {
    fVarAxisValueGroups.Clear();
    const TTag tag = aVariationAxis.AxisTag;
    for (TVarInstanceName* name : *this) {
        const TVarInstance& instance = *name->fVarInstance;
        double value = 0;
        if (aVariationAxis.axisUsed) {
            const int32_t location = aVariationAxis.LocationIndex();
            if (location >= 0 && location < instance.Coordinates().Count())
                value = aVariationAxis.DesignSpaceToUser(instance.Coordinates()[location]);
        } else if (tag == TTag("wght")) {
            value = instance.WeightClass();
        } else if (tag == TTag("wdth")) {
            value = WidthClassToPercent(instance.WidthClass());
        } else if (tag == TTag("ital")) {
            // Compares the whole working name, so words that earlier axes have claimed no longer
            // stand in the way.
            value = name->fName == QStringLiteral("Italic") ? 1 : 0;
        }
        fVarAxisValueGroups.AddByValue(value, name);
    }
    fVarAxisValueGroups.SortByValue();
    qsizetype matching = 0;
    for (TVarAxisValueGroup* group : fVarAxisValueGroups)
        if (group->FindMatching()) ++matching;
    // At most one group may lack words: of three groups, two matching go on and one matching gives
    // up.
    if (matching <= fVarAxisValueGroups.Count() - 2) return false;

    // A word every group ends with does not describe this axis.
    while (fVarAxisValueGroups.Count() > 1) {
        // "Light Italic" and "Bold Italic" both drop to a count of 1, and "Italic" stays in the
        // names for a later axis. A lone group is exempt, as it would lose every word.
        bool same = true;
        QString last;
        for (TVarAxisValueGroup* group : fVarAxisValueGroups) {
            if (group->fMatchCount <= 0) {
                same = false;
                break;
            }
            const QString word = group->fMatchingWords[group->fMatchCount - 1];
            if (group == fVarAxisValueGroups.First())
                last = word;
            else if (word != last)
                same = false;
        }
        if (!same) break;
        for (TVarAxisValueGroup* group : fVarAxisValueGroups)
            --group->fMatchCount;
    }
    fVarAxisValueGroups.SplitMatching();
    // "Italic Text" and "Italic Display" both got 0 above, as neither is just "Italic", yet their
    // shared word shows that the single group is italic.
    if (!aVariationAxis.axisUsed && tag == TTag("ital") && fVarAxisValueGroups.Count() == 1 &&
        fVarAxisValueGroups.First()->fName == QStringLiteral("Italic"))
        fVarAxisValueGroups.First()->fValue = 1;
    return true;
}

}  // namespace qm
