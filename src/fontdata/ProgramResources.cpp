#include "fontdata/ProgramResources.h"

#include "core/resources/InlineResourceGroup.h"
#include "fontdata/unicode/ArabicJoiningAndMirroring.h"
#include "fontdata/unicode/UnicodeNames.h"
#include "fontdata/unicode/UnicodeScripts.h"
#include "fontdata/unicode/UnicodeStartupData.h"

static void InitAccentsResource() {
    Q_INIT_RESOURCE(accents);
}

namespace qm {

namespace {

const char kAccentsBundle[] = ":/accents/accents.bundle";

}  // namespace

Tdm::Tdm() : fAccents(std::make_unique<TorvResourceGroupInline>()) {
    InitAccentsResource();
    fAccents->LoadFromResourceFile(QString::fromLatin1(kAccentsBundle));
    DataModuleCreate();
}

Tdm::~Tdm() = default;

void Tdm::DataModuleCreate() {
    if (!UnicodeNames || !UnicodeScripts) return;
    try {
        FillUnicodeDataFromResources(*UnicodeNames, *UnicodeScripts, UnicodeArabicShaping);
    } catch (...) {
    }
}

}  // namespace qm
