#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/desktop/ShellHooks.h"
#include "core/language/Snippets.h"
#include "core/language/TranslationRepository.h"
#include "core/language/Translations.h"
#include "rtl/Format.h"

namespace qm {

using TLangChangeListenerMethod = std::function<void(const QString& aLang)>;
// One caption per button of a set, in the order of TMsgDlgBtn.
using TButtonCaptions = QStringList;

// The snippet of each message-dialog button, indexed by TMsgDlgBtn.
const TSnippetRec& ButtonSnippet(TMsgDlgBtn aButton);

// The translation engine: the loaded language files, the chosen language, and
// the lookup of snippets and element texts in it.
//
// Loading, choosing a language and the subscriber list belong to the main thread.
// Snippet and text lookups are safe from any thread: loaded translations are never
// changed, the chosen ones are swapped under a lock, and collecting for
// translators takes the repository's own lock.
class TLanguageManager {
public:
    TLanguageManager();
    ~TLanguageManager();
    TLanguageManager(const TLanguageManager&) = delete;
    TLanguageManager& operator=(const TLanguageManager&) = delete;

    // Loads every "lang.*" file of the folder (a file or a Qt resource folder
    // ":/..."; an empty path or a missing folder gives none) and builds the
    // language list: sorted by description, with the built-in English entry when
    // no file loaded and the "auto" entry first.
    void Load(const QString& aPath);
    // The same over several folders; a locale of three or more characters that an
    // earlier file already gave is skipped.
    void Load(const QStringList& aPaths);

    // Chooses a language ("auto" follows the user's locale); true when a
    // translation for it exists. Then applies the choice: the right-to-left mode
    // when UpdateBiDi is on, and PerformGlobalLocalization, at once (aSync false)
    // or from the main thread's queue after the caller has returned (aSync true).
    bool TrySetLang(const QString& aLang, bool aSync);
    // Relocalises every window of the program (through the walk the shell
    // installs), then tells every subscriber, in subscription order, about the
    // language.
    void PerformGlobalLocalization();
    // The shell's walk over its windows; an empty function removes it.
    void SetWindowLocalizer(std::function<void()> aWalk) { fWindowLocalizer = std::move(aWalk); }

    // aOwner identifies the subscription for Unsubscribe, which removes the first
    // one of that owner.
    void Subscribe(const void* aOwner, TLangChangeListenerMethod aMethod);
    void Unsubscribe(const void* aOwner);

    QString GetSnippet(const TSnippetRec& aSnippet);
    QString GetSnippet(const QString& aCategory, const QString& aSnippet);
    QString GetNumberSnippet(const TNumberSnippetRec& aSnippet, int aNumber);
    TButtonCaptions GetCustomButtonCaptions(const TMsgDlgButtons& aButtons);
    // The text of exactly this key in the translation of aLang; no fall-back.
    bool TryGetText(const QString& aLang, const QString& aElement, QString& aText) const;
    bool TryGetText(const QString& aElement, QString& aText) const;

    // The entry a component named aName under aPrefix takes its texts from:
    // the chosen country's, then the language's, then the English translation,
    // each with the "Globals." fall-back; nullptr for none. Main thread only: in
    // the bracket language the entry is a scratch copy that the next call reuses.
    const TDetailedTranslationItem* FindElementTranslation(const QString& aPrefix,
                                                           const QString& aName);

    // Developer hooks kept for the translators' tools.
    void InitCollect(const QString& aFolderDevSrc, const QString& aFolderDevDst);
    void BeginInterception() {}
    void EndInterception() {}

    QString Lang() const;
    std::shared_ptr<const TTranslations> Translations() const;
    bool Collect() const { return fCollect; }
    void SetCollect(bool aValue) { fCollect = aValue; }
    bool UpdateBiDi() const { return fUpdateBiDi; }
    void SetUpdateBiDi(bool aValue) { fUpdateBiDi = aValue; }
    TTranslationRepository& Collector() { return fCollector; }

    // Sets the application's layout direction; called with UpdateBiDi on.
    std::function<void(bool aRightToLeft)> OnBiDiModeChange;

private:
    // What lookups read. A choice is never changed once made: choosing or loading
    // makes a new one and swaps the pointer under the lock, so a lookup holds its
    // choice (and the translations it points into) for as long as it reads it.
    struct TChoice {
        std::shared_ptr<const TTranslations> Translations;
        const TTranslation* Country = nullptr;
        const TTranslation* Language = nullptr;
        const TTranslation* English = nullptr;
        QString Lang;
    };

    std::shared_ptr<const TChoice> Choice() const;
    // A choice of aLang (the locale aLocale) in aTranslations; a locale without a
    // translation keeps aKeptLang.
    static std::shared_ptr<const TChoice> MakeChoice(std::shared_ptr<const TTranslations> aList,
                                                     const QString& aLang, const QString& aLocale,
                                                     const QString& aKeptLang);
    // The entry of a snippet key in the translation lookups of snippets use.
    static const TDetailedTranslationItem* FindSnippetEntry(const TChoice& aChoice,
                                                            const QString& aKey,
                                                            const TTranslation** aFoundIn);
    void ApplyLanguage(bool aRightToLeft);
    void WaitForPendingApply();

    mutable std::mutex fChoiceLock;
    std::shared_ptr<const TChoice> fChoice;

    std::atomic<bool> fUpdateBiDi{false};
    std::atomic<bool> fCollect{true};
    TTranslationRepository fCollector;
    TDetailedTranslationItem fStealthItem;

    struct TSubscription {
        const void* Owner;
        TLangChangeListenerMethod Method;
    };
    std::vector<TSubscription> fSubscribers;
    std::function<void()> fWindowLocalizer;

    std::thread fPendingApply;
    std::atomic<bool> fPendingApplyDone{true};
};

// The folders the program's language files come from: "Lang" beside the program
// when present, then the files the program carries.
QStringList ProgramLanguageFolders();

// The process-wide manager, created on first use.
TLanguageManager& LanguageManager();
// Creates the manager and makes RegisterSnippet of the lower layers collect into
// it. main() calls it once at start.
void StartLanguageManager();

// GetSnippet of the process-wide manager.
QString GetSnippetText(const TSnippetRec& aSnippet);
// The translated text formatted with the arguments; when that raises, the English
// text formatted; when that raises too, "FormatError".
QString FormatSnippet(const TSnippetRec& aSnippet, const TVarRecs& aArgs);

// The user's locale as "de-DE"; empty when the system names none ("C", "POSIX").
QString GetUserLocaleName();
// Replaces the system's answer (tests); an empty function restores it.
void SetUserLocaleNameProvider(std::function<QString()> aProvider);

}  // namespace qm
