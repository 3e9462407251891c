#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace qm {

class TTranslationRepository;

// Language files made from the repository, all in the language-file format.
// Every one leaves out ignored elements and the repository's exclusions.
// Element names become file keys as the language manager looks them up: in
// snippet names every space and "=" turns into ".".

// Writes "lang." + locale for every language definition that is Default (the
// collected texts) or Included (its translations; untranslated texts are left
// out, so the program falls back to English for them). Returns the files.
QStringList DeployLanguageFiles(const TTranslationRepository& aRepository, const QString& aFolder);

// For every Included language, writes "todo." + locale with the English text of
// each used property that has no translation in it yet (a number snippet with
// as many plural forms as the language needs, translated ones pre-filled), and
// an empty "done." + locale beside it unless that exists: a translator's work
// is never overwritten. A language without anything to do gets no files.
// Returns the todo files.
QStringList ExportTodoFiles(const TTranslationRepository& aRepository, const QString& aFolder);

// Reads a translator's "done." + locale (the locale is the file name's; a
// "_meta.locale" in the file must agree) into the repository's translations.
// Keys the repository does not know and empty texts are skipped; a locale
// without a definition gets one in the state Dangling. Raises when the file
// cannot be read, changing nothing. Returns how many texts were stored.
int ImportDoneFile(TTranslationRepository& aRepository, const QString& aFileName);
// Every "done.*" file of the folder.
int ImportDoneFiles(TTranslationRepository& aRepository, const QString& aFolder);

// The width a text takes on screen, in the unscaled units in which the
// repository records control sizes.
using TTextWidthFunction = std::function<double(const QString& aText)>;
// Measures with the application's font; needs a QGuiApplication.
TTextWidthFunction ApplicationFontTextWidth();

// Writes "lang.nofit": the texts of the Default and Included languages that are
// wider than their control. Checked are the text, the prompt and each item of
// elements with a recorded width and without word wrap (a wrapping control
// breaks lines, so its width alone does not decide); a text of several lines
// counts its widest line. Each entry's key is the locale, ":" and the file key,
// so one file serves every language; the file has no locale, so the language
// manager never loads it as a language. Returns the number of texts listed.
int ExportNoFit(const TTranslationRepository& aRepository, const QString& aFolder,
                const TTextWidthFunction& aMeasure);

}  // namespace qm
