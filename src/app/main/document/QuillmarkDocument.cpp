/*
 * Holds the state of one open document and announces changes to it by signals. Choosing a valid
 * template sets the page count and drops the font; a generated font comes in through
 * TakeGeneratedFont, and edits in place are reported through FontEdited. Fields are written before
 * the signal goes out, so listeners can read the new state back; ReplaceTemplates alone also
 * signals before its copy, to make them let go of the old templates.
 */
#include "app/main/document/QuillmarkDocument.h"

#include "core/settings/AppSettings.h"
#include "glyph/container/FontContainer.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"
#include "template/pages/MPPages.h"

namespace qm {

TQuillmarkDocument::TQuillmarkDocument(TAppSettings& aSettings)
    : fSettings(aSettings),
      fTemplates(std::make_unique<TFontTemplates>()),
      fPages(std::make_unique<TMPPages>()) {}

// Defined here because the header only forward-declares types its unique_ptr members own, and
// deleting them needs the full types.
TQuillmarkDocument::~TQuillmarkDocument() = default;

void TQuillmarkDocument::SelectTemplate(int aIndex) {
    TFontTemplate* chosen =
        aIndex >= 0 && aIndex < fTemplates->Count() ? fTemplates->Items(aIndex) : nullptr;
    fActiveTemplate = chosen;
    fActiveTemplateIndex = aIndex;
    if (chosen != nullptr) {
        fLogicalTotalPages = chosen->NumPages();
        fPages->SetCount(fLogicalTotalPages);
        fTemplateImage = QImage();
        // Emits FontChanged, so it comes after the new template, page count and empty image are in
        // place. The emptied image gets no signal of its own: TemplateChanged below covers it.
        DiscardFont();
    }
    emit TemplateChanged();
}

void TQuillmarkDocument::ReplaceTemplates(const TFontTemplates& aSource) {
    // Nothing may point at the old templates once they are gone.
    fActiveTemplate = nullptr;
    fActiveTemplateIndex = -1;
    emit TemplateChanged();
    fTemplates->Assign(aSource);
    SetTemplateImage(QImage());
}

void TQuillmarkDocument::SetTemplateImage(const QImage& aImage) {
    fTemplateImage = aImage;
    emit TemplateImageChanged();
}

bool TQuillmarkDocument::AnyPagePresent() const {
    if (PagePresent()) return true;
    for (qsizetype i = 0; i < fPages->Count(); ++i)
        if (fPages->Items(i)->Valid()) return true;
    return false;
}

bool TQuillmarkDocument::GenerationPossible() const {
    // With three pages of which only the second is valid, AnyPagePresent is true but this is
    // false, as Items(0) decides.
    if (fLogicalTotalPages == 1) return PagePresent();
    return fPages->Count() > 0 && fPages->Items(0)->Valid();
}

void TQuillmarkDocument::TakeGeneratedFont(std::unique_ptr<TFontContainer> aFont,
                                           const QString& aFontName, const QString& aFullFontName,
                                           const QStringList& aImageNames) {
    fFont = std::move(aFont);
    // Counts a generation even when the font replaced was itself still new, because the increment
    // for true stands outside the test for a change.
    SetNewGeneratedFont(true);
    fChangedSinceSave = true;
    fKernSettings = TKernAutoKernSettings();
    fFontFileName.clear();
    fFontName = aFontName;
    fFullFontName = aFullFontName;
    fImageNames = aImageNames;
    emit FontChanged();
}

void TQuillmarkDocument::DiscardFont() {
    fFont.reset();
    // Set directly, not through SetNewGeneratedFont(false), which would count the discarded font
    // as stored.
    fIsNewGeneratedFont = false;
    fChangedSinceSave = false;
    fFullFontName.clear();
    emit FontChanged();
}

void TQuillmarkDocument::FontEdited() {
    fChangedSinceSave = true;
    emit FontContentChanged();
}

void TQuillmarkDocument::SetNewGeneratedFont(bool aValue) {
    if (aValue != fIsNewGeneratedFont) {
        fIsNewGeneratedFont = aValue;
        if (!aValue) ++fSettings.NumberOfStoredFonts;
    }
    if (aValue) ++fSettings.NumberOfGeneratedFonts;
}

}  // namespace qm
