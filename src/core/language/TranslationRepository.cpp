#include "core/language/TranslationRepository.h"

#include "rtl/MathUtils.h"
#include "rtl/StrUtils.h"

namespace qm {

namespace {

bool IsPlaceholderText(const QString& aText) {
    return aText.isEmpty() || aText == QStringLiteral("\u25BE") || aText == QLatin1String("...");
}

}  // namespace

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

void TLocalizationProperties::AddItem(const QString& aText) {
    fItems.append(aText);
    fFound.Include(TItemPropertyType::Items);
}

void TLocalizationProperties::AddItems(const QStringList& aItems) {
    for (const QString& item : aItems)
        AddItem(item);
}

void TLocalizationProperties::AddColumn(const QString& aText) {
    fColumns.append(aText);
    fFound.Include(TItemPropertyType::Columns);
}

void TLocalizationProperties::AddSize(int aHeight, int aWidth, double aScaleFactor) {
    fWidth = int(Round(aWidth / aScaleFactor));
    fHeight = int(Round(aHeight / aScaleFactor));
    fFound.Include(TItemPropertyType::Size);
}

void TLocalizationProperties::AddWordWrap() {
    fFound.Include(TItemPropertyType::WordWrap);
}

bool TLocalizationProperties::HasTexts() const {
    return fFound.Intersects({TItemPropertyType::Text, TItemPropertyType::TextPrompt,
                              TItemPropertyType::Hint, TItemPropertyType::Items,
                              TItemPropertyType::Columns});
}

const TTranslationElementProperty* TTranslationElement::Property(const QString& aName) const {
    for (const TTranslationElementProperty& property : Properties)
        if (property.Name == aName) return &property;
    return nullptr;
}

TTranslationElement* TTranslationRepository::Touch(const QString& aName, bool& aFirst) {
    const QString key = UpperCase(aName);
    TTranslationElement*& element = fByUpperName[key];
    aFirst = element == nullptr;
    if (aFirst) {
        element = fElements.AddNew<TTranslationElement>();
        element->Name = aName;
    }
    element->LastAccess = Now();
    ++element->TouchCount;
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
    if (!first) return;
    if (aProperties.fFound.Contains(TItemPropertyType::Size)) {
        element->Width = aProperties.fWidth;
        element->Height = aProperties.fHeight;
    }
    element->WordWrap = aProperties.fFound.Contains(TItemPropertyType::WordWrap);
    const auto add = [&](const char* aName, TItemPropertyType aType, const QString& aValue) {
        element->Properties.push_back(
            {QString::fromLatin1(aName), aValue, aProperties.fFound.Contains(aType)});
    };
    add("Text", TItemPropertyType::Text, aProperties.fText);
    add("TextPrompt", TItemPropertyType::TextPrompt, aProperties.fTextPrompt);
    add("Hint", TItemPropertyType::Hint, aProperties.fHint);
    add("Items", TItemPropertyType::Items, aProperties.fItems.join(u'\n'));
    add("Columns", TItemPropertyType::Columns, aProperties.fColumns.join(u'\n'));
}

void TTranslationRepository::CollectSnippet(const TSnippetRec& aSnippet) {
    std::lock_guard lock(fLock);
    bool first;
    TTranslationElement* element = Touch(QStringLiteral("Snippets.") + aSnippet.Name, first);
    if (!first) return;
    element->Properties.push_back({QStringLiteral("Text"), aSnippet.Text, true});
    fSnippets.push_back(aSnippet);
}

void TTranslationRepository::CollectNumberSnippet(const TNumberSnippetRec& aSnippet) {
    std::lock_guard lock(fLock);
    bool first;
    TTranslationElement* element = Touch(QStringLiteral("NumberSnippets.") + aSnippet.Name, first);
    if (!first) return;
    element->Properties.push_back({QStringLiteral("Forms[0]"), aSnippet.Text0, true});
    element->Properties.push_back({QStringLiteral("Forms[1]"), aSnippet.Text1, true});
    fNumberSnippets.push_back(aSnippet);
}

qsizetype TTranslationRepository::ElementCount() const {
    std::lock_guard lock(fLock);
    return fElements.Count();
}

bool TTranslationRepository::TryGetElement(const QString& aName,
                                           TTranslationElement& aElement) const {
    std::lock_guard lock(fLock);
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

}  // namespace qm
