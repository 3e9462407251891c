/*
 * Reads, looks up and writes language files whose entries are lines of the form key = "text"; and
 * picks plural forms by count. Loading runs from bytes to decoded text to lines, and each line is
 * parsed into an element key, a property name and an unescaped text that end up in one entry per
 * element. Entries live in the translation's object list, while a map from key to entry serves the
 * lookups, so both have to be filled together. Saving walks the same list and produces lines that
 * the parser accepts. The collection of translations adds lookup by locale, sorting and progress
 * relative to English.
 */
#include "core/language/Translations.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <vector>

#include "rtl/Encoding.h"
#include "rtl/SaveFileCommit.h"
#include "rtl/StrUtils.h"

namespace qm {

namespace {

// Both bounds are included.
bool InRange(int aValue, int aLow, int aHigh) {
    return aValue >= aLow && aValue <= aHigh;
}

// n%100 outside 10..19.
bool OutsideTeens(int aCount) {
    return aCount % 100 < 10 || aCount % 100 >= 20;
}

bool IsCommentLine(const QString& aLine) {
    const QString line = TrimLeft(aLine);
    return line.startsWith(u';') || line.startsWith(u'#') || line.startsWith(QLatin1String("/*")) ||
           line.startsWith(QLatin1String("//"));
}

// Splits a key into element key and property name.
void SplitKey(const QString& aKey, QString& aName, QString& aPropName) {
    // The whole key is the element name unless a known property suffix is found below.
    // "Main.Button.Hint" gives "Main.Button" and "Hint", while "Main.Button" stays whole with an
    // empty property name.
    aName = aKey;
    aPropName.clear();
    const qsizetype dot = aKey.lastIndexOf(u'.');
    // A snippet key is never split, so one that ends in ".Text" or ".Hint" keeps that ending as
    // part of its name.
    if (dot < 0 || aKey.startsWith(QLatin1String("Snippets."))) return;
    const QString suffix = aKey.mid(dot + 1);
    bool isProperty;
    if (aKey.startsWith(QLatin1String("NumberSnippets.")))
        isProperty = suffix.startsWith(QLatin1String("Forms["));
    else
        isProperty = suffix == QLatin1String("Text") || suffix == QLatin1String("TextPrompt") ||
                     suffix == QLatin1String("Hint") ||
                     suffix.startsWith(QLatin1String("Items[")) ||
                     suffix.startsWith(QLatin1String("Columns["));
    if (!isProperty) return;
    aName = Trim(aKey.left(dot));
    aPropName = suffix;
}

// CR, LF and CR LF each end one line. Blank lines in between are kept, but a break at the very end
// adds no empty line: "a", CR LF, CR LF, "b", LF gives "a", "" and "b".
QStringList SplitLines(const QString& aText) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const QChar c = aText[i];
        if (c != u'\r' && c != u'\n') continue;
        lines.append(aText.mid(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise produce an extra empty line.
        if (c == u'\r' && i + 1 < aText.size() && aText[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < aText.size()) lines.append(aText.mid(start));
    return lines;
}

}  // namespace

int GetPluralFormIndex(TPluralForms aRule, int aCount) {
    const int n = aCount;
    // Must come before the remainders, since % gives a negative result for a negative count and
    // the range tests below assume 0 to 99.
    if (n < 0) return -1;
    const int n10 = n % 10, n100 = n % 100;
    switch (aRule) {
        case TPluralForms::Form1:
            return 0;
        case TPluralForms::Form2a:
            return n == 1 ? 0 : 1;
        case TPluralForms::Form2b:
            return n == 0 || n == 1 ? 0 : 1;
        case TPluralForms::Form3a:
            // 1, 21 and 101 take form 0, but 11 and 111 do not. Zero also falls through and gets
            // its own form 2 on the next line.
            if (n10 == 1 && n100 != 11) return 0;
            return n != 0 ? 1 : 2;
        case TPluralForms::Form3b:
            return n == 1 ? 0 : n == 2 ? 1 : 2;
        case TPluralForms::Form3c:
            if (n == 1) return 0;
            // The test uses the last two digits, so 119 gives 1 and 120 gives 2. 100 also gives 2,
            // because its remainder 0 is outside 1..19 and only a count of exactly 0 is accepted
            // separately.
            return n == 0 || InRange(n100, 1, 19) ? 1 : 2;
        case TPluralForms::Form3d:
            if (n10 == 1 && n100 != 11) return 0;
            // 25 gives 1, while 15 and 20 give 2: the first is a teen, the second ends in 0.
            return n10 >= 2 && OutsideTeens(n) ? 1 : 2;
        case TPluralForms::Form3e:
            if (n10 == 1 && n100 != 11) return 0;
            // 22 gives 1, 12 gives 2 as a teen, and 25 gives 2 because of its last digit.
            return InRange(n10, 2, 4) && OutsideTeens(n) ? 1 : 2;
        case TPluralForms::Form3f:
            // Compares the count itself and not its last digit, so 22 gives 2 here but 1 under
            // Form3g.
            return n == 1 ? 0 : InRange(n, 2, 4) ? 1 : 2;
        case TPluralForms::Form3g:
            if (n == 1) return 0;
            return InRange(n10, 2, 4) && OutsideTeens(n) ? 1 : 2;
        case TPluralForms::Form4:
            return n100 == 1 ? 0 : n100 == 2 ? 1 : n100 == 3 || n100 == 4 ? 2 : 3;
        case TPluralForms::Form6:
            if (n <= 2) return n;
            // Counts up to 2 have already returned, so remainders 0 to 2 belong to larger numbers:
            // 103 gives 3, 111 gives 4, and 100 to 102 give 5.
            if (InRange(n100, 3, 10)) return 3;
            return InRange(n100, 11, 99) ? 4 : 5;
    }
    // Reached only by a value that matches no enumerator; the switch has no default.
    return -1;
}

namespace {

// Serves both directions of the name conversion. A rule without a row here would be written as
// "form2a" and its name would be read as Form2a.
const struct {
    const char* Name;
    TPluralForms Rule;
} kPluralRules[] = {{"form1", TPluralForms::Form1},   {"form2a", TPluralForms::Form2a},
                    {"form2b", TPluralForms::Form2b}, {"form3a", TPluralForms::Form3a},
                    {"form3b", TPluralForms::Form3b}, {"form3c", TPluralForms::Form3c},
                    {"form3d", TPluralForms::Form3d}, {"form3e", TPluralForms::Form3e},
                    {"form3f", TPluralForms::Form3f}, {"form3g", TPluralForms::Form3g},
                    {"form4", TPluralForms::Form4},   {"form6", TPluralForms::Form6}};

// A value as the writer stores it: a backslash before every double quote and
// backslash, characters below 32 dropped, lines joined by the two characters
// "\n" (which the reader turns into CR LF).
QString EscapeTranslationText(const QString& aText) {
    // For example, a"b followed by a line break and c becomes a\"b\nc on a single line, as the
    // line-based reader requires.
    QStringList lines;
    for (const QString& line : SplitLines(aText)) {
        QString escaped;
        escaped.reserve(line.size());
        for (const QChar c : line) {
            if (c.unicode() < 32) continue;
            if (c == u'"' || c == u'\\') escaped += u'\\';
            escaped += c;
        }
        lines.append(escaped);
    }
    return lines.join(QStringLiteral("\\n"));
}

// The spacing is free for the reader, but the quotes and the closing semicolon are required by
// SplitTranslationLine. The key is written as it is, without escaping.
void AppendLine(QString& aText, const QString& aKey, const QString& aValue) {
    aText +=
        aKey + QStringLiteral(" = \"") + EscapeTranslationText(aValue) + QStringLiteral("\";\r\n");
}

}  // namespace

TPluralForms PluralFormsFromName(const QString& aName) {
    for (const auto& rule : kPluralRules)
        if (aName == QLatin1String(rule.Name)) return rule.Rule;
    return TPluralForms::Form2a;
}

QString PluralFormsName(TPluralForms aRule) {
    for (const auto& rule : kPluralRules)
        if (rule.Rule == aRule) return QLatin1String(rule.Name);
    return QStringLiteral("form2a");
}

int PluralFormsCount(TPluralForms aRule) {
    switch (aRule) {
        case TPluralForms::Form1:
            return 1;
        case TPluralForms::Form2a:
        case TPluralForms::Form2b:
            return 2;
        case TPluralForms::Form4:
            return 4;
        case TPluralForms::Form6:
            return 6;
        // Covers the three-form rules; a new rule with another number of forms needs a case of its
        // own.
        default:
            return 3;
    }
}

// Marks the property as available even when the text is empty, so that SaveToText still writes a
// line for it. A second call replaces the text, whereas AddItem and AddColumn append.
void TDetailedTranslationItem::AddText(const QString& aText) {
    fText = aText;
    fAvailableProperties.Include(TItemPropertyType::Text);
}

void TDetailedTranslationItem::AddTextPrompt(const QString& aText) {
    fTextPrompt = aText;
    fAvailableProperties.Include(TItemPropertyType::TextPrompt);
}

void TDetailedTranslationItem::AddHint(const QString& aText) {
    fHint = aText;
    fAvailableProperties.Include(TItemPropertyType::Hint);
}

void TDetailedTranslationItem::AddItem(const QString& aText) {
    fItems.append(aText);
    fAvailableProperties.Include(TItemPropertyType::Items);
}

void TDetailedTranslationItem::AddColumn(const QString& aText) {
    fColumns.append(aText);
    fAvailableProperties.Include(TItemPropertyType::Columns);
}

void TDetailedTranslationItem::Clear() {
    fText.clear();
    fTextPrompt.clear();
    fHint.clear();
    fItems.clear();
    fColumns.clear();
    fAvailableProperties.Clear();
}

QString UnescapeTranslationText(const QString& aText) {
    QString result;
    result.reserve(aText.size());
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const QChar c = aText[i];
        if (c.unicode() < 32) continue;
        if (c != u'\\') {
            result.append(c);
            continue;
        }
        // Moves on to the escaped character so that it is not examined again: two backslashes and
        // an n give a backslash and an n, not a line break. A lone backslash at the end is
        // dropped.
        if (++i >= aText.size()) break;
        switch (aText[i].unicode()) {
            case u'n':
                result.append(QLatin1String("\r\n"));
                break;
            case u't':
                result.append(u'\t');
                break;
            case u'\\':
                result.append(u'\\');
                break;
            case u'"':
                result.append(u'"');
                break;
            // An unknown escape disappears together with its character: a\qb becomes ab.
            default:
                break;
        }
    }
    return result;
}

TSplit SplitTranslationLine(const QString& aLine) {
    TSplit split;
    if (IsCommentLine(aLine)) return split;
    // The first equals sign separates key and value, so the text may contain further ones but the
    // key cannot.
    const qsizetype equals = aLine.indexOf(u'=');
    if (equals < 0) return split;
    const QString key = Trim(aLine.left(equals));
    const QString value = Trim(aLine.mid(equals + 1));
    // The shortest valid value is two quotes and a semicolon, which gives an empty text. The
    // length test rejects a lone quote with a semicolon, which would pass both the start and the
    // end test.
    if (key.isEmpty() || value.size() < 3 || !value.startsWith(u'"') ||
        !value.endsWith(QLatin1String("\";")))
        return split;
    SplitKey(key, split.Name, split.PropName);
    // Cuts one character in front and two behind: "Yes"; has 6 characters, so 3 are taken from
    // position 1.
    split.Text = UnescapeTranslationText(value.mid(1, value.size() - 3));
    split.Valid = true;
    return split;
}

TTranslation::TTranslation(const QString& aLocale, const QString& aDescription,
                           TPluralForms aPluralForms)
    : fLocale(aLocale), fPluralForms(aPluralForms), fDescription(aDescription) {}

void TTranslation::LoadFromFile(const QString& aFileName) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    TTextEncoding found = TTextEncoding::UTF8;
    const int mark = DetectPreamble(bytes, found);
    // Checked before anything is parsed, so a file with invalid UTF-8 raises and leaves the
    // translation as it was. The byte-order mark is left out of the check.
    if (found == TTextEncoding::UTF8 && !IsValidUtf8(bytes.mid(mark)))
        throw EEncodingError(
            QStringLiteral("No mapping for the Unicode character exists in the target "
                           "multi-byte code page"));
    LoadFromText(DecodeTextWithPreamble(bytes, TTextEncoding::UTF8));
}

// Adds to what is already there: a repeated key replaces a single text but appends to the lists.
// The number in the brackets of a list key is not evaluated, so list entries take their positions
// from the order of the lines.
void TTranslation::LoadFromText(const QString& aText) {
    for (const QString& line : SplitLines(aText)) {
        const TSplit split = SplitTranslationLine(line);
        if (!split.Valid) continue;
        if (split.Name.startsWith(QLatin1String("_meta."))) {
            if (split.Name == QLatin1String("_meta.locale"))
                fLocale = split.Text;
            else if (split.Name == QLatin1String("_meta.language"))
                fDescription = split.Text;
            else if (split.Name == QLatin1String("_meta.pluralforms"))
                fPluralForms = PluralFormsFromName(split.Text);
            // Other "_meta." lines are dropped here too; as entries they would be included in
            // Count() and so distort the progress.
            continue;
        }
        TDetailedTranslationItem* entry = Entry(split.Name);
        const QString& prop = split.PropName;
        if (prop.isEmpty() || prop == QLatin1String("Text"))
            entry->AddText(split.Text);
        else if (prop == QLatin1String("TextPrompt"))
            entry->AddTextPrompt(split.Text);
        else if (prop == QLatin1String("Hint"))
            entry->AddHint(split.Text);
        else if (prop.startsWith(QLatin1String("Columns[")))
            entry->AddColumn(split.Text);
        else
            entry->AddItem(split.Text);  // "Items[" and the plural forms "Forms["
    }
}

QString TTranslation::SaveToText(const TLanguageFileHeader& aHeader) const {
    QString text;
    AppendLine(text, QStringLiteral("_meta.for"), aHeader.For);
    AppendLine(text, QStringLiteral("_meta.author"), aHeader.Author);
    if (!aHeader.Contributors.isEmpty())
        AppendLine(text, QStringLiteral("_meta.contributors"), aHeader.Contributors);
    AppendLine(text, QStringLiteral("_meta.contribute"), aHeader.Contribute);
    AppendLine(text, QStringLiteral("_meta.language"), fDescription);
    AppendLine(text, QStringLiteral("_meta.locale"), fLocale);
    // The default rule needs no line, because a newly created translation already starts with
    // Form2a.
    if (fPluralForms != TPluralForms::Form2a)
        AppendLine(text, QStringLiteral("_meta.pluralforms"), PluralFormsName(fPluralForms));
    text += QStringLiteral("\r\n");

    // Sorts a separate list of pointers, so the order of the translation's own entries is
    // unchanged.
    std::vector<const TDetailedTranslationItem*> entries;
    for (qsizetype i = 0; i < Count(); ++i)
        entries.push_back(Items(i));
    const auto isGlobal = [](const TDetailedTranslationItem* aEntry) {
        return aEntry->fElement.startsWith(QLatin1String("Globals."));
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const TDetailedTranslationItem* a, const TDetailedTranslationItem* b) {
                         if (isGlobal(a) != isGlobal(b)) return isGlobal(a);
                         return QString::compare(a->fElement, b->fElement) < 0;
                     });
    for (const TDetailedTranslationItem* entry : entries) {
        const QString& key = entry->fElement;
        const TItemPropertyTypes& has = entry->fAvailableProperties;
        // The plain key stands for the text; the reader treats it the same as a key ending in
        // ".Text".
        if (has.Contains(TItemPropertyType::Text)) AppendLine(text, key, entry->fText);
        if (has.Contains(TItemPropertyType::TextPrompt))
            AppendLine(text, key + QStringLiteral(".TextPrompt"), entry->fTextPrompt);
        if (has.Contains(TItemPropertyType::Hint))
            AppendLine(text, key + QStringLiteral(".Hint"), entry->fHint);
        // A number snippet's list holds its plural forms.
        const QString items = key.startsWith(QLatin1String("NumberSnippets."))
                                  ? QStringLiteral(".Forms[")
                                  : QStringLiteral(".Items[");
        for (qsizetype i = 0; i < entry->fItems.size(); ++i)
            AppendLine(text, key + items + QString::number(i) + u']', entry->fItems[i]);
        for (qsizetype i = 0; i < entry->fColumns.size(); ++i)
            AppendLine(text, key + QStringLiteral(".Columns[") + QString::number(i) + u']',
                       entry->fColumns[i]);
    }
    return text;
}

void TTranslation::SaveToFile(const QString& aFileName, const TLanguageFileHeader& aHeader) const {
    // QSaveFile writes to a temporary file that replaces the target only on commit. The commit is
    // reached only after a complete write, so a failed one leaves an existing file untouched.
    QSaveFile file(aFileName);
    const QByteArray bytes = SaveToText(aHeader).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        !CommitSaveFile(file))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(aFileName), file.errorString()));
}

// Keeps list and map in step. An item added to the list by other means would be counted and saved,
// but FindTranslation would not see it.
TDetailedTranslationItem* TTranslation::Entry(const QString& aElement) {
    const auto found = fDataByName.find(aElement);
    if (found != fDataByName.end()) return found->second;
    TDetailedTranslationItem* entry = AddNew<TDetailedTranslationItem>();
    entry->fElement = aElement;
    fDataByName.emplace(aElement, entry);
    return entry;
}

// "German" with locale "de" gives "German (de)"; without a name it is "de (de)".
QString TTranslation::Description() const {
    const QString name = fDescription.isEmpty() ? fLocale : fDescription;
    if (fLocale == QLatin1String("auto")) return name;
    return name + QStringLiteral(" (") + fLocale + u')';
}

const TDetailedTranslationItem* TTranslation::FindTranslation(const QString& aElement) const {
    const auto found = fDataByName.find(aElement);
    return found == fDataByName.end() ? nullptr : found->second;
}

const TDetailedTranslationItem* TTranslation::FindTranslation(const QString& aBase,
                                                              const QString& aSource) const {
    // A text specific to the base wins over the shared one: for "Main" and "OK", "Main.OK" is
    // tried before "Globals.OK".
    if (!aBase.isEmpty())
        if (const auto* entry = FindTranslation(aBase + u'.' + aSource)) return entry;
    return FindTranslation(QStringLiteral("Globals.") + aSource);
}

TTranslation* TTranslations::FindByCountry(const QString& aLang) const {
    if (aLang.size() < 3) return nullptr;
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->Lang() == aLang) return Items(i);
    return nullptr;
}

// "pt-BR" finds a translation whose locale is exactly "pt", not one for "pt-PT". Without a hyphen
// the whole string is compared.
TTranslation* TTranslations::FindByLanguage(const QString& aLang) const {
    const QStringList parts = aLang.split(u'-');
    const QString language = parts.size() > 1 ? parts.first() : aLang;
    for (qsizetype i = 0; i < Count(); ++i)
        if (Items(i)->Lang() == language) return Items(i);
    return nullptr;
}

// The compared string includes the locale suffix, so translations with the same language name are
// ordered by locale.
void TTranslations::SortByDescription() {
    Sort([](const TTranslation* a, const TTranslation* b) {
        return a->Description() < b->Description();
    });
}

// Compares numbers of entries, not of single texts: 150 entries against 200 English ones give
// 0.75, and more entries than English give a value above 1. Without an English translation the
// progress values stay as they are; an empty one gives 1.0 and avoids dividing by zero.
void TTranslations::CalcProgress() {
    const TTranslation* english = FindByLanguage(QStringLiteral("en"));
    if (!english) return;
    for (qsizetype i = 0; i < Count(); ++i)
        Items(i)->SetProgress(
            english->Count() == 0 ? 1.0 : double(Items(i)->Count()) / double(english->Count()));
}

}  // namespace qm
