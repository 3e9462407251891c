#pragma once

#include <QFrame>

#include "app/localization/LocalizedWindow.h"

namespace qm {

// The base of every frame: a part of a window that translates itself as its own
// root (Frames.<Class>.<name>), wherever it is placed.
class TOVBaseFrame : public QFrame, public TLocalizedWindow {
    Q_OBJECT
public:
    explicit TOVBaseFrame(QWidget* aParent = nullptr);
    ~TOVBaseFrame() override;
};

}  // namespace qm
