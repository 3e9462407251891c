/*
 * Checks how texts are chosen from language files, how a choice is announced and how snippets are
 * collected. A typical test writes small lang.* files into an emptied folder, loads them, selects
 * a language with TrySetLang and compares the texts found. Lookups fall back on English and then
 * on the text built into the snippet, by paths that differ between form elements and snippets.
 * Tests of FormatSnippet and RegisterSnippet work on the manager shared by the program, the others
 * on one of their own.
 */
#include <QDir>
#include <QFile>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/language/LanguageManager.h"
#include "core/threading/MainThread.h"

namespace qm {
namespace {

// kOnlyEnglish has an entry in lang.pt too; it is lang.pt-BR that lacks one. No file here names
// kMissing, so its built-in text has to appear.
const TSnippetRec kHello{"Test.Hello", "Hello"};
const TSnippetRec kOnlyEnglish{"Test.OnlyEnglish", "Only English"};
const TSnippetRec kMissing{"Test.Missing", "Built in"};
// The blank and the equals sign become dots in the key, so lang.en names it
// Snippets.Test.Spaced.Name.
const TSnippetRec kSpaced{"Test Spaced=Name", "Spaced"};
const TSnippetRec kCount{"Test.Count", "%d files in %s"};
const TNumberSnippetRec kFiles{"Test.Files", "%d file", "%d files"};

// A folder of language files for one test.
class LanguageManagerTest : public ::testing::Test {
protected:
    // Files left by an earlier test would be loaded too, so the folder is emptied first. The fixed
    // locale keeps auto independent of the machine.
    void SetUp() override {
        folder = test::TempDir() + "/Lang";
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        SetUserLocaleNameProvider([] { return QStringLiteral("de-DE"); });
    }
    void TearDown() override { SetUserLocaleNameProvider(nullptr); }

    void Write(const QString& aName, const QString& aText) {
        QFile file(folder + "/" + aName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(aText.toUtf8());
    }
    // The eleven text lines make eight entries: three snippets, one number snippet with two forms,
    // three buttons and one list with items and hint. The progress test counts in these entries.
    void WriteEnglish() {
        Write("lang.en",
              "_meta.locale = \"en\";\n_meta.language = \"English\";\n"
              "Snippets.Test.Hello = \"Hello (en)\";\n"
              "Snippets.Test.OnlyEnglish = \"Only English (en)\";\n"
              "Snippets.Test.Spaced.Name = \"Spaced (en)\";\n"
              "NumberSnippets.Test.Files.Forms[0] = \"%d file (en)\";\n"
              "NumberSnippets.Test.Files.Forms[1] = \"%d files (en)\";\n"
              "Forms.MainForm.btnA = \"A (en)\";\n"
              "Forms.MainForm.btnB = \"B (en)\";\n"
              "Forms.MainForm.btnC = \"C (en)\";\n"
              "Forms.MainForm.cbList.Items[0] = \"one\";\n"
              "Forms.MainForm.cbList.Items[1] = \"two\";\n"
              "Forms.MainForm.cbList.Hint = \"pick\";\n");
    }
    // Each file has gaps: pt lacks btnC and pt-BR has just Hello and btnA, so the text found tells
    // which file supplied it.
    void WritePortuguese() {
        Write("lang.pt",
              "_meta.locale = \"pt\";\n_meta.language = \"Portugues\";\n"
              "Snippets.Test.Hello = \"Ola (pt)\";\n"
              "Snippets.Test.OnlyEnglish = \"So pt\";\n"
              "Forms.MainForm.btnA = \"A (pt)\";\n"
              "Forms.MainForm.btnB = \"B (pt)\";\n");
        Write("lang.pt-BR",
              "_meta.locale = \"pt-BR\";\n_meta.language = \"Portugues do Brasil\";\n"
              "Snippets.Test.Hello = \"Ola (pt-BR)\";\n"
              "Forms.MainForm.btnA = \"A (pt-BR)\";\n");
    }
    static QString Element(TLanguageManager& aManager, const QString& aName) {
        const TDetailedTranslationItem* item =
            aManager.FindElementTranslation("Forms.MainForm", aName);
        return item ? item->fText : QStringLiteral("<none>");
    }

    QString folder;
};

TEST_F(LanguageManagerTest, WithoutFilesOnlyTheBuiltInEnglishAndAuto) {
    for (const QString& path : {QString(), folder, folder + "/missing"}) {
        TLanguageManager manager;
        manager.Load(path);
        const auto list = manager.Translations();
        ASSERT_EQ(list->Count(), 2);
        EXPECT_EQ(list->Items(0)->Lang(), "auto");
        EXPECT_EQ(list->Items(0)->Description(), "System language (de-DE)");
        EXPECT_EQ(list->Items(1)->Lang(), "en");
        EXPECT_EQ(list->Items(1)->Description(), "English (en)");
        EXPECT_TRUE(manager.TrySetLang("en", false));
        EXPECT_EQ(manager.GetSnippet(kHello), "Hello");
        EXPECT_FALSE(manager.TrySetLang("fr", false));
        EXPECT_EQ(manager.Lang(), "en");
    }
}

TEST_F(LanguageManagerTest, FilesAreListedByDescription) {
    WriteEnglish();
    WritePortuguese();
    // This file names no locale, and the next does not begin with "lang.", so neither may appear
    // in the list.
    Write("lang.broken", "_meta.language = \"No locale\";\nA = \"x\";\n");
    Write("other.de", "_meta.locale = \"de\";\n");
    Write("lang.bad", QString());
    {
        // Write would encode the text as valid UTF-8, so the stray 0xFF byte is written raw.
        QFile bad(folder + "/lang.bad");
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("_meta.locale = \"xx\";\n\xFF\n");
    }
    TLanguageManager manager;
    manager.Load(folder);
    const auto list = manager.Translations();
    QStringList locales;
    for (const TTranslation* t : *list)
        locales.append(t->Lang());
    // Sorting is by description, yet auto stays first although its "System language" sorts after
    // "English" and "Portugues".
    EXPECT_EQ(locales, QStringList({"auto", "en", "pt", "pt-BR"}));
    // pt gives 4 of the 8 English entries.
    EXPECT_EQ(list->Items(2)->Progress(), 0.5);
}

// Descriptions run opposite to the file names, so the two rules give different answers: pt-BR
// yields 1 from lang.a although "A second" sorts earlier, and de yields 2 from lang.d because "A
// Deutsch" sorts before "Z Deutsch".
TEST_F(LanguageManagerTest, DuplicateLocales) {
    Write("lang.a", "_meta.locale = \"pt-BR\";\n_meta.language = \"Z first\";\nA = \"1\";\n");
    Write("lang.b", "_meta.locale = \"pt-BR\";\n_meta.language = \"A second\";\nA = \"2\";\n");
    Write("lang.c", "_meta.locale = \"de\";\n_meta.language = \"Z Deutsch\";\nA = \"1\";\n");
    Write("lang.d", "_meta.locale = \"de\";\n_meta.language = \"A Deutsch\";\nA = \"2\";\n");
    TLanguageManager manager;
    manager.Load(folder);
    // A locale of three or more characters is kept once, the first file loaded;
    // two-letter locales are both kept and the one sorting first is used.
    EXPECT_EQ(manager.Translations()->Count(), 4);
    QString text;
    ASSERT_TRUE(manager.TryGetText("pt-BR", "A", text));
    EXPECT_EQ(text, "1");
    ASSERT_TRUE(manager.TryGetText("de", "A", text));
    EXPECT_EQ(text, "2");
}

TEST_F(LanguageManagerTest, FallbackOfElementsAndSnippets) {
    WriteEnglish();
    WritePortuguese();
    struct Case {
        QString Lang;
        bool WithBrazil;
        QString A, B, C, Hello, OnlyEnglish;
    };
    const Case cases[] = {
        // pt-BR with both files: elements go pt-BR, pt, en; snippets pt-BR, then en.
        {"pt-BR", true, "A (pt-BR)", "B (pt)", "C (en)", "Ola (pt-BR)", "Only English (en)"},
        // pt-BR with only a pt file selects pt.
        {"pt-BR", false, "A (pt)", "B (pt)", "C (en)", "Ola (pt)", "So pt"},
        {"pt", true, "A (pt)", "B (pt)", "C (en)", "Ola (pt)", "So pt"},
        {"en", true, "A (en)", "B (en)", "C (en)", "Hello (en)", "Only English (en)"},
    };
    // Each round builds a new manager, as the files are read by Load. A row without the Brazilian
    // file removes it first and writes it again at the end, so the next row finds both files.
    for (const Case& c : cases) {
        if (!c.WithBrazil) QFile::remove(folder + "/lang.pt-BR");
        TLanguageManager manager;
        manager.Load(folder);
        EXPECT_TRUE(manager.TrySetLang(c.Lang, false));
        EXPECT_EQ(manager.Lang(), c.Lang);
        EXPECT_EQ(Element(manager, "btnA"), c.A) << c.Lang.toStdString();
        EXPECT_EQ(Element(manager, "btnB"), c.B) << c.Lang.toStdString();
        EXPECT_EQ(Element(manager, "btnC"), c.C) << c.Lang.toStdString();
        EXPECT_EQ(Element(manager, "btnD"), "<none>");
        EXPECT_EQ(manager.GetSnippet(kHello), c.Hello) << c.Lang.toStdString();
        // With both files, pt-BR gets the English text here although lang.pt has "So pt": snippets
        // skip the parent language, while btnB above finds its text there.
        EXPECT_EQ(manager.GetSnippet(kOnlyEnglish), c.OnlyEnglish) << c.Lang.toStdString();
        EXPECT_EQ(manager.GetSnippet(kMissing), "Built in");
        EXPECT_EQ(manager.GetSnippet(kSpaced), "Spaced (en)");
        if (!c.WithBrazil) WritePortuguese();
    }
}

TEST_F(LanguageManagerTest, UnknownLanguageKeepsLangAndFallsBackOnEnglish) {
    WriteEnglish();
    WritePortuguese();
    TLanguageManager manager;
    manager.Load(folder);
    ASSERT_TRUE(manager.TrySetLang("pt", false));
    // A refused choice is not without effect: Lang still says pt, but lookups now go to English.
    EXPECT_FALSE(manager.TrySetLang("fr-FR", false));
    EXPECT_EQ(manager.Lang(), "pt");
    EXPECT_EQ(manager.GetSnippet(kHello), "Hello (en)");
    EXPECT_EQ(Element(manager, "btnA"), "A (en)");
}

TEST_F(LanguageManagerTest, AutoFollowsTheUserLocaleAndRightToLeft) {
    Write("lang.ar", "_meta.locale = \"ar\";\nSnippets.Test.Hello = \"ar\";\n");
    Write("lang.he", "_meta.locale = \"he\";\n");
    TLanguageManager manager;
    manager.Load(folder);
    std::vector<bool> modes;
    manager.OnBiDiModeChange = [&](bool aRightToLeft) { modes.push_back(aRightToLeft); };

    SetUserLocaleNameProvider([] { return QStringLiteral("ar_SA"); });
    EXPECT_TRUE(manager.TrySetLang("auto", false));
    EXPECT_EQ(manager.Lang(), "auto");
    EXPECT_EQ(manager.GetSnippet(kHello), "ar");
    EXPECT_TRUE(modes.empty());  // only with UpdateBiDi

    manager.SetUpdateBiDi(true);
    EXPECT_TRUE(manager.TrySetLang("auto", false));
    EXPECT_TRUE(manager.TrySetLang("ar", false));
    EXPECT_TRUE(manager.TrySetLang("he", false));
    EXPECT_TRUE(manager.TrySetLang("he-IL", false));  // through "he", but not exactly "he"
    EXPECT_FALSE(manager.TrySetLang("fa", false));    // no file: still applied
    // One entry for each of the five calls made after SetUpdateBiDi: auto gives false even though
    // it resolves to ar, ar and he give true, he-IL and fa give false. The mode follows the exact
    // name asked for and is announced even when it does not change.
    EXPECT_EQ(modes, std::vector<bool>({false, true, true, false, false}));
}

TEST_F(LanguageManagerTest, SystemLocaleWithoutNameIsEmpty) {
    SetUserLocaleNameProvider(nullptr);
    const QString name = GetUserLocaleName();
    EXPECT_FALSE(name.contains('_'));
    EXPECT_NE(name, "C");
    EXPECT_NE(name, "POSIX");
}

TEST_F(LanguageManagerTest, NumberSnippetsFollowThePluralRule) {
    WriteEnglish();
    Write("lang.pl",
          "_meta.locale = \"pl\";\n_meta.pluralforms = \"form3e\";\n"
          "NumberSnippets.Test.Files.Forms[0] = \"%d plik\";\n"
          "NumberSnippets.Test.Files.Forms[1] = \"%d pliki\";\n");
    TLanguageManager manager;
    manager.Load(folder);
    ASSERT_TRUE(manager.TrySetLang("pl", false));
    // With form3e, 1 takes the first form, 2 and 22 the second, 5 and -1 the third. lang.pl has no
    // third form, and the answer is then the built-in "%d files", not the "%d files (en)" of
    // lang.en.
    const std::pair<int, QString> cases[] = {
        {1, "%d plik"}, {2, "%d pliki"}, {22, "%d pliki"}, {5, "%d files"}, {-1, "%d files"}};
    for (const auto& [count, expected] : cases)
        EXPECT_EQ(manager.GetNumberSnippet(kFiles, count), expected) << count;

    ASSERT_TRUE(manager.TrySetLang("en", false));
    EXPECT_EQ(manager.GetNumberSnippet(kFiles, 1), "%d file (en)");
    EXPECT_EQ(manager.GetNumberSnippet(kFiles, 0), "%d files (en)");
    EXPECT_EQ(manager.GetNumberSnippet({"Test.None", "one", "many"}, 1), "one");
    EXPECT_EQ(manager.GetNumberSnippet({"Test.None", "one", "many"}, 7), "many");
}

TEST_F(LanguageManagerTest, BracketLanguageMarksTexts) {
    WriteEnglish();
    // This locale has no texts of its own. Snippets and elements found in lang.en come back in
    // square brackets, and a snippet known just by its built-in text between exclamation marks.
    Write("lang.xx", "_meta.locale = \"[--]\";\n_meta.language = \"Markers\";\n");
    TLanguageManager manager;
    manager.Load(folder);
    ASSERT_TRUE(manager.TrySetLang("[--]", false));
    EXPECT_EQ(manager.GetSnippet(kHello), "[Hello (en)]");
    EXPECT_EQ(manager.GetSnippet(kMissing), "!Built in!");
    // Here a count of 3 shows the first built-in form, although lang.en has both forms.
    EXPECT_EQ(manager.GetNumberSnippet(kFiles, 3), "!%d file!");
    const TDetailedTranslationItem* item =
        manager.FindElementTranslation("Forms.MainForm", "cbList");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->fItems, QStringList({"[one]", "[two]"}));
    EXPECT_EQ(item->fHint, "[pick]");
    EXPECT_TRUE(item->fAvailableProperties.Contains(TItemPropertyType::Hint));
    EXPECT_FALSE(item->fAvailableProperties.Contains(TItemPropertyType::Text));
    EXPECT_EQ(manager.FindElementTranslation("Forms.MainForm", "btnA")->fText, "[A (en)]");
}

TEST_F(LanguageManagerTest, TryGetTextHasNoFallback) {
    WriteEnglish();
    WritePortuguese();
    TLanguageManager manager;
    manager.Load(folder);
    ASSERT_TRUE(manager.TrySetLang("pt-BR", false));
    QString text;
    EXPECT_TRUE(manager.TryGetText("Forms.MainForm.btnA", text));
    EXPECT_EQ(text, "A (pt-BR)");
    EXPECT_FALSE(manager.TryGetText("Forms.MainForm.btnB", text));
    EXPECT_TRUE(manager.TryGetText("pt", "Forms.MainForm.btnB", text));
    EXPECT_EQ(text, "B (pt)");
    EXPECT_TRUE(manager.TryGetText("en-GB", "Forms.MainForm.btnC", text));
    EXPECT_EQ(text, "C (en)");
    EXPECT_FALSE(manager.TryGetText("fr", "Forms.MainForm.btnC", text));
}

TEST_F(LanguageManagerTest, ButtonCaptionsInButtonOrder) {
    Write("lang.de", "_meta.locale = \"de\";\nSnippets.GlobalMsgDlgYes = \"&Ja\";\n");
    TLanguageManager manager;
    manager.Load(folder);
    ASSERT_TRUE(manager.TrySetLang("de", false));
    // The argument is a set, so the order in which buttons are written does not matter; captions
    // come back as Yes, No, OK, Close. Only Yes is in the file, the others use their built-in
    // texts.
    EXPECT_EQ(manager.GetCustomButtonCaptions({mbClose, mbNo, mbYes, mbOK}),
              QStringList({"&Ja", "&No", "OK", "&Close"}));
    EXPECT_EQ(manager.GetCustomButtonCaptions({}), QStringList());
    EXPECT_EQ(ButtonSnippet(mbNoToAll).Name, "GlobalMsgDlgNoToAll");
    EXPECT_EQ(ButtonSnippet(mbNoToAll).Text, "N&o to All");
}

TEST_F(LanguageManagerTest, SubscribersAreToldInOrder) {
    TLanguageManager manager;
    manager.Load(folder);
    QStringList calls;
    int a = 0, b = 0;
    manager.Subscribe(&a, [&](const QString& aLang) { calls.append("a:" + aLang); });
    manager.Subscribe(&b, [&](const QString& aLang) { calls.append("b:" + aLang); });
    manager.Subscribe(&a, [&](const QString& aLang) { calls.append("a2:" + aLang); });
    manager.TrySetLang("en", false);
    EXPECT_EQ(calls, QStringList({"a:en", "b:en", "a2:en"}));
    calls.clear();
    // Removes one registration, the earliest for that key, so a2 stays subscribed.
    manager.Unsubscribe(&a);
    // xx has no file, but subscribers are told all the same, with the language still in force, en.
    manager.TrySetLang("xx", false);
    EXPECT_EQ(calls, QStringList({"b:en", "a2:en"}));
}

TEST_F(LanguageManagerTest, AsynchronousChoiceIsAppliedFromTheMainThreadQueue) {
    WriteEnglish();
    TLanguageManager manager;
    manager.Load(folder);
    QStringList calls;
    manager.Subscribe(this, [&](const QString& aLang) { calls.append(aLang); });
    EXPECT_TRUE(manager.TrySetLang("en", true));
    EXPECT_TRUE(calls.isEmpty());
    // The choice waits in the main thread's queue until CheckSynchronize runs it. The loop allows
    // 500 turns of 10 ms, about five seconds.
    for (int i = 0; i < 500 && calls.isEmpty(); ++i)
        CheckSynchronize(10);
    EXPECT_EQ(calls, QStringList{"en"});
}

TEST_F(LanguageManagerTest, FormatSnippetFallsBackOnEnglishThenFormatError) {
    Write("lang.de",
          "_meta.locale = \"de\";\nSnippets.Test.Count = \"%s Dateien in %d\";\n"
          "Snippets.Test.Hello = \"Hallo %s\";\n");
    TLanguageManager& manager = LanguageManager();
    manager.Load(folder);
    ASSERT_TRUE(manager.TrySetLang("de", false));
    EXPECT_EQ(FormatSnippet({"Test.Hello", "Hello %s"}, {QStringLiteral("Welt")}), "Hallo Welt");
    // The German text wants a string first and a number second, which 3 and x do not fit, so the
    // English text is used. With x alone neither text fits and the result is FormatError.
    EXPECT_EQ(FormatSnippet(kCount, {3, QStringLiteral("x")}), "3 files in x");
    EXPECT_EQ(FormatSnippet(kCount, {QStringLiteral("x")}), "FormatError");
    EXPECT_EQ(GetSnippetText(kCount), "%s Dateien in %d");
    manager.Load(QString());
    manager.TrySetLang("en", false);
}

TEST_F(LanguageManagerTest, CollectingGathersSnippetsOnce) {
    TLanguageManager manager;
    TTranslationElement element;
    ASSERT_TRUE(manager.Collector().TryGetElement("snippets.globalmsgdlgok", element));
    EXPECT_EQ(element.Property("Text")->Value, "OK");
    for (int i = 0; i < 3; ++i)
        manager.GetSnippet(kHello);
    manager.GetNumberSnippet(kFiles, 2);
    ASSERT_TRUE(manager.Collector().TryGetElement("Snippets.Test.Hello", element));
    EXPECT_EQ(element.TouchCount, 3);
    EXPECT_EQ(element.State, TTranslationElementState::Used);
    ASSERT_TRUE(manager.Collector().TryGetElement("NumberSnippets.Test.Files", element));
    EXPECT_EQ(element.Property("Forms[1]")->Value, "%d files");
    // kHello adds one entry, however often it was asked for; the other twelve are there from the
    // start.
    EXPECT_EQ(manager.Collector().Snippets().size(), 13u);
    EXPECT_EQ(manager.Collector().NumberSnippets().size(), 1u);

    // This stops collecting through lookups only; the direct CollectElement calls below still take
    // effect.
    manager.SetCollect(false);
    manager.GetSnippet(kMissing);
    EXPECT_FALSE(manager.Collector().TryGetElement("Snippets.Test.Missing", element));

    TLocalizationProperties properties;
    // Dots and an arrow symbol hold nothing to translate, so an element having only these is not
    // collected. Once it has the text Go it is, and the hint is then marked unused.
    properties.AddText("...");
    properties.AddHint(QStringLiteral("\u25BE"));
    properties.AddSize(30, 101, 1.5);
    manager.Collector().CollectElement("Forms.MainForm.btnX", properties);
    EXPECT_FALSE(manager.Collector().TryGetElement("Forms.MainForm.btnX", element));
    properties.AddText("Go");
    properties.AddWordWrap();
    manager.Collector().CollectElement("Forms.MainForm.btnX", properties);
    ASSERT_TRUE(manager.Collector().TryGetElement("Forms.MainForm.btnX", element));
    // Sizes are divided by the scale: 101 / 1.5 is 67.3, stored as 67, and 30 / 1.5 is 20. AddSize
    // takes the height first.
    EXPECT_EQ(element.Width, 67);
    EXPECT_EQ(element.Height, 20);
    EXPECT_TRUE(element.WordWrap);
    EXPECT_TRUE(element.Property("Text")->Used);
    EXPECT_FALSE(element.Property("Hint")->Used);
}

TEST_F(LanguageManagerTest, RegisteredSnippetsOfLowerLayersAreCollected) {
    // From here RegisterSnippet reaches the shared manager's collector. The null at the end cuts
    // that link for later tests.
    StartLanguageManager();
    RegisterSnippet({"Test.Registered", "Registered text"});
    TTranslationElement element;
    ASSERT_TRUE(LanguageManager().Collector().TryGetElement("Snippets.Test.Registered", element));
    EXPECT_EQ(element.Property("Text")->Value, "Registered text");
    SetRegisterSnippet(nullptr);
}

TEST_F(LanguageManagerTest, CarriedEnglishFileHoldsTheButtonSnippets) {
    TLanguageManager manager;
    manager.Load(ProgramLanguageFolders());
    const TTranslation* english = manager.Translations()->FindByLanguage("en");
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->Description(), "English (en)");
    // Walks the enumeration from mbYes to mbClose, so the values must be contiguous. Each built-in
    // text must equal the one in the carried file; change both together.
    for (int button = mbYes; button <= mbClose; ++button) {
        const TSnippetRec& snippet = ButtonSnippet(TMsgDlgBtn(button));
        const auto* entry = english->FindTranslation("Snippets." + snippet.Name);
        ASSERT_NE(entry, nullptr) << snippet.Name.toStdString();
        EXPECT_EQ(entry->fText, snippet.Text);
    }
}

// Two workers format snippets (and collect them) while the main thread changes
// the language and tells its subscribers.
TEST_F(LanguageManagerTest, FormatSnippetOnWorkersWhileTheLanguageChanges) {
    WriteEnglish();
    WritePortuguese();
    TLanguageManager& manager = LanguageManager();
    manager.Load(folder);
    int told = 0;
    manager.Subscribe(this, [&](const QString&) { ++told; });
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    // Runs until stop is set, but at least ten rounds, so each worker does some work even if the
    // main thread finishes early. The text of any language in the list is accepted, as any may be
    // in force; fr falls back on English. The 50 Test.Worker names make both workers meet in the
    // same collected entries.
    auto worker = [&] {
        for (int i = 0; !stop || i < 10; ++i) {
            const QString text = FormatSnippet({"Test.Hello", "Hello"}, {});
            if (text != "Ola (pt-BR)" && text != "Hello (en)" && text != "Ola (pt)") ++bad;
            FormatSnippet({"Test.Worker" + QString::number(i % 50), "w %d"}, {i});
            manager.GetNumberSnippet(kFiles, i);
        }
    };
    std::thread first(worker), second(worker);
    const QString langs[] = {"pt-BR", "en", "pt", "fr"};
    for (int i = 0; i < 400; ++i)
        manager.TrySetLang(langs[i % 4], false);
    stop = true;
    first.join();
    second.join();
    EXPECT_EQ(bad, 0);
    // All 400 choices tell the subscriber, the 100 refused ones for fr included. A plain int is
    // enough because a choice that is not queued calls its subscribers on the calling thread.
    EXPECT_EQ(told, 400);
    // The subscriber refers to a local while the manager lives on, so it must be removed before
    // the test returns.
    manager.Unsubscribe(this);
    manager.Load(QString());
    manager.TrySetLang("en", false);
}

}  // namespace
}  // namespace qm
