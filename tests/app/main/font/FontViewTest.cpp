#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "WarningAnswers.h"
#include "app/desktop/DialogSeams.h"
#include "app/desktop/SaveFileTypes.h"
#include "app/dialogs/FontGenerateSetupForm.h"
#include "app/main/document/QuillmarkDocument.h"
#include "app/main/font/FontView.h"
#include "core/desktop/ShellHooks.h"
#include "core/settings/AppSettings.h"
#include "core/threading/MainThread.h"
#include "fontdata/ProgramResources.h"
#include "glyph/container/FontContainer.h"
#include "glyph/container/GlyphContainer.h"
#include "layout/featureset/FeatureSet.h"
#include "layout/featureset/Features.h"
#include "layout/featureset/GlyphClass.h"
#include "layout/gpos/PairAdjustment.h"
#include "layout/lookups/FeatureSetLookup.h"
#include "support/ExternalTools.h"
#include "support/FontToolsOracle.h"
#include "support/LogCapture.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemplatePages.h"
#include "support/TestSupport.h"
#include "template/model/FontTemplate.h"
#include "template/model/FontTemplates.h"

namespace qm {

namespace {

TEST(FontViewNames, PreviewFamilyIsFormedIn64Bits) {
    EXPECT_EQ(PreviewFamilyName(0), QStringLiteral("A Quillmark Font 5000000000"));
    EXPECT_EQ(PreviewFamilyName(0xFFFFFFFFu), QStringLiteral("A Quillmark Font 9294967295"));
}

// The rule of every save dialog: a name ending in an offered extension (any
// case) is of that type, any other name takes the chosen type's extension;
// another type replaces an offered extension only.
TEST(SaveFileTypes, NameAndTypeAgree) {
    const QStringList web = {QStringLiteral("Web Open Font Format 1 (*.woff)"),
                             QStringLiteral("Web Open Font Format 2 (*.woff2)")};
    const QStringList images = {QStringLiteral("Bitmap (*.bmp)"),
                                QStringLiteral("CompuServe GIF Image (*.gif)"),
                                QStringLiteral("JPEG Image File (*.jpg *.jpeg)"),
                                QStringLiteral("Portable Network Graphics (*.png)")};
    const QStringList mixed = {QStringLiteral("Font (*.ttf)"),
                               QStringLiteral("Images (*.png;*.bmp)")};
    struct TCase {
        const QStringList* Filters;
        const char* Name;
        int Chosen;
        const char* OtherType;  // the name after choosing type Chosen
        const char* Agreed;     // name and type after Agree
        int AgreedType;
    };
    const TCase cases[] = {
        {&web, "/f/Hand.woff2", 0, "/f/Hand.woff", "/f/Hand.woff2", 1},
        {&web, "/f/Hand.woff", 1, "/f/Hand.woff2", "/f/Hand.woff", 0},
        {&web, "/f/Hand.WOFF2", 0, "/f/Hand.woff", "/f/Hand.WOFF2", 1},
        {&web, "Mr. Hand", 1, "Mr. Hand.woff2", "Mr. Hand.woff2", 1},
        {&web, "Hand.ttf", 0, "Hand.ttf.woff", "Hand.ttf.woff", 0},
        {&mixed, "/f/Hand", 0, "/f/Hand.ttf", "/f/Hand.ttf", 0},
        {&mixed, "/f/My.Hand.ttf", 1, "/f/My.Hand.png", "/f/My.Hand.ttf", 0},
        {&mixed, "/f/a.BMP", 0, "/f/a.ttf", "/f/a.BMP", 1},
        {&images, "/f/a.png", 2, "/f/a.jpg", "/f/a.png", 3},
        {&images, "page.jpeg", 1, "page.gif", "page.jpeg", 2},
        {&images, "page.", 3, "page.png", "page.png", 3},
        {&images, "/f.d/page", 0, "/f.d/page.bmp", "/f.d/page.bmp", 0},
        {&images, "", 2, "", "", 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TSaveFileTypes types(*c.Filters);
        const QString name = QString::fromUtf8(c.Name);
        EXPECT_EQ(types.NameForType(name, c.Chosen), QString::fromUtf8(c.OtherType));
        QString agreed = name;
        int type = c.Chosen;
        types.Agree(agreed, type);
        EXPECT_EQ(agreed, QString::fromUtf8(c.Agreed));
        EXPECT_EQ(type, c.AgreedType);
        EXPECT_EQ(types.TypeOfName(agreed), agreed.isEmpty() ? -1 : type);
    }
    // A type without an extension keeps the name, or gives the default suffix
    // to a name without one.
    const TSaveFileTypes text(
        {QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*)")});
    EXPECT_TRUE(text.Extensions(1).isEmpty());
    QString notes = QStringLiteral("notes");
    int all = 1;
    text.Agree(notes, all, QStringLiteral("txt"));
    EXPECT_EQ(notes, QStringLiteral("notes.txt"));
    EXPECT_EQ(all, 0) << "the name now says which type it is";
    QString log = QStringLiteral("run.log");
    all = 1;
    text.Agree(log, all, QStringLiteral("txt"));
    EXPECT_EQ(log, QStringLiteral("run.log"));
    EXPECT_EQ(all, 1);
}

// Answers the save dialogs with the next file name and filter.
class TSaveAnswers {
public:
    TSaveAnswers() {
        SetSaveDialogProc([this](TSaveDialogRequest& aRequest, QWidget*) {
            Requests.push_back(aRequest);
            if (Files.empty()) return false;
            aRequest.FileName = Files.front().first;
            aRequest.FilterIndex = Files.front().second;
            Files.erase(Files.begin());
            return true;
        });
    }
    ~TSaveAnswers() { SetSaveDialogProc(nullptr); }
    std::vector<std::pair<QString, int>> Files;
    std::vector<TSaveDialogRequest> Requests;
};

// Save Font and Save Web Font over a file the user chose to replace in the
// dialog: the new font takes its place and its name, nothing is kept aside as
// "NAME (1)", and a write that fails (a full disk) leaves the old file whole.
TEST(FontViewSave, ASaveOverAFileReplacesIt) {
    QM_REQUIRE_TOOL("ots-sanitize");
    // The preview's export reports to the main thread's loop.
    ConnectSynchronizeToEventLoop();
    const auto disconnect = qScopeGuard([] { SetWakeMainThread(nullptr); });
    TAppSettings settings;
    TQuillmarkDocument document(settings);
    QWidget window;
    auto* view =
        new TFontView(document, {.Settings = &settings, .Resources = nullptr, .CellPause = 0},
                      new QPlainTextEdit(&window), new QSpinBox(&window), &window);
    auto font = std::make_unique<TFontContainer>();
    font->Init(false, 0);
    test::FillFontContainer(
        *font,
        {{QStringLiteral("A"), {{{0, 0}, {0, 700}, {500, 700}, {500, 0}}}, {}, 600, {0x41}}});
    document.TakeGeneratedFont(std::move(font), QStringLiteral("Hand"), QStringLiteral("Hand"), {});
    const QTemporaryDir dir;
    const QByteArray old("old font");
    const auto read = [](const QString& aPath) {
        QFile file(aPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto files = [&dir] {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    };
    TSaveAnswers saves;
    QStringList written;
    struct TCase {
        const char* Name;
        int Filter;
        bool Web;
    };
    for (const TCase& c :
         {TCase{"Hand.ttf", 0, false}, TCase{"Hand.woff2", 1, true}, TCase{"Hand.woff", 0, true}}) {
        SCOPED_TRACE(c.Name);
        const QString path = dir.filePath(QLatin1String(c.Name));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        written << QLatin1String(c.Name);
        written.sort();
        saves.Files = {{path, c.Filter}};
        ASSERT_TRUE(c.Web ? view->SaveCommand().SaveWebFont() : view->SaveCommand().SaveFont());
        EXPECT_EQ(files(), written);
        EXPECT_NE(read(path), old);
        const test::ProcessResult ots = test::RunProcess(QStringLiteral("ots-sanitize"), {path});
        EXPECT_EQ(ots.ExitCode, 0) << ots.StdErr.toStdString();
    }

    const QString ttf = dir.filePath(QStringLiteral("Hand.ttf"));
    const QByteArray saved = read(ttf);
    {
        const test::TScopedFileSizeLimit full(64);
        ASSERT_TRUE(full.Ok());
        test::TCloseProgressOnError closer;
        saves.Files = {{ttf, 0}};
        EXPECT_FALSE(view->SaveCommand().SaveFont());
        EXPECT_EQ(closer.Errors, 1);
    }
    EXPECT_EQ(read(ttf), saved);
    EXPECT_EQ(files(), written);
}

// x advances hb-shape gives the two characters of aText, with aOptions.
std::vector<int> Advances(const QString& aFont, const QString& aText,
                          const QStringList& aOptions = {}) {
    const test::ProcessResult shaped = test::RunProcess(
        QStringLiteral("hb-shape"),
        QStringList{QStringLiteral("--no-glyph-names")} + aOptions + QStringList{aFont, aText});
    std::vector<int> advances;
    const QRegularExpression item(QStringLiteral("\\d+=\\d+\\+(-?\\d+)"));
    for (auto match = item.globalMatch(QString::fromUtf8(shaped.StdOut)); match.hasNext();)
        advances.push_back(match.next().captured(1).toInt());
    return advances;
}

// The pair value fontTools reads for the first character followed by the second.
int PairValue(const QString& aFont, const QString& aPair) {
    const test::ProcessResult read = test::RunPython(QStringLiteral(R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1]); cmap = f.getBestCmap()
a, b = cmap[ord(sys.argv[2][0])], cmap[ord(sys.argv[2][1])]
total = 0
if "GPOS" in f:
    for lookup in f["GPOS"].table.LookupList.Lookup:
        for st in lookup.SubTable:
            if a not in st.Coverage.glyphs:
                continue
            value = None
            if st.Format == 1:
                for r in st.PairSet[st.Coverage.glyphs.index(a)].PairValueRecord:
                    if r.SecondGlyph == b:
                        value = r.Value1
            else:
                c1 = st.ClassDef1.classDefs.get(a, 0)
                c2 = st.ClassDef2.classDefs.get(b, 0)
                value = st.Class1Record[c1].Class2Record[c2].Value1
            total += getattr(value, "XAdvance", 0) or 0
            break
print(total)
)"),
                                                     {aFont, aPair});
    return read.ExitCode == 0 ? QString::fromUtf8(read.StdOut).trimmed().toInt() : -99999;
}

// How close the ink of a pair's two glyphs comes when the second starts
// aOffset units after the first: the least horizontal distance between the
// first's right edge and the second's left edge over the heights both cover
// (fontTools' outlines, flattened and cut every 4 units).
int ClosestApproach(const QString& aFont, const QString& aPair, int aOffset) {
    const test::ProcessResult read = test::RunPython(QStringLiteral(R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.pens.basePen import BasePen

class Edges(BasePen):
    def __init__(self, glyphs):
        super().__init__(glyphs)
        self.edges, self.start, self.cur = [], None, None
    def _moveTo(self, p):
        self.start = self.cur = p
    def _lineTo(self, p):
        self.edges.append((self.cur, p))
        self.cur = p
    def _curveToOne(self, a, b, c):
        p = self.cur
        for i in range(1, 17):
            t = i / 16; u = 1 - t
            self._lineTo(tuple(u**3 * p[k] + 3 * u * u * t * a[k] + 3 * u * t * t * b[k]
                               + t**3 * c[k] for k in (0, 1)))
    def _qCurveToOne(self, a, b):
        p = self.cur
        for i in range(1, 17):
            t = i / 16; u = 1 - t
            self._lineTo(tuple(u * u * p[k] + 2 * u * t * a[k] + t * t * b[k] for k in (0, 1)))
    def _closePath(self):
        if self.cur != self.start:
            self._lineTo(self.start)

def rows(font, char):
    glyphs = font.getGlyphSet()
    pen = Edges(glyphs)
    glyphs[font.getBestCmap()[ord(char)]].draw(pen)
    spans = {}
    for (x0, y0), (x1, y1) in pen.edges:
        if y0 == y1:
            continue
        y = (int(min(y0, y1) // 4) + 1) * 4
        while y < max(y0, y1):
            x = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
            lo, hi = spans.get(y, (x, x))
            spans[y] = (min(lo, x), max(hi, x))
            y += 4
    return spans

font = TTFont(sys.argv[1])
left, right = rows(font, sys.argv[2][0]), rows(font, sys.argv[2][1])
print(round(min(int(sys.argv[3]) + right[y][0] - left[y][1] for y in left if y in right)))
)"),
                                                     {aFont, aPair, QString::number(aOffset)});
    EXPECT_EQ(read.ExitCode, 0) << read.StdErr.toStdString();
    return QString::fromUtf8(read.StdOut).trimmed().toInt();
}

// The lookup's value for a glyph pair: the pair whose classes hold both glyphs.
int ModelPairValue(const TGPOSPairLookup& aLookup, const TGlyphContainer* aLeft,
                   const TGlyphContainer* aRight) {
    for (TAbstractFeatureSetLookupSub* sub : aLookup.SubTables())
        for (TGPOSPair* pair : static_cast<TGPOSPairLookupSub*>(sub)->Items())
            if (pair->ClassFirst()->ContainsGlyph(aLeft) &&
                pair->ClassSecond()->ContainsGlyph(aRight))
                return pair->LayersFirst().DefaultValue().XAdvance;
    return 0;
}

class FontViewRun : public ::testing::Test {
protected:
    void SetUp() override {
        QM_REQUIRE_FILE(QString::fromLatin1(test::kHandComicNeue));
        QM_REQUIRE_TOOL("ots-sanitize");
        QM_REQUIRE_TOOL("hb-shape");
        QM_REQUIRE_TOOL("woff2_decompress");
        QM_REQUIRE_PYTHON_MODULE("fontTools");
        ConnectSynchronizeToEventLoop();
        fTemplate.reset(TFontTemplates::CreateBasicCharacterSet());
        fPage = test::SynthesiseTemplatePage(*fTemplate, 1, {});
        ASSERT_FALSE(fPage.Image.isNull());
    }
    void TearDown() override { SetWakeMainThread(nullptr); }
    // The document works on a template like the fixture's, with the fixture's
    // page filled in.
    void UseFixtureTemplate(TQuillmarkDocument& aDocument) {
        test::UseTemplate(
            aDocument, std::unique_ptr<TFontTemplate>(TFontTemplates::CreateBasicCharacterSet()));
        aDocument.SetTemplateImage(fPage.Image);
        aDocument.SetUserName(QStringLiteral("user"));
    }

    // Kerning groups the Latin letters by their Unicode script.
    test::TProgramFontDataScope fData;
    std::unique_ptr<TFontTemplate> fTemplate;
    test::TTemplatePage fPage;
    QTemporaryDir fDir;
};

TEST_F(FontViewRun, GeneratePreviewSaveAndKern) {
    TAppSettings settings;
    TQuillmarkDocument document(settings);
    settings.FontGenerateStyle = 1;
    QWidget window;
    auto* memo = new QPlainTextEdit(QStringLiteral("Hamburgefonstiv AV To"), &window);
    auto* size = new QSpinBox(&window);
    UseFixtureTemplate(document);
    // The window's command states follow the document's announcements.
    int updates = 0;
    QObject::connect(&document, &TQuillmarkDocument::FontChanged, [&] { ++updates; });
    auto* view = new TFontView(
        document,
        {.Settings = &settings, .Resources = &fData.dm().orvResourceGroupInline1(), .CellPause = 0},
        memo, size, &window);
    size->setValue(48);
    window.resize(900, 300);
    memo->setGeometry(0, 40, 900, 260);
    window.show();
    const QImage plain = memo->grab().toImage();

    // The setup dialog starts with the user's name; the typed name is taken.
    QString offered;
    test::AnswerNextModalDialog([&](QWidget* aDialog) {
        auto* setup = qobject_cast<TFontGenerateSetupForm*>(aDialog);
        ASSERT_NE(setup, nullptr);
        offered = setup->NameEdit()->text();
        setup->NameEdit()->setText(QStringLiteral("Quill Hand"));
        QTest::mouseClick(setup->OkButton(), Qt::LeftButton);
    });
    test::TRecordedMessages messages;
    view->GenerateCommand().Execute();
    EXPECT_EQ(test::PendingModalAnswers(), 0);
    EXPECT_EQ(offered, QStringLiteral("user"));
    ASSERT_NE(document.Font(), nullptr);
    EXPECT_TRUE(document.IsNewGeneratedFont());
    EXPECT_EQ(document.FullFontName(), QStringLiteral("Quill Hand Italic"));
    EXPECT_EQ(settings.NumberOfGeneratedFonts, 1);
    EXPECT_GT(updates, 0);
    EXPECT_FALSE(view->RemoveKerningButton()->isEnabled()) << "a new font has no features";
    ASSERT_EQ(messages.Texts.size(), 1);
    EXPECT_TRUE(messages.Texts[0].startsWith(QStringLiteral("Congratulations")));

    // The memo shows the private copy.
    ASSERT_TRUE(view->FontPreview().Active());
    EXPECT_TRUE(view->FontPreview().FullFontName().startsWith(QStringLiteral("A Quillmark Font ")));
    EXPECT_EQ(QFontInfo(memo->font()).family(), view->FontPreview().FullFontName());
    // Every character is drawn from the copy, none from a fall-back font.
    QTextLayout layout(memo->toPlainText(), memo->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    for (const QGlyphRun& run : runs)
        EXPECT_EQ(run.rawFont().familyName(), view->FontPreview().FullFontName());
    EXPECT_NE(memo->grab().toImage(), plain);
    // The screen shows what the window paints next.
    window.repaint();
    test::GrabWindow(&window, QStringLiteral("FontViewPreview"));

    // Save Font and Save Web Font, in both web formats.
    TSaveAnswers saves;
    const QString ttf = fDir.filePath(QStringLiteral("Quill Hand Italic.ttf"));
    const QString woff2 = fDir.filePath(QStringLiteral("Quill Hand Italic.woff2"));
    const QString woff = fDir.filePath(QStringLiteral("Quill Hand Italic.woff"));
    saves.Files = {{ttf, 0}, {woff2, 1}, {woff, 0}};
    ASSERT_TRUE(view->SaveCommand().SaveFont());
    EXPECT_FALSE(document.IsNewGeneratedFont());
    EXPECT_EQ(settings.NumberOfStoredFonts, 1);
    EXPECT_EQ(document.FontFileName(), ttf);
    ASSERT_TRUE(view->SaveCommand().SaveWebFont());
    ASSERT_TRUE(view->SaveCommand().SaveWebFont());
    EXPECT_EQ(settings.NumberOfStoredFonts, 1);
    ASSERT_EQ(saves.Requests.size(), 3u);
    EXPECT_EQ(saves.Requests[0].FileName, QStringLiteral("Quill Hand Italic.ttf"));
    EXPECT_EQ(saves.Requests[1].FileName, QStringLiteral("Quill Hand Italic.woff2"));
    EXPECT_EQ(saves.Requests[1].FilterIndex, 1);
    EXPECT_EQ(settings.LastKnownFolderSaveFont, fDir.path());
    for (const QString& file : {ttf, woff2, woff}) {
        const test::ProcessResult ots = test::RunProcess(QStringLiteral("ots-sanitize"), {file});
        EXPECT_EQ(ots.ExitCode, 0) << file.toStdString() << ots.StdErr.toStdString();
    }
    const test::ProcessResult decoded =
        test::RunProcess(QStringLiteral("woff2_decompress"), {woff2});
    EXPECT_EQ(decoded.ExitCode, 0) << decoded.StdErr.toStdString();
    const test::ProcessResult names = test::RunPython(QStringLiteral(R"(
import sys
from fontTools.ttLib import TTFont
for path in sys.argv[1:]:
    f = TTFont(path)
    print(f["name"].getDebugName(1), "|", f["name"].getDebugName(2), "|",
          all(ord(c) in f.getBestCmap() for c in "AVTo09az"))
)"),
                                                      {ttf, woff2, woff});
    EXPECT_EQ(names.StdOut, QByteArray("Quill Hand | Italic | True\n").repeated(3))
        << names.StdErr.toStdString();

    // A save into a folder where nothing can be written: the dialog shows the
    // error, the font stays new and closing asks again.
    document.SetNewGeneratedFont(true);
    {
        test::TCloseProgressOnError closer;
        saves.Files = {{QStringLiteral("/sys/Quill Hand Italic.ttf"), 0}};
        EXPECT_FALSE(view->SaveCommand().SaveFont());
        EXPECT_EQ(closer.Errors, 1);
        EXPECT_TRUE(closer.Last.contains(QStringLiteral("ermission denied")))
            << closer.Last.toStdString();
    }
    EXPECT_TRUE(document.IsNewGeneratedFont());
    messages.Texts.clear();
    messages.Answer = mrCancel;
    EXPECT_FALSE(view->SaveCommand().QuerySaveFont());
    ASSERT_EQ(messages.Texts.size(), 1);
    EXPECT_EQ(messages.Texts[0],
              QStringLiteral("Do you want to save the font 'Quill Hand Italic'?"));
    messages.Answer = mrNo;
    EXPECT_TRUE(view->SaveCommand().QuerySaveFont());

    // Add Kerning: AV and AT close up in any handwriting; the others move by
    // what the lookup says, which may be nothing. (This font is italic, its
    // upright letters spaced along the italic angle: To already stands at its
    // optical distance and need not close.)
    const QStringList pairs = {QStringLiteral("AV"), QStringLiteral("AT"), QStringLiteral("VA"),
                               QStringLiteral("To"), QStringLiteral("LT"), QStringLiteral("Yo")};
    std::vector<std::vector<int>> unkerned;
    for (const QString& pair : pairs)
        unkerned.push_back(Advances(ttf, pair));
    view->KerningCommand().Add();
    view->KerningCommand().Add();
    int kernLookups = 0;
    const TFeatureSetLookupList& lookups = document.Font()->FeatureSet().Lookups();
    for (qsizetype i = 0; i < lookups.Count(); ++i)
        if (lookups.Items(i)->Name() == QStringLiteral("latn_kern")) ++kernLookups;
    EXPECT_EQ(kernLookups, 1);
    EXPECT_TRUE(view->RemoveKerningButton()->isEnabled());
    const auto* lookup = static_cast<const TGPOSPairLookup*>(
        document.Font()->FeatureSet().Lookups().FindByName(QStringLiteral("latn_kern")));
    ASSERT_NE(lookup, nullptr);
    const QString kerned = fDir.filePath(QStringLiteral("Kerned.ttf"));
    saves.Files = {{kerned, 0}};
    ASSERT_TRUE(view->SaveCommand().SaveFont());
    const QStringList kernOff{QStringLiteral("--features=-kern")};
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(pairs[i].toStdString());
        // What the file holds (fontTools) is what hb-shape applies to it, in
        // sign and size: the first advance with kern less the one without.
        const int stored = PairValue(kerned, pairs[i]);
        const std::vector<int> on = Advances(kerned, pairs[i]);
        const std::vector<int> off = Advances(kerned, pairs[i], kernOff);
        ASSERT_EQ(on.size(), 2u);
        ASSERT_EQ(off.size(), 2u);
        EXPECT_EQ(on[0] - off[0], stored);
        EXPECT_EQ(on[1], off[1]);
        EXPECT_EQ(off, unkerned[i]) << "kerning changed nothing but the pairs";
        TGlyphContainer* left = nullptr;
        TGlyphContainer* right = nullptr;
        ASSERT_TRUE(document.Font()->GlyphByCodepoint(pairs[i][0].unicode(), left));
        ASSERT_TRUE(document.Font()->GlyphByCodepoint(pairs[i][1].unicode(), right));
        EXPECT_EQ(stored, ModelPairValue(*lookup, left, right));
        if (i >= 2) continue;
        // The diagonal and the overhang leave a hole that the pair closes by a
        // good part: its ink comes nearer by more than 30 % (about 35 % and
        // 50 % here) and never touches. Half the value closes too little; the
        // wrong sign opens the hole.
        const int before = ClosestApproach(kerned, pairs[i], off[0]);
        const int after = ClosestApproach(kerned, pairs[i], on[0]);
        EXPECT_LT(stored, 0);
        EXPECT_LT(after, 0.7 * before) << "from " << before;
        EXPECT_GT(after, 0);
    }

    view->KerningCommand().Remove();
    EXPECT_EQ(document.Font()->FeatureSet().Features().Count(), 0);
    EXPECT_FALSE(view->RemoveKerningButton()->isEnabled());
    EXPECT_TRUE(view->FontPreview().Active());
}

// A preview copy the system refuses is told, and the memo shows the standard
// font, never the old copy; what a saved font could not keep is listed once
// Save Font or Save Web Font has ended.
TEST_F(FontViewRun, RefusedPreviewAndExportWarningsAreTold) {
    TAppSettings settings;
    TQuillmarkDocument document(settings);
    QWidget window;
    auto* memo = new QPlainTextEdit(QStringLiteral("Hamburgefonstiv"), &window);
    auto* size = new QSpinBox(&window);
    bool refuse = false;
    UseFixtureTemplate(document);
    auto* view = new TFontView(
        document,
        {.Settings = &settings,
         .Resources = &fData.dm().orvResourceGroupInline1(),
         .RegisterPreviewFont =
             [&refuse](const QByteArray& aFont) {
                 return refuse ? -1 : QFontDatabase::addApplicationFontFromData(aFont);
             },
         .CellPause = 0},
        memo, size, &window);
    window.show();
    test::AnswerNextModalDialog([](QWidget* aDialog) {
        auto* setup = qobject_cast<TFontGenerateSetupForm*>(aDialog);
        ASSERT_NE(setup, nullptr);
        setup->NameEdit()->setText(QStringLiteral("Quill Warned"));
        QTest::mouseClick(setup->OkButton(), Qt::LeftButton);
    });
    test::TRecordedMessages messages;
    view->GenerateCommand().Execute();
    ASSERT_NE(document.Font(), nullptr);
    ASSERT_TRUE(view->FontPreview().Active());
    const QString oldCopy = view->FontPreview().FullFontName();
    messages.Texts.clear();

    const test::TLogCapture log;
    refuse = true;
    view->KerningCommand().Remove();
    ASSERT_EQ(messages.Texts.size(), 1);
    EXPECT_EQ(messages.Texts[0],
              QStringLiteral("The preview cannot show the font: The system did not accept the "
                             "font's copy. The font itself is not affected; the preview shows a "
                             "standard font."));
    EXPECT_TRUE(log.Has(QStringLiteral("The preview font could not be made")));
    EXPECT_FALSE(view->FontPreview().Active());
    EXPECT_NE(memo->font().family(), oldCopy);
    EXPECT_FALSE(QFontDatabase::families().contains(oldCopy));
    refuse = false;

    // A font that lost a table when it was read: every export says so.
    document.Font()->AddReadingLoss(QStringLiteral("the test's own table"));
    const QString warning = QStringLiteral("Left out when the font was read: the test's own table");
    test::TWarningLists lists;
    TSaveAnswers saves;
    saves.Files = {{fDir.filePath(QStringLiteral("w.ttf")), 0},
                   {fDir.filePath(QStringLiteral("w.woff2")), 1}};
    ASSERT_TRUE(view->SaveCommand().SaveFont());
    ASSERT_EQ(lists.Lists.size(), 1);
    EXPECT_TRUE(lists.Lists[0].contains(warning)) << lists.Lists[0].join(u'|').toStdString();
    EXPECT_EQ(lists.Intros[0], QStringLiteral("The font was written, but not everything in it "
                                              "could be kept as it is:"));
    ASSERT_TRUE(view->SaveCommand().SaveWebFont());
    ASSERT_EQ(lists.Lists.size(), 2);
    EXPECT_TRUE(lists.Lists[1].contains(warning)) << lists.Lists[1].join(u'|').toStdString();
    // The preview's own export lists nothing.
    view->KerningCommand().Remove();
    EXPECT_EQ(lists.Lists.size(), 2);
    EXPECT_EQ(messages.Texts.size(), 1);
}

}  // namespace
}  // namespace qm
