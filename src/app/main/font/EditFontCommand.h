#pragma once

namespace qm {

class TQuillmarkDocument;
class TSaveFontCommand;

// Edit with Glyphora: the saved font opened in the maker's font editor. The
// editor's download is offered when it is not installed, the save when the
// font has no file yet or changed since its save (a save that does not happen
// stops the edit), and the editor's upgrade when it is too old for a web font.
class TEditFontCommand final {
public:
    TEditFontCommand(TQuillmarkDocument& aDocument, TSaveFontCommand& aSave);

    void Execute();

private:
    TQuillmarkDocument& fDocument;
    TSaveFontCommand& fSave;
};

}  // namespace qm
