/*
 * Connects the CFF table of a font file to its CFF model: loading and saving pass the table's
 * bytes to and from the model, and glyph queries go to its first font. Without such a font they
 * give a count of 0, an empty name or an untouched outline.
 */
#include "fontio/cff/TableCFF.h"

#include "fontio/cff/CFFFont.h"
#include "rtl/Streams.h"
#include "fontdata/ByteReader.h"

namespace qm {

TTableCFF::TTableCFF(const TTag& aTableTag)
    : TFontTable(aTableTag), fCFFFont(std::make_unique<TCFFFont>()) {
    CheckTableTag(aTableTag, "CFF ", "TTableCFF");
}

TTableCFF::~TTableCFF() = default;

void TTableCFF::LoadFromStream(TStream& aStream) {
    // Reset first, so that a load that raises leaves no pointer from an earlier load.
    fFirstFont = nullptr;
    fCFFFont->SetUnitsPerEm(fUnitsPerEm);
    fCFFFont->LoadFromBytes(ReadTableBytes(aStream));
    fFirstFont = fCFFFont->GetCount() > 0 ? fCFFFont->GetItem(0) : nullptr;
}

void TTableCFF::SaveToStream(TStream& aStream) {
    QByteArray bytes;
    fCFFFont->SaveToBytes(bytes);
    aStream.WriteBuffer(bytes.constData(), bytes.size());
}

qsizetype TTableCFF::GlyphCount() const {
    return fFirstFont != nullptr ? fFirstFont->GetGlyphCount() : 0;
}

QString TTableCFF::GlyphName(qsizetype aIndex) const {
    return fFirstFont != nullptr ? fFirstFont->CharSet().GetGlyphName(aIndex) : QString();
}

void TTableCFF::GetGlyphOutlines(qsizetype aIndex, const TTableCmap* aCmap,
                                 TOutlineElements& aElements) const {
    if (fFirstFont != nullptr) fFirstFont->GetGlyphOutline(aIndex, aCmap, aElements);
}

}  // namespace qm
