#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <mutex>
#include <vector>

#include "core/language/Snippets.h"
#include "core/language/Translations.h"
#include "rtl/DateTime.h"
#include "rtl/ObjectList.h"

namespace qm {

// What the localisation handlers gather of one component while texts are being
// collected for translators.
class TLocalizationProperties {
public:
    TItemPropertyTypes fFound;
    int fWidth = 0;
    int fHeight = 0;
    QString fText;
    QString fTextPrompt;
    QString fHint;
    QStringList fItems;
    QStringList fColumns;

    // The three text setters ignore an empty text, "▾" and "...".
    void AddText(const QString& aText);
    void AddTextPrompt(const QString& aText);
    void AddHint(const QString& aText);
    void AddItem(const QString& aText);
    void AddItems(const QStringList& aItems);
    void AddColumn(const QString& aText);
    // Width and height divided by the scale factor, each rounded half to even.
    void AddSize(int aHeight, int aWidth, double aScaleFactor);
    void AddWordWrap();
    // True when a text, prompt, hint, item or column was gathered.
    bool HasTexts() const;
};

enum class TTranslationElementState { NotUsed, Used, Ignored };

// One collected text kind of an element. "Items" and "Columns" hold their
// entries joined by LF; a number snippet has one property per plural form,
// "Forms[0]", "Forms[1]" and, when a translation needs more forms than English,
// further ones that the source does not use.
struct TTranslationElementProperty {
    QString Name;
    QString Value;
    bool Used = false;
    // What translators gave for the property, by locale.
    QMap<QString, QString> Translations;
};

// One translatable element as collected.
class TTranslationElement {
public:
    QString Name;
    TTranslationElementState State = TTranslationElementState::NotUsed;
    TDateTime LastAccess = 0;
    int TouchCount = 0;
    int Width = 0;
    int Height = 0;
    bool WordWrap = false;
    std::vector<TTranslationElementProperty> Properties;

    const TTranslationElementProperty* Property(const QString& aName) const;
};

// Default is the program's own language (its texts are the collected ones);
// Included languages are shipped and sent to translators; Excluded ones are
// kept but neither shipped nor sent; Dangling ones have translations (from a
// returned file) that nobody chose to ship yet.
enum class TLanguageState { Default, Included, Excluded, Dangling };

struct TLanguageInfo {
    QString Locale;
    QString Description;
    TPluralForms PluralForms = TPluralForms::Form2a;
    QString Contributors;
    TLanguageState State = TLanguageState::Included;
};

struct TRepositoryMeta {
    TDateTime Created = 0;
    TDateTime Modified = 0;
    QString Version;
    QString Application;
    QString Author;
};

// A translation handed to the repository: the element, its property and the text.
struct TTranslationText {
    QString Element;
    QString Property;
    QString Text;
};

// Everything the repository holds apart from the collection's run-time counts,
// as plain values: what the master file stores and the exporters read.
struct TRepositoryData {
    TRepositoryMeta Meta;
    std::vector<TLanguageInfo> Languages;
    std::vector<TTranslationElement> Elements;
    QStringList Exclusions;
};

// True when an exclusion names the element: compared ignoring ASCII case; an
// exclusion ending in "*" names every element that begins with the rest.
bool IsExcludedElement(const QStringList& aExclusions, const QString& aName);

// The developer repository of every translatable text the program touched. Safe
// from any thread: snippets are collected on worker threads too.
class TTranslationRepository {
public:
    // The creation time is now.
    TTranslationRepository();

    void CollectElement(const QString& aKey, const TLocalizationProperties& aProperties);
    void CollectSnippet(const TSnippetRec& aSnippet);
    void CollectNumberSnippet(const TNumberSnippetRec& aSnippet);

    // Copies, for the developer tools and tests.
    qsizetype ElementCount() const;
    bool TryGetElement(const QString& aName, TTranslationElement& aElement) const;
    std::vector<TSnippetRec> Snippets() const;
    std::vector<TNumberSnippetRec> NumberSnippets() const;

    TRepositoryMeta Meta() const;
    void SetMeta(const TRepositoryMeta& aMeta);
    std::vector<TLanguageInfo> Languages() const;
    // Replaces the definition of the same locale, else appends it.
    void SetLanguage(const TLanguageInfo& aLanguage);
    // Appends the definition unless one of its locale exists; true when appended.
    bool AddLanguage(const TLanguageInfo& aLanguage);
    // Elements (and, with a trailing "*", element prefixes) left out of every
    // file made for translators or for shipping.
    QStringList Exclusions() const;
    void SetExclusions(const QStringList& aExclusions);

    // Stores translations for a locale; a text for an unknown element or property
    // is skipped, except further plural forms of a number snippet, which get a
    // property of their own. Returns how many were stored.
    int SetTranslations(const QString& aLocale, const std::vector<TTranslationText>& aTexts);

    TRepositoryData Snapshot() const;
    // Replaces the whole content; the snippet lists are rebuilt from the elements
    // named Snippets.* and NumberSnippets.*. Raises EArgumentException, changing
    // nothing, when two elements have the same name ignoring ASCII case.
    void Replace(const TRepositoryData& aData);

private:
    // The element of the name, compared ignoring ASCII case; created when missing.
    // Marks it touched; true on its first touch. Call under fLock.
    TTranslationElement* Touch(const QString& aName, bool& aFirst);

    mutable std::mutex fLock;
    TRepositoryMeta fMeta;
    std::vector<TLanguageInfo> fLanguages;
    QStringList fExclusions;
    TObjectList<TTranslationElement> fElements;
    QHash<QString, TTranslationElement*> fByUpperName;
    // Each snippet is kept once, under its name: workers look the same few up for
    // every glyph.
    std::vector<TSnippetRec> fSnippets;
    std::vector<TNumberSnippetRec> fNumberSnippets;
};

}  // namespace qm
