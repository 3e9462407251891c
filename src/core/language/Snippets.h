#pragma once

#include <QString>

#include "core/desktop/ShellHooks.h"

namespace qm {

// A text built in code: its name in the language files and its English text.
// The same record the lower layers hand to RegisterSnippet.
using TSnippetRec = TSnippet;

// A text that depends on a count: English for the count 1 and for every other.
struct TNumberSnippetRec {
    QString Name;
    QString Text0;
    QString Text1;
};

}  // namespace qm
