/*
 * Pins down the language file format and the classes that hold it. The tests go from the inside
 * out: splitting one line and undoing its escapes, choosing a plural form for a count, then
 * loading texts and files into a TTranslation, finding entries, keeping several languages in a
 * TTranslations list, and writing a translation out again. Loading merges lines of the same
 * element into one item, which the lookups then return by its key. Malformed lines are skipped
 * silently, while unreadable files and invalid bytes raise exceptions.
 */
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/language/Translations.h"

namespace qm {
namespace {

TEST(TranslationLine, EntriesCommentsAndMalformedLines) {
    // When Valid is false the other fields are not compared.
    struct Case {
        QString Line;
        bool Valid;
        QString Name, PropName, Text;
    };
    // Blanks are trimmed only around the line, the key and the value, so a value must end in a
    // quote directly followed by the semicolon: "x" ; with a blank between them fails. The first
    // "=" separates key and value, later ones belong to the text. Property suffixes are
    // case-sensitive and depend on the first part of the key: "Hint" stays part of a snippet's
    // name, and "Forms[1]" is a property only below NumberSnippets.
    const Case cases[] = {
        {"Forms.OptionsForm = \"Options\";", true, "Forms.OptionsForm", "", "Options"},
        {"  Forms.OptionsForm.lblLanguage\t=  \"&Language\";  ", true,
         "Forms.OptionsForm.lblLanguage", "", "&Language"},
        {"Snippets.GlobalMsgDlgCancel = \"Cancel\";", true, "Snippets.GlobalMsgDlgCancel", "",
         "Cancel"},
        // The value of exactly three characters is an empty text; shorter is ignored.
        {"A = \"\";", true, "A", "", ""},
        {"A = \";", false, "", "", ""},
        {"A = \"x\" ;", false, "", "", ""},
        {"A = \"x\"; ", true, "A", "", "x"},
        {"A = \"x\";;", false, "", "", ""},
        {"A = x;", false, "", "", ""},
        {"= \"x\";", false, "", "", ""},
        {"A \"x\";", false, "", "", ""},
        {"", false, "", "", ""},
        // The text may hold "=" and unescaped double quotes.
        {"A = \"a=\"b\"\";", true, "A", "", "a=\"b\""},
        // Comments, also with leading blanks; "/*" comments only its own line.
        {"; A = \"x\";", false, "", "", ""},
        {"  # A = \"x\";", false, "", "", ""},
        {"/* A = \"x\";", false, "", "", ""},
        {"\t// A = \"x\";", false, "", "", ""},
        {"/A = \"x\";", true, "/A", "", "x"},
        // Property suffixes.
        {"F.btn.Text = \"x\";", true, "F.btn", "Text", "x"},
        {"F.btn.TextPrompt = \"x\";", true, "F.btn", "TextPrompt", "x"},
        {"F.btn.Hint = \"x\";", true, "F.btn", "Hint", "x"},
        {"F.cb.Items[2] = \"x\";", true, "F.cb", "Items[2]", "x"},
        {"F.lv.Columns[0] = \"x\";", true, "F.lv", "Columns[0]", "x"},
        {"Forms.OptionsForm.btnOK.Caption = \"x\";", true, "Forms.OptionsForm.btnOK.Caption", "",
         "x"},
        {"F.btn.text = \"x\";", true, "F.btn.text", "", "x"},
        {"Snippets.Menu.Hint = \"x\";", true, "Snippets.Menu.Hint", "", "x"},
        {"NumberSnippets.Files.Forms[1] = \"x\";", true, "NumberSnippets.Files", "Forms[1]", "x"},
        {"NumberSnippets.Files.Hint = \"x\";", true, "NumberSnippets.Files.Hint", "", "x"},
        {"F.cb.Forms[1] = \"x\";", true, "F.cb.Forms[1]", "", "x"},
    };
    for (const Case& c : cases) {
        const TSplit split = SplitTranslationLine(c.Line);
        EXPECT_EQ(split.Valid, c.Valid) << c.Line.toStdString();
        // With a wrong validity the remaining comparisons would only add noise to the failure
        // already reported.
        if (!c.Valid || !split.Valid) continue;
        EXPECT_EQ(split.Name, c.Name) << c.Line.toStdString();
        EXPECT_EQ(split.PropName, c.PropName) << c.Line.toStdString();
        EXPECT_EQ(split.Text, c.Text) << c.Line.toStdString();
    }
}

TEST(TranslationLine, Escapes) {
    // A backslash takes the next character with it: an unknown escape such as \q vanishes whole,
    // and a lone backslash at the end is dropped. \n becomes CR LF. Raw control characters, even a
    // tab, are removed, so a tab has to be written as \t. Reading goes from left to right, so two
    // backslashes and an "n" give a backslash and an "n", not a line break.
    const std::pair<QString, QString> cases[] = {
        {"a\\qb", "ab"},
        {"a\\nb", "a\r\nb"},
        {"a\\tb", "a\tb"},
        {"a\\\\b", "a\\b"},
        {"a\\\"b", "a\"b"},
        {"a\tb", "ab"},
        {QStringLiteral("a\u0001b\u001F"), "ab"},
        {"ab\\", "ab"},
        {"\\\\n", "\\n"},
        {QStringLiteral("\u00E9\u4E2D"), QStringLiteral("\u00E9\u4E2D")},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(UnescapeTranslationText(text), expected) << text.toStdString();
        const TSplit split = SplitTranslationLine("K = \"" + text + "\";");
        // In a full line the final backslash of "ab\" would stand right before the closing quote,
        // so this case is checked on the bare function only.
        if (!text.endsWith('\\')) {
            EXPECT_EQ(split.Text, expected) << text.toStdString();
        }
    }
}

TEST(PluralRules, IndexOfEveryRuleForTheListedCounts) {
    using P = TPluralForms;
    struct Case {
        P Rule;
        std::vector<std::pair<int, int>> CountIndex;
    };
    // The counts lie where the rules change their answer. Form3e gives 1 for 22 but 2 for 12, so
    // the last two digits matter and not just the last one. Form3c returns to index 1 for 101 to
    // 119 and goes to 2 at 120. Form6 gives 5 for 102, then 3 for 103 and 4 for 111.
    const Case cases[] = {
        {P::Form1, {{0, 0}, {1, 0}, {5, 0}}},
        {P::Form2a, {{0, 1}, {1, 0}, {2, 1}, {11, 1}}},
        {P::Form2b, {{0, 0}, {1, 0}, {2, 1}}},
        {P::Form3a, {{0, 2}, {1, 0}, {11, 1}, {21, 0}, {111, 1}, {2, 1}}},
        {P::Form3b, {{0, 2}, {1, 0}, {2, 1}, {3, 2}}},
        {P::Form3c, {{0, 1}, {1, 0}, {2, 1}, {19, 1}, {20, 2}, {101, 1}, {119, 1}, {120, 2}}},
        {P::Form3d, {{1, 0}, {11, 2}, {21, 0}, {2, 1}, {9, 1}, {12, 2}, {22, 1}, {10, 2}, {20, 2}}},
        {P::Form3e, {{1, 0}, {21, 0}, {22, 1}, {12, 2}, {5, 2}, {4, 1}, {14, 2}, {11, 2}, {0, 2}}},
        {P::Form3f, {{1, 0}, {2, 1}, {4, 1}, {5, 2}, {0, 2}, {22, 2}}},
        {P::Form3g, {{1, 0}, {21, 2}, {22, 1}, {12, 2}, {0, 2}}},
        {P::Form4, {{1, 0}, {101, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {0, 3}, {11, 3}}},
        {P::Form6,
         {{0, 0},
          {1, 1},
          {2, 2},
          {3, 3},
          {10, 3},
          {11, 4},
          {99, 4},
          {100, 5},
          {102, 5},
          {111, 4},
          {103, 3}}},
    };
    for (const Case& c : cases) {
        for (const auto& [count, index] : c.CountIndex)
            EXPECT_EQ(GetPluralFormIndex(c.Rule, count), index)
                << "rule " << int(c.Rule) << " count " << count;
        // A negative count has no form under any of the rules; callers must expect -1 before they
        // use the result as an index.
        EXPECT_EQ(GetPluralFormIndex(c.Rule, -1), -1) << "rule " << int(c.Rule);
    }
}

TEST(PluralRules, NamesAreLowerCaseOnly) {
    EXPECT_EQ(PluralFormsFromName("form3e"), TPluralForms::Form3e);
    EXPECT_EQ(PluralFormsFromName("form6"), TPluralForms::Form6);
    // A name in the wrong case is treated like an unknown or empty one: no error, but the two-form
    // rule Form2a.
    EXPECT_EQ(PluralFormsFromName("Form3e"), TPluralForms::Form2a);
    EXPECT_EQ(PluralFormsFromName("form5"), TPluralForms::Form2a);
    EXPECT_EQ(PluralFormsFromName(""), TPluralForms::Form2a);
}

TEST(Translation, FileContent) {
    TTranslation t;
    // The three line ends CR LF, CR and LF are mixed on purpose, and the unknown _meta.author line
    // must do no harm. A key without a suffix sets the same text as one with ".Text", so "OK"
    // replaces "first".
    t.LoadFromText(
        "; a language file\r\n"
        "_meta.locale = \"pl\";\r"
        "_meta.language = \"Polski\";\n"
        "_meta.pluralforms = \"form3e\";\n"
        "_meta.author = \"someone\";\n"
        "\n"
        "Forms.OptionsForm.btnOK = \"first\";\n"
        "Forms.OptionsForm.btnOK.Text = \"OK\";\n"
        "Forms.OptionsForm.btnOK.Hint = \"Accept\";\n"
        "Forms.OptionsForm.edName.TextPrompt = \"Name\";\n"
        "Forms.OptionsForm.cbUnit.Items[2] = \"mm\";\n"
        "Forms.OptionsForm.cbUnit.Items[0] = \"in\";\n"
        "Forms.OptionsForm.cbUnit.Items[0] = \"in\";\n"
        "Forms.OptionsForm.lvList.Columns[0] = \"Name\";\n"
        "Globals.btnCancel = \"Anuluj\";\n"
        "NumberSnippets.Files.Forms[0] = \"plik\";\n"
        "NumberSnippets.Files.Forms[1] = \"pliki\";\n");
    EXPECT_EQ(t.Lang(), "pl");
    EXPECT_EQ(t.Description(), "Polski (pl)");
    EXPECT_EQ(t.PluralForms(), TPluralForms::Form3e);
    // Elements are counted, not lines: btnOK, edName, cbUnit, lvList, the global btnCancel and the
    // number snippet.
    EXPECT_EQ(t.Count(), 6);

    const TDetailedTranslationItem* ok = t.FindTranslation("Forms.OptionsForm.btnOK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->fText, "OK");
    EXPECT_EQ(ok->fHint, "Accept");
    EXPECT_TRUE(ok->fAvailableProperties.Contains(TItemPropertyType::Text));
    EXPECT_TRUE(ok->fAvailableProperties.Contains(TItemPropertyType::Hint));
    EXPECT_FALSE(ok->fAvailableProperties.Contains(TItemPropertyType::Items));
    const TDetailedTranslationItem* unit = t.FindTranslation("Forms.OptionsForm.cbUnit");
    ASSERT_NE(unit, nullptr);
    // Items are appended in the order of the lines. The index in the brackets is not used for
    // placing them, and repeated lines are kept, so [2], [0], [0] give three items with "mm"
    // first.
    EXPECT_EQ(unit->fItems, QStringList({"mm", "in", "in"}));
    EXPECT_EQ(t.FindTranslation("Forms.OptionsForm.lvList")->fColumns, QStringList{"Name"});
    EXPECT_EQ(t.FindTranslation("Forms.OptionsForm.edName")->fTextPrompt, "Name");
    EXPECT_EQ(t.FindTranslation("NumberSnippets.Files")->fItems, QStringList({"plik", "pliki"}));
    // Keys are case-sensitive; the Globals fall-back needs no base.
    EXPECT_EQ(t.FindTranslation("forms.OptionsForm.btnOK"), nullptr);
    // The file has no "Forms.OptionsForm.btnCancel", so "Globals.btnCancel" answers. An entry of
    // the form itself is found first, as btnOK shows below, and nullptr comes back only when both
    // keys are missing.
    EXPECT_EQ(t.FindTranslation("Forms.OptionsForm", "btnCancel")->fText, "Anuluj");
    EXPECT_EQ(t.FindTranslation("", "btnCancel")->fText, "Anuluj");
    EXPECT_EQ(t.FindTranslation("Forms.OptionsForm", "btnOK"), ok);
    EXPECT_EQ(t.FindTranslation("Forms.OptionsForm", "btnNone"), nullptr);
    // Uses the rule loaded from the file: 22 under form3e gives index 1, here "pliki".
    EXPECT_EQ(t.GetPluralFormIndex(22), 1);
}

TEST(Translation, DescriptionFallsBackOnTheLocale) {
    TTranslation t;
    // Without a _meta.language line the locale stands in for the name, hence "de (de)". A
    // description passed to the constructor is returned as it is, with no locale added.
    t.LoadFromText("_meta.locale = \"de\";\n_meta.pluralforms = \"Form3e\";\n");
    EXPECT_EQ(t.Description(), "de (de)");
    EXPECT_EQ(t.PluralForms(), TPluralForms::Form2a);
    EXPECT_EQ(TTranslation("auto", "System language (de-DE)").Description(),
              "System language (de-DE)");
}

TEST(Translation, FilesInTheirEncodings) {
    const QString folder = test::TempDir();
    // A Cyrillic letter, because plain ASCII would look the same under many wrong decodings.
    const QString text = QStringLiteral("_meta.locale = \"ru\";\nA = \"\u0424\";\n");
    struct Case {
        const char* Name;
        QByteArray Bytes;
        bool Raises;
    };
    // The mark FF FE announces little-endian UTF-16. The code units are appended in the machine's
    // own byte order, which fits that mark on a little-endian machine; each unit takes two bytes.
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // Without a mark the bytes are read as UTF-8. C0 AF is an overlong sequence that UTF-8
    // forbids, so that file must raise instead of loading with replacement characters.
    const Case cases[] = {
        {"lang.utf8", text.toUtf8(), false},
        {"lang.bom", "\xEF\xBB\xBF" + text.toUtf8(), false},
        {"lang.utf16", utf16, false},
        {"lang.bad", "_meta.locale = \"ru\";\nA = \"\xC0\xAF\";\n", true},
    };
    for (const Case& c : cases) {
        const QString path = folder + "/" + c.Name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.Bytes);
        // Closing writes out the buffered bytes; LoadFromFile() opens the path on its own and
        // could otherwise find an incomplete file.
        file.close();
        TTranslation t;
        if (c.Raises) {
            EXPECT_THROW(t.LoadFromFile(path), Exception) << c.Name;
            continue;
        }
        t.LoadFromFile(path);
        EXPECT_EQ(t.Lang(), "ru") << c.Name;
        ASSERT_NE(t.FindTranslation("A"), nullptr) << c.Name;
        EXPECT_EQ(t.FindTranslation("A")->fText, QStringLiteral("\u0424")) << c.Name;
    }
    TTranslation missing;
    EXPECT_THROW(missing.LoadFromFile(folder + "/lang.none"), Exception);
}

TEST(Translations, FindSortAndProgress) {
    TTranslations list;
    auto add = [&](const QString& aText) {
        auto t = std::make_unique<TTranslation>();
        t->LoadFromText(aText);
        // The list takes over ownership of the translation.
        return list.Add(std::move(t));
    };
    add("_meta.locale = \"pt-BR\";\n_meta.language = \"Portugues\";\nA = \"1\";\n");
    add("_meta.locale = \"en\";\n_meta.language = \"English\";\nA = \"1\";\nB = \"2\";\n"
        "C = \"3\";\nD = \"4\";\n");
    add("_meta.locale = \"pt\";\n_meta.language = \"Portugues\";\nA = \"1\";\nB = \"2\";\n");
    // Every index below relies on this order. The locale is part of the description, so two
    // languages of the same name still sort predictably: ")" has a lower character code than "-".
    list.SortByDescription();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0]->Lang(), "en");
    EXPECT_EQ(list[1]->Lang(), "pt");  // "Portugues (pt)" < "Portugues (pt-BR)"
    EXPECT_EQ(list[2]->Lang(), "pt-BR");
    // Searching by country needs the full locale to match and a country in it, so plain "pt" finds
    // nothing although the list has it. Searching by language drops the country, so "pt-BR" leads
    // to the "pt" entry.
    EXPECT_EQ(list.FindByCountry("pt-BR"), list[2]);
    EXPECT_EQ(list.FindByCountry("pt"), nullptr);
    EXPECT_EQ(list.FindByLanguage("pt-BR"), list[1]);
    EXPECT_EQ(list.FindByLanguage("pt"), list[1]);
    EXPECT_EQ(list.FindByLanguage("de-DE"), nullptr);
    // Progress is measured against English, the fullest list with four entries: 4/4, 2/4 and 1/4.
    // These fractions are exact in binary, so EXPECT_EQ is enough.
    list.CalcProgress();
    EXPECT_EQ(list[0]->Progress(), 1.0);
    EXPECT_EQ(list[1]->Progress(), 0.5);
    EXPECT_EQ(list[2]->Progress(), 0.25);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The writing form: the meta lines in their order, the globals first, each
// element's texts together, escapes that read back as written.
TEST(Translation, WritingFormReadsBackToTheSameEntries) {
    TTranslation source;
    // The lines are out of the writing order: the form follows its controls, the hint precedes the
    // prompt, and the global entry is not first.
    source.LoadFromText(QStringLiteral(
        "_meta.locale = \"de\";\n_meta.language = \"Deutsch\";\n_meta.pluralforms = \"form3e\";\n"
        "Forms.OptionsForm.cbUnit.Items[0] = \"Zoll\";\n"
        "Forms.OptionsForm.cbUnit.Items[1] = \"Zentimeter\";\n"
        "Forms.OptionsForm.edTitle.Hint = \"Titel\";\n"
        "Forms.OptionsForm.edTitle.TextPrompt = \"leer\";\n"
        "Forms.OptionsForm = \"Optionen\";\n"
        "Globals.btnOk = \"OK\";\n"
        "NumberSnippets.Pages.Forms[0] = \"%d Seite\";\n"
        "NumberSnippets.Pages.Forms[1] = \"%d Seiten\";\n"
        "Snippets.Quote = \"Sag \\\"ja\\\"\\\\nein\\nzweite Zeile\";\n"));
    // The third value is empty and leaves no line in the output, while the other three each give
    // one.
    const QString text = source.SaveToText(
        {QStringLiteral("Quillmark"), QStringLiteral("Me"), QString(), QStringLiteral("x")});
    // Lines end in CR LF and a blank line separates the meta lines from the entries. The plural
    // forms, kept in memory as items, go out as "Forms[n]" again, and the CR LF inside the quote
    // text is written as \n.
    EXPECT_EQ(text,
              QStringLiteral("_meta.for = \"Quillmark\";\r\n_meta.author = \"Me\";\r\n"
                             "_meta.contribute = \"x\";\r\n_meta.language = \"Deutsch\";\r\n"
                             "_meta.locale = \"de\";\r\n_meta.pluralforms = \"form3e\";\r\n\r\n"
                             "Globals.btnOk = \"OK\";\r\n"
                             "Forms.OptionsForm = \"Optionen\";\r\n"
                             "Forms.OptionsForm.cbUnit.Items[0] = \"Zoll\";\r\n"
                             "Forms.OptionsForm.cbUnit.Items[1] = \"Zentimeter\";\r\n"
                             "Forms.OptionsForm.edTitle.TextPrompt = \"leer\";\r\n"
                             "Forms.OptionsForm.edTitle.Hint = \"Titel\";\r\n"
                             "NumberSnippets.Pages.Forms[0] = \"%d Seite\";\r\n"
                             "NumberSnippets.Pages.Forms[1] = \"%d Seiten\";\r\n"
                             "Snippets.Quote = \"Sag \\\"ja\\\"\\\\nein\\nzweite Zeile\";\r\n"));

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("lang.de"));
    source.SaveToFile(file, {});
    TTranslation read;
    read.LoadFromFile(file);
    EXPECT_EQ(read.Lang(), QStringLiteral("de"));
    EXPECT_EQ(read.Description(), source.Description());
    EXPECT_EQ(read.PluralForms(), TPluralForms::Form3e);
    ASSERT_EQ(read.Count(), source.Count());
    for (qsizetype i = 0; i < source.Count(); ++i) {
        const TDetailedTranslationItem* a = source.Items(i);
        // Looked up by key, so this loop does not depend on the order in which either object holds
        // its elements.
        const TDetailedTranslationItem* b = read.FindTranslation(a->fElement);
        ASSERT_NE(b, nullptr) << a->fElement.toStdString();
        EXPECT_EQ(b->fText, a->fText);
        EXPECT_EQ(b->fTextPrompt, a->fTextPrompt);
        EXPECT_EQ(b->fHint, a->fHint);
        EXPECT_EQ(b->fItems, a->fItems);
        EXPECT_EQ(b->fColumns, a->fColumns);
        // Compared separately because a property that got lost and one that is empty both give an
        // empty string.
        EXPECT_TRUE(b->fAvailableProperties == a->fAvailableProperties);
    }
    // The escaped backslash is followed by "nein", so its "n" must not be taken for a line break;
    // only the later \n becomes CR LF.
    EXPECT_EQ(read.FindTranslation(QStringLiteral("Snippets.Quote"))->fText,
              QStringLiteral("Sag \"ja\"\\nein\r\nzweite Zeile"));
    // No byte-order mark.
    QFile bytes(file);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    // The raw bytes are checked because LoadFromFile() accepts a file with a mark just as well and
    // would hide it. The line for _meta.for is written even when its value is empty.
    EXPECT_TRUE(bytes.readAll().startsWith("_meta.for = \"\";"));
}

}  // namespace
}  // namespace qm
