#pragma once

class QWidget;

namespace qm {

class TQuillmarkDocument;
struct TKernAutoKernSettings;

// Add Kerning and Remove Kerning on the document's font. Adding runs the
// optical kerning pass under the progress dialog with the document's kerning
// settings and replaces the font's own kerning lookup; removing clears every
// feature of the font.
class TKerningCommand final {
public:
    TKerningCommand(TQuillmarkDocument& aDocument, QWidget* aOwner);

    void Add();
    // True when the pass ran to its end and the font took its lookup; a
    // symbol font is refused with a message.
    bool AutoKern(const TKernAutoKernSettings& aSettings);
    void Remove();

private:
    TQuillmarkDocument& fDocument;
    QWidget* fOwner;
};

}  // namespace qm
