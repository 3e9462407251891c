#include "platform/SystemFonts.h"

#include <fontconfig/fontconfig.h>

#include "rtl/MathUtils.h"

namespace qm {

namespace {

bool FaceWeight(FcPattern* aPattern, int& aWeight) {
    FcValue value;
    if (FcPatternGet(aPattern, FC_WEIGHT, 0, &value) != FcResultMatch) {
        aWeight = 400;  // fontconfig's default when a font states none
        return true;
    }
    double weight;
    switch (value.type) {
        case FcTypeInteger:
            weight = value.u.i;
            break;
        case FcTypeDouble:
            weight = value.u.d;
            break;
        default:
            return false;  // a range: the variable font itself, not a face
    }
    aWeight = Round(FcWeightToOpenTypeDouble(weight));
    return true;
}

}  // namespace

bool EnumSystemFontFaces(const std::function<bool(const TSystemFontFace&)>& aVisit) {
    FcConfig* config = FcConfigGetCurrent();
    if (!config) return false;
    // The application set holds what the program added for itself; only the
    // system set is installed.
    FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
    if (!fonts) return false;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* pattern = fonts->fonts[i];
        TSystemFontFace face;
        if (!FaceWeight(pattern, face.Weight)) continue;
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
        face.Italic = slant != FC_SLANT_ROMAN;
        FcChar8* family = nullptr;
        for (int n = 0; FcPatternGetString(pattern, FC_FAMILY, n, &family) == FcResultMatch; ++n)
            face.Families.append(QString::fromUtf8(reinterpret_cast<const char*>(family)));
        if (face.Families.isEmpty()) continue;
        if (!aVisit(face)) break;
    }
    return true;
}

}  // namespace qm
