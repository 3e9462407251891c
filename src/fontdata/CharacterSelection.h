#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "fontdata/NumericLists.h"
#include "rtl/Exceptions.h"

namespace qm {

QM_DECLARE_EXCEPTION(ECharacterSelectionException, Exception);

// The code points a template covers, in the order the user gave them.
// Text form: values separated by commas or blanks, each decimal, hexadecimal
// after "$" or "0x", or bare hexadecimal when the user's value style is
// hexadecimal without prefix; ranges written first "-" last.
class TCharacterSelection : public TIntegerList {
public:
    // Parses aInput; raises ECharacterSelectionException with the message of
    // the first error. The values read before the error stay.
    void AssignCharactersEx(const QString& aInput);
    // The same parse; False when it found an error.
    bool TryAssignCharactersEx(const QString& aInput);
    // The code point of every character above U+0020, surrogate pairs joined.
    void AssignStringEx(const QString& aInput, bool aIsSymbol);
    // The text form in the user's value style (sorted first when aSort): runs of three or more
    // consecutive values as ranges, items joined by ", ".
    QString ToStringEx(bool aSort);

    void SortByValue();
    // Removes every repeat of an earlier value, keeping the first occurrences
    // in their order; returns how many were removed.
    qsizetype RemoveDuplicates();
    // Sorts and removes adjacent repeats; returns how many were removed.
    qsizetype SortAndRemoveDuplicates();
    // Sorts both selections, then compares them.
    bool MatchesEx(TCharacterSelection& aList);

private:
    // The error message, empty when the text was read whole.
    QString ParseCharacters(const QString& aText);
    // Keeps only aKept; returns how many items went.
    qsizetype ReplaceItems(const std::vector<int32_t>& aKept);
};

// The text that shows a code point. For a symbol font the private-use
// characters U+F020..U+F07E show as the ASCII characters they stand for.
QString CodepointToDisplayString(bool aIsSymbol, int64_t aCodepoint);

}  // namespace qm
