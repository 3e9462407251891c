#include "fontdata/ProgramResources.h"

#include "core/crash/LogCollector.h"
#include "core/resources/InlineResourceGroup.h"
#include "fontdata/unicode/UnicodeBlocks.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "fontdata/unicode/UnicodeStartupData.h"
#include "rtl/Exceptions.h"

static void InitAccentsResource() {
    Q_INIT_RESOURCE(accents);
}

namespace qm {

namespace {

const char kAccentsBundle[] = ":/accents/accents.bundle";

}  // namespace

Tdm::Tdm(TUnicodeDataLoader aLoader)
    : fAccents(std::make_unique<TorvResourceGroupInline>()),
      fLoader(aLoader ? std::move(aLoader)
                      : TUnicodeDataLoader([](const TUnicodeDataTargets& aTargets) {
                            FillUnicodeDataFromResources(aTargets);
                        })) {
    InitAccentsResource();
    try {
        fAccents->LoadFromResourceFile(QString::fromLatin1(kAccentsBundle));
    } catch (const Exception& e) {
        fAccentsError = QStringLiteral("The accent marks could not be loaded: %1").arg(e.Message());
        TLogCollector::LogError(fAccentsError);
    }
    DataModuleCreate();
}

Tdm::~Tdm() = default;

void Tdm::DataModuleCreate() {
    if (!UnicodeNames || !UnicodeScripts) return;
    QString reason;
    try {
        fLoader(GlobalUnicodeData());
        if (!UnicodeNames->IsEmpty() && !UnicodeScripts->IsEmpty() &&
            (UnicodeBlocks == nullptr || !UnicodeBlocks->IsEmpty()))
            return;
        reason = QStringLiteral("no data was found.");
    } catch (const Exception& e) {
        reason = e.Message();
    } catch (const std::exception& e) {
        reason = QString::fromLocal8Bit(e.what());
    }
    fUnicodeDataError =
        QStringLiteral("The Unicode names and scripts could not be loaded: %1").arg(reason);
    TLogCollector::LogError(fUnicodeDataError);
}

}  // namespace qm
