#pragma once

#include <functional>

#include "rtl/IniFiles.h"

namespace qm {

class TMemIniFileEx;
using TOnMemIniFileChanged = std::function<void(TMemIniFileEx* Sender)>;

// The in-memory INI file of the export settings, with an update bracket and a
// change event. Writes to the section "temp" (exactly so spelled) never notify:
// that section holds scratch values that are no change of the settings.
class TMemIniFileEx : public TMemIniFile {
public:
    using TMemIniFile::TMemIniFile;

    TOnMemIniFileChanged OnChange() const { return fOnChange; }
    void SetOnChange(TOnMemIniFileChanged aValue) { fOnChange = std::move(aValue); }
    int32_t UpdateCount() const { return fUpdateCount; }

    virtual void DoChange();
    virtual void BeginUpdate();
    // Closing the outermost bracket notifies once, whatever was written inside.
    virtual void EndUpdate();
    virtual void EndUpdateNoNotify();

    void WriteString(const QString& aSection, const QString& aIdent,
                     const QString& aValue) override;

private:
    int32_t fUpdateCount = 0;
    TOnMemIniFileChanged fOnChange;
};

}  // namespace qm
