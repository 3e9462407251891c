#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace qm {

class TAppSettings;
class Tdm;
class TdmGlobalNon;
class TProgramFontData;
struct TTemplateLibraryRead;

// What a process brings up besides its core services.
struct TProgramServicesOptions {
    // The global font data and the program's data module (TProgramFontData): the
    // Unicode data filled from the files the program carries, the accent marks.
    bool FontData = true;
    // The settings, read from "settings.json" into the process's one settings
    // object (ProgramSettings), which every reader of a setting reads.
    bool Settings = true;
    // The language files (the "Lang" folder beside the program, then the carried
    // ones), with the settings' language chosen (English without settings).
    bool Languages = true;
};

// A step of the start that failed; each is logged when it happens.
struct TStartProblem {
    enum TStep {
        // A process service did not start.
        spService,
        // A resource of the global font data or the program's data module (the
        // code pages, the accent marks) did not load.
        spFontData,
        // The Unicode data (names, scripts, blocks) did not load.
        spUnicodeData,
        // The settings file could not be read: the defaults are used, and
        // Detail names the copy kept of it (empty when none could be kept).
        spSettingsUnreadable,
        // The template library could not be read whole: Detail is the text
        // that tells which templates are missing and where the file was kept,
        // made by TemplateLibraryProblem.
        spTemplatesUnreadable,
    };
    TStep Step;
    QString Detail;
};

// What the user reads of a start problem, in the chosen language.
QString StartProblemText(const TStartProblem& aProblem);
// The start problem of a template library that was not read whole.
TStartProblem TemplateLibraryProblem(const TTemplateLibraryRead& aRead);

// The start of every process of the program, in one place: the program, the
// headless runs and the test programs construct one on the main thread before
// anything else and destroy it last. In order: the core services and the layout
// lookup classes registered, the core services started, the language manager,
// the font data and the data module, the settings and the language files.
// Destroying it (or Finish) ends the services in reverse order; the settings are
// not saved here: whoever changed them saves them.
class TProgramServices {
public:
    explicit TProgramServices(const TProgramServicesOptions& aOptions = {});
    ~TProgramServices();
    TProgramServices(const TProgramServices&) = delete;
    TProgramServices& operator=(const TProgramServices&) = delete;

    // The settings (ProgramSettings, loaded from the file); nullptr when the
    // options asked for none.
    TAppSettings* Settings() const { return fSettings; }
    // The global font data and the data module; nullptr when the options
    // asked for no font data.
    TdmGlobalNon* GlobalData() const;
    Tdm* dm() const;
    // The steps of the start that failed, in the order they ran.
    const std::vector<TStartProblem>& StartProblems() const { return fStartProblems; }

    // Ends the services now (also done by the destructor); safe to call twice.
    void Finish();

private:
    std::unique_ptr<TProgramFontData> fFontData;
    TAppSettings* fSettings = nullptr;
    std::vector<TStartProblem> fStartProblems;
    bool fFinished = false;
};

// The language files of the program (the "Lang" folder beside it, then the
// carried ones) loaded into the language manager and aLanguage chosen, as the
// start does.
void LoadProgramLanguages(const QString& aLanguage);

}  // namespace qm
