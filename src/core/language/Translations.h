#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <unordered_map>

#include "core/NameHash.h"
#include "rtl/Exceptions.h"
#include "rtl/ObjectList.h"
#include "rtl/Set.h"

namespace qm {

QM_DECLARE_EXCEPTION(EEncodingError, Exception);

enum class TItemPropertyType { Size, WordWrap, Text, TextPrompt, Hint, Items, Columns };
using TItemPropertyTypes = TSet<TItemPropertyType>;

// The plural rules of the language files; the comments give the index rule.
enum class TPluralForms {
    Form1,   // always 0
    Form2a,  // 1: 0; else 1
    Form2b,  // 0 or 1: 0; else 1
    Form3a,  // n%10 = 1, n%100 != 11: 0; n != 0: 1; else 2
    Form3b,  // 1: 0; 2: 1; else 2
    Form3c,  // 1: 0; 0 or n%100 in 1..19: 1; else 2
    Form3d,  // n%10 = 1, n%100 != 11: 0; n%10 >= 2 and n%100 outside 10..19: 1; else 2
    Form3e,  // n%10 = 1, n%100 != 11: 0; n%10 in 2..4 and n%100 outside 10..19: 1; else 2
    Form3f,  // 1: 0; 2..4: 1; else 2
    Form3g,  // 1: 0; n%10 in 2..4 and n%100 outside 10..19: 1; else 2
    Form4,   // n%100 = 1: 0; 2: 1; 3 or 4: 2; else 3
    Form6    // 0: 0; 1: 1; 2: 2; n%100 in 3..10: 3; in 11..99: 4; else 5
};

// The form index of a count under a rule; -1 for a negative count.
int GetPluralFormIndex(TPluralForms aRule, int aCount);
// The rule of a "_meta.pluralforms" value ("form3e", compared exactly); Form2a for
// anything else.
TPluralForms PluralFormsFromName(const QString& aName);
// The reverse: "form1" ... "form6".
QString PluralFormsName(TPluralForms aRule);
// How many "Forms[" entries a number snippet needs under the rule.
int PluralFormsCount(TPluralForms aRule);

class TTranslationItem {
public:
    QString fElement;
    QString fText;
};

// The texts a language file gives one element.
class TDetailedTranslationItem : public TTranslationItem {
public:
    TItemPropertyTypes fAvailableProperties;
    QString fTextPrompt;
    QString fHint;
    QStringList fItems;
    QStringList fColumns;

    void AddText(const QString& aText);
    void AddTextPrompt(const QString& aText);
    void AddHint(const QString& aText);
    void AddItem(const QString& aText);
    void AddColumn(const QString& aText);
    // Empties every text and list and the property set; keeps the element key.
    void Clear();
};

// One parsed line of a language file.
struct TSplit {
    bool Valid = false;
    QString Name;
    QString PropName;
    QString Text;
};

// Parses one line: comments, blank and malformed lines give Valid false.
TSplit SplitTranslationLine(const QString& aLine);
// The text between the quotes of an entry with its escapes resolved.
QString UnescapeTranslationText(const QString& aText);

class TDetailedTranslationItem;
// A language file's entries by element key: ordinal, case-sensitive keys.
using TDataByName =
    std::unordered_map<QString, TDetailedTranslationItem*, TNameEqComp, TNameEqComp>;

// The meta lines a language file's writer adds that reading ignores.
struct TLanguageFileHeader {
    QString For;
    QString Author;
    QString Contributors;  // written only when not empty
    QString Contribute;
};

// One loaded language file. Once loaded it is only read, from any thread.
class TTranslation : public TObjectList<TDetailedTranslationItem> {
public:
    TTranslation() = default;
    TTranslation(const QString& aLocale, const QString& aDescription,
                 TPluralForms aPluralForms = TPluralForms::Form2a);

    // Reads a language file (UTF-8 unless a byte-order mark says otherwise). A file
    // that cannot be read, or is not valid text in its encoding, raises.
    void LoadFromFile(const QString& aFileName);
    void LoadFromText(const QString& aText);
    // The file's writing form, which LoadFromText reads back to the same
    // entries: the meta lines, an empty line, then one line per text, the
    // "Globals." keys first and each group by element key; a prompt, a hint
    // and list entries follow their element's text in that order.
    QString SaveToText(const TLanguageFileHeader& aHeader) const;
    // The same as UTF-8 without a byte-order mark; raises EFCreateError when
    // the file cannot be written.
    void SaveToFile(const QString& aFileName, const TLanguageFileHeader& aHeader) const;

    QString Lang() const { return fLocale; }
    TPluralForms PluralForms() const { return fPluralForms; }
    // "_meta.language" as the file gives it.
    QString LanguageName() const { return fDescription; }
    // The language's name, or its locale; " (locale)" follows unless it is "auto".
    QString Description() const;
    double Progress() const { return fTranslationProgress; }
    void SetProgress(double aValue) { fTranslationProgress = aValue; }

    int GetPluralFormIndex(int aCount) const {
        return qm::GetPluralFormIndex(fPluralForms, aCount);
    }
    // The entry of exactly this key, or nullptr.
    const TDetailedTranslationItem* FindTranslation(const QString& aElement) const;
    // aBase + "." + aSource (when aBase is not empty), then "Globals." + aSource.
    const TDetailedTranslationItem* FindTranslation(const QString& aBase,
                                                    const QString& aSource) const;

    // The entry of exactly this key, appended when missing: how the reader and
    // the developer exporters fill a translation.
    TDetailedTranslationItem* Entry(const QString& aElement);

private:
    QString fLocale;
    TPluralForms fPluralForms = TPluralForms::Form2a;
    QString fDescription;
    TDataByName fDataByName;
    double fTranslationProgress = 0;
};

// The loaded language files.
class TTranslations : public TObjectList<TTranslation> {
public:
    // The first translation of exactly this locale; nullptr for one shorter than
    // three characters.
    TTranslation* FindByCountry(const QString& aLang) const;
    // The first translation whose locale is the language part (before the first
    // "-") of aLang.
    TTranslation* FindByLanguage(const QString& aLang) const;
    // Ascending by description, ordinal; equal descriptions keep their order.
    void SortByDescription();
    // Every translation's share of the English translation's entries.
    void CalcProgress();
};

}  // namespace qm
