#pragma once

class QWidget;

namespace qm {

class TQuillmarkDocument;
class TSaveFontCommand;

// Install and Install for All Users: the document's font, exported as Save
// Font writes it, handed to the installer program (FontInstallCommands.h);
// an installed font no longer counts as new.
class TInstallFontCommand final {
public:
    TInstallFontCommand(TQuillmarkDocument& aDocument, TSaveFontCommand& aSave);

    // For the user, or for everybody through the elevation prompt; true when
    // installed.
    bool Execute(bool aForAllUsers);

private:
    TQuillmarkDocument& fDocument;
    TSaveFontCommand& fSave;
};

}  // namespace qm
