/*
 * Answers questions about the installed fonts by walking the pattern sets fontconfig holds. Face
 * queries take their set from InstalledFontSet, which SetInstalledFontsConfig can point at another
 * configuration; the file and folder lists read fontconfig's current configuration regardless.
 * Nothing is kept here between calls except that one pointer.
 */
#include "platform/SystemFonts.h"

#include <fontconfig/fontconfig.h>

#include "rtl/MathUtils.h"

namespace qm {

namespace {

// Puts the face's weight on the OpenType scale: fontconfig's 80 (regular) comes out as 400, its
// 200 (bold) as 700. False makes EnumSystemFontFaces skip the pattern.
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

// The one shared pointer, which SetInstalledFontsConfig writes and InstalledFontSet reads. It
// takes no reference count, so the configuration must outlive its use here, and no lock guards it.
_FcConfig*& InstalledFontsConfig() {
    static _FcConfig* config = nullptr;
    return config;
}

FcFontSet* InstalledFontSet() {
    FcConfig* config = InstalledFontsConfig() ? InstalledFontsConfig() : FcConfigGetCurrent();
    if (!config) return nullptr;
    // The application set holds what the program added for itself; only the
    // system set is installed.
    return FcConfigGetFonts(config, FcSetSystem);
}

}  // namespace

void SetInstalledFontsConfig(_FcConfig* aConfig) {
    InstalledFontsConfig() = aConfig;
}

bool FontIsInstalled(const QString& aFullFontName, QString& aFileName) {
    aFileName.clear();
    FcFontSet* fonts = InstalledFontSet();
    if (!fonts) return false;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* pattern = fonts->fonts[i];
        FcChar8* name = nullptr;
        // A pattern can carry a full name per language; the loop ends at the first index without a
        // value.
        for (int n = 0; FcPatternGetString(pattern, FC_FULLNAME, n, &name) == FcResultMatch; ++n) {
            if (QString::fromUtf8(reinterpret_cast<const char*>(name))
                    .compare(aFullFontName, Qt::CaseInsensitive) != 0)
                continue;
            FcChar8* file = nullptr;
            // A match without a file still counts as installed, with aFileName left empty.
            if (FcPatternGetString(pattern, FC_FILE, 0, &file) == FcResultMatch)
                aFileName = QString::fromUtf8(reinterpret_cast<const char*>(file));
            return true;
        }
    }
    return false;
}

bool EnumSystemFontFaces(const std::function<bool(const TSystemFontFace&)>& aVisit) {
    FcFontSet* fonts = InstalledFontSet();
    if (!fonts) return false;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* pattern = fonts->fonts[i];
        TSystemFontFace face;
        if (!FaceWeight(pattern, face.Weight)) continue;
        // A pattern that states no slant leaves this default in place, so the face counts as
        // upright.
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
        face.Italic = slant != FC_SLANT_ROMAN;
        FcChar8* family = nullptr;
        for (int n = 0; FcPatternGetString(pattern, FC_FAMILY, n, &family) == FcResultMatch; ++n)
            face.Families.append(QString::fromUtf8(reinterpret_cast<const char*>(family)));
        // Visitors can rely on at least one family name.
        if (face.Families.isEmpty()) continue;
        if (!aVisit(face)) break;
    }
    // True also when the visitor stopped the walk early.
    return true;
}

QStringList SystemFontFiles() {
    QStringList files;
    FcConfig* config = FcConfigGetCurrent();
    if (!config) return files;
    FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
    if (!fonts) return files;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        const QString path = QString::fromUtf8(reinterpret_cast<const char*>(file));
        // The faces of one file (collection members, named instances) follow
        // one another, so comparing with the last one drops most repeats.
        if (files.isEmpty() || files.last() != path) files.append(path);
    }
    // Catches repeats that were not neighbours; the first occurrence keeps its place.
    files.removeDuplicates();
    return files;
}

QStringList SystemFontFolders() {
    QStringList folders;
    FcConfig* config = FcConfigGetCurrent();
    if (!config) return folders;
    FcStrList* dirs = FcConfigGetFontDirs(config);
    if (!dirs) return folders;
    while (FcChar8* dir = FcStrListNext(dirs))
        folders.append(QString::fromUtf8(reinterpret_cast<const char*>(dir)));
    // The list is ours to release once it has been walked.
    FcStrListDone(dirs);
    return folders;
}

bool ReloadSystemFontConfiguration() {
    return FcInitReinitialize() == FcTrue;
}

}  // namespace qm
