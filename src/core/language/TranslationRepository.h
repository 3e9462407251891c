#pragma once

#include <QHash>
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

// One collected text kind of an element.
struct TTranslationElementProperty {
    QString Name;
    QString Value;
    bool Used = false;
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

// The developer repository of every translatable text the program touched. Safe
// from any thread: snippets are collected on worker threads too.
class TTranslationRepository {
public:
    void CollectElement(const QString& aKey, const TLocalizationProperties& aProperties);
    void CollectSnippet(const TSnippetRec& aSnippet);
    void CollectNumberSnippet(const TNumberSnippetRec& aSnippet);

    // Copies, for the developer tools and tests.
    qsizetype ElementCount() const;
    bool TryGetElement(const QString& aName, TTranslationElement& aElement) const;
    std::vector<TSnippetRec> Snippets() const;
    std::vector<TNumberSnippetRec> NumberSnippets() const;

private:
    // The element of the name, compared ignoring ASCII case; created when missing.
    // Marks it touched; true on its first touch. Call under fLock.
    TTranslationElement* Touch(const QString& aName, bool& aFirst);

    mutable std::mutex fLock;
    TObjectList<TTranslationElement> fElements;
    QHash<QString, TTranslationElement*> fByUpperName;
    // Each snippet is kept once, under its name: workers look the same few up for
    // every glyph.
    std::vector<TSnippetRec> fSnippets;
    std::vector<TNumberSnippetRec> fNumberSnippets;
};

}  // namespace qm
