#pragma once

#include <QString>

namespace qm {

// The desktop's plain-text clipboard. Main thread only, with a GUI application
// running (the offscreen platform keeps a clipboard of its own in the process).
// False when the clipboard holds no text; aText is then empty.
bool ClipboardGetText(QString& aText);
void ClipboardSetText(const QString& aText);

}  // namespace qm
