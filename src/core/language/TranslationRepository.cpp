/*
 * Keeps the user-interface texts of a program together with their translations, guarded by one
 * lock. Controls and snippets are registered under a name: the first registration stores the
 * texts, later ones only refresh state and access data. The element list owns the objects, while
 * an index by upper-cased name points into it, so the two must change together. Getters return
 * copies, which callers can use without the lock. Replace prepares a complete new content outside
 * the lock and then swaps it in.
 */
#include "core/language/TranslationRepository.h"

#include <algorithm>

#include "rtl/Exceptions.h"
#include "rtl/MathUtils.h"
#include "rtl/StrUtils.h"

namespace qm {

namespace {

// Captions without words to translate: nothing, a small down arrow or bare dots. The match is on
// the whole text, so "Open..." still counts as a text.
bool IsPlaceholderText(const QString& aText) {
    return aText.isEmpty() || aText == QStringLiteral("\u25BE") || aText == QLatin1String("...");
}

}  // namespace

// A placeholder is dropped without clearing anything, so a text added earlier stays. Of several
// real texts the last one wins. The prompt and the hint work the same way.
void TLocalizationProperties::AddText(const QString& aText) {
    if (IsPlaceholderText(aText)) return;
    fText = aText;
    fFound.Include(TItemPropertyType::Text);
}

void TLocalizationProperties::AddTextPrompt(const QString& aText) {
    if (IsPlaceholderText(aText)) return;
    fTextPrompt = aText;
    fFound.Include(TItemPropertyType::TextPrompt);
}

void TLocalizationProperties::AddHint(const QString& aText) {
    if (IsPlaceholderText(aText)) return;
    fHint = aText;
    fFound.Include(TItemPropertyType::Hint);
}

// Does not filter placeholders as AddText does: the items are later joined line by line, and a
// dropped one would shift the position of those after it.
void TLocalizationProperties::AddItem(const QString& aText) {
    fItems.append(aText);
    fFound.Include(TItemPropertyType::Items);
}

// An empty list adds nothing, so Items is then not marked as found.
void TLocalizationProperties::AddItems(const QStringList& aItems) {
    for (const QString& item : aItems)
        AddItem(item);
}

void TLocalizationProperties::AddColumn(const QString& aText) {
    fColumns.append(aText);
    fFound.Include(TItemPropertyType::Columns);
}

// Stores the size without screen scaling: a width of 150 at a factor of 1.5 is kept as 100. The
// factor must not be 0. Note the order of the parameters, height before width.
void TLocalizationProperties::AddSize(int aHeight, int aWidth, double aScaleFactor) {
    fWidth = int(Round(aWidth / aScaleFactor));
    fHeight = int(Round(aHeight / aScaleFactor));
    fFound.Include(TItemPropertyType::Size);
}

void TLocalizationProperties::AddWordWrap() {
    fFound.Include(TItemPropertyType::WordWrap);
}

// Size and word wrap do not count, since on their own they give nothing to translate;
// CollectElement ignores such a control.
bool TLocalizationProperties::HasTexts() const {
    return fFound.Intersects({TItemPropertyType::Text, TItemPropertyType::TextPrompt,
                              TItemPropertyType::Hint, TItemPropertyType::Items,
                              TItemPropertyType::Columns});
}

// Compares without regard to case. A star is special only at the end: "Main*" covers "MAIN.Ok", a
// lone "*" covers every name, and a pattern without a final star must equal the whole name.
bool IsExcludedElement(const QStringList& aExclusions, const QString& aName) {
    const QString name = UpperCase(aName);
    for (const QString& exclusion : aExclusions) {
        const QString pattern = UpperCase(exclusion);
        if (pattern.endsWith(u'*') ? name.startsWith(pattern.chopped(1)) : name == pattern)
            return true;
    }
    return false;
}

// Case-sensitive, unlike the lookup of elements. The pointer leads into the Properties vector and
// becomes invalid when that grows; null means there is no such property.
const TTranslationElementProperty* TTranslationElement::Property(const QString& aName) const {
    for (const TTranslationElementProperty& property : Properties)
        if (property.Name == aName) return &property;
    return nullptr;
}

TTranslationRepository::TTranslationRepository() {
    fMeta.Created = Now();
}

// Finds or creates the element and records the access; aFirst tells the caller to fill in the
// contents. The caller must already hold fLock, which is not taken here.
TTranslationElement* TTranslationRepository::Touch(const QString& aName, bool& aFirst) {
    const QString key = UpperCase(aName);
    // The subscript inserts a null pointer for an unknown key, and the reference lets the new
    // object be entered without a second lookup.
    TTranslationElement*& element = fByUpperName[key];
    aFirst = element == nullptr;
    if (aFirst) {
        element = fElements.AddNew<TTranslationElement>();
        element->Name = aName;
    }
    element->LastAccess = Now();
    ++element->TouchCount;
    // Ignored is a lasting choice that use of the element must not undo; any other state becomes
    // Used.
    if (element->State != TTranslationElementState::Ignored)
        element->State = TTranslationElementState::Used;
    return element;
}

void TTranslationRepository::CollectElement(const QString& aKey,
                                            const TLocalizationProperties& aProperties) {
    if (!aProperties.HasTexts()) return;
    std::lock_guard lock(fLock);
    bool first;
    TTranslationElement* element = Touch(aKey, first);
    // An element already known, whether collected earlier or brought in by Replace, keeps its
    // texts, size and translations.
    if (!first) return;
    if (aProperties.fFound.Contains(TItemPropertyType::Size)) {
        element->Width = aProperties.fWidth;
        element->Height = aProperties.fHeight;
    }
    element->WordWrap = aProperties.fFound.Contains(TItemPropertyType::WordWrap);
    const auto add = [&](const char* aName, TItemPropertyType aType, const QString& aValue) {
        element->Properties.push_back(
            {QString::fromLatin1(aName), aValue, aProperties.fFound.Contains(aType), {}});
    };
    // The five properties are created even when not found, then with an empty value and Used
    // false. This way SetTranslations can find each of them by name.
    add("Text", TItemPropertyType::Text, aProperties.fText);
    add("TextPrompt", TItemPropertyType::TextPrompt, aProperties.fTextPrompt);
    add("Hint", TItemPropertyType::Hint, aProperties.fHint);
    // The list becomes one text with an item per line: "Red" and "Green" give "Red\nGreen".
    add("Items", TItemPropertyType::Items, aProperties.fItems.join(u'\n'));
    add("Columns", TItemPropertyType::Columns, aProperties.fColumns.join(u'\n'));
}

// The prefix puts snippets into the same index as controls without mixing up their names; Replace
// cuts it off again. The early return also keeps fSnippets free of duplicates.
void TTranslationRepository::CollectSnippet(const TSnippetRec& aSnippet) {
    std::lock_guard lock(fLock);
    bool first;
    TTranslationElement* element = Touch(QStringLiteral("Snippets.") + aSnippet.Name, first);
    if (!first) return;
    element->Properties.push_back({QStringLiteral("Text"), aSnippet.Text, true, {}});
    fSnippets.push_back(aSnippet);
}

void TTranslationRepository::CollectNumberSnippet(const TNumberSnippetRec& aSnippet) {
    std::lock_guard lock(fLock);
    bool first;
    TTranslationElement* element = Touch(QStringLiteral("NumberSnippets.") + aSnippet.Name, first);
    if (!first) return;
    // Only two forms are collected. Languages that need more get the further ones through
    // SetTranslations.
    element->Properties.push_back({QStringLiteral("Forms[0]"), aSnippet.Text0, true, {}});
    element->Properties.push_back({QStringLiteral("Forms[1]"), aSnippet.Text1, true, {}});
    fNumberSnippets.push_back(aSnippet);
}

qsizetype TTranslationRepository::ElementCount() const {
    std::lock_guard lock(fLock);
    return fElements.Count();
}

bool TTranslationRepository::TryGetElement(const QString& aName,
                                           TTranslationElement& aElement) const {
    std::lock_guard lock(fLock);
    // value() returns null for an unknown name and, unlike the subscript in Touch, inserts
    // nothing. aElement stays unchanged in that case.
    const TTranslationElement* element = fByUpperName.value(UpperCase(aName));
    if (!element) return false;
    aElement = *element;
    return true;
}

std::vector<TSnippetRec> TTranslationRepository::Snippets() const {
    std::lock_guard lock(fLock);
    return fSnippets;
}

std::vector<TNumberSnippetRec> TTranslationRepository::NumberSnippets() const {
    std::lock_guard lock(fLock);
    return fNumberSnippets;
}

TRepositoryMeta TTranslationRepository::Meta() const {
    std::lock_guard lock(fLock);
    return fMeta;
}

void TTranslationRepository::SetMeta(const TRepositoryMeta& aMeta) {
    std::lock_guard lock(fLock);
    fMeta = aMeta;
}

std::vector<TLanguageInfo> TTranslationRepository::Languages() const {
    std::lock_guard lock(fLock);
    return fLanguages;
}

// Replaces the definition with the same locale in place, so the order of the languages is kept; a
// new locale goes to the end.
void TTranslationRepository::SetLanguage(const TLanguageInfo& aLanguage) {
    std::lock_guard lock(fLock);
    for (TLanguageInfo& language : fLanguages)
        if (language.Locale == aLanguage.Locale) {
            language = aLanguage;
            return;
        }
    fLanguages.push_back(aLanguage);
}

// An existing definition wins and false is returned. Test and insertion share one lock, so two
// threads cannot both add the same locale.
bool TTranslationRepository::AddLanguage(const TLanguageInfo& aLanguage) {
    std::lock_guard lock(fLock);
    for (const TLanguageInfo& language : fLanguages)
        if (language.Locale == aLanguage.Locale) return false;
    fLanguages.push_back(aLanguage);
    return true;
}

QStringList TTranslationRepository::Exclusions() const {
    std::lock_guard lock(fLock);
    return fExclusions;
}

void TTranslationRepository::SetExclusions(const QStringList& aExclusions) {
    std::lock_guard lock(fLock);
    fExclusions = aExclusions;
}

// Stores each text whose element and property can be found and skips the others; the result counts
// only those stored.
int TTranslationRepository::SetTranslations(const QString& aLocale,
                                            const std::vector<TTranslationText>& aTexts) {
    std::lock_guard lock(fLock);
    int stored = 0;
    for (const TTranslationText& text : aTexts) {
        TTranslationElement* element = fByUpperName.value(UpperCase(text.Element));
        if (!element) continue;
        auto property = std::find_if(element->Properties.begin(), element->Properties.end(),
                                     [&](const TTranslationElementProperty& aProperty) {
                                         return aProperty.Name == text.Property;
                                     });
        if (property == element->Properties.end()) {
            // Number snippets are collected with Forms[0] and Forms[1], but a language may need,
            // say, Forms[2]. Such a property is created here with an empty source text and marked
            // as unused; for any other element an unknown property is skipped.
            if (!element->Name.startsWith(QLatin1String("NumberSnippets.")) ||
                !text.Property.startsWith(QLatin1String("Forms[")))
                continue;
            element->Properties.push_back({text.Property, QString(), false, {}});
            // The insertion may have moved the vector's storage, so the iterator has to be taken
            // anew.
            property = element->Properties.end() - 1;
        }
        property->Translations.insert(aLocale, text.Text);
        ++stored;
    }
    return stored;
}

// Copies everything under a single lock, so meta, languages, elements and exclusions belong to the
// same moment.
TRepositoryData TTranslationRepository::Snapshot() const {
    std::lock_guard lock(fLock);
    TRepositoryData data{fMeta, fLanguages, {}, fExclusions};
    data.Elements.reserve(size_t(fElements.Count()));
    for (qsizetype i = 0; i < fElements.Count(); ++i)
        data.Elements.push_back(*fElements.Items(i));
    return data;
}

// Works on local containers until the data has proved consistent. If a name occurs twice, the
// exception leaves the repository as it was.
void TTranslationRepository::Replace(const TRepositoryData& aData) {
    TObjectList<TTranslationElement> elements;
    QHash<QString, TTranslationElement*> byUpperName;
    std::vector<TSnippetRec> snippets;
    std::vector<TNumberSnippetRec> numberSnippets;
    const QString snippetPrefix = QStringLiteral("Snippets.");
    const QString numberPrefix = QStringLiteral("NumberSnippets.");
    for (const TTranslationElement& source : aData.Elements) {
        // The reference is to the slot in the index: still null for a new name, already filled for
        // a repeated one, including one that differs only in case.
        TTranslationElement*& element = byUpperName[UpperCase(source.Name)];
        if (element)
            throw EArgumentException(
                QStringLiteral("The translation element \"%1\" is listed twice").arg(source.Name));
        element = elements.AddNew<TTranslationElement>(source);
        // A property that is absent from the data counts as an empty text.
        const auto value = [&](const char* aName) {
            const TTranslationElementProperty* property = source.Property(QLatin1String(aName));
            return property ? property->Value : QString();
        };
        // Rebuilds the snippet lists from the element names: "Snippets.Cancel" yields a snippet
        // named "Cancel". The order of the two tests does not matter, as neither prefix begins
        // with the other.
        if (source.Name.startsWith(snippetPrefix))
            snippets.push_back({source.Name.mid(snippetPrefix.size()), value("Text")});
        else if (source.Name.startsWith(numberPrefix))
            numberSnippets.push_back(
                {source.Name.mid(numberPrefix.size()), value("Forms[0]"), value("Forms[1]")});
    }
    // The lock is needed only for the exchange. List and index must be swapped under the same
    // lock, because the index points to objects that the list owns.
    std::lock_guard lock(fLock);
    fMeta = aData.Meta;
    fLanguages = aData.Languages;
    fExclusions = aData.Exclusions;
    fElements = std::move(elements);
    fByUpperName = std::move(byUpperName);
    fSnippets = std::move(snippets);
    fNumberSnippets = std::move(numberSnippets);
}

}  // namespace qm
