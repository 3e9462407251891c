#pragma once

#include <QString>
#include <cstdint>
#include <functional>

class QFile;

namespace qm {

// The private folder of this run that holds the page files: created on first
// use, readable by its user only (0700), removed with what is left in it at
// the end of the process or by RemoveRunFolder. Page files hold handwriting
// and a signature.
class TPageFolder {
public:
    // The folder's path; created when needed. Raises EFCreateError when no
    // folder can be made.
    static QString Path();
    // Removes the folder and its files; the next Path makes a new one.
    static void RemoveRunFolder();
    // Creates a new page file "QM<n>.png" (n from 10000 to 89999) that did not
    // exist (a link of that name counts as taken), readable and writable by
    // its user only, opens aFile on it for writing and returns its name.
    // Raises EFCreateError after a bounded number of names that were taken.
    static QString CreatePageFile(QFile& aFile);
    // The source of n; an empty function restores the random one. For tests.
    static void SetNameSource(std::function<int32_t()> aSource);
    // How many names CreatePageFile tries before it gives up.
    static constexpr int kNameTries = 1000;
};

}  // namespace qm
