#include "app/main/font/EditFontCommand.h"

#include <QFileInfo>

#include "app/desktop/VersionInfo.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/SaveFontCommand.h"
#include "core/desktop/ShellHooks.h"
#include "core/desktop/WebPages.h"
#include "core/language/LanguageManager.h"
#include "core/system/SystemUtils.h"
#include "rtl/Format.h"

namespace qm {

namespace {

// The maker's pages for obtaining the editor and for its upgrade.
constexpr uint8_t kEditorDownloadPage = 3;
constexpr uint8_t kEditorUpgradePage = 4;
// The first version of the editor that opens web fonts.
constexpr int kWebFontEditorVersion = 7;

const TSnippetRec kDownloadEditor = {
    QStringLiteral("FontView.DownloadEditor"),
    QStringLiteral("Glyphora is an advanced font editor, that allows you to further improve your "
                   "fonts. Do you want to download Glyphora right now?")};
const TSnippetRec kSaveBeforeEditing = {
    QStringLiteral("FontView.SaveBeforeEditing"),
    QStringLiteral("To edit the font in Glyphora, you first need to save it. Do you wish to save "
                   "it now?")};
const TSnippetRec kSaveChangedBeforeEditing = {
    QStringLiteral("FontView.SaveChangedBeforeEditing"),
    QStringLiteral("The font has changed since you last saved it. Do you wish to save it now "
                   "before editing it in Glyphora? If you choose No, Glyphora opens the file as "
                   "last saved.")};
const TSnippetRec kUpgradeEditor = {
    QStringLiteral("FontView.UpgradeEditor"),
    QStringLiteral("To edit Web Fonts, you need at least version 7 of Glyphora. Do you wish to "
                   "upgrade Glyphora now ?")};
const TSnippetRec kUnableToOpen = {QStringLiteral("FontView.UnableToOpen"),
                                   QStringLiteral("Unable to open ")};
const TSnippetRec kTryInBrowser = {
    QStringLiteral("FontView.TryInBrowser"),
    QStringLiteral(" - try to open this page in your internet browser.")};

void OpenMakerPage(uint8_t aPage) {
    if (OpenWebPage(aPage, true)) return;
    LocalizedMessageDlg(GetSnippetText(kUnableToOpen) + WebPageAddress(aPage, false) +
                            GetSnippetText(kTryInBrowser),
                        mtInformation, {mbOK}, 0);
}

// The major number of the editor's file version; false when the file carries none.
bool EditorMajorVersion(const QString& aEditor, int& aMajor) {
    TVersionInfo info;
    if (!ReadVersionInfo(aEditor, info)) return false;
    aMajor = info.FileVersionEx.Major;
    return true;
}

}  // namespace

TEditFontCommand::TEditFontCommand(TQuillmarkDocument& aDocument, TSaveFontCommand& aSave)
    : fDocument(aDocument), fSave(aSave) {}

void TEditFontCommand::Execute() {
    if (!fDocument.Font()) return;
    const QString editor = TSystemUtils::GetGlyphoraExeFileName();
    if (editor.isEmpty()) {
        if (LocalizedMessageDlg(GetSnippetText(kDownloadEditor), mtError, {mbYes, mbNo}, 0) ==
            mrYes)
            OpenMakerPage(kEditorDownloadPage);
        return;
    }
    // A font changed since its save (Add Kerning, Adjust Metrics) is not what
    // its file holds: No opens the file as it was. A save asked for that did
    // not happen (cancelled or failed) stops the edit.
    const bool hasFile = QFileInfo(fDocument.FontFileName()).isFile();
    if (!hasFile || fDocument.ChangedSinceSave()) {
        const TSnippetRec& question = hasFile ? kSaveChangedBeforeEditing : kSaveBeforeEditing;
        if (LocalizedMessageDlg(GetSnippetText(question), mtWarning, {mbYes, mbNo}, 0) == mrYes &&
            !fSave.SaveFont())
            return;
    }
    const QString fileName = fDocument.FontFileName();
    if (!QFileInfo(fileName).isFile()) return;
    int major = 0;
    if (QFileInfo(fileName).suffix().toLower() == QStringLiteral("woff") &&
        EditorMajorVersion(editor, major) && major < kWebFontEditorVersion) {
        if (LocalizedMessageDlg(GetSnippetText(kUpgradeEditor), mtWarning, {mbYes, mbNo}, 0) !=
            mrYes)
            return;
        OpenMakerPage(kEditorUpgradePage);
    }
    TSystemUtils::ExecuteApplication(editor, Format(QStringLiteral("\"%s\""), {fileName}));
}

}  // namespace qm
