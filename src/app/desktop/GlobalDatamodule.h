#pragma once

#include <memory>

namespace qm {

class TTaskBarJumpList;

// The program's identity on the taskbar: its application ID
// "Orvanta.Quillmark.9" and its jump list (recent items and one task). Created
// once by the program's start, after the taskbar backend is installed.
class TdmGlobal {
public:
    TdmGlobal();
    ~TdmGlobal();
    TdmGlobal(const TdmGlobal&) = delete;
    TdmGlobal& operator=(const TdmGlobal&) = delete;

    TTaskBarJumpList& JumpList() const { return *fJumpList; }

private:
    void SetupJumpList();

    std::unique_ptr<TTaskBarJumpList> fJumpList;
};

}  // namespace qm
