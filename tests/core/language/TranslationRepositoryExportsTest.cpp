#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/language/TranslationExports.h"
#include "core/language/TranslationMasterFile.h"
#include "core/language/TranslationRepository.h"
#include "core/language/Translations.h"
#include "rtl/DateTime.h"

namespace qm {
namespace {

using TEntries = QMap<QString, QString>;

// A language file's entries as "key[.property]" = text, read with the program's reader.
TEntries ReadEntries(const QString& aFile, TTranslation* aRead = nullptr) {
    TTranslation local;
    // A caller that also wants the meta data, such as the language or the plural rule, passes its
    // own object; otherwise a local one is filled and dropped.
    TTranslation& read = aRead ? *aRead : local;
    read.LoadFromFile(aFile);
    TEntries entries;
    for (qsizetype i = 0; i < read.Count(); ++i) {
        const TDetailedTranslationItem& entry = *read.Items(i);
        // The set of available properties tells an empty text from an absent one: a property that
        // is present but empty still yields an entry, so the exact map comparisons in the tests
        // notice it.
        const TItemPropertyTypes& has = entry.fAvailableProperties;
        if (has.Contains(TItemPropertyType::Text)) entries.insert(entry.fElement, entry.fText);
        if (has.Contains(TItemPropertyType::TextPrompt))
            entries.insert(entry.fElement + ".TextPrompt", entry.fTextPrompt);
        if (has.Contains(TItemPropertyType::Hint))
            entries.insert(entry.fElement + ".Hint", entry.fHint);
        // The number in the key is the position in the list that was read, not the index written
        // in the file. The forms of number snippets are held in the same list, so "Forms[1]" of a
        // file shows up here as ".Items[1]".
        for (qsizetype k = 0; k < entry.fItems.size(); ++k)
            entries.insert(entry.fElement + QStringLiteral(".Items[%1]").arg(k), entry.fItems[k]);
        for (qsizetype k = 0; k < entry.fColumns.size(); ++k)
            entries.insert(entry.fElement + QStringLiteral(".Columns[%1]").arg(k),
                           entry.fColumns[k]);
    }
    return entries;
}

// Opening with WriteOnly alone truncates, so a second write to the same path leaves nothing of the
// first. The bytes are on disk when the function returns, because the destructor closes the file.
// A failed ASSERT leaves only this helper; the calling test runs on.
void WriteFile(const QString& aFile, const QByteArray& aBytes) {
    QFile file(aFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aBytes);
}

// A file that cannot be opened gives a marker text instead of empty bytes, so a test can tell an
// empty file from one that was never created.
QByteArray ReadFile(const QString& aFile) {
    QFile file(aFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A small program's collection: a sized label, a word-wrapped memo, a combo box
// with items, an edit with prompt and hint, a list view with columns, an element
// the developer ignores, snippets with a space in their names.
void Collect(TTranslationRepository& aRepository) {
    // Each element gets fresh properties, filled by the lambda before they are handed over, so
    // nothing carries over from one element to the next.
    const auto collect = [&](const char* aKey, auto aFill) {
        TLocalizationProperties properties;
        aFill(properties);
        aRepository.CollectElement(QString::fromUtf8(aKey), properties);
    };
    collect("Forms.MainForm.lblName", [](TLocalizationProperties& p) {
        p.AddText("&Name");
        // The height comes before the width: this label is 13 high and 50 wide. The widths decide
        // what the report of too wide texts lists, and the damaged master files look for
        // width="50", which only this element has.
        p.AddSize(13, 50, 1.0);
    });
    collect("Forms.MainForm.memNote", [](TLocalizationProperties& p) {
        p.AddText("A long note that wraps inside its box");
        p.AddSize(40, 60, 1.0);
        // Word wrap keeps the memo out of the report of too wide texts, although its text is far
        // longer than its width of 60 allows.
        p.AddWordWrap();
    });
    collect("Forms.MainForm.cbUnit", [](TLocalizationProperties& p) {
        p.AddItems({"Inch", "Centimetre"});
        p.AddHint("Unit of \"size\"");
        p.AddSize(21, 70, 1.0);
    });
    collect("Forms.MainForm.edTitle", [](TLocalizationProperties& p) {
        p.AddTextPrompt("empty");
        p.AddHint("Title");
        p.AddSize(21, 100, 1.0);
    });
    // The list view has no size, so there is no width to hold its column titles against, however
    // long a translation gets.
    collect("Forms.MainForm.lvFiles", [](TLocalizationProperties& p) {
        p.AddColumn("File");
        p.AddColumn("Size");
    });
    collect("Forms.DebugForm.lblTrace", [](TLocalizationProperties& p) { p.AddText("Trace"); });
    collect("Forms.MainForm.lblIgnored", [](TLocalizationProperties& p) { p.AddText("x"); });
    // The space and the "=" stay in the repository's name, "Snippets.Main Open=File". In language
    // files both become dots, giving "Snippets.Main.Open.File", and an import has to find its way
    // back from there.
    aRepository.CollectSnippet({"Main Open=File", "Open a file"});
    aRepository.CollectNumberSnippet({"Glyph Count", "%d glyph", "%d glyphs"});

    // The snapshot is a copy: states, meta data, languages and exclusions changed in it reach the
    // repository only through Replace() below.
    TRepositoryData data = aRepository.Snapshot();
    for (TTranslationElement& element : data.Elements)
        if (element.Name == "Forms.MainForm.lblIgnored")
            element.State = TTranslationElementState::Ignored;
    data.Meta.Application = "Quillmark";
    data.Meta.Version = "9.0";
    data.Meta.Author = "The Quillmark developers";
    // All four language states occur, so that exports can show their choice: English as the
    // default, German and Polish as included languages are shipped, French and Italian are not.
    // The order matters too, as exported file names are returned in it.
    data.Languages = {{"en", "English", TPluralForms::Form2a, "", TLanguageState::Default},
                      {"de", "Deutsch", TPluralForms::Form2a, "Anna", TLanguageState::Included},
                      {"pl", "Polski", TPluralForms::Form3e, "", TLanguageState::Included},
                      {"fr", "Français", TPluralForms::Form2b, "", TLanguageState::Excluded},
                      {"it", "Italiano", TPluralForms::Form2a, "", TLanguageState::Dangling}};
    // Written in lower case on purpose of the matching: the element is named
    // Forms.DebugForm.lblTrace, and exclusions ignore case.
    data.Exclusions = {"forms.debugform.*"};
    // Has to come before the translations are set. The data was copied when there were none, so
    // putting it back later would bring back a state without them.
    aRepository.Replace(data);
    const auto translate = [&](const char* aLocale, std::vector<TTranslationText> aTexts) {
        const size_t count = aTexts.size();
        // SetTranslations() returns how many texts it took, so a misspelt element or property name
        // in the lists below fails here and not in some later comparison.
        EXPECT_EQ(aRepository.SetTranslations(QString::fromUtf8(aLocale), aTexts), int(count));
    };
    // The items of a control are one property with a line for each item, while every plural form
    // is a property of its own. The ignored element gets a translation as well, to show that
    // exports leave it out even then.
    translate("de", {{"Forms.MainForm.lblName", "Text", "&Vorname und Name"},
                     {"Forms.MainForm.cbUnit", "Items", "Zoll\nZentimeter"},
                     {"Forms.MainForm.lblIgnored", "Text", "y"},
                     {"Snippets.Main Open=File", "Text", "Datei öffnen"},
                     {"NumberSnippets.Glyph Count", "Forms[0]", "%d Glyphe"},
                     {"NumberSnippets.Glyph Count", "Forms[1]", "%d Glyphen"}});
    translate("fr", {{"Forms.MainForm.lblName", "Text", "&Nom"}});
    translate("it", {{"Forms.MainForm.lblName", "Text", "&Nome"}});
    translate("pl", {{"NumberSnippets.Glyph Count", "Forms[0]", "%d glif"}});
}

// Order counts: languages, elements and properties are compared position by position. The snippet
// records are not part of the comparison, so a test that cares about them has to check them
// itself.
void ExpectSameData(const TRepositoryData& a, const TRepositoryData& b) {
    EXPECT_EQ(a.Meta.Created, b.Meta.Created);
    EXPECT_EQ(a.Meta.Modified, b.Meta.Modified);
    EXPECT_EQ(a.Meta.Version, b.Meta.Version);
    EXPECT_EQ(a.Meta.Application, b.Meta.Application);
    EXPECT_EQ(a.Meta.Author, b.Meta.Author);
    // An ASSERT, not an EXPECT, because the loop uses one index for both lists and would run past
    // the end of a shorter one. The same goes for the elements and their properties.
    ASSERT_EQ(a.Languages.size(), b.Languages.size());
    for (size_t i = 0; i < a.Languages.size(); ++i) {
        const TLanguageInfo &x = a.Languages[i], &y = b.Languages[i];
        EXPECT_EQ(x.Locale, y.Locale);
        EXPECT_EQ(x.Description, y.Description);
        EXPECT_EQ(x.PluralForms, y.PluralForms);
        EXPECT_EQ(x.Contributors, y.Contributors);
        EXPECT_EQ(x.State, y.State);
    }
    EXPECT_EQ(a.Exclusions, b.Exclusions);
    ASSERT_EQ(a.Elements.size(), b.Elements.size());
    for (size_t i = 0; i < a.Elements.size(); ++i) {
        const TTranslationElement &x = a.Elements[i], &y = b.Elements[i];
        SCOPED_TRACE(x.Name.toStdString());
        EXPECT_EQ(x.Name, y.Name);
        EXPECT_EQ(x.State, y.State);
        EXPECT_EQ(x.Width, y.Width);
        EXPECT_EQ(x.Height, y.Height);
        EXPECT_EQ(x.WordWrap, y.WordWrap);
        ASSERT_EQ(x.Properties.size(), y.Properties.size());
        for (size_t k = 0; k < x.Properties.size(); ++k) {
            EXPECT_EQ(x.Properties[k].Name, y.Properties[k].Name);
            EXPECT_EQ(x.Properties[k].Value, y.Properties[k].Value);
            EXPECT_EQ(x.Properties[k].Used, y.Properties[k].Used);
            EXPECT_EQ(x.Properties[k].Translations, y.Properties[k].Translations);
        }
    }
}

TEST(TranslationMasterFile, WrittenAndReadBackToTheSameRepository) {
    TTranslationRepository source;
    Collect(source);
    // Values that XML must escape, and several lines, survive.
    TRepositoryData data = source.Snapshot();
    // An XML reader turns a raw CR LF into a lone LF, and inside an attribute also tabs and line
    // breaks into blanks, so these characters survive only if they are written escaped. The German
    // text holds a literal "&amp;", which must come back as these five characters and not as "&".
    data.Elements.push_back(
        {"Forms.MainForm.lblMarkup",
         TTranslationElementState::NotUsed,
         0,
         0,
         7,
         3,
         true,
         {{"Text", "<b>a & \"b\"</b>\r\nline 2\ttab", true, {{"de", "<b>ä &amp; 'b'</b>"}}},
          {"Hint", QString(), false, {}}}});
    // The 89 milliseconds are there to show that the file keeps times finer than a second; the
    // value read back is compared for equality.
    data.Meta.Created = EncodeDateTime(2026, 3, 4, 5, 6, 7, 89);
    source.Replace(data);

    QTemporaryDir folder;
    const QString file = folder.filePath("master.xml");
    SaveMasterFile(source, file);
    EXPECT_GT(source.Meta().Modified, 0);

    TTranslationRepository read;
    LoadMasterFile(read, file);
    // The source's snapshot is taken after saving, so the modification time in the file must be
    // the one the repository holds now.
    ExpectSameData(read.Snapshot(), source.Snapshot());
    // The snippet records come back with their elements.
    ASSERT_EQ(read.Snapshot().Elements.size(), 10u);
    ASSERT_EQ(read.Snapshot().Meta.Created, EncodeDateTime(2026, 3, 4, 5, 6, 7, 89));
    // The master file keeps the snippet's name as it was collected, with blank and "=", unlike the
    // language files, which put dots in their place.
    ASSERT_EQ(read.Snippets().size(), 1u);
    EXPECT_EQ(read.Snippets()[0].Name, "Main Open=File");
    EXPECT_EQ(read.Snippets()[0].Text, "Open a file");
    ASSERT_EQ(read.NumberSnippets().size(), 1u);
    EXPECT_EQ(read.NumberSnippets()[0].Text1, "%d glyphs");
    // Collection goes on where the file left off: a known element is not added again.
    read.CollectSnippet({"Main Open=File", "Open a file"});
    // Seven controls and two snippets from Collect() plus lblMarkup make ten; a snippet wrongly
    // taken for new would be the eleventh.
    EXPECT_EQ(read.ElementCount(), 10);

    // A failed save leaves the file as it was.
    const QByteArray before = ReadFile(file);
    EXPECT_THROW(SaveMasterFile(source, folder.filePath("missing/master.xml")), EFCreateError);
    EXPECT_EQ(ReadFile(file), before);
}

TEST(TranslationMasterFile, DamagedFilesRaiseAndChangeNothing) {
    TTranslationRepository source;
    Collect(source);
    const QByteArray good = WriteMasterFile(source.Snapshot());
    // Damages a copy of the good file by replacing every occurrence of a piece of it. The check
    // that the piece is there guards the cases: after a change of the file format they would
    // otherwise test an undamaged file.
    const auto replaced = [&](const char* aFrom, const char* aTo) {
        QByteArray xml = good;
        EXPECT_TRUE(xml.contains(aFrom)) << aFrom;
        return xml.replace(aFrom, aTo);
    };
    // Each case has one kind of damage. Item names are compared without regard to case, so
    // "forms.mainform.LBLNAME" repeats lblName. Names of plural rules are case-sensitive and an
    // unknown one is an error here, whereas a language file with "Form3e" quietly gets Form2a. In
    // "5O" the second character is the letter O.
    const struct {
        const char* What;
        QByteArray Xml;
    } cases[] = {
        {"empty", QByteArray()},
        {"not XML", "lang.de = \"x\";"},
        {"cut short", good.left(good.size() * 2 / 3)},
        {"cut before the root ends", good.left(good.lastIndexOf("</project>"))},
        {"wrong root", replaced("project>", "translations>")},
        {"item without name", replaced("<item name=\"Forms.MainForm.lblName\"", "<item")},
        {"item with an empty name", replaced("name=\"Forms.MainForm.lblName\"", "name=\"\"")},
        {"item twice", replaced("Forms.MainForm.memNote", "forms.mainform.LBLNAME")},
        {"langset without lang", replaced("lang=\"de\" description", "description")},
        {"langset twice", replaced("lang=\"pl\"", "lang=\"de\"")},
        {"unknown item state", replaced("state=\"ignored\"", "state=\"hidden\"")},
        {"unknown language state", replaced("state=\"dangling\"", "state=\"lost\"")},
        {"unknown plural rule", replaced("pluralforms=\"form3e\"", "pluralforms=\"Form3e\"")},
        {"negative width", replaced("width=\"50\"", "width=\"-50\"")},
        {"width not a number", replaced("width=\"50\"", "width=\"5O\"")},
        {"bad time", replaced("<created>", "<created>yesterday")},
        {"unexpected element", replaced("<langsets>", "<langsets><extra/>")},
        {"translation twice",
         replaced("<translation lang=\"de\" value=\"&amp;Vorname und Name\"/>",
                  "<translation lang=\"de\" value=\"a\"/><translation lang=\"de\" value=\"b\"/>")},
    };
    QTemporaryDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const QString file = folder.filePath("master.xml");
        WriteFile(file, c.Xml);
        TTranslationRepository repository;
        Collect(repository);
        // Makes the repository differ from the file in its exclusions. Without this both would
        // hold the same collected data, and a load that had replaced part of it before failing
        // could go unnoticed.
        repository.SetExclusions({"kept"});
        const TRepositoryData before = repository.Snapshot();
        // A try block instead of EXPECT_THROW, because the message is checked too: it must name a
        // line for every kind of damage, even for an empty file. An exception of another type
        // leaves the block and fails the test.
        try {
            LoadMasterFile(repository, file);
            ADD_FAILURE() << "no error";
        } catch (const EMasterFileError& e) {
            EXPECT_TRUE(e.Message().startsWith("Translation master file, line ")) << e.what();
        }
        ExpectSameData(repository.Snapshot(), before);
    }
    // The undamaged bytes are accepted, so the errors above come from the damage and not from the
    // file they were made from.
    EXPECT_NO_THROW(ReadMasterFile(good));
}

TEST(TranslationExports, DeployWritesDefaultAndIncludedLanguages) {
    TTranslationRepository repository;
    Collect(repository);
    QTemporaryDir folder;
    const QStringList files = DeployLanguageFiles(repository, folder.path());
    // The returned paths follow the order of the languages in the repository, with English first;
    // the directory listing below is sorted by name, so German comes first there.
    EXPECT_EQ(files, QStringList({folder.filePath("lang.en"), folder.filePath("lang.de"),
                                  folder.filePath("lang.pl")}));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
              QStringList({"lang.de", "lang.en", "lang.pl"}));

    TTranslation english;
    // The default language gets the collected texts themselves. The excluded lblTrace and the
    // ignored lblIgnored are missing, and the two plural forms of the number snippet appear as
    // items.
    EXPECT_EQ(ReadEntries(folder.filePath("lang.en"), &english),
              TEntries({{"Forms.MainForm.lblName", "&Name"},
                        {"Forms.MainForm.memNote", "A long note that wraps inside its box"},
                        {"Forms.MainForm.cbUnit.Hint", "Unit of \"size\""},
                        {"Forms.MainForm.cbUnit.Items[0]", "Inch"},
                        {"Forms.MainForm.cbUnit.Items[1]", "Centimetre"},
                        {"Forms.MainForm.edTitle.TextPrompt", "empty"},
                        {"Forms.MainForm.edTitle.Hint", "Title"},
                        {"Forms.MainForm.lvFiles.Columns[0]", "File"},
                        {"Forms.MainForm.lvFiles.Columns[1]", "Size"},
                        {"Snippets.Main.Open.File", "Open a file"},
                        {"NumberSnippets.Glyph.Count.Items[0]", "%d glyph"},
                        {"NumberSnippets.Glyph.Count.Items[1]", "%d glyphs"}}));
    EXPECT_EQ(english.Lang(), "en");
    EXPECT_EQ(english.Description(), "English (en)");

    TTranslation german;
    // Only translated texts are written; the memo, for example, has no German text and so no
    // entry. The translation "y" of the ignored element stays out.
    EXPECT_EQ(ReadEntries(folder.filePath("lang.de"), &german),
              TEntries({{"Forms.MainForm.lblName", "&Vorname und Name"},
                        {"Forms.MainForm.cbUnit.Items[0]", "Zoll"},
                        {"Forms.MainForm.cbUnit.Items[1]", "Zentimeter"},
                        {"Snippets.Main.Open.File", "Datei öffnen"},
                        {"NumberSnippets.Glyph.Count.Items[0]", "%d Glyphe"},
                        {"NumberSnippets.Glyph.Count.Items[1]", "%d Glyphen"}}));
    EXPECT_EQ(german.Description(), "Deutsch (de)");
    EXPECT_TRUE(ReadFile(folder.filePath("lang.de")).contains("_meta.contributors = \"Anna\";"));

    // Plural forms are shipped as far as they run unbroken from the first; the
    // language manager falls back on English for the counts beyond.
    TTranslation polish;
    EXPECT_EQ(ReadEntries(folder.filePath("lang.pl"), &polish),
              TEntries({{"NumberSnippets.Glyph.Count.Items[0]", "%d glif"}}));
    // The rule is written even though only one of its three forms is. With it a count of 22 leads
    // to index 1, which this file does not have, and not to a wrong text.
    EXPECT_EQ(polish.PluralForms(), TPluralForms::Form3e);
}

TEST(TranslationExports, ExclusionsMatchNamesAndPrefixesIgnoringCase) {
    const QStringList exclusions = {"Forms.DebugForm.*", "snippets.secret"};
    // The part before the star is a plain prefix that includes its dot. So "Forms.DebugForm."
    // matches with nothing after it, while "Forms.DebugForm" is one character short. An exclusion
    // without a star has to match the whole name and does not cover names below it.
    EXPECT_TRUE(IsExcludedElement(exclusions, "forms.debugform.lblTrace"));
    EXPECT_TRUE(IsExcludedElement(exclusions, "Forms.DebugForm."));
    EXPECT_TRUE(IsExcludedElement(exclusions, "Snippets.Secret"));
    EXPECT_FALSE(IsExcludedElement(exclusions, "Forms.DebugForm"));
    EXPECT_FALSE(IsExcludedElement(exclusions, "Snippets.Secret.More"));
    EXPECT_FALSE(IsExcludedElement({}, "Snippets.Secret"));
}

TEST(TranslationExports, TodoListsTheUntranslatedTextsAndDoneBringsThemIn) {
    TTranslationRepository repository;
    Collect(repository);
    QTemporaryDir folder;
    WriteFile(folder.filePath("done.pl"), "a translator's work");

    EXPECT_EQ(ExportTodoFiles(repository, folder.path()),
              QStringList({folder.filePath("todo.de"), folder.filePath("todo.pl")}));
    // The entries carry the English text as the one to translate. Elements already translated are
    // left out, among them lblName, the unit items and both snippets.
    const TEntries germanTodo = {
        {"Forms.MainForm.memNote", "A long note that wraps inside its box"},
        {"Forms.MainForm.cbUnit.Hint", "Unit of \"size\""},
        {"Forms.MainForm.edTitle.TextPrompt", "empty"},
        {"Forms.MainForm.edTitle.Hint", "Title"},
        {"Forms.MainForm.lvFiles.Columns[0]", "File"},
        {"Forms.MainForm.lvFiles.Columns[1]", "Size"}};
    EXPECT_EQ(ReadEntries(folder.filePath("todo.de")), germanTodo);
    // Three forms for the Polish rule, the one already translated kept.
    const TEntries polishTodo = ReadEntries(folder.filePath("todo.pl"));
    // A number snippet with a gap is listed whole. English has just two forms, so its plural "%d
    // glyphs" fills both Items[1] and Items[2].
    EXPECT_EQ(polishTodo.value("NumberSnippets.Glyph.Count.Items[0]"), "%d glif");
    EXPECT_EQ(polishTodo.value("NumberSnippets.Glyph.Count.Items[1]"), "%d glyphs");
    EXPECT_EQ(polishTodo.value("NumberSnippets.Glyph.Count.Items[2]"), "%d glyphs");
    EXPECT_FALSE(polishTodo.contains("Forms.DebugForm.lblTrace"));
    EXPECT_FALSE(polishTodo.contains("Forms.MainForm.lblIgnored"));
    // Empty and not "<missing>": the done file was created, ready to be filled in.
    EXPECT_EQ(ReadFile(folder.filePath("done.de")), QByteArray());
    EXPECT_EQ(ReadFile(folder.filePath("done.pl")), "a translator's work");

    // The translator fills in the German file; one key is unknown, one text empty.
    WriteFile(folder.filePath("done.de"),
              "_meta.locale = \"de\";\n"
              "Forms.MainForm.memNote = \"Eine lange Notiz\";\n"
              "Forms.MainForm.cbUnit.Hint = \"Einheit der \\\"Größe\\\"\";\n"
              "Forms.MainForm.edTitle.TextPrompt = \"leer\";\n"
              "Forms.MainForm.edTitle.Hint = \"\";\n"
              "Forms.MainForm.lvFiles.Columns[0] = \"Datei\";\n"
              "Forms.MainForm.lvFiles.Columns[1] = \"Größe\";\n"
              "Forms.Gone.lblOld = \"Alt\";\n");
    // There is no _meta.locale line here, so the language comes from the file name's suffix. The
    // dotted key has to be matched to the element "NumberSnippets.Glyph Count".
    WriteFile(folder.filePath("done.pl"),
              "NumberSnippets.Glyph.Count.Forms[0] = \"%d glif\";\n"
              "NumberSnippets.Glyph.Count.Forms[1] = \"%d glify\";\n"
              "NumberSnippets.Glyph.Count.Forms[2] = \"%d glifów\";\n");
    WriteFile(folder.filePath("done.cs"),
              "_meta.language = \"Čeština\";\n_meta.pluralforms = \"form3f\";\n"
              "Snippets.Main.Open.File = \"Otevřít soubor\";\n");
    // German counts four: memo, unit hint, text prompt, and the two columns together as one
    // property. The empty hint and the unknown key count nothing. Polish counts three, although
    // its first form is the text already stored, and Czech one.
    EXPECT_EQ(ImportDoneFiles(repository, folder.path()), 4 + 3 + 1);

    TTranslationElement element;
    ASSERT_TRUE(repository.TryGetElement("Forms.MainForm.cbUnit", element));
    EXPECT_EQ(element.Property("Hint")->Translations.value("de"), "Einheit der \"Größe\"");
    ASSERT_TRUE(repository.TryGetElement("Forms.MainForm.lvFiles", element));
    EXPECT_EQ(element.Property("Columns")->Translations.value("de"), "Datei\nGröße");
    ASSERT_TRUE(repository.TryGetElement("NumberSnippets.Glyph Count", element));
    // The third form has a property of its own even though the English source supplies only
    // Forms[0] and Forms[1].
    EXPECT_EQ(element.Property("Forms[2]")->Translations.value("pl"), "%d glifów");
    // A language nobody defined arrives dangling.
    const std::vector<TLanguageInfo> languages = repository.Languages();
    // The five languages of Collect() and the new one, which is added at the end.
    ASSERT_EQ(languages.size(), 6u);
    EXPECT_EQ(languages.back().Locale, "cs");
    EXPECT_EQ(languages.back().Description, "Čeština");
    EXPECT_EQ(languages.back().PluralForms, TPluralForms::Form3f);
    EXPECT_EQ(languages.back().State, TLanguageState::Dangling);

    // Only the empty hint is left to do in German.
    QTemporaryDir again;
    ExportTodoFiles(repository, again.path());
    EXPECT_EQ(ReadEntries(again.filePath("todo.de")),
              TEntries({{"Forms.MainForm.edTitle.Hint", "Title"}}));
    // Deployed, the number snippet now has all its Polish forms.
    DeployLanguageFiles(repository, again.path());
    EXPECT_EQ(ReadEntries(again.filePath("lang.pl")).size(), 3);
}

TEST(TranslationExports, DoneFilesThatDoNotMatchChangeNothing) {
    TTranslationRepository repository;
    Collect(repository);
    QTemporaryDir folder;
    // Four mismatches follow: a locale line that contradicts the file name, a name that does not
    // start with "done", a byte that is not valid UTF-8, and a file that does not exist. Each
    // raises its own exception type, so a caller can tell them apart.
    WriteFile(folder.filePath("done.de"),
              "_meta.locale = \"fr\";\nForms.MainForm.memNote = \"Une note\";\n");
    WriteFile(folder.filePath("todo.de"), "Forms.MainForm.memNote = \"Eine Notiz\";\n");
    WriteFile(folder.filePath("done.nl"), "Forms.MainForm.memNote = \"\xff\";\n");
    const TRepositoryData before = repository.Snapshot();
    EXPECT_THROW(ImportDoneFile(repository, folder.filePath("done.de")), EConvertError);
    EXPECT_THROW(ImportDoneFile(repository, folder.filePath("todo.de")), EArgumentException);
    EXPECT_THROW(ImportDoneFile(repository, folder.filePath("done.nl")), EEncodingError);
    EXPECT_THROW(ImportDoneFile(repository, folder.filePath("done.xx")), EFOpenError);
    ExpectSameData(repository.Snapshot(), before);
}

TEST(TranslationExports, NoFitListsTheTextsWiderThanTheirControls) {
    TTranslationRepository repository;
    Collect(repository);
    // Only the texts shown in a control of fixed width count. The long hint, the wrapping memo and
    // the column title of the unsized list view must not be reported, and "leer" fits with 40 of
    // 100.
    repository.SetTranslations(
        "de", {{"Forms.MainForm.memNote", "Text", "Eine sehr lange Notiz, die umbricht"},
               {"Forms.MainForm.edTitle", "TextPrompt", "leer"},
               {"Forms.MainForm.edTitle", "Hint", "Ein Hinweis ist nie zu breit für sein Feld"},
               {"Forms.MainForm.lvFiles", "Columns", "Ein sehr langer Spaltentitel"}});
    repository.SetTranslations("pl", {{"Forms.MainForm.lblName", "Text", "Imię\r\nNazwisko"}});
    // Translations of languages that are not shipped are not checked.
    repository.SetTranslations("fr", {{"Forms.MainForm.lblName", "Text", "Un nom bien trop long"}});
    // Ten units a character; the name label is 50 wide, the combo box 70.
    const TTextWidthFunction measure = [](const QString& aText) { return 10.0 * aText.size(); };
    QTemporaryDir folder;
    EXPECT_EQ(ExportNoFit(repository, folder.path(), measure), 4);
    TTranslation report;
    // Each key starts with the locale, since one report covers several languages. "Centimetre" is
    // the second item of its box, yet it reads back as Items[0] because it is the only one listed
    // there.
    EXPECT_EQ(ReadEntries(folder.filePath("lang.nofit"), &report),
              TEntries({{"en:Forms.MainForm.cbUnit.Items[0]", "Centimetre"},
                        {"de:Forms.MainForm.lblName", "&Vorname und Name"},
                        {"de:Forms.MainForm.cbUnit.Items[0]", "Zentimeter"},
                        {"pl:Forms.MainForm.lblName", "Imię\r\nNazwisko"}}));
    EXPECT_TRUE(report.Lang().isEmpty());
}

// The program's own measure follows the text: nothing for nothing, more for more.
TEST(TranslationExports, ApplicationFontMeasuresTexts) {
    // Only relations are checked, as the actual widths depend on the font of the machine that runs
    // the test.
    const TTextWidthFunction measure = ApplicationFontTextWidth();
    EXPECT_EQ(measure(QString()), 0.0);
    EXPECT_GT(measure("WWWW"), measure("WW"));
    EXPECT_GT(measure("WW"), 0.0);
}

}  // namespace
}  // namespace qm
