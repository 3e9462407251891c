#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "core/ObjectEx.h"
#include "rtl/ObjectList.h"

namespace qm {

class TVarInstance;
class TVariationAxis;

// A named instance while axis values are derived from the style names: the
// words an axis claims are taken off the working copy of its name.
class TVarInstanceName : public TObjectEx {
public:
    TVarInstanceName(TVarInstance* aVarInstance, bool aIsDefault, const QString& aName)
        : fVarInstance(aVarInstance), fIsDefault(aIsDefault), fName(aName) {}

    TVarInstance* fVarInstance;
    bool fIsDefault;
    QString fName;
};

class TVarInstanceNamesRef : public std::vector<TVarInstanceName*> {
public:
    // The default instance after all others, the rest in their order.
    void SortDefaultLast();
};

// The instances that share one value on the axis being processed, and the
// leading words all of their names share.
class TVarAxisValueGroup : public TObjectEx {
public:
    bool FindMatching();
    void SplitMatching();

    TVarInstanceNamesRef fVarInstanceNamesRef;
    double fValue = 0;
    QString fName;
    QStringList fMatchingWords;
    int32_t fMatchCount = 0;
};

class TVarAxisValueGroups : public TObjectList<TVarAxisValueGroup> {
public:
    // Into the first group whose value equals aValue within 0.0001, else a new one.
    void AddByValue(double aValue, TVarInstanceName* aVarInstanceName);
    void SortByValue();
    void SplitMatching();
};

class TVarInstanceNames : public TObjectList<TVarInstanceName> {
public:
    void AddInstance(TVarInstance* aVarInstance, bool aIsDefault);
    // Groups the names by their value on the axis and finds the words each
    // value contributes; false, with the names unchanged, when more than one
    // group has no words of its own.
    bool ProcessAxis(const TVariationAxis& aVariationAxis);
    TVarAxisValueGroups& Groups() { return fVarAxisValueGroups; }

private:
    TVarAxisValueGroups fVarAxisValueGroups;
};

}  // namespace qm
