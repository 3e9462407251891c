// COLR layers turned into SVG glyph documents.

#include <QByteArray>
#include <QStringList>

#include "fontdata/GlobalMetrics.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/outline/OutlineBase.h"
#include "rtl/Streams.h"

namespace qm {

namespace {

// The colour as an SVG attribute: upper-case hexadecimal and an opacity with
// a full stop, whatever the user's locale.
QString ColorAttribute(const QString& aName, int32_t aEntry, const TFontPalette& aPalette,
                       bool aIncludeCPAL) {
    // The foreground entry is tested before the palette lookup because it stands for the
    // surrounding text colour, not for an entry of the palette.
    if (aEntry == kForegroundPaletteEntry) return aName + QStringLiteral("=\"currentColor\"");
    const TAlphaColor color = aPalette.Items(aEntry)->Color();
    // The colour is packed with alpha in the top byte, then red, green and blue: 0x80FF0000 gives
    // #FF0000 here and an alpha of 128 below.
    const QString hex =
        QString::asprintf("#%02X%02X%02X", (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
    QString text = aName + QStringLiteral("=\"");
    // With aIncludeCPAL the palette colour is only the fallback of a CSS variable numbered by
    // entry, as in var(--color3, #FF0000), so a page can override it.
    text += aIncludeCPAL ? QStringLiteral("var(--color%1, %2)").arg(aEntry).arg(hex) : hex;
    text += QLatin1Char('"');
    const uint32_t alpha = color >> 24;
    // Opacity defaults to 1 in SVG, so it is written only for translucent colours; alpha 128
    // becomes 0.50196078.
    if (alpha != 255)
        text += QLatin1Char(' ') + aName + QStringLiteral("-opacity=\"") +
                QString::number(alpha / 255.0, 'f', 8) + QLatin1Char('"');
    return text;
}

}  // namespace

void TGlyphContainer::ConvertCOLRtoSVG(bool aIncludeCPAL, bool aSingleLine, int32_t aStrokeWidth,
                                       int32_t aColorPaletteIndex) {
    ColorSVGDocument().Clear();
    if (ColorGlyphs().Count() > 0) {
        // Looked up only once there are layers, so a glyph without any needs no palette; otherwise
        // aColorPaletteIndex must name an existing one.
        const TFontPalette& palette = *fFontContainer->Palettes().Items(aColorPaletteIndex);
        QStringList lines;
        // Font outlines have y pointing up and SVG has it pointing down, hence the flip around all
        // layers.
        lines << QStringLiteral(
            "<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\">"
            "<g transform=\"scale(1,-1)\">");
        for (const TColorGlyph* layer : ColorGlyphs()) {
            const int32_t entry = layer->PaletteEntryIndex();
            QString attributes;
            if (aSingleLine)
                attributes =
                    QStringLiteral("fill=\"none\" ") +
                    ColorAttribute(QStringLiteral("stroke"), entry, palette, aIncludeCPAL) +
                    QStringLiteral(
                        " stroke-width=\"%1\" stroke-linecap=\"round\" "
                        "stroke-linejoin=\"round\"")
                        .arg(aStrokeWidth);
            else
                attributes = ColorAttribute(QStringLiteral("fill"), entry, palette, aIncludeCPAL);
            // Layers are written in list order, and SVG paints later paths over earlier ones; a
            // layer without an outline adds nothing.
            if (const TOutlineBase* outline = layer->Glyph()->MainOutline())
                lines << outline->ToPath(aSingleLine, attributes);
        }
        lines << QStringLiteral("</g></svg>");
        const QByteArray bytes =
            (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
        ColorSVGDocument().WriteBuffer(bytes.constData(), bytes.size());
    }
    DoStateChange({gsPropertyChanged}, {});
}

// Glyphs that already hold an SVG document keep it. The stroke width is an integer division of the
// em: 1000 units give 31, 2048 give 64.
void TFontContainer::ConvertCOLRtoSVG(bool aIncludeCPAL, bool aSingleLine) {
    const int32_t paletteIndex = ColorPaletteIndex();
    const int32_t strokeWidth = fGlobalMetrics->UnitsPerEm() / 32;
    BeginUpdate();
    try {
        for (TGlyphContainer* glyph : fGlyphs)
            if (glyph->ColorSVGDocument().Size() == 0)
                glyph->ConvertCOLRtoSVG(aIncludeCPAL, aSingleLine, strokeWidth, paletteIndex);
    } catch (...) {
        // Closes the update opened above before the exception travels on; glyphs converted so far
        // keep their new documents.
        EndUpdate(false);
        throw;
    }
    EndUpdate(true);
}

}  // namespace qm
