#pragma once

#include <QString>
#include <cstdint>

namespace qm {

// Puts a font file where fontconfig finds it, for the user or for everybody,
// and has fontconfig take it in. The installer program runs it, for "all users"
// started through pkexec as root on arguments a user chose, so it trusts
// nothing: the source must be a regular font file of sound size, the target is
// a fixed folder and a sanitised name, and an existing file is never replaced.
class TFontInstaller {
public:
    // Larger files are refused before they are read.
    static constexpr int64_t kMaximumFontFileSize = 64 * 1024 * 1024;

    // The folder of fonts installed for everybody.
    static QString SystemFontFolder();
    // $XDG_DATA_HOME/fonts, by default ~/.local/share/fonts.
    static QString UserFontFolder();
    // The file name a font of aFullFontName is installed under, before ".ttf"
    // and " (n)" are added: ValidFileName of the name, and further no
    // backslash, no control character, no leading dot and at most 200 bytes.
    static QString InstalledFileName(const QString& aFullFontName);

    // Copies aFontFile into aFolder (created when missing) as
    // InstalledFileName, made unique with " (n)", mode 0644, in one step, then
    // runs fc-cache on the folder; with aCleanEnvironment it runs it with a
    // fixed PATH and nothing else of this process's environment. Returns the
    // file written. Raises Exception with a one-line reason; nothing is left
    // in the folder then.
    // With aReplace, a file installed before under the name this font gets
    // (InstalledFileName, with or without " (n)", a regular file directly in
    // aFolder), the copy takes that file's place in one step instead: the
    // font keeps its file name, and a failure leaves the old file whole. Any
    // other aReplace is refused.
    static QString Install(const QString& aFontFile, const QString& aFullFontName,
                           const QString& aFolder, bool aCleanEnvironment,
                           const QString& aReplace = QString());
};

}  // namespace qm
