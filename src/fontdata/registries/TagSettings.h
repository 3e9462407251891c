#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "fontdata/types/DrawingOptions.h"
#include "fontdata/types/GlyphModel.h"
#include "rtl/ObjectList.h"

namespace qm {

class TStream;

// A platform colour: red in bits 0 to 7, green 8 to 15, blue 16 to 23; negative values
// name system colours.
using TColor = int32_t;

struct TColorEntry {
    TColor Color;
    const char* Name;
};
inline constexpr int kNamedColorCount = 17;
extern const std::array<TColorEntry, kNamedColorCount> NamedColors;

// One tag of the font's list: a colour and what it means.
class TTagEntry {
public:
    TAlphaColor fTagColor = 0;
    QString fTagDescription;
    int32_t fItemIndex = -1;

    // The row of the entry's colour among the five default tags, -1 when none.
    int DefaultIndex() const;
};

class TTagSettings;
using TOnTagSettingsChanged = std::function<void(TTagSettings* Sender)>;

// The font-wide list of glyph tags, in display order.
class TTagSettings : public TObjectList<TTagEntry> {
public:
    TTagSettings();

    TOnTagSettingsChanged fOnChange;

    // The five default tags; neither Reset nor InitGlyphs raises the change event.
    void Reset();
    // The twelve glyph-colour tags.
    void InitGlyphs();
    TTagEntry* AddTag();
    bool ValidIndex(int aTagIndex) const;
    TAlphaColor TagColor(int aTagIndex) const;
    // The first entry of exactly this colour, else a new one named after the colour.
    int ForceColor(TAlphaColor aColor);
    void Assign(const TTagSettings& aSettings);
    void RebuildIds();

    // Version 1 only; another version loads as an empty list.
    void LoadFromStream(TStream& aStream);
    void SaveToStream(TStream& aStream) const;

private:
    void AddEntry(TAlphaColor aColor, const QString& aDescription);
};

// The tag of a glyph or layer: nothing, a colour of its own or an entry of the font's list.
class TTagObject {
public:
    explicit TTagObject(TTagSettings* aTags);

    TTagSettings* fTags;  // not owned
    TTagType fTagType = ttNone;
    uint32_t fTagData = 0;  // the colour for ttCustom, the entry index for ttIndex
    std::function<void()> fOnChange;

    TTagType TagType() const { return fTagType; }
    void SetTagType(TTagType aType);
    int TagIndex() const;
    void SetTagIndex(int aIndex);
    TAlphaColor TagColor() const;
    void SetTagColor(TAlphaColor aColor);
    bool Available() const;

    void Assign(const TTagObject& aSource);
    // Both without tag, or both the same entry; custom colours never compare equal.
    bool EqualsEx(const TTagObject& aTagObject) const;

    void LoadFromStream(TStream& aStream);
    void SaveToStream(TStream& aStream) const;

private:
    void SetTagData(uint32_t aData);
    void Changed();
};

// --- Colour helpers ---------------------------------------------------------------------------

uint8_t ColorRed(TColor aColor);
uint8_t ColorGreen(TColor aColor);
uint8_t ColorBlue(TColor aColor);
// The grey level of the colour laid over white.
int32_t AlphaColorLuminance(TAlphaColor aColor);
TColor AlphaColorToColor(TAlphaColor aColor);
// Bits 16 to 23, 8 to 15 and 0 to 7.
std::array<uint8_t, 3> ColorToRGBBytes(uint32_t aColor);
// Alpha, red, green, blue.
std::array<uint8_t, 4> AlphaColorToARGB(TAlphaColor aColor);
uint32_t ColorAddBrightness(uint32_t aColor, int32_t aDelta);
// System colours resolve to the default Windows scheme, so results do not depend on
// the desktop the program runs on.
TAlphaColor ColorToAlphaColor(TColor aColor);
TAlphaColor ColorToAlphaColorWithAlpha(TColor aColor, uint8_t aAlpha);
double ColorDistance(uint32_t a, uint32_t b);
// The name of the last named colour within a distance of 32, empty when none.
QString ColorName(TAlphaColor aColor);

}  // namespace qm
