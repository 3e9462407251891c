/*
 * Starts and ends the parts a process runs on, and words what failed on the way. The constructor
 * registers the service classes, starts them, then brings up font data, settings and languages as
 * its options ask; a failure reported by a step goes into fStartProblems and the start carries on.
 * StartProblemText later turns an entry into a sentence, while TemplateLibraryProblem stores a
 * finished sentence in Detail. Finish ends everything once, whether called directly or by the
 * destructor.
 */
#include "template/ProgramServices.h"

#include "core/CoreServices.h"
#include "core/UnitInitializer.h"
#include "core/language/LanguageManager.h"
#include "core/language/Snippets.h"
#include "core/settings/AppSettings.h"
#include "fontdata/ProgramFontData.h"
#include "layout/lookups/LookupRegistry.h"
#include "template/model/FontTemplates.h"

namespace qm {

namespace {

const TSnippetRec SServiceFailed{QStringLiteral("Start.ServiceFailed"),
                                 QStringLiteral("A part of the program did not start: %s")};
const TSnippetRec SFontDataFailed{QStringLiteral("Start.FontDataFailed"),
                                  QStringLiteral("Font data did not load: %s")};
const TSnippetRec SUnicodeDataFailed{
    QStringLiteral("Start.UnicodeDataFailed"),
    QStringLiteral("The Unicode character names and scripts did not load, so character names "
                   "are not shown and fonts may be generated without some of their features. "
                   "%s")};
const TSnippetRec SSettingsKept{
    QStringLiteral("Start.SettingsKept"),
    QStringLiteral("Your settings file could not be read, so the default settings are used. The "
                   "file was kept as \"%s\".")};
const TSnippetRec SSettingsLost{
    QStringLiteral("Start.SettingsLost"),
    QStringLiteral("Your settings file could not be read, so the default settings are used. No "
                   "copy of it could be kept.")};

const TSnippetRec STemplatesUnread{
    QStringLiteral("Start.TemplatesUnread"),
    QStringLiteral("Some of your templates could not be read, so they are not listed: %s. The "
                   "template library was kept as \"%s\".")};
const TSnippetRec STemplatesUnreadLost{
    QStringLiteral("Start.TemplatesUnreadLost"),
    QStringLiteral("Some of your templates could not be read, so they are not listed: %s. No "
                   "copy of the template library could be kept.")};
const TSnippetRec SLibraryUnread{
    QStringLiteral("Start.LibraryUnread"),
    QStringLiteral("Your template library could not be read, so only the built-in templates are "
                   "listed. It was kept as \"%s\".")};
const TSnippetRec SLibraryUnreadLost{
    QStringLiteral("Start.LibraryUnreadLost"),
    QStringLiteral("Your template library could not be read, so only the built-in templates are "
                   "listed. No copy of it could be kept.")};
const TSnippetRec STemplateNumber{QStringLiteral("Start.TemplateNumber"),
                                  QStringLiteral("template %d")};
const TSnippetRec STemplatesFrom{QStringLiteral("Start.TemplatesFrom"),
                                 QStringLiteral("template %d and the ones after it")};

}  // namespace

// An empty KeptCopy picks the wording without a file name. Templates count from 1: with "Latin"
// and an unnamed number 3 unread, and UnreadFrom at 5, the list reads "Latin", template 3,
// template 5 and the ones after it.
TStartProblem TemplateLibraryProblem(const TTemplateLibraryRead& aRead) {
    const bool kept = !aRead.KeptCopy.isEmpty();
    // Nothing from the first template on was read, so there is no list to give and the text speaks
    // of the whole library.
    if (aRead.UnreadFrom == 1)
        return {TStartProblem::spTemplatesUnreadable,
                kept ? FormatSnippet(SLibraryUnread, {aRead.KeptCopy})
                     : GetSnippetText(SLibraryUnreadLost)};
    QStringList templates;
    for (const TUnreadTemplate& unread : aRead.Unread)
        templates << (unread.Name.isEmpty() ? FormatSnippet(STemplateNumber, {unread.Number})
                                            : u'"' + unread.Name + u'"');
    if (aRead.UnreadFrom > 1) templates << FormatSnippet(STemplatesFrom, {aRead.UnreadFrom});
    const QString list = templates.join(QStringLiteral(", "));
    return {TStartProblem::spTemplatesUnreadable,
            kept ? FormatSnippet(STemplatesUnread, {list, aRead.KeptCopy})
                 : FormatSnippet(STemplatesUnreadLost, {list})};
}

QString StartProblemText(const TStartProblem& aProblem) {
    switch (aProblem.Step) {
        case TStartProblem::spService:
            return FormatSnippet(SServiceFailed, {aProblem.Detail});
        case TStartProblem::spFontData:
            return FormatSnippet(SFontDataFailed, {aProblem.Detail});
        case TStartProblem::spUnicodeData:
            return FormatSnippet(SUnicodeDataFailed, {aProblem.Detail});
        case TStartProblem::spSettingsUnreadable:
            return aProblem.Detail.isEmpty() ? GetSnippetText(SSettingsLost)
                                             : FormatSnippet(SSettingsKept, {aProblem.Detail});
        case TStartProblem::spTemplatesUnreadable:
            // Already a full sentence, worded when TemplateLibraryProblem ran; a language chosen
            // after that does not change it.
            return aProblem.Detail;
    }
    // Reached just by a Step outside the enumerators: the bare detail is returned rather than
    // nothing.
    return aProblem.Detail;
}

TProgramServices::TProgramServices(const TProgramServicesOptions& aOptions) {
    // Both registrations come before Initialize, which starts what has been registered by then.
    RegisterCoreServices();
    RegisterLayoutLookups();
    TUnitInitializer::Initialize();
    // Failures are collected, not thrown: the constructor goes on, so callers must look at
    // StartProblems to learn of them.
    for (const QString& failure : TUnitInitializer::StartFailures())
        fStartProblems.push_back({TStartProblem::spService, failure});
    StartLanguageManager();
    if (aOptions.FontData) {
        fFontData = std::make_unique<TProgramFontData>();
        for (const QString& error : fFontData->ResourceErrors())
            fStartProblems.push_back({TStartProblem::spFontData, error});
        if (!fFontData->UnicodeDataError().isEmpty())
            fStartProblems.push_back({TStartProblem::spUnicodeData, fFontData->UnicodeDataError()});
    }
    if (aOptions.Settings) {
        // Into the process's one settings object, which the engine reads too;
        // a start after another starts from the defaults.
        fSettings = &ProgramSettings();
        *fSettings = TAppSettings();
        const TAppSettings::TLoadResult load = fSettings->LoadFromFile();
        if (load.Unreadable)
            fStartProblems.push_back({TStartProblem::spSettingsUnreadable, load.KeptCopy});
    }
    // Must follow the settings, whose Language it reads; without them fSettings is null and
    // English is asked for.
    if (aOptions.Languages)
        LoadProgramLanguages(fSettings ? fSettings->Language : QStringLiteral("en"));
}

// The object belongs to fFontData: the pointer must not be used after Finish, from when on this
// returns nullptr.
TdmGlobalNon* TProgramServices::GlobalData() const {
    return fFontData ? &fFontData->GlobalData() : nullptr;
}

Tdm* TProgramServices::dm() const {
    return fFontData ? &fFontData->dm() : nullptr;
}

TProgramServices::~TProgramServices() {
    Finish();
}

void TProgramServices::Finish() {
    // The flag is set before the work, so the destructor's call after an explicit Finish returns
    // at once and nothing is finalized twice.
    if (fFinished) return;
    fFinished = true;
    TUnitInitializer::Finalize();
    // Just the pointer is dropped: the settings object is the process's own and outlives this one,
    // while the font data is owned here and freed.
    fSettings = nullptr;
    fFontData.reset();
}

void LoadProgramLanguages(const QString& aLanguage) {
    TLanguageManager& manager = LanguageManager();
    manager.InitCollect(QString(), QString());
    manager.Load(ProgramLanguageFolders());
    // Chosen last, once the folders' languages are loaded to choose from.
    manager.TrySetLang(aLanguage, false);
}

}  // namespace qm
