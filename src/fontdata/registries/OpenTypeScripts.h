#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// The vocabulary of OpenType layout: 4-byte tag records and the script registry.
namespace qm {

// Four tag characters in reading order, readable as one 32-bit value whose low byte
// is the first character. Short tags are padded with blanks. Values below 0x100 are
// not tags but the script kinds of glyph runs.
struct TOpenTypeTag {
    uint32_t Signature = 0;

    constexpr TOpenTypeTag() = default;
    constexpr explicit TOpenTypeTag(uint32_t aSignature) : Signature(aSignature) {}
    // At most four characters, padded with blanks.
    constexpr TOpenTypeTag(const char* aText) {
        uint32_t value = 0;
        int i = 0;
        for (; i < 4 && aText != nullptr && aText[i] != '\0'; ++i) {
            value |= uint32_t(static_cast<uint8_t>(aText[i])) << (8 * i);
        }
        for (; i < 4; ++i)
            value |= uint32_t(' ') << (8 * i);
        Signature = value;
    }

    uint8_t Char(int aIndex) const { return uint8_t(Signature >> (8 * aIndex)); }
    // The four characters.
    QByteArray Tag() const;
    bool operator==(const TOpenTypeTag&) const = default;
};

// Script values that are kinds, not tags.
inline constexpr uint32_t kScriptKindNone = 0;
inline constexpr uint32_t kScriptKindCommon = 1;
inline constexpr uint32_t kScriptKindInherited = 2;
inline constexpr uint32_t kScriptKindUnregistered = 4;  // a Unicode script without a tag
inline constexpr uint32_t kScriptKindMixed = 8;

struct TOpenTypeScriptTag : TOpenTypeTag {
    using TOpenTypeTag::TOpenTypeTag;
    constexpr TOpenTypeScriptTag(const TOpenTypeTag& aTag) : TOpenTypeTag(aTag) {}
    uint32_t Script() const { return Signature; }
    QByteArray ToAnsiString2() const { return Tag(); }
    QString ToString() const;
    bool IsSame(const TOpenTypeScriptTag& aScriptTag) const { return *this == aScriptTag; }
};

struct TOpenTypeScriptDesc {
    const char16_t* Name;
    const char16_t* Identifier;
    TOpenTypeScriptTag Tag;
};
extern const TOpenTypeScriptDesc OpenTypeScripts[];
extern const int OpenTypeScriptCount;

// At most four characters, not empty after trimming, each from 0x20 to 0x7E.
bool IsValidTagText(const QString& aText);
// The tag is four blanks overwritten by the text's first characters; False for
// text that IsValidTagText refuses.
bool StrToTag(const QString& aText, TOpenTypeTag& aTag);

// A Unicode script name (as in Scripts.txt) to its tag, or to a script kind.
TOpenTypeScriptTag ScriptNameToTag(const QString& aName);
QString ScriptTagToName(const TOpenTypeScriptTag& aTag);
QString ScriptTagToStr(const TOpenTypeScriptTag& aTag);
bool IsKnownScriptTag(const TOpenTypeScriptTag& aTag);
bool IsValidScriptTag(const TOpenTypeScriptTag& aTag);
// The version-2 tag of an Indic script, other tags unchanged.
TOpenTypeScriptTag ScriptTagToV2(const TOpenTypeScriptTag& aTag);
bool ScriptNeedsComplexShaping(const TOpenTypeScriptTag& aTag);
bool IsRightToLeftScript(const TOpenTypeScriptTag& aTag);
// Direction 0 left to right, 1 right to left; any other direction matches every script.
bool ScriptMatchesDirection(const TOpenTypeScriptTag& aTag, int aDirection);
bool IsCommonScriptKind(const TOpenTypeScriptTag& aKind);
// The script of a run after a glyph of script b joins a run of script a.
TOpenTypeScriptTag CombineScriptKind(const TOpenTypeScriptTag& a, const TOpenTypeScriptTag& b);

}  // namespace qm
