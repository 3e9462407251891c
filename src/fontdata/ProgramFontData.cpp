#include "fontdata/ProgramFontData.h"

#include "fontdata/GlobalFontData.h"
#include "fontdata/ProgramResources.h"

namespace qm {

// The global objects first: the data module fills the Unicode data only when
// they exist.
TProgramFontData::TProgramFontData()
    : fGlobalData(std::make_unique<TdmGlobalNon>()), fDm(std::make_unique<Tdm>()) {}

TProgramFontData::~TProgramFontData() {
    fDm.reset();
    fGlobalData.reset();
}

QStringList TProgramFontData::ResourceErrors() const {
    QStringList errors = fGlobalData->LoadErrors();
    if (!fDm->AccentsError().isEmpty()) errors << fDm->AccentsError();
    return errors;
}

QString TProgramFontData::UnicodeDataError() const {
    return fDm->UnicodeDataError();
}

}  // namespace qm
