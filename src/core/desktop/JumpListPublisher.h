#pragma once

#include <QString>

#include "core/ObjectEx.h"
#include "rtl/Exceptions.h"

namespace qm {

class TTaskBarJumpList;

QM_DECLARE_EXCEPTION(EComTaskbarJumpList, Exception);

// Hands a jump list to the desktop.
class TComTaskbarJumpList : public TObjectEx {
public:
    explicit TComTaskbarJumpList(TTaskBarJumpList* aJumpList);
    ~TComTaskbarJumpList() override;

    // Builds and commits the desktop's list. Failures are swallowed: the
    // program never sees them.
    void Commit();

    int32_t GetLogTag() const override;
    void RaiseException(const QString& aMessage) const override;

private:
    void CommitSteps();

    TTaskBarJumpList* fJumpList;
};

// The desktop's application ID of this process, through the taskbar backend.
// True when the desktop offers application IDs.
bool LoadAppUserModelIDFunctions();
// "<unknown>" when the desktop has none or fails.
QString GetAppUserModelID();
bool SetAppUserModelID(const QString& aID);

}  // namespace qm
