#pragma once

#include <QList>
#include <QString>

#include "fontdata/registries/OpenTypeScripts.h"

namespace qm {

enum TFeatureParamGroup : uint8_t {
    fpgUndefined,
    fpgOpticalSize,
    fpgStylisticSet,
    fpgCharacterVariants
};

struct TOpenTypeFeatureTagRec : TOpenTypeTag {
    using TOpenTypeTag::TOpenTypeTag;
    constexpr TOpenTypeFeatureTagRec(const TOpenTypeTag& aTag) : TOpenTypeTag(aTag) {}
    uint32_t Feature() const { return Signature; }
    QByteArray ToAnsiString() const { return Tag(); }
    QString ToWideString() const { return QString::fromLatin1(Tag()); }
    TFeatureParamGroup FeatureParamGroup() const;
    // The third and fourth characters as a number ("ss01" 1, "cv12" 12); -1 otherwise.
    int TagIndex() const;
};

struct TOpenTypeFeatureDesc {
    bool Deprecated;
    const char* Description;  // display name
    const char* ShortName;    // identifier
    TOpenTypeFeatureTagRec Feature;
};
// The registry's features in its listing order, the deprecated ones last.
extern const TOpenTypeFeatureDesc OpenTypeFeatures[];
extern const int OpenTypeFeatureCount;

QString FeatureTagToDisplayName(const TOpenTypeFeatureTagRec& aTag);
QString FeatureTagToIdentifier(const TOpenTypeFeatureTagRec& aTag);
QString FeatureTagToStr(const TOpenTypeFeatureTagRec& aTag);
bool IsDeprecatedFeature(const TOpenTypeFeatureTagRec& aTag);
bool IsKnownFeature(const TOpenTypeFeatureTagRec& aTag);
// One of the 32 features that are on unless the user switches them off.
bool IsDefaultFeature(const TOpenTypeFeatureTagRec& aTag);

// An editable set of feature tags, without duplicates when built by its add operations.
class TOpenTypeFeatureTagRecList {
public:
    int Count() const { return int(fItems.size()); }
    const TOpenTypeFeatureTagRec& Items(int aIndex) const { return fItems.at(aIndex); }
    bool Contains(const TOpenTypeFeatureTagRec& aTag) const { return fItems.contains(aTag); }
    void Clear() { fItems.clear(); }

    bool AddFeature(const TOpenTypeFeatureTagRec& aFeatureTag);
    bool AddFeature(const QString& aFeatureTag);
    void AddAllKnownFeatures();
    void AddDefaultFeatures();
    void AddKernFeature();
    bool RemoveFeature(const TOpenTypeFeatureTagRec& aFeatureTag);
    void Assign(const TOpenTypeFeatureTagRecList& aSource);
    void DoInclude(const TOpenTypeFeatureTagRecList& aSource);
    void DoExclude(const TOpenTypeFeatureTagRecList& aSource);
    // Comma text; tags with blanks are quoted.
    QString SaveToString() const;
    // Every item that is a valid tag text, duplicates included.
    void LoadFromString(const QString& aString);
    void SortByTag();

private:
    QList<TOpenTypeFeatureTagRec> fItems;
};

}  // namespace qm
