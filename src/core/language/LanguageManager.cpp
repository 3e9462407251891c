/*
 * Keeps the program's language as one immutable choice object, which Load and TrySetLang replace
 * as a whole under fChoiceLock. Lookups on other threads take a shared pointer to that object and
 * read it without a lock. A snippet is sought in the chosen translation, then in English, and
 * finally falls back to the text in its own record. TrySetLang also applies the choice, first the
 * layout direction, then the window walk, then the subscribers, either directly or through a
 * helper thread that hands the step to the main thread. Load only swaps the data, so windows
 * change their texts at the next TrySetLang or PerformGlobalLocalization.
 */
#include "core/language/LanguageManager.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include "core/crash/ExceptionHandler.h"
#include "core/system/SystemUtils.h"
#include "core/threading/MainThread.h"

// Stands outside the namespace because Q_INIT_RESOURCE declares an external function, which would
// otherwise be looked for inside qm and fail to link.
static void InitLocalizationResource() {
    Q_INIT_RESOURCE(localization);
}

namespace qm {

namespace {

// Indexed directly by TMsgDlgBtn, so the order must follow the enum from mbYes to mbClose; a row
// out of place gives a button another one's caption.
const TSnippetRec kButtonSnippets[] = {
    {QStringLiteral("GlobalMsgDlgYes"), QStringLiteral("&Yes")},
    {QStringLiteral("GlobalMsgDlgNo"), QStringLiteral("&No")},
    {QStringLiteral("GlobalMsgDlgOK"), QStringLiteral("OK")},
    {QStringLiteral("GlobalMsgDlgCancel"), QStringLiteral("Cancel")},
    {QStringLiteral("GlobalMsgDlgAbort"), QStringLiteral("&Abort")},
    {QStringLiteral("GlobalMsgDlgRetry"), QStringLiteral("&Retry")},
    {QStringLiteral("GlobalMsgDlgIgnore"), QStringLiteral("&Ignore")},
    {QStringLiteral("GlobalMsgDlgAll"), QStringLiteral("&All")},
    {QStringLiteral("GlobalMsgDlgNoToAll"), QStringLiteral("N&o to All")},
    {QStringLiteral("GlobalMsgDlgYesToAll"), QStringLiteral("Yes to &All")},
    {QStringLiteral("GlobalMsgDlgHelp"), QStringLiteral("&Help")},
    {QStringLiteral("GlobalMsgDlgClose"), QStringLiteral("&Close")},
};

// Pseudo language that makes the source of a text visible: texts found in the English translation
// appear in brackets, snippets without an entry between exclamation marks.
const QString kBracketLang = QStringLiteral("[--]");
const QString kEnglish = QStringLiteral("en");

std::mutex gLocaleLock;

// The function-local static is built on first use, so a call during static initialisation finds it
// ready. Callers hold gLocaleLock while they use the reference.
std::function<QString()>& LocaleProvider() {
    static std::function<QString()> provider;
    return provider;
}

// Spaces and "=" of a snippet name become "." in its key.
QString SnippetKeyName(const QString& aName) {
    // FileKey in TranslationExports.cpp makes the same replacements when it writes the files; the
    // two must change together or lookups miss the exported keys. "Main.Open File" becomes
    // "Main.Open.File".
    QString name = aName;
    name.replace(u' ', u'.').replace(u'=', u'.');
    return name;
}

QString UserLocale() {
    // A provider's answer comes back from GetUserLocaleName as it is, so "de_DE" is brought to
    // "de-DE" here.
    QString locale = GetUserLocaleName();
    locale.replace(u'_', u'-');
    return locale;
}

QString Bracketed(const QString& aText) {
    return u'[' + aText + u']';
}

QStringList Bracketed(const QStringList& aList) {
    QStringList result;
    for (const QString& text : aList)
        result.append(Bracketed(text));
    return result;
}

}  // namespace

const TSnippetRec& ButtonSnippet(TMsgDlgBtn aButton) {
    return kButtonSnippets[aButton];
}

// Starts on an empty list with "en" as both the requested and the kept language, so Lang is "en"
// and snippets give their built-in text until Load runs. The button snippets are collected here
// once, whether or not any dialog asks for them.
TLanguageManager::TLanguageManager()
    : fChoice(MakeChoice(std::make_shared<TTranslations>(), kEnglish, kEnglish, kEnglish)) {
    fStealthItem.fElement = QStringLiteral("Stealth");
    fStealthItem.fText = QStringLiteral("[====]");
    for (const TSnippetRec& snippet : kButtonSnippets)
        fCollector.CollectSnippet(snippet);
}

TLanguageManager::~TLanguageManager() {
    // The helper thread uses this object, and destroying a std::thread that is still joinable ends
    // the process.
    WaitForPendingApply();
}

std::shared_ptr<const TLanguageManager::TChoice> TLanguageManager::Choice() const {
    // The lock covers only the copy of the pointer; the copy then keeps the choice alive even when
    // another one replaces it.
    std::lock_guard lock(fChoiceLock);
    return fChoice;
}

std::shared_ptr<const TLanguageManager::TChoice> TLanguageManager::MakeChoice(
    std::shared_ptr<const TTranslations> aList, const QString& aLang, const QString& aLocale,
    const QString& aKeptLang) {
    auto choice = std::make_shared<TChoice>();
    // These are plain pointers into aList. They stay valid because the same object takes over the
    // shared pointer below.
    choice->Country = aList->FindByCountry(aLocale);
    choice->Language = aList->FindByLanguage(aLocale);
    choice->English = aList->FindByLanguage(kEnglish);
    // Keeps the code as requested, not the locale it led to: "auto" stays "auto" while Country and
    // Language may belong to de-DE. Load relies on this to ask for the user's locale again.
    choice->Lang = choice->Country || choice->Language ? aLang : aKeptLang;
    choice->Translations = std::move(aList);
    return choice;
}

QString TLanguageManager::Lang() const {
    return Choice()->Lang;
}

std::shared_ptr<const TTranslations> TLanguageManager::Translations() const {
    return Choice()->Translations;
}

void TLanguageManager::Load(const QString& aPath) {
    Load(aPath.isEmpty() ? QStringList() : QStringList{aPath});
}

void TLanguageManager::Load(const QStringList& aPaths) {
    auto list = std::make_shared<TTranslations>();
    for (const QString& path : aPaths) {
        if (path.isEmpty() || !QFileInfo(path).isDir()) continue;
        const QDir folder(path);
        // Sorting by name makes it predictable which file comes first, which matters because the
        // first one of a locale wins.
        for (const QString& name :
             folder.entryList({QStringLiteral("lang.*")}, QDir::Files, QDir::Name)) {
            auto translation = std::make_unique<TTranslation>();
            try {
                translation->LoadFromFile(folder.filePath(name));
            } catch (...) {
                // One unreadable file is left out and the rest still load.
                continue;
            }
            if (translation->Lang().isEmpty() || list->FindByCountry(translation->Lang())) continue;
            list->Add(std::move(translation));
        }
    }
    if (list->IsEmpty())
        list->Add(std::make_unique<TTranslation>(kEnglish, QStringLiteral("English")));
    // Both steps run before "auto" is inserted, so that entry is neither sorted among the
    // languages nor part of the progress calculation.
    list->SortByDescription();
    list->CalcProgress();
    list->Insert(0, std::make_unique<TTranslation>(
                        QStringLiteral("auto"),
                        Format(QStringLiteral("System language (%s)"), {UserLocale()})));

    // The language stays; it is looked up again in the new list.
    const QString lang = Lang();
    const QString locale = lang == QLatin1String("auto") ? UserLocale() : lang;
    // With lang as requested and as kept language, Lang comes out unchanged even when the new list
    // lacks it. All the work is done before the lock is taken, so lookups wait only for the swap.
    auto choice = MakeChoice(std::move(list), lang, locale, lang);
    std::lock_guard lock(fChoiceLock);
    fChoice = std::move(choice);
}

bool TLanguageManager::TrySetLang(const QString& aLang, bool aSync) {
    const QString locale = aLang == QLatin1String("auto") ? UserLocale() : aLang;
    const bool rightToLeft = locale == QLatin1String("ar") || locale == QLatin1String("he");
    const std::shared_ptr<const TChoice> current = Choice();
    auto choice = MakeChoice(current->Translations, aLang, locale, current->Lang);
    // Read here because the move below empties choice.
    const bool found = choice->Country || choice->Language;
    {
        // The inner block releases the lock before the language is applied.
        // PerformGlobalLocalization calls Lang, which takes the same non-recursive mutex and would
        // otherwise deadlock.
        std::lock_guard lock(fChoiceLock);
        fChoice = std::move(choice);
    }
    // The language is applied even when no translation was found; the result only tells the
    // caller.
    if (!aSync) {
        ApplyLanguage(rightToLeft);
        return found;
    }
    // Like a pool task that hands the step to the main thread: it runs once the
    // main thread serves its queue again, after the caller has returned.
    WaitForPendingApply();
    // Cleared before the thread starts. A true left from the previous run would send
    // WaitForPendingApply straight to join while the thread still needs the main thread.
    fPendingApplyDone = false;
    fPendingApply = StartThreadWithSignalStack([this, rightToLeft] {
        // An exception leaving a thread function would end the process through std::terminate.
        try {
            RunOnMainThread([this, rightToLeft] { ApplyLanguage(rightToLeft); });
        } catch (...) {
            // A window that failed to take the language is reported as any
            // worker's failure is; the caller has long returned.
            TExceptionHandler::HandleException(std::current_exception());
        }
        // Set on success and on failure alike, or the waiting loop would never end. The wake comes
        // second, so a main thread it rouses finds the flag already set.
        fPendingApplyDone = true;
        WakeMainThread();
    });
    return found;
}

void TLanguageManager::WaitForPendingApply() {
    if (!fPendingApply.joinable()) return;
    // A bare join would deadlock: the thread waits for the main thread to run ApplyLanguage, and
    // the main thread would wait for the thread. Serving the queue in between lets that step run.
    while (!fPendingApplyDone)
        CheckSynchronize(10);
    fPendingApply.join();
}

void TLanguageManager::ApplyLanguage(bool aRightToLeft) {
    // The direction comes first, so the window walk and the subscribers already run with it in
    // place.
    if (fUpdateBiDi && OnBiDiModeChange) OnBiDiModeChange(aRightToLeft);
    PerformGlobalLocalization();
}

void TLanguageManager::PerformGlobalLocalization() {
    if (fWindowLocalizer) fWindowLocalizer();
    const QString lang = Lang();
    // A listener may subscribe or unsubscribe while it is told.
    const std::vector<TSubscription> subscribers = fSubscribers;
    // Because of the copy, a listener removed during this round is still called if its turn had
    // not come, and one added now hears only of the next change.
    for (const TSubscription& subscription : subscribers)
        subscription.Method(lang);
}

void TLanguageManager::InitCollect(const QString&, const QString&) {
    PerformGlobalLocalization();
}

void TLanguageManager::Subscribe(const void* aOwner, TLangChangeListenerMethod aMethod) {
    fSubscribers.push_back({aOwner, std::move(aMethod)});
}

void TLanguageManager::Unsubscribe(const void* aOwner) {
    // Owners are compared by address only. One that subscribed twice must unsubscribe twice; the
    // return follows the erase at once because the iterator is no longer valid.
    for (auto it = fSubscribers.begin(); it != fSubscribers.end(); ++it)
        if (it->Owner == aOwner) {
            fSubscribers.erase(it);
            return;
        }
}

const TDetailedTranslationItem* TLanguageManager::FindSnippetEntry(const TChoice& aChoice,
                                                                   const QString& aKey,
                                                                   const TTranslation** aFoundIn) {
    // Only one of the two is searched: a key missing from the country's translation goes on to
    // English, not to the language's. FindElementTranslation differs and tries both.
    const TTranslation* chosen = aChoice.Country ? aChoice.Country : aChoice.Language;
    if (chosen)
        if (const auto* entry = chosen->FindTranslation(aKey)) {
            *aFoundIn = chosen;
            return entry;
        }
    if (aChoice.Lang != kEnglish && aChoice.English)
        if (const auto* entry = aChoice.English->FindTranslation(aKey)) {
            *aFoundIn = aChoice.English;
            return entry;
        }
    return nullptr;
}

QString TLanguageManager::GetSnippet(const TSnippetRec& aSnippet) {
    if (fCollect) fCollector.CollectSnippet(aSnippet);
    // Holding the pointer keeps the entry alive until its text has been copied into the result.
    const std::shared_ptr<const TChoice> held = Choice();
    const TChoice& choice = *held;
    const QString key = QStringLiteral("Snippets.") + SnippetKeyName(aSnippet.Name);
    if (choice.Lang == kBracketLang) {
        // For the button OK this gives the English entry's text in brackets, or "!OK!" when the
        // English translation has no such entry.
        const auto* entry = choice.English ? choice.English->FindTranslation(key) : nullptr;
        return entry ? Bracketed(entry->fText) : u'!' + aSnippet.Text + u'!';
    }
    const TTranslation* foundIn = nullptr;
    const auto* entry = FindSnippetEntry(choice, key, &foundIn);
    return entry ? entry->fText : aSnippet.Text;
}

QString TLanguageManager::GetSnippet(const QString& aCategory, const QString& aSnippet) {
    // Category "Main" and snippet "Open File" give the name "Main.Open File", the key
    // "Snippets.Main.Open.File" and the fallback text "Open File".
    return GetSnippet(TSnippetRec{aCategory + u'.' + aSnippet, aSnippet});
}

QString TLanguageManager::GetNumberSnippet(const TNumberSnippetRec& aSnippet, int aNumber) {
    if (fCollect) fCollector.CollectNumberSnippet(aSnippet);
    const std::shared_ptr<const TChoice> held = Choice();
    const TChoice& choice = *held;
    if (choice.Lang == kBracketLang) return u'!' + aSnippet.Text0 + u'!';
    const QString key = QStringLiteral("NumberSnippets.") + SnippetKeyName(aSnippet.Name);
    const TTranslation* foundIn = nullptr;
    if (const auto* entry = FindSnippetEntry(choice, key, &foundIn)) {
        // The plural rule must come from the translation that holds the entry, because an entry
        // found in English follows the English forms. An index past the stored forms, such as 2
        // with two items, falls through to the built-in text.
        const int index = foundIn->GetPluralFormIndex(aNumber);
        if (index >= 0 && index < entry->fItems.size()) return entry->fItems[index];
    }
    return aNumber == 1 ? aSnippet.Text0 : aSnippet.Text1;
}

TButtonCaptions TLanguageManager::GetCustomButtonCaptions(const TMsgDlgButtons& aButtons) {
    TButtonCaptions captions;
    // Walking the enum rather than the set fixes the caption order that TButtonCaptions promises.
    for (int button = mbYes; button <= mbClose; ++button)
        if (aButtons.Contains(TMsgDlgBtn(button)))
            captions.append(GetSnippet(kButtonSnippets[button]));
    return captions;
}

bool TLanguageManager::TryGetText(const QString& aLang, const QString& aElement,
                                  QString& aText) const {
    const std::shared_ptr<const TChoice> held = Choice();
    const TChoice& choice = *held;
    const TTranslation* translation;
    // The current language uses the pointers already resolved. For "auto" that is the translation
    // of the user's locale, which a search for the code "auto" would not give. aText stays
    // untouched when nothing is found.
    if (aLang != choice.Lang) {
        translation = choice.Translations->FindByCountry(aLang);
        if (!translation) translation = choice.Translations->FindByLanguage(aLang);
    } else {
        translation = choice.Country ? choice.Country : choice.Language;
    }
    const auto* entry = translation ? translation->FindTranslation(aElement) : nullptr;
    if (!entry) return false;
    aText = entry->fText;
    return true;
}

bool TLanguageManager::TryGetText(const QString& aElement, QString& aText) const {
    return TryGetText(Lang(), aElement, aText);
}

const TDetailedTranslationItem* TLanguageManager::FindElementTranslation(const QString& aPrefix,
                                                                         const QString& aName) {
    // held ends with this call, so a returned entry lives on only through the list in fChoice.
    // TrySetLang keeps that list but Load replaces it; use the entry at once and don't store it.
    const std::shared_ptr<const TChoice> held = Choice();
    const TChoice& choice = *held;
    if (choice.Lang == kBracketLang) {
        const auto* english =
            choice.English ? choice.English->FindTranslation(aPrefix, aName) : nullptr;
        if (!english) return nullptr;
        fStealthItem.Clear();
        // Copied so that the scratch entry offers the same properties as the English one.
        fStealthItem.fAvailableProperties = english->fAvailableProperties;
        fStealthItem.fText = Bracketed(english->fText);
        fStealthItem.fTextPrompt = Bracketed(english->fTextPrompt);
        fStealthItem.fHint = Bracketed(english->fHint);
        fStealthItem.fItems = Bracketed(english->fItems);
        fStealthItem.fColumns = Bracketed(english->fColumns);
        return &fStealthItem;
    }
    for (const TTranslation* translation : {choice.Country, choice.Language})
        if (translation)
            if (const auto* entry = translation->FindTranslation(aPrefix, aName)) return entry;
    if (choice.Lang != kEnglish && choice.English)
        return choice.English->FindTranslation(aPrefix, aName);
    return nullptr;
}

QStringList ProgramLanguageFolders() {
    // Must come before ":/localization" is used, since resources linked from a static library are
    // not registered by themselves.
    InitLocalizationResource();
    QStringList folders;
    QString beside;
    // Placed first because Load keeps the first file of a locale, which lets a file beside the
    // program take precedence over the built-in one.
    if (TSystemUtils::GetAppResourceFolder(QStringLiteral("Lang"), beside)) folders.append(beside);
    folders.append(QStringLiteral(":/localization"));
    return folders;
}

TLanguageManager& LanguageManager() {
    static TLanguageManager manager;
    return manager;
}

void StartLanguageManager() {
    // Creates the manager now, before a lower layer registers a snippet.
    LanguageManager();
    SetRegisterSnippet([](const TSnippet& aSnippet) {
        TLanguageManager& manager = LanguageManager();
        if (manager.Collect()) manager.Collector().CollectSnippet(aSnippet);
    });
}

QString GetSnippetText(const TSnippetRec& aSnippet) {
    return LanguageManager().GetSnippet(aSnippet);
}

QString FormatSnippet(const TSnippetRec& aSnippet, const TVarRecs& aArgs) {
    try {
        // A translation whose placeholders don't match the arguments makes Format raise; the
        // English text from the code is then tried.
        return Format(GetSnippetText(aSnippet), aArgs);
    } catch (...) {
    }
    try {
        return Format(aSnippet.Text, aArgs);
    } catch (...) {
    }
    return QStringLiteral("FormatError");
}

QString GetUserLocaleName() {
    std::function<QString()> provider;
    {
        // The provider is copied under the lock and called after its release, so it may itself
        // call SetUserLocaleNameProvider without deadlocking.
        std::lock_guard lock(gLocaleLock);
        provider = LocaleProvider();
    }
    if (provider) return provider();
    const QString name = QLocale::system().name();
    if (name == QLatin1String("C") || name == QLatin1String("POSIX")) return QString();
    return QString(name).replace(u'_', u'-');
}

void SetUserLocaleNameProvider(std::function<QString()> aProvider) {
    // "auto" is resolved only in Load and TrySetLang, so a new provider has no effect on the
    // chosen language before one of them runs.
    std::lock_guard lock(gLocaleLock);
    LocaleProvider() = std::move(aProvider);
}

}  // namespace qm
