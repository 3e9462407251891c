/*
 * Fills gaps in a font with ready-made marks: it imports a bundled font into a temporary
 * container, then copies, scales and, where needed, vertically centres each listed mark that the
 * target font lacks.
 */
#include "template/generation/PredefinedMarks.h"

#include "core/resources/InlineResourceGroup.h"
#include "fontio/OpenTypeImporter.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "glyph/layers/GlyphLayers.h"
#include "glyph/outline/OutlineBase.h"
#include "glyph/outline/OutlineElements.h"
#include "rtl/MathUtils.h"
#include "rtl/Streams.h"

namespace qm {

void AddPredefinedDiacriticalMarks(TFontContainer& aFont, TorvResourceGroupInline& aResources,
                                   double aFontGenerationScale, int32_t aMiddle) {
    TFontContainer marks;
    {
        TMemoryStream stream;
        aResources.SaveResourceToStream(QStringLiteral("accents.ttf"), stream);
        // The bundle leaves the stream at its end, where the importer would see
        // an empty font.
        stream.SetPosition(0);
        TOpenTypeImporter importer(&marks);
        importer.ImportFromStream(stream);
    }
    const double scale = aFontGenerationScale / 100;
    for (const int32_t codepoint : kPredefinedMarks) {
        TGlyphContainer* source = nullptr;
        // A glyph the font already has is kept, and a codepoint the bundled font lacks is skipped
        // before an empty character could be added.
        if (aFont.FindCharacter(codepoint) != nullptr || !marks.GlyphByCodepoint(codepoint, source))
            continue;
        TGlyphContainer* glyph = aFont.AddCharacterEx(codepoint);
        glyph->Layers().DefaultMaster()->CopyFrom(*source->Layers().DefaultMaster());
        TOutlineBase& outline = *glyph->MainOutline();
        outline.ScaleOutline(scale);
        const TDoubleRect ink = outline.BoundingBoxInk();
        // Measured after scaling, so that y compares with aMiddle at the final size.
        const int32_t y = Round((ink.Top + ink.Bottom) / 2);
        // With aMiddle = 600, a mark centred at 700 moves by -100, while one at 640 stays. Marks
        // centred at zero or below keep their place.
        if (y > 0 && std::abs(y - aMiddle) > 50)
            for (TOutlineElement* element : outline.Elements())
                element->MoveElement(0, aMiddle - y);
    }
}

}  // namespace qm
