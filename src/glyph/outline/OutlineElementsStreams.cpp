// The stream forms of element lists and their elements outside the sfnt tables, and the
// GLIF lines of their elements.

#include <cmath>

#include "fontdata/FontException.h"
#include "fontdata/StreamPrimitives.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "outline/contours/OutlineContours.h"
#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "rtl/StrUtils.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"

namespace qm {

namespace {

// The smallest records, to check a count against the bytes left before
// anything is read or allocated for it.
constexpr int64_t kMinProjectContourBytes = 2 + 1 + 4;
// One type byte before the smallest contour, 8 bytes in all. A count of 1000 thus needs at least
// 8000 bytes left in the stream.
constexpr int64_t kMinElementBytes = 1 + kMinProjectContourBytes;

void CheckCount(TStream& aStream, int64_t aCount, int64_t aMinBytes) {
    // A negative count would make the product below negative as well, so it is refused first. The
    // product is formed in 64 bits, where a 32-bit count times a record size cannot overflow.
    if (aCount < 0) throw EReadError(QString::fromLatin1(SReadError));
    CheckAvailable(aStream, aCount * aMinBytes);
}

[[noreturn]] void RaiseUnexpectedElementType() {
    throw Exception(QStringLiteral("Unexpected element type"));
}

}  // namespace

void TOutlinePath::LoadFromStream(TStream& aStream) {
    fContour->LoadFromProjectStream(aStream, 10);
    DoChange();
}

// Writes no type byte; SaveElementToStream puts it in front. The universal form writes its own,
// and the two must not be combined.
void TOutlinePath::SaveToStream(TStream& aStream) const {
    fContour->SaveToProjectStream(aStream);
}

void TOutlinePath::SaveToStreamUniversal(TStream& aStream) const {
    WriteByte(aStream, uint8_t(etPath));
    fContour->SaveToProjectStream(aStream);
}

void TOutlinePath::ExportToUFO(TStringList& aOutput) const {
    aOutput.Add(QStringLiteral("    <contour>"));
    const TContour& c = *fContour;
    for (qsizetype i = 0; i < c.Count(); ++i) {
        const TTrueTypePoint* p = c.Items(i);
        // The type of an on-curve point describes the segment that ends in it, so it depends on
        // the point before. In a closed cubic contour on, off, off, on, point 3 follows an
        // off-curve point and becomes a curve, while point 0 follows point 3 and becomes a line.
        // Off-curve points get no type.
        QString type;
        // An open contour has no segment leading into its first point, so that point is written as
        // a move.
        if (i == 0 && !c.Closed() && p->OnCurve)
            type = QStringLiteral(" type=\"move\"");
        else if (!p->OnCurve)
            type.clear();
        else if (c.Items(i == 0 ? c.Count() - 1 : i - 1)->OnCurve)
            type = QStringLiteral(" type=\"line\"");
        else if (c.BezierCurve() == bcCubicCFF)
            type = QStringLiteral(" type=\"curve\"");
        else
            type = QStringLiteral(" type=\"qcurve\"");
        aOutput.Add(Format(QStringLiteral("      <point x=\"%d\" y=\"%d\"%s/>"),
                           {RoundToInt64(p->Coordinate.X), RoundToInt64(p->Coordinate.Y), type}));
    }
    aOutput.Add(QStringLiteral("    </contour>"));
}

void TOutlineComponent::LoadFromStream(TStream& aStream) {
    // The stored index is 32 bits wide: it is checked whole, never cut to 16 bits.
    const int64_t start = aStream.Position();
    // The index is read ahead and the position put back, because LoadFromStreamEx reads the whole
    // record from its start, index included.
    const int32_t index = ReadInteger(aStream);
    aStream.SetPosition(start);
    fCompositeMember->LoadFromStreamEx(aStream);
    TFontContainer* font = fParent->FontContainer();
    if (font == nullptr || !font->ValidGlyphId(index)) RaiseListIndexError(index);
    fCompositeMember->AssignGlyph(font->Items(index));
    DoChange();
}

void TOutlineComponent::SaveToStream(TStream& aStream) const {
    fCompositeMember->SaveToStreamEx(aStream);
}

void TOutlineComponent::SaveToStreamUniversal(TStream& aStream) const {
    WriteByte(aStream, uint8_t(etComponent));
    fCompositeMember->SaveToStreamUniversal(aStream);
}

void TOutlineComponent::ExportToUFO(TStringList& aOutput) const {
    const TCompositeMember& m = *fCompositeMember;
    QString attributes;
    // Each call appends to the text so far with a space in front, so the result can follow the
    // base attribute directly. Values within 1e-7 of their default are left out: a member scaled
    // only in x by 0.5 yields just xScale="0.5".
    auto addScale = [&](const char* aName, double aValue, double aDefault) {
        if (std::abs(aValue - aDefault) > 1e-7)
            attributes =
                Format(QStringLiteral("%s ") + QLatin1String(aName) + QStringLiteral("=\"%g\""),
                       {attributes, aValue});
    };
    addScale("xScale", m.xScale, 1);
    addScale("xyScale", m.scale01, 0);
    addScale("yxScale", m.scale10, 0);
    addScale("yScale", m.yScale, 1);
    // Rounded before the test for zero, so an offset of 0.3 is left out rather than written as 0.
    const int64_t x = RoundToInt64(m.offsetX);
    const int64_t y = RoundToInt64(m.offsetY);
    if (x != 0) attributes = Format(QStringLiteral("%s xOffset=\"%d\""), {attributes, x});
    if (y != 0) attributes = Format(QStringLiteral("%s yOffset=\"%d\""), {attributes, y});
    const QString base = m.Glyph() != nullptr ? XmlEscaped(m.Glyph()->Name()) : QString();
    aOutput.Add(Format(QStringLiteral("  <component base=\"%s\"%s/>"), {base, attributes}));
}

// --- element lists ---------------------------------------------------------------------

void TOutlineElements::SaveElementToStream(TStream& aStream, qsizetype aIndex) const {
    const TOutlineElement* element = Items(aIndex);
    WriteByte(aStream, uint8_t(element->ElementType()));
    element->SaveToStream(aStream);
}

void TOutlineElements::SaveElementToStreamUniversal(TStream& aStream, qsizetype aIndex) const {
    Items(aIndex)->SaveToStreamUniversal(aStream);
}

// The type is read before anything is inserted, so an unknown one raises with the list unchanged.
// The element is inserted empty and then fills itself from the stream.
void TOutlineElements::LoadElementFromStream(TStream& aStream, qsizetype aIndex) {
    const uint8_t type = ReadByte(aStream);
    TOutlineElement* element = nullptr;
    if (type == etPath)
        element = InsertPath(aIndex, bcQuadraticTTF);
    else if (type == etComponent)
        element = InsertComponent(aIndex);
    else
        RaiseUnexpectedElementType();
    try {
        element->LoadFromStream(aStream);
    } catch (...) {
        // A half-read element is not kept.
        Delete(aIndex);
        throw;
    }
}

void TOutlineElements::LoadElementFromStreamUniversal(TStream& aStream) {
    const uint8_t type = ReadByte(aStream);
    if (type == etPath) {
        TOutlinePath* path = AddPath(bcQuadraticTTF);
        try {
            path->LoadFromStream(aStream);
        } catch (...) {
            // AddPath appended the path, so the half-read one is the last element.
            Delete(Count() - 1);
            throw;
        }
        return;
    }
    if (type != etComponent) RaiseUnexpectedElementType();
    // The whole record is read before the glyph is looked up. When the component is then skipped,
    // the stream already stands at the next element.
    const QString name = ReadUnicodeString(aStream);
    const TCM matrix = ReadMatrix(aStream);
    const bool opposite = ReadByte(aStream) != 0;
    TFontContainer* font = fParent != nullptr ? FontContainer() : nullptr;
    TGlyphContainer* glyph = nullptr;
    // Components are bound by glyph name here, not by index as in the other form. A name this font
    // lacks drops the component without an error, so a loaded list can be shorter than its stored
    // count.
    if (font == nullptr || !font->GlyphByName(name, glyph)) return;
    // A glyph that already uses the owner would make the owner contain itself, and following its
    // components would never end.
    if (TGlyphContainer* owner = Glyph(); owner != nullptr && glyph->UsesGlyph(owner->GlyphIndex()))
        return;
    TCompositeMember* member = AddComponent()->CompositeMember();
    member->AssignGlyph(glyph);
    member->SetMatrix(matrix);
    member->OppositeDirection = opposite;
    DoChange();
}

void TOutlineElements::SaveToStreamEx(TStream& aStream) const {
    WriteInteger(aStream, int32_t(Count()));
    for (qsizetype i = 0; i < Count(); ++i)
        SaveElementToStream(aStream, i);
}

// The old elements go before the count is read. If an element fails to load, the ones before it
// stay in the list and the exception passes on.
void TOutlineElements::LoadFromStreamEx(TStream& aStream) {
    Clear();
    const int32_t count = ReadInteger(aStream);
    CheckCount(aStream, count, kMinElementBytes);
    for (int32_t i = 0; i < count; ++i)
        LoadElementFromStream(aStream, Count());
}

// The list is cleared first, so aSource must be a different list. Contours are built apart and
// added when complete, so a refused coordinate leaves no half-filled path, though elements copied
// earlier remain.
void TOutlineElements::AssignPrecise(const TOutlineElements& aSource) {
    Clear();
    for (const TOutlineElement* element : aSource) {
        if (const TOutlinePath* path = element->AsPath()) {
            const TContour& from = *path->Contour();
            auto contour =
                std::make_unique<TContour>(TBezierCurve(uint16_t(from.BezierCurve()) & 0xFF));
            contour->SetClosed(from.Closed());
            contour->Reserve(from.Count());
            // Point flags stay behind, and a coordinate the stream form would
            // refuse is refused here too.
            for (const TTrueTypePoint* point : from) {
                if (!IsValidOutlineCoordinate(point->Coordinate.X) ||
                    !IsValidOutlineCoordinate(point->Coordinate.Y))
                    throw EReadError(QStringLiteral("Point coordinate out of range"));
                contour->AddNewCoordinatePoint(point->Coordinate, point->OnCurve);
            }
            AddPath(std::move(contour));
        } else if (const TOutlineComponent* component = element->AsComponent()) {
            const TCompositeMember& from = *component->CompositeMember();
            // The member's glyph gives the index, or the stored original index if it has none. It
            // is looked up in this list's own font, so between two fonts components are matched by
            // index, not by name.
            const int32_t index =
                from.Glyph() != nullptr ? from.Glyph()->GlyphIndex() : int32_t(from.GlyphIndexOrg);
            TFontContainer* font = FontContainer();
            // Checked before AddComponent, so that a bad index leaves no component without a glyph
            // behind.
            if (font == nullptr || !font->ValidGlyphId(index)) RaiseListIndexError(index);
            TCompositeMember& member = *AddComponent()->CompositeMember();
            member.SetMatrix(from.Matrix());
            member.OppositeDirection = from.OppositeDirection;
            // The layer format has no room for the glyf component flags, but a
            // font written from the copy must keep them: hinting relies on the
            // rounding, and the offset flags decide where a scaled member sits.
            member.UseRound = from.UseRound;
            member.OverlapCompound = from.OverlapCompound;
            member.ScaledComponentOffset = from.ScaledComponentOffset;
            member.UnscaledComponentOffset = from.UnscaledComponentOffset;
            member.AssignGlyph(font->Items(index));
            DoChange();
        } else {
            RaiseUnexpectedElementType();
        }
    }
}

void TOutlineElements::SaveToStreamUniversal(TStream& aStream) const {
    WriteInteger(aStream, int32_t(Count()));
    for (qsizetype i = 0; i < Count(); ++i)
        SaveElementToStreamUniversal(aStream, i);
}

// Here count is the number of records to read, not the resulting length, since the element loader
// may skip components.
void TOutlineElements::LoadFromStreamUniversal(TStream& aStream) {
    Clear();
    const int32_t count = ReadInteger(aStream);
    CheckCount(aStream, count, kMinElementBytes);
    for (int32_t i = 0; i < count; ++i)
        LoadElementFromStreamUniversal(aStream);
}

}  // namespace qm
