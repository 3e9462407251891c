#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "fontdata/GlobalFontData.h"
#include "fontdata/ProgramFontData.h"
#include "fontdata/StreamPrimitives.h"
#include "fontdata/types/GlyphModel.h"
#include "fontdata/types/Tag.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "fontdata/unicode/UnicodeStartupData.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/SelectionLists.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/Streams.h"
#include "support/StreamSupport.h"
#include "support/TestSupport.h"
#include "variations/designspace/VariationAxes.h"
#include "variations/designspace/VariationAxis.h"
#include "variations/masters/FontMasters.h"

namespace qm::test {

struct TPt {
    double X;
    double Y;
    bool On = true;
};

// Appends a quadratic path of the given points.
inline TContour* AddContour(TOutlineBase& aOutline, std::initializer_list<TPt> aPoints) {
    TContour* contour = aOutline.Elements().AddPath(bcQuadraticTTF)->Contour();
    for (const TPt& p : aPoints)
        contour->AddNewPointDouble(p.X, p.Y, p.On);
    aOutline.Changed();
    return contour;
}

// A glyph named aName appended to aFont with one default-master layer.
inline TGlyphContainer* AddNamedGlyph(TFontContainer& aFont, const QString& aName) {
    TGlyphContainer* glyph = aFont.AddGlyph();
    glyph->SetName(aName);
    return glyph;
}

// A glyph named aName and mapped to aCodepoint, appended to aFont.
inline TGlyphContainer* AddMappedGlyph(TFontContainer& aFont, const QString& aName,
                                       int32_t aCodepoint) {
    TGlyphContainer* glyph = AddNamedGlyph(aFont, aName);
    aFont.AddCharacter(aCodepoint, glyph->GlyphIndex());
    return glyph;
}

// The names of aFont's glyphs in glyph order.
inline QStringList GlyphNamesOf(const TFontContainer& aFont) {
    QStringList result;
    for (TGlyphContainer* glyph : aFont)
        result << glyph->Name();
    return result;
}

// A weight axis 100 .. 400 .. 900 appended to the font and its masters.
inline void AddWeightAxis(TFontContainer& aFont) {
    TVariationAxis* axis = aFont.VariationAxes().AddVariationAxis();
    axis->InitByTag(TTag("wght"));
    axis->minValue = 100;
    axis->defaultValue = 400;
    axis->maxValue = 900;
    aFont.VariationAxes().RebuildIds();
    aFont.FontMasters().AddVariationAxis(0);
}

inline TCompositeMember* AddMember(TOutlineBase& aOutline, TGlyphContainer* aGlyph, double aX = 0,
                                   double aY = 0) {
    TCompositeMember* member = aOutline.Elements().AddComponent()->CompositeMember();
    member->AssignGlyph(aGlyph);
    member->offsetX = aX;
    member->offsetY = aY;
    aOutline.Changed();
    return member;
}

// The element indexes of a selection in its order.
inline std::vector<int32_t> ElementIndexes(const TElementSelection& aSelection) {
    std::vector<int32_t> indexes;
    for (const TElementSelectionItem* item : aSelection)
        indexes.push_back(item->ElementIndex);
    return indexes;
}
// The process-wide font data the naming, ordering, export and import code
// reads, made and filled by the program's own start (TProgramFontData), for as
// long as the scope lives; a test program started in the program's world
// already has it, and the scope adds nothing.
class TGlobalFontDataScope {
public:
    TGlobalFontDataScope() {
        if (UnicodeNames == nullptr) fData = std::make_unique<TProgramFontData>();
    }

private:
    std::unique_ptr<TProgramFontData> fData;
};

// The program's font data (TProgramFontData) with, on top, the glyph-name lists
// that only TdmGlobalNon::InitFontData fills and the program's start leaves
// empty: the Adobe list, the legacy names, the names derived from the Unicode
// names. For the tests of what the naming, ordering and class code does when it
// has names to find; the program itself finds none and names a glyph after its
// code point ("uni0041", not "A").
class TGlyphNameListsScope {
public:
    TGlyphNameListsScope() { fData.GlobalData().InitFontData(); }

private:
    TProgramFontData fData;
};

inline QByteArray Hex(const char* aHex) {
    return QByteArray::fromHex(QByteArray(aHex).replace(' ', ""));
}

// A composite member in the older 62-byte record: glyph aGlyphIndex, unscaled,
// at the offset (aX, aY), without point matching.
inline QByteArray LegacyMemberRecord(uint16_t aGlyphIndex, double aX, double aY) {
    return Written([&](TStream& s) {
        WriteUInt16BE(s, aGlyphIndex);
        for (int i = 0; i < 5; ++i)
            WriteByte(s, 1);
        for (double v : {1.0, 1.0, 0.0, 0.0, aX, aY})
            WriteDouble(s, v);
        WriteUInt16BE(s, 0);
        WriteUInt16BE(s, 0);
        for (int i = 0; i < 3; ++i)
            WriteByte(s, 0);
    });
}

}  // namespace qm::test
