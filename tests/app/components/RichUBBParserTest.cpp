/*
 * Runs markup through TRichUBBParser into a QTextBrowser and compares the document it leaves with
 * short strings. StyleOf and Blocks turn that document back into text, and Parse joins them with
 * the links reported during the run, so a table row needs only markup and expected strings. The
 * later tests drive the parser directly, for repeated parses, embedded controls and link anchors.
 */
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

#include "app/components/RichUBBParser.h"
#include "app/forms/ResourceModule.h"

namespace qm {
namespace {

// The style a fragment was written in, read back from its character format.
int StyleOf(const QTextCharFormat& aFormat) {
    // Anchors are tested first, so a link counts as a link whatever its weight or size. Bold text
    // of a size other than 16 or 12 counts as plain.
    if (aFormat.isAnchor()) return rsLink;
    if (aFormat.fontWeight() == QFont::Bold && aFormat.fontPointSize() == 16) return rsHeading1;
    if (aFormat.fontWeight() == QFont::Bold && aFormat.fontPointSize() == 12) return rsHeading2;
    return rsPlain;
}

// One line per paragraph: its fragments as "text/style", links with their
// anchor; a horizontal rule as "<hr>".
QStringList Blocks(const QTextDocument& aDocument) {
    QStringList blocks;
    for (QTextBlock block = aDocument.begin(); block.isValid(); block = block.next()) {
        // A rule is a paragraph of its own, known by this block property; it must be caught before
        // the fragments are joined, or its "<hr>" mark would be missing.
        if (block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
            blocks.append(QStringLiteral("<hr>"));
            continue;
        }
        QStringList fragments;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QString text = fragment.text() + u'/' + QString::number(StyleOf(fragment.charFormat()));
            if (fragment.charFormat().isAnchor()) text += u'>' + fragment.charFormat().anchorHref();
            fragments.append(text);
        }
        // A paragraph without fragments gives an empty string, which is what the blank markup case
        // expects.
        blocks.append(fragments.join(u'|'));
    }
    return blocks;
}

struct TParsed {
    QStringList Blocks;
    QStringList Links;
};

// The view ends with this function, so its document is turned into strings before the return. The
// callback writes to parsed by reference while Parse runs.
TParsed Parse(const QString& aMarkup) {
    QTextBrowser view;
    TRichUBBParser parser(&view);
    TParsed parsed;
    parser.SetOnRegisterURL([&](int aNumber, const QString& aURL) {
        parsed.Links.append(QString::number(aNumber) + u'=' + aURL);
    });
    parser.LoadFromString(aMarkup);
    parser.Parse();
    parsed.Blocks = Blocks(*view.document());
    return parsed;
}

TEST(RichUBBParser, Markup) {
    struct TCase {
        const char* Markup;
        QStringList Blocks;
        QStringList Links;
    };
    // The digits after "/" are the style values themselves, so renumbering the rs constants breaks
    // these rows. In "See [a=x]here[/a]. " the address x is registered as number 0, and "here"
    // becomes "here/4>qmlink:0". A j link shares the numbering of a links, but its address is
    // reported with "$" in front.
    const TCase cases[] = {
        {"A[br]B", {"A/0", "B/0"}, {}},
        {"A\r\nB\nC", {"A/0", "B/0", "C/0"}, {}},
        {"A[br][br]B", {"A/0", " /0", "B/0"}, {}},
        {"[h2]Title[/h2][br]Text", {"Title/2", "Text/0"}, {}},
        {"[h1]Big[/h1] small", {"Big/1| small/0"}, {}},
        {"See [a=x]here[/a]. ", {"See /0|here/4>qmlink:0|. /0"}, {"0=x"}},
        {"[A=x]link[/a]", {"link/4>qmlink:0"}, {"0=x"}},
        {"[j=pdf]manual[/j] and [a=y]site[/a]",
         {"manual/4>qmlink:0| and /0|site/4>qmlink:1"},
         {"0=$pdf", "1=y"}},
        // An unknown element loses its text; [BR] is one (upper case).
        {"[b]bold[/b] further", {" further/0"}, {}},
        {"A[BR]B[/BR]C", {"AC/0"}, {}},
        {"A[]B", {"AB/0"}, {}},
        // A lone "]": the text before it, less one character, is the tag
        // ("b", unknown); the text after the last bracket still shows.
        {"ab]cd", {"cd/0"}, {}},
        {"[li]one[li]two", {"\u2022 one/0", "\u2022 two/0"}, {}},
        {"A[hr]B", {"A/0", "<hr>", "B/0"}, {}},
        {"   ", {""}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Markup);
        const TParsed parsed = Parse(QString::fromUtf8(c.Markup));
        EXPECT_EQ(parsed.Blocks, c.Blocks);
        EXPECT_EQ(parsed.Links, c.Links);
    }
}

TEST(RichUBBParser, EveryParseNumbersItsLinksFromZero) {
    QTextBrowser view;
    TRichUBBParser parser(&view);
    QStringList links;
    parser.SetOnRegisterURL(
        [&](int aNumber, const QString& aURL) { links.append(QString::number(aNumber) + aURL); });
    parser.LoadFromString(QStringLiteral("[a=p]P[/a][a=q]Q[/a]"));
    parser.Parse();
    // The second run uses the text already loaded. It must report both links again from 0 and
    // replace the document, not add to it, hence the single paragraph expected below.
    parser.Parse();
    EXPECT_EQ(links, QStringList({"0p", "1q", "0p", "1q"}));
    EXPECT_EQ(Blocks(*view.document()), QStringList({"P/4>qmlink:0|Q/4>qmlink:1"}));
}

TEST(RichUBBParser, ControlsAreAskedForByName) {
    QTextBrowser view;
    QWidget control;
    control.resize(40, 20);
    TRichUBBParser parser(&view);
    QStringList asked;
    parser.SetOnNeedControl([&](const QString& aName, QWidget*& aControl) {
        asked.append(aName);
        // For "other" aControl is left as it came, so the parser must also cope with a control
        // nobody supplies.
        if (aName == QLatin1String("mine")) aControl = &control;
    });
    parser.LoadFromString(QStringLiteral("Before [control=mine] after [CONTROL=other]"));
    parser.Parse();
    EXPECT_EQ(asked, QStringList({"mine", "other"}));
    EXPECT_EQ(control.parentWidget(), view.viewport());
    // A Qt parent deletes its children, and control is a local object, so it is taken back from
    // the viewport that parsing gave it to.
    control.setParent(nullptr);
}

TEST(RichUBBParser, LinkAnchorsRoundTrip) {
    EXPECT_EQ(TRichUBBParser::LinkNumber(TRichUBBParser::LinkAnchor(7)), 7);
    // Foreign addresses and negative numbers both give -1, so a result of 0 or more marks one of
    // the parser's own links.
    EXPECT_EQ(TRichUBBParser::LinkNumber(QStringLiteral("https://x")), -1);
    EXPECT_EQ(TRichUBBParser::LinkNumber(QStringLiteral("qmlink:-3")), -1);
}

}  // namespace
}  // namespace qm
