/*
 * Keeps a list of coloured, described tags, lets an object carry one of them or a colour of its
 * own, and supplies the colour arithmetic for both. A TTagObject stores a type and one 32-bit
 * value, which is either the colour itself or an index that TagColor resolves through its
 * TTagSettings. Colour 0 stands for no colour throughout. Two layouts are in use: TAlphaColor has
 * alpha in the top byte and blue in the lowest, while TColor has red in the lowest, so values must
 * be converted before they are compared.
 */
#include "fontdata/registries/TagSettings.h"

#include <algorithm>
#include <cmath>

#include "fontdata/StreamPrimitives.h"

namespace qm {

// The values are in TColor layout: 0x9999FF has red 0xFF in its low byte. Row order matters,
// because ColorName lets a later match replace an earlier one.
const std::array<TColorEntry, kNamedColorCount> NamedColors = {{
    {0x9999FF, "Red"},
    {0xFF999A, "Blue"},
    {0x99FF9A, "Light Green"},
    {0xCD99FF, "Orchid"},
    {0xFFFF99, "Cyan"},
    {0xFFCD99, "Cyan"},
    {0xFD99FF, "Magenta"},
    {0x99FEFF, "Yellow"},
    {0x99CCFF, "Orange"},
    {0x99FFCD, "Sulu"},
    {0xCDFF99, "Aquamarine"},
    {0xCC99FF, "Rose"},
    {0x00FFF7, "Yellow"},
    {0xC91780, "Purple"},
    {0xAB5CFA, "Pink"},
    {0x61F2AB, "Green"},
    {0x404040, "Dark Gray"},
}};

namespace {

struct TDefaultTag {
    TAlphaColor Color;
    const char* Description;
};

// These are alpha colours with alpha 0xFF. Their order fixes both the entries that Reset creates
// and the numbers that DefaultIndex returns.
constexpr TDefaultTag kDefaultTags[] = {
    {0xFFFF6666, "Important"}, {0xFFFFC066, "Incomplete"}, {0xFF99FF9A, "Completed"},
    {0xFFCD99FF, "Review"},    {0xFF99FEFF, "Workspace"},
};

constexpr TDefaultTag kGlyphColorTags[] = {
    {0xFFE1683F, "Red"},    {0xFFFDB149, "Orange"},      {0xFFB8955C, "Brown"},
    {0xFFF9EB33, "Yellow"}, {0xFFBCF581, "Light Green"}, {0xFF3BA73B, "Dark Green"},
    {0xFF3FADFB, "Cyan"},   {0xFF335CE6, "Blue"},        {0xFF9945D4, "Purple"},
    {0xFFFB7DBC, "Pink"},   {0xFFCCCCCC, "Light Gray"},  {0xFF666666, "Dark Gray"},
};

// The default Windows scheme, RGB, by system colour index (COLOR_SCROLLBAR = 0 ...).
constexpr uint32_t kSystemColors[] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
};

// Takes a signed value, so that a sum below 0 is still seen as negative and becomes 0 instead of
// wrapping round.
uint8_t Clamp255(int32_t aValue) {
    return static_cast<uint8_t>(std::clamp(aValue, 0, 255));
}

}  // namespace

// --- TTagEntry / TTagSettings ----------------------------------------------------------------

int TTagEntry::DefaultIndex() const {
    // Only the colour is compared, so a default tag with a new description is still recognised. A
    // colour that is not a default one gives -1.
    int result = -1;
    for (int i = 0; i < int(std::size(kDefaultTags)); ++i) {
        if (kDefaultTags[i].Color == fTagColor) result = i;
    }
    return result;
}

TTagSettings::TTagSettings() {
    Reset();
}

void TTagSettings::AddEntry(TAlphaColor aColor, const QString& aDescription) {
    TTagEntry* entry = AddTag();
    entry->fTagColor = aColor;
    entry->fTagDescription = aDescription;
}

void TTagSettings::Reset() {
    Clear();
    for (const TDefaultTag& tag : kDefaultTags)
        AddEntry(tag.Color, QString::fromLatin1(tag.Description));
}

void TTagSettings::InitGlyphs() {
    Clear();
    for (const TDefaultTag& tag : kGlyphColorTags) {
        AddEntry(tag.Color, QString::fromLatin1(tag.Description));
    }
}

TTagEntry* TTagSettings::AddTag() {
    return AddNew<TTagEntry>();
}

bool TTagSettings::ValidIndex(int aTagIndex) const {
    return aTagIndex >= 0 && aTagIndex < Count();
}

// An index that no longer fits the list gives 0, which TTagObject::Available reads as no tag.
TAlphaColor TTagSettings::TagColor(int aTagIndex) const {
    return ValidIndex(aTagIndex) ? Items(aTagIndex)->fTagColor : 0;
}

// Returns the index of the entry with exactly this colour, alpha included, and adds an entry if
// there is none.
int TTagSettings::ForceColor(TAlphaColor aColor) {
    for (qsizetype i = 0; i < Count(); ++i) {
        if (Items(i)->fTagColor == aColor) return static_cast<int>(i);
    }
    // Taken before the entry is added, so it is the new entry's index and also the number in its
    // fallback name: with five entries present, an unnamed colour becomes "Tag 5".
    const int index = static_cast<int>(Count());
    QString description = ColorName(aColor);
    if (description.isEmpty()) description = QStringLiteral("Tag %1").arg(index);
    AddEntry(aColor, description);
    return index;
}

void TTagSettings::Assign(const TTagSettings& aSettings) {
    // Clearing first would empty the source if a list were assigned to itself. The callback below
    // runs in that case too.
    if (&aSettings != this) {
        Clear();
        for (const TTagEntry* entry : aSettings)
            AddEntry(entry->fTagColor, entry->fTagDescription);
    }
    if (fOnChange) fOnChange(this);
}

// Renumbers the entries from 0 by their present position.
void TTagSettings::RebuildIds() {
    for (qsizetype i = 0; i < Count(); ++i)
        Items(i)->fItemIndex = static_cast<int32_t>(i);
}

void TTagSettings::LoadFromStream(TStream& aStream) {
    Clear();
    CheckAvailable(aStream, 4);
    // The list is already cleared, so any other leading value leaves it empty.
    if (ReadInteger(aStream) != 1) return;
    CheckAvailable(aStream, 4);
    // The size check below multiplies in 64 bits, since a large count times 8 would overflow 32. A
    // count of 3 asks for at least 24 bytes before any entry is made.
    const int32_t count = ReadInteger(aStream);
    // Every entry holds at least its colour and the length of its description.
    CheckAvailable(aStream, int64_t(count) * 8);
    for (int32_t i = 0; i < count; ++i) {
        CheckAvailable(aStream, 8);
        // Read into a local first, because C++ does not fix the order in which arguments are
        // evaluated and the colour precedes the text in the stream.
        const TAlphaColor color = ReadColor(aStream);
        AddEntry(color, ReadUnicodeString(aStream));
    }
}

// Must write the same fields in the same order as LoadFromStream reads them.
void TTagSettings::SaveToStream(TStream& aStream) const {
    WriteInteger(aStream, 1);
    WriteInteger(aStream, static_cast<int32_t>(Count()));
    for (const TTagEntry* entry : *this) {
        WriteColor(aStream, entry->fTagColor);
        WriteUnicodeString(aStream, entry->fTagDescription);
    }
}

// --- TTagObject -------------------------------------------------------------------------------

TTagObject::TTagObject(TTagSettings* aTags) : fTags(aTags) {}

void TTagObject::Changed() {
    if (fOnChange) fOnChange();
}

void TTagObject::SetTagType(TTagType aType) {
    // An unchanged value is not reported, so the callback runs only for real changes.
    if (aType == fTagType) return;
    fTagType = aType;
    Changed();
}

void TTagObject::SetTagData(uint32_t aData) {
    if (aData == fTagData) return;
    fTagData = aData;
    Changed();
}

int TTagObject::TagIndex() const {
    return fTagType == ttIndex ? static_cast<int>(fTagData) : -1;
}

void TTagObject::SetTagIndex(int aIndex) {
    if (aIndex < 0) {
        // The old data stays behind; readers test the type first.
        SetTagType(ttNone);
        return;
    }
    // Type and data are set one after the other, so a callback may run twice, the first time with
    // the new type and the old data.
    SetTagType(ttIndex);
    SetTagData(static_cast<uint32_t>(aIndex));
}

TAlphaColor TTagObject::TagColor() const {
    switch (fTagType) {
        case ttCustom:
            // For a custom tag the data is the alpha colour itself.
            return fTagData;
        case ttIndex:
            return fTags != nullptr ? fTags->TagColor(static_cast<int>(fTagData)) : 0;
        default:
            return 0;
    }
}

void TTagObject::SetTagColor(TAlphaColor aColor) {
    SetTagType(ttCustom);
    SetTagData(aColor);
}

// An index outside the list and a custom colour of 0 both count as not available.
bool TTagObject::Available() const {
    return fTagType != ttNone && TagColor() != 0;
}

// Copies type and data together and reports once. fTags is not copied, so an index is resolved
// against this object's own settings.
void TTagObject::Assign(const TTagObject& aSource) {
    if (aSource.fTagType == fTagType && aSource.fTagData == fTagData) return;
    fTagType = aSource.fTagType;
    fTagData = aSource.fTagData;
    Changed();
}

// Two objects without a tag are equal whatever data they still hold. Otherwise both must be index
// tags with the same index; custom tags do not compare equal, even with the same colour.
bool TTagObject::EqualsEx(const TTagObject& aTagObject) const {
    if (fTagType == ttNone && aTagObject.fTagType == ttNone) return true;
    return fTagType == ttIndex && aTagObject.fTagType == ttIndex && fTagData == aTagObject.fTagData;
}

void TTagObject::LoadFromStream(TStream& aStream) {
    // Two bytes of type and four of data.
    CheckAvailable(aStream, 6);
    const uint16_t type = ReadWord(aStream);
    const uint32_t data = ReadLongWord(aStream);
    // A type this program does not know reads as no tag.
    SetTagType(type <= ttIndex ? static_cast<TTagType>(type) : ttNone);
    SetTagData(data);
}

void TTagObject::SaveToStream(TStream& aStream) const {
    WriteWord(aStream, static_cast<uint16_t>(fTagType));
    WriteLongWord(aStream, fTagData);
}

// --- Colours ------------------------------------------------------------------------------------

uint8_t ColorRed(TColor aColor) {
    // Red is the lowest byte of a TColor, where an alpha colour has blue.
    return static_cast<uint8_t>(aColor & 0xFF);
}
uint8_t ColorGreen(TColor aColor) {
    return static_cast<uint8_t>((aColor >> 8) & 0xFF);
}
uint8_t ColorBlue(TColor aColor) {
    return static_cast<uint8_t>((aColor >> 16) & 0xFF);
}

int32_t AlphaColorLuminance(TAlphaColor aColor) {
    const int32_t red = (aColor >> 16) & 0xFF;
    const int32_t green = (aColor >> 8) & 0xFF;
    const int32_t blue = aColor & 0xFF;
    const int32_t alpha = (aColor >> 24) & 0xFF;
    // The weights add up to 256, so white stays 255 after the shift.
    const int32_t luminance = (61 * red + 174 * green + 21 * blue) >> 8;
    // Blends the luminance over white: alpha 0 gives 255 for any colour, and opaque black gives
    // 255 - 254 = 1.
    return 255 - (((255 - luminance) * alpha) >> 8);
}

// Swaps red and blue and drops alpha: 0xFFFF6666 becomes 0x6666FF. The top byte is 0, so the
// result is never negative and cannot be taken for a system colour.
TColor AlphaColorToColor(TAlphaColor aColor) {
    return static_cast<TColor>(((aColor >> 16) & 0xFF) | (aColor & 0xFF00) |
                               ((aColor & 0xFF) << 16));
}

std::array<uint8_t, 3> ColorToRGBBytes(uint32_t aColor) {
    return {uint8_t((aColor >> 16) & 0xFF), uint8_t((aColor >> 8) & 0xFF), uint8_t(aColor & 0xFF)};
}

std::array<uint8_t, 4> AlphaColorToARGB(TAlphaColor aColor) {
    return {uint8_t(aColor >> 24), uint8_t((aColor >> 16) & 0xFF), uint8_t((aColor >> 8) & 0xFF),
            uint8_t(aColor & 0xFF)};
}

// Shifts each of the three low bytes by aDelta and keeps the top byte: 0xFF10F080 plus 0x20 gives
// 0xFF30FFA0, with the middle byte held at 0xFF.
uint32_t ColorAddBrightness(uint32_t aColor, int32_t aDelta) {
    uint32_t result = aColor & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        result |= uint32_t(Clamp255(int32_t((aColor >> shift) & 0xFF) + aDelta)) << shift;
    }
    return result;
}

TAlphaColor ColorToAlphaColorWithAlpha(TColor aColor, uint8_t aAlpha) {
    uint32_t rgb;  // red in bits 16 to 23, as in an alpha colour
    // A negative TColor names a system colour by its low byte: index 5 gives white. An index
    // beyond the table gives black.
    if (aColor < 0) {
        const uint32_t index = uint32_t(aColor) & 0xFF;
        rgb = index < std::size(kSystemColors) ? kSystemColors[index] : 0;
    } else {
        rgb = (uint32_t(ColorRed(aColor)) << 16) | (uint32_t(ColorGreen(aColor)) << 8) |
              ColorBlue(aColor);
    }
    return (uint32_t(aAlpha) << 24) | rgb;
}

TAlphaColor ColorToAlphaColor(TColor aColor) {
    return ColorToAlphaColorWithAlpha(aColor, 255);
}

// The straight-line distance over the three low bytes; the top byte is ignored. Both colours must
// have the same layout, or red would be measured against blue.
double ColorDistance(uint32_t a, uint32_t b) {
    double sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double d = double((a >> shift) & 0xFF) - double((b >> shift) & 0xFF);
        sum += d * d;
    }
    return std::sqrt(sum);
}

QString ColorName(TAlphaColor aColor) {
    const TColor color = AlphaColorToColor(aColor);
    QString result;
    for (const TColorEntry& entry : NamedColors) {
        // There is no early exit, so the last entry within 32 gives the name, not the nearest. If
        // none is that close the result stays empty, and ForceColor then makes up a name.
        if (ColorDistance(uint32_t(color), uint32_t(entry.Color)) <= 32) {
            result = QString::fromLatin1(entry.Name);
        }
    }
    return result;
}

}  // namespace qm
