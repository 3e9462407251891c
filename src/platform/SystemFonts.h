#pragma once

#include <QString>
#include <QStringList>
#include <functional>

struct _FcConfig;

namespace qm {

// One face of the installed fonts.
struct TSystemFontFace {
    QStringList Families;  // every family name the face is known by, the first is the main one
    int Weight = 400;      // on the OpenType scale (400 regular, 700 bold)
    bool Italic = false;   // italic or oblique
};

// Visits the faces of the system's installed fonts through fontconfig, in the
// order fontconfig keeps them, until aVisit returns False. Fonts the program has
// registered for itself (application fonts of the preview) are not installed
// fonts and are not visited, nor are variable fonts' axis ranges (their named
// instances are). False when fontconfig offers no font set.
bool EnumSystemFontFaces(const std::function<bool(const TSystemFontFace&)>& aVisit);

// Whether an installed face has aFullFontName as its full name, in any of its
// languages, ignoring case; aFileName is then its file. A failing query counts
// as not installed.
bool FontIsInstalled(const QString& aFullFontName, QString& aFileName);

// The fontconfig configuration whose system set counts as the installed fonts,
// for tests that set up their own; null (the default) is the current one.
void SetInstalledFontsConfig(_FcConfig* aConfig);

// The files of the installed fonts fontconfig knows, system-wide and the
// user's, each once, in fontconfig's order; empty when it offers no font set.
QStringList SystemFontFiles();
// The font folders fontconfig's configuration names (the user's among them) and
// the subfolders it found below them; a named folder that does not exist yet is
// listed too.
QStringList SystemFontFolders();
// Makes fontconfig read its configuration and font folders anew, so that fonts
// installed since it last looked are known at once instead of after its rescan
// interval. False when the new configuration cannot be loaded (the old one stays).
bool ReloadSystemFontConfiguration();

}  // namespace qm
