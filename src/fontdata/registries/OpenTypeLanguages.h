#pragma once

#include <QString>

#include "fontdata/registries/OpenTypeScripts.h"

namespace qm {

// A language-system tag; the value 0 is the default language system, written "DFLT".
struct TOpenTypeLanguageTag : TOpenTypeTag {
    using TOpenTypeTag::TOpenTypeTag;
    constexpr TOpenTypeLanguageTag(const TOpenTypeTag& aTag) : TOpenTypeTag(aTag) {}
    uint32_t Language() const { return Signature; }
    QByteArray ToAnsiString() const;
    QString ToWideString() const;
    bool IsSame(const TOpenTypeLanguageTag& aLanguageTag) const { return *this == aLanguageTag; }
};

struct TOpenTypeLanguageDesc {
    const char16_t* Name;
    const char16_t* Identifier;
    TOpenTypeLanguageTag Tag;
};
// The registry's language systems in its listing order (by tag).
extern const TOpenTypeLanguageDesc OpenTypeLanguages[];
extern const int OpenTypeLanguageCount;

QString LanguageTagToName(const TOpenTypeLanguageTag& aTag);
QString LanguageTagToStr(const TOpenTypeLanguageTag& aTag);
bool IsKnownLanguageTag(const TOpenTypeLanguageTag& aTag);
// aFixed := the tag with a to z upper-cased; True when that changed something and the
// result is a registered tag.
bool TryFixLanguageTagCase(const TOpenTypeLanguageTag& aTag, TOpenTypeLanguageTag& aFixed);

}  // namespace qm
