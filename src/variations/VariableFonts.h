#pragma once

#include <QString>
#include <cstdint>

#include "core/ObjectEx.h"
#include "rtl/ObjectList.h"
#include "rtl/Set.h"

// The variable fonts to export from one design space, each narrowed per axis.

namespace qm {

class TStream;

enum TVFSubsetInclude : uint8_t { siUserValue, siUserMinimum, siUserMaximum, siUserDefault };
using TVFSubsetIncludes = TSet<TVFSubsetInclude>;

// How one variable font limits one axis, in user space. Each setter also
// marks its value as given.
class TVFSubset : public TObjectEx {
public:
    // The name of the axis the subset limits.
    const QString& Name() const { return fName; }
    void SetName(const QString& aName) { fName = aName; }
    double UserValue() const { return fUserValue; }
    double UserMinimum() const { return fUserMinimum; }
    double UserMaximum() const { return fUserMaximum; }
    double UserDefault() const { return fUserDefault; }
    void SetUserValue(double aValue);
    void SetUserMinimum(double aValue);
    void SetUserMaximum(double aValue);
    void SetUserDefault(double aValue);
    TVFSubsetIncludes Includes() const { return fIncludes; }
    void SetIncludes(TVFSubsetIncludes aIncludes) { fIncludes = aIncludes; }

    void Assign(const TVFSubset& aSource);
    void LoadFromStream(TStream& aStream);
    void SaveToStream(TStream& aStream) const;

private:
    QString fName;
    double fUserValue = 0;
    double fUserMinimum = 0;
    double fUserMaximum = 0;
    double fUserDefault = 0;
    TVFSubsetIncludes fIncludes;
};

// One variable font to export, limited per axis by its subsets.
class TVFVariableFont : public TObjectList<TVFSubset> {
public:
    const QString& Name() const { return fName; }
    void SetName(const QString& aName) { fName = aName; }
    const QString& FileName() const { return fFileName; }
    void SetFileName(const QString& aFileName) { fFileName = aFileName; }

    TVFSubset* AddSubset() { return AddNew<TVFSubset>(); }
    // The last subset of exactly that name, nullptr when none.
    TVFSubset* FindSubset(const QString& aName) const;
    void Assign(const TVFVariableFont& aSource);
    void LoadFromStream(TStream& aStream);
    void SaveToStream(TStream& aStream) const;

private:
    QString fName;
    QString fFileName;
};

class TVFVariableFonts : public TObjectList<TVFVariableFont> {
public:
    void Assign(const TVFVariableFonts& aSource);
    // Version 1 is read (replacing the list); a later version is left unread.
    void LoadFromStream(TStream& aStream);
    void SaveToStream(TStream& aStream) const;
};

}  // namespace qm
