#include "template/ProgramServices.h"

#include "core/CoreServices.h"
#include "core/UnitInitializer.h"
#include "core/language/LanguageManager.h"
#include "core/settings/AppSettings.h"
#include "fontdata/GlobalFontData.h"
#include "fontdata/ProgramResources.h"
#include "layout/lookups/LookupRegistry.h"

namespace qm {

TProgramServices::TProgramServices(const TProgramServicesOptions& aOptions) {
    RegisterCoreServices();
    RegisterLayoutLookups();
    TUnitInitializer::Initialize();
    StartLanguageManager();
    if (aOptions.FontData) {
        // The global objects first: the data module fills the Unicode names and
        // scripts only when they exist.
        fGlobalData = std::make_unique<TdmGlobalNon>();
        fDm = std::make_unique<Tdm>();
    }
    if (aOptions.Settings) {
        fSettings = std::make_unique<TAppSettings>();
        fSettings->LoadFromFile();
    }
    if (aOptions.Languages)
        LoadProgramLanguages(fSettings ? fSettings->Language : QStringLiteral("en"));
}

TProgramServices::~TProgramServices() {
    Finish();
}

void TProgramServices::Finish() {
    if (fFinished) return;
    fFinished = true;
    TUnitInitializer::Finalize();
    fSettings.reset();
    fDm.reset();
    fGlobalData.reset();
}

void LoadProgramLanguages(const QString& aLanguage) {
    TLanguageManager& manager = LanguageManager();
    manager.InitCollect(QString(), QString());
    manager.Load(ProgramLanguageFolders());
    manager.TrySetLang(aLanguage, false);
}

}  // namespace qm
