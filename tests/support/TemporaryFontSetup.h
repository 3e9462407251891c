#pragma once

// A fontconfig setup of a test's own: the user's font folder and the caches in
// a fresh temporary folder, so that installing, listing and removing fonts never
// touches the real home folder. Free of GoogleTest.

#include <QByteArray>
#include <QString>

namespace qm::test {

class TTemporaryFontSetup {
public:
    // Without the system's fonts only what a test installs is there; a window
    // that shows text needs them.
    enum class TSystemFonts { Excluded, Included };

    // Sets XDG_DATA_HOME, XDG_CACHE_HOME and FONTCONFIG_FILE (for this process
    // and the programs it starts) and makes fontconfig read the new setup.
    explicit TTemporaryFontSetup(TSystemFonts aWithSystemFonts = TSystemFonts::Excluded);
    // Restores the three variables and fontconfig's previous setup.
    ~TTemporaryFontSetup();
    TTemporaryFontSetup(const TTemporaryFontSetup&) = delete;
    TTemporaryFontSetup& operator=(const TTemporaryFontSetup&) = delete;

    // $XDG_DATA_HOME/fonts: where a font installed for the user goes.
    QString UserFontFolder() const;
    QString Root() const { return fRoot; }
    bool Ok() const { return fOk; }

private:
    QString fRoot;
    bool fOk = false;
    QByteArray fDataHome, fCacheHome, fConfigFile;
    bool fHadDataHome, fHadCacheHome, fHadConfigFile;
};

}  // namespace qm::test
