/*
 * Joins QFrame and TLocalizedWindow as lkFrame, whose translation keys start with Frames.
 */
#include "app/forms/OVBaseFrame.h"

namespace qm {

TOVBaseFrame::TOVBaseFrame(QWidget* aParent) : QFrame(aParent), TLocalizedWindow(this, lkFrame) {}

TOVBaseFrame::~TOVBaseFrame() = default;

}  // namespace qm
