#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "template/generation/GenerationRunner.h"

namespace qm {

class TAppSettings;
class TFontContainer;
class TFontTemplate;
class TFontTemplates;
class TMPPages;

// The open document of a run: the template library and the template chosen
// from it, the completed pages, the font generated from them with its names,
// file and kerning settings. Made by the program's start, handed to the main
// window and its views, which read it and listen to its signals; the views'
// commands change it only through the calls below.
class TQuillmarkDocument final : public QObject {
    Q_OBJECT
public:
    // aSettings counts the generated and stored fonts.
    explicit TQuillmarkDocument(TAppSettings& aSettings);
    ~TQuillmarkDocument() override;

    // --- Templates ---
    TFontTemplates& Templates() const { return *fTemplates; }
    // The template at aIndex of the library becomes the active one: an index
    // outside the library leaves none active, and the pages as they were.
    // Otherwise every page is emptied and the font discarded.
    void SelectTemplate(int aIndex);
    // The library becomes a copy of aSource; no template is active and the
    // one-page image is empty.
    void ReplaceTemplates(const TFontTemplates& aSource);
    TFontTemplate* ActiveTemplate() const { return fActiveTemplate; }
    int ActiveTemplateIndex() const { return fActiveTemplateIndex; }
    // The page count of the active template (of the last active one, 1 at start).
    int LogicalTotalPages() const { return fLogicalTotalPages; }

    // --- Pages ---
    // The pages of a multi-page template; the views fill them in place and
    // tell the window.
    TMPPages& Pages() const { return *fPages; }
    // The completed one-page image, or the page shown of a multi-page template
    // (empty when there is none).
    const QImage& TemplateImage() const { return fTemplateImage; }
    void SetTemplateImage(const QImage& aImage);
    bool PagePresent() const { return !fTemplateImage.isNull(); }
    // The page shown or any stored page of a multi-page template holds a
    // picture: choosing another template would lose it.
    bool AnyPagePresent() const;
    // A one-page template needs its page; several pages need the first one
    // (generation asks about the others).
    bool GenerationPossible() const;

    // --- The font ---
    TFontContainer* Font() const { return fFont.get(); }
    // A font just generated from aImageNames (empty for a one-page template)
    // replaces the current one; it counts as new and has no file yet.
    void TakeGeneratedFont(std::unique_ptr<TFontContainer> aFont, const QString& aFontName,
                           const QString& aFullFontName, const QStringList& aImageNames);
    // The font no longer matches the pages.
    void DiscardFont();
    // The commands that change the font in place (kerning, metrics) tell it.
    void FontEdited();
    // The font was generated and has been neither saved nor installed since.
    bool IsNewGeneratedFont() const { return fIsNewGeneratedFont; }
    // The font was generated or changed (kerning, metrics) since a save last
    // wrote it to a file; an install writes no file of the user's.
    bool ChangedSinceSave() const { return fChangedSinceSave; }
    // Save Font or Save Web Font wrote the font as it is now.
    void FontSaved() { fChangedSinceSave = false; }
    // True after a generation; false after a save or an install, which then
    // counts as a stored font when the font was new.
    void SetNewGeneratedFont(bool aValue);
    const QString& FontName() const { return fFontName; }
    const QString& FullFontName() const { return fFullFontName; }
    // The file the font was last saved to.
    const QString& FontFileName() const { return fFontFileName; }
    void SetFontFileName(const QString& aFileName) { fFontFileName = aFileName; }
    const QStringList& ImageNames() const { return fImageNames; }
    const TKernAutoKernSettings& KernSettings() const { return fKernSettings; }
    void SetKernSettings(const TKernAutoKernSettings& aSettings) { fKernSettings = aSettings; }

    // The user's name at start: the first name offered for a font.
    const QString& UserName() const { return fUserName; }
    void SetUserName(const QString& aName) { fUserName = aName; }

signals:
    // Another template is active, or the library was replaced.
    void TemplateChanged();
    void TemplateImageChanged();
    // A font was generated or discarded.
    void FontChanged();
    // The font's glyphs or kerning changed in place.
    void FontContentChanged();

private:
    TAppSettings& fSettings;
    std::unique_ptr<TFontTemplates> fTemplates;
    TFontTemplate* fActiveTemplate = nullptr;
    int fActiveTemplateIndex = -1;
    int fLogicalTotalPages = 1;
    std::unique_ptr<TMPPages> fPages;
    QImage fTemplateImage;
    std::unique_ptr<TFontContainer> fFont;
    bool fIsNewGeneratedFont = false;
    bool fChangedSinceSave = false;
    QString fFontName;
    QString fFullFontName;
    QString fFontFileName;
    QStringList fImageNames;
    TKernAutoKernSettings fKernSettings;
    QString fUserName;
};

}  // namespace qm
