#include "core/language/TranslationExports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QMap>
#include <algorithm>

#include "core/language/TranslationRepository.h"
#include "core/language/Translations.h"

namespace qm {

namespace {

// Must equal the prefixes the language manager puts before its keys.
const QString kSnippetPrefix = QStringLiteral("Snippets.");
const QString kNumberSnippetPrefix = QStringLiteral("NumberSnippets.");

bool IsNumberSnippet(const TTranslationElement& aElement) {
    return aElement.Name.startsWith(kNumberSnippetPrefix);
}

// The key under which the language manager looks the element up.
QString FileKey(const QString& aName) {
    // Only the part after the prefix is changed, so component names pass through as they are:
    // "Snippets.Main.Open File" becomes "Snippets.Main.Open.File". Names differing only in a
    // space, "=" or dot at the same place share one key.
    for (const QString& prefix : {kSnippetPrefix, kNumberSnippetPrefix})
        if (aName.startsWith(prefix))
            return prefix + aName.mid(prefix.size()).replace(u' ', u'.').replace(u'=', u'.');
    return aName;
}

bool IsExported(const TRepositoryData& aData, const TTranslationElement& aElement) {
    return aElement.State != TTranslationElementState::Ignored &&
           !IsExcludedElement(aData.Exclusions, aElement.Name);
}

// n of "Forms[n]", else -1.
int FormIndex(const QString& aProperty) {
    if (!aProperty.startsWith(QLatin1String("Forms[")) || !aProperty.endsWith(u']')) return -1;
    bool ok;
    // "Forms[12]" has 9 characters, so 2 are taken from position 6, giving 12. "Forms[]" leaves an
    // empty string, which toInt refuses, and the result is -1.
    const int index = aProperty.mid(6, aProperty.size() - 7).toInt(&ok);
    return ok && index >= 0 ? index : -1;
}

// The translation's text of the property; Default languages give the collected text.
bool TryGetText(const TTranslationElementProperty& aProperty, const TLanguageInfo& aLanguage,
                QString& aText) {
    // The Default language is the one the texts were collected in, so it has no translations to
    // look up; a property not marked Used counts as having no text.
    if (aLanguage.State == TLanguageState::Default) {
        aText = aProperty.Value;
        return aProperty.Used;
    }
    const auto found = aProperty.Translations.constFind(aLanguage.Locale);
    // There is no fall-back here. The callers leave the text out, and the language manager falls
    // back when the program runs.
    if (found == aProperty.Translations.constEnd()) return false;
    aText = found.value();
    return true;
}

void AddProperty(TDetailedTranslationItem& aEntry, const QString& aProperty, const QString& aText) {
    // Items and Columns hold one entry per line; ImportDoneFile joins them again with the same
    // character. An empty text still gives one empty entry, and a property with another name is
    // dropped.
    if (aProperty == QLatin1String("Text"))
        aEntry.AddText(aText);
    else if (aProperty == QLatin1String("TextPrompt"))
        aEntry.AddTextPrompt(aText);
    else if (aProperty == QLatin1String("Hint"))
        aEntry.AddHint(aText);
    else if (aProperty == QLatin1String("Items"))
        for (const QString& item : aText.split(u'\n'))
            aEntry.AddItem(item);
    else if (aProperty == QLatin1String("Columns"))
        for (const QString& column : aText.split(u'\n'))
            aEntry.AddColumn(column);
}

TLanguageFileHeader Header(const TRepositoryData& aData, const TLanguageInfo& aLanguage,
                           const QString& aContribute) {
    QString product = aData.Meta.Application;
    // Application "App" with version "1.2" gives "App 1.2"; without a version no trailing space is
    // left.
    if (!aData.Meta.Version.isEmpty()) product += u' ' + aData.Meta.Version;
    return {product, aData.Meta.Author, aLanguage.Contributors, aContribute};
}

QString FilePath(const QString& aFolder, const QString& aPrefix, const QString& aLocale) {
    return QDir(aFolder).filePath(aPrefix + aLocale);
}

std::unique_ptr<TTranslation> NewTranslation(const TLanguageInfo& aLanguage) {
    return std::make_unique<TTranslation>(aLanguage.Locale, aLanguage.Description,
                                          aLanguage.PluralForms);
}

}  // namespace

QStringList DeployLanguageFiles(const TTranslationRepository& aRepository, const QString& aFolder) {
    const TRepositoryData data = aRepository.Snapshot();
    QStringList files;
    for (const TLanguageInfo& language : data.Languages) {
        // A language that ImportDoneFile adds is Dangling and therefore not deployed until its
        // state changes.
        if (language.State != TLanguageState::Default && language.State != TLanguageState::Included)
            continue;
        const std::unique_ptr<TTranslation> translation = NewTranslation(language);
        for (const TTranslationElement& element : data.Elements) {
            if (!IsExported(data, element)) continue;
            const QString key = FileKey(element.Name);
            // Sorted by form number, because the properties need not come in that order.
            QMap<int, QString> forms;
            for (const TTranslationElementProperty& property : element.Properties) {
                QString text;
                // A text the language lacks is left out rather than filled with English, so the
                // lookup can still fall back.
                if (!TryGetText(property, language, text)) continue;
                const int form = FormIndex(property.Name);
                if (form >= 0)
                    forms.insert(form, text);
                else
                    AddProperty(*translation->Entry(key), property.Name, text);
            }
            // The reader appends forms in line order, so only an unbroken run
            // from form 0 keeps each form at its count.
            for (int i = 0; forms.contains(i); ++i)
                translation->Entry(key)->AddItem(forms.value(i));
        }
        // The name, such as "lang.de-DE", has to match the "lang.*" pattern that
        // TLanguageManager::Load searches for.
        const QString file = FilePath(aFolder, QStringLiteral("lang."), language.Locale);
        translation->SaveToFile(file, Header(data, language, QString()));
        files.append(file);
    }
    return files;
}

QStringList ExportTodoFiles(const TTranslationRepository& aRepository, const QString& aFolder) {
    const TRepositoryData data = aRepository.Snapshot();
    QStringList files;
    for (const TLanguageInfo& language : data.Languages) {
        if (language.State != TLanguageState::Included) continue;
        const std::unique_ptr<TTranslation> translation = NewTranslation(language);
        for (const TTranslationElement& element : data.Elements) {
            if (!IsExported(data, element)) continue;
            const QString key = FileKey(element.Name);
            if (!IsNumberSnippet(element)) {
                // The collected text is written as the one to translate. A translation that exists
                // but is empty counts as present and is not asked for again.
                for (const TTranslationElementProperty& property : element.Properties)
                    if (property.Used && !property.Value.isEmpty() &&
                        !property.Translations.contains(language.Locale))
                        AddProperty(*translation->Entry(key), property.Name, property.Value);
                continue;
            }
            const int count = PluralFormsCount(language.PluralForms);
            // Forms are stored by position only, so a snippet lacking a single form is exported
            // with all of them; leaving out the finished ones would shift the rest.
            QStringList forms;
            bool complete = true;
            for (int i = 0; i < count; ++i) {
                const TTranslationElementProperty* property =
                    element.Property(QStringLiteral("Forms[%1]").arg(i));
                if (property && property->Translations.contains(language.Locale)) {
                    forms.append(property->Translations.value(language.Locale));
                    continue;
                }
                complete = false;
                // English has a form for one and one for every other count; a
                // language with a single form takes the general one.
                const bool singular = i == 0 && count > 1;
                // With three forms of which only form 1 is translated, the list becomes English
                // Forms[0], the translation, English Forms[1]. A language with one form gets
                // English Forms[1].
                const TTranslationElementProperty* english = element.Property(
                    singular ? QStringLiteral("Forms[0]") : QStringLiteral("Forms[1]"));
                // An empty string holds the place when the English form is missing too, so later
                // forms keep their index.
                forms.append(english ? english->Value : QString());
            }
            if (complete) continue;
            for (const QString& form : forms)
                translation->Entry(key)->AddItem(form);
        }
        if (translation->Count() == 0) continue;
        const QString contribute =
            QStringLiteral("Translate the texts and save them as done.") + language.Locale;
        const QString file = FilePath(aFolder, QStringLiteral("todo."), language.Locale);
        translation->SaveToFile(file, Header(data, language, contribute));
        files.append(file);
        const QString done = FilePath(aFolder, QStringLiteral("done."), language.Locale);
        QFile doneFile(done);
        if (!doneFile.exists() && !doneFile.open(QIODevice::WriteOnly))
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                    .arg(QDir::toNativeSeparators(done), doneFile.errorString()));
    }
    return files;
}

int ImportDoneFile(TTranslationRepository& aRepository, const QString& aFileName) {
    const QString name = QFileInfo(aFileName).fileName();
    // Skips the five characters of "done.", so "done.de-DE" gives "de-DE". A shorter name gives an
    // empty locale, which the next check rejects.
    const QString locale = name.mid(5);
    if (!name.startsWith(QLatin1String("done.")) || locale.isEmpty())
        throw EArgumentException(
            QStringLiteral("\"%1\" is not named done. and a locale").arg(name));
    TTranslation done;
    done.LoadFromFile(aFileName);
    // A file that names no language is accepted and goes by its file name. All these checks come
    // before the repository is touched, so a rejected file changes nothing.
    if (!done.Lang().isEmpty() && done.Lang() != locale)
        throw EConvertError(QStringLiteral("The file \"%1\" holds the language \"%2\"")
                                .arg(QDir::toNativeSeparators(aFileName), done.Lang()));

    const TRepositoryData data = aRepository.Snapshot();
    // Points into data.Elements, so data must live unchanged for as long as this table is used.
    // When two names share a key, the later element replaces the earlier one.
    QHash<QString, const TTranslationElement*> byKey;
    for (const TTranslationElement& element : data.Elements)
        byKey.insert(FileKey(element.Name), &element);
    std::vector<TTranslationText> texts;
    const auto add = [&](const TTranslationElement& aElement, const QString& aProperty,
                         const QString& aText) {
        // Empty texts are not passed on, so a form or property left blank is not stored as a
        // translation.
        if (!aText.isEmpty()) texts.push_back({aElement.Name, aProperty, aText});
    };
    for (qsizetype i = 0; i < done.Count(); ++i) {
        const TDetailedTranslationItem& entry = *done.Items(i);
        const TTranslationElement* element = byKey.value(entry.fElement);
        // Entries whose key the repository doesn't know are passed over without an error.
        if (!element) continue;
        if (IsNumberSnippet(*element)) {
            for (qsizetype form = 0; form < entry.fItems.size(); ++form)
                add(*element, QStringLiteral("Forms[%1]").arg(form), entry.fItems[form]);
            continue;
        }
        // Tells a property the file contains from one that is merely empty in the entry.
        const TItemPropertyTypes& has = entry.fAvailableProperties;
        if (has.Contains(TItemPropertyType::Text))
            add(*element, QStringLiteral("Text"), entry.fText);
        if (has.Contains(TItemPropertyType::TextPrompt))
            add(*element, QStringLiteral("TextPrompt"), entry.fTextPrompt);
        if (has.Contains(TItemPropertyType::Hint))
            add(*element, QStringLiteral("Hint"), entry.fHint);
        if (has.Contains(TItemPropertyType::Items))
            add(*element, QStringLiteral("Items"), entry.fItems.join(u'\n'));
        if (has.Contains(TItemPropertyType::Columns))
            add(*element, QStringLiteral("Columns"), entry.fColumns.join(u'\n'));
    }
    const int stored = aRepository.SetTranslations(locale, texts);
    // A file from which nothing was stored must not add a language to the repository.
    if (stored > 0)
        aRepository.AddLanguage(
            {locale, done.LanguageName(), done.PluralForms(), QString(), TLanguageState::Dangling});
    return stored;
}

int ImportDoneFiles(TTranslationRepository& aRepository, const QString& aFolder) {
    int stored = 0;
    const QDir folder(aFolder);
    // Files are imported in name order. An exception from one of them ends the run, while the
    // translations of those before it stay stored.
    for (const QString& name :
         folder.entryList({QStringLiteral("done.*")}, QDir::Files, QDir::Name))
        stored += ImportDoneFile(aRepository, folder.filePath(name));
    return stored;
}

TTextWidthFunction ApplicationFontTextWidth() {
    // The metrics are captured once, so later changes of the application font don't show in this
    // function. A QGuiApplication must exist when it is made.
    return [metrics = QFontMetricsF(QGuiApplication::font())](const QString& aText) {
        return metrics.horizontalAdvance(aText);
    };
}

int ExportNoFit(const TTranslationRepository& aRepository, const QString& aFolder,
                const TTextWidthFunction& aMeasure) {
    const TRepositoryData data = aRepository.Snapshot();
    // One report serves all languages and so has no locale of its own. Load ignores a translation
    // without a language code, which matters because the name "lang.nofit" matches its pattern.
    TTranslation report(QString(), QStringLiteral("Texts that do not fit their controls"));
    int listed = 0;
    for (const TLanguageInfo& language : data.Languages) {
        if (language.State != TLanguageState::Default && language.State != TLanguageState::Included)
            continue;
        for (const TTranslationElement& element : data.Elements) {
            // Without a positive width there is nothing to compare with, and a control that wraps
            // its words is not limited by the length of a line.
            if (!IsExported(data, element) || element.Width <= 0 || element.WordWrap) continue;
            const auto tooWide = [&](const QString& aText) {
                // The widest single line decides: lines of 60 and 95 in a width of 80 are too
                // wide, while exactly 80 still fits. The copy is needed because replace changes
                // the string in place.
                double widest = 0;
                for (const QString& line : QString(aText)
                                               .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                               .split(u'\n'))
                    widest = std::max(widest, aMeasure(line));
                return widest > element.Width;
            };
            // The locale in front, as in "de-DE:Snippets.Main.Open.File", keeps entries of
            // different languages apart in the shared report.
            const QString key = language.Locale + u':' + FileKey(element.Name);
            for (const TTranslationElementProperty& property : element.Properties) {
                QString text;
                if (!TryGetText(property, language, text)) continue;
                if (property.Name == QLatin1String("Text") ||
                    property.Name == QLatin1String("TextPrompt")) {
                    if (!tooWide(text)) continue;
                    AddProperty(*report.Entry(key), property.Name, text);
                    ++listed;
                } else if (property.Name == QLatin1String("Items")) {
                    // Each item is measured by itself, and only those too wide are reported. The
                    // count therefore is one of texts, not of elements; hints, columns and plural
                    // forms are not measured.
                    for (const QString& item : text.split(u'\n'))
                        if (tooWide(item)) {
                            report.Entry(key)->AddItem(item);
                            ++listed;
                        }
                }
            }
        }
    }
    // Written even when nothing was listed, so a report from an earlier run doesn't remain with
    // outdated entries.
    report.SaveToFile(QDir(aFolder).filePath(QStringLiteral("lang.nofit")),
                      {data.Meta.Application, data.Meta.Author, QString(), QString()});
    return listed;
}

}  // namespace qm
