/*
 * Turns bracket markup into formatted text at the end of a text browser's document. Parse scans
 * for brackets: text before a "[" is emitted plain when no element is open, otherwise it waits in
 * fBuffer for CloseTag, which emits headings and links in their style. Link targets wait on fStack
 * between OpenTag and CloseTag. Paragraphs start late: fNeedNewline marks a break that the next
 * non-empty text or embedded control carries out. An embedded control lies over a transparent
 * placeholder image, and a TControlPlacement moves it when the view scrolls, resizes or is laid
 * out again.
 */
#include "app/components/RichUBBParser.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include "app/forms/ResourceModule.h"
#include "rtl/StrUtils.h"

namespace qm {

namespace {

const QString kLinkScheme = QStringLiteral("qmlink:");
const QString kBullet = QStringLiteral("\u2022 ");

QTextCharFormat StyleFormat(int aStyle, const QString& aAnchor) {
    const std::vector<TRichTextStyle>& styles = ResourceModule().rvStyleGlobal();
    // The cast makes a negative index huge, so it fails the bound just as one past the end does;
    // both give the plain style, which the table must therefore hold.
    const TRichTextStyle& style = styles[size_t(aStyle) < styles.size() ? aStyle : rsPlain];
    QTextCharFormat format;
    format.setFontFamilies({style.Family});
    format.setFontPointSize(style.PointSize);
    format.setFontWeight(style.Bold ? QFont::Bold : QFont::Normal);
    format.setForeground(style.Color);
    format.setFontUnderline(style.Underline);
    if (!aAnchor.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(aAnchor);
    }
    return format;
}

bool StartsWithNoCase(const QString& aText, const char* aPrefix) {
    return aText.startsWith(QLatin1String(aPrefix), Qt::CaseInsensitive);
}

// Keeps an embedded control over the room its placeholder takes in the text.
class TControlPlacement : public QObject {
public:
    // As a child of the control the placement is destroyed with it, so fControl stays valid; the
    // view may go first, hence the QPointer and the test in Place.
    TControlPlacement(QWidget* aControl, QTextBrowser* aView, int aPosition)
        : QObject(aControl), fControl(aControl), fView(aView), fPosition(aPosition) {
        aView->viewport()->installEventFilter(this);
        connect(aView->verticalScrollBar(), &QScrollBar::valueChanged, this,
                &TControlPlacement::Place);
        connect(aView->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                &TControlPlacement::Place);
        connect(aView->document()->documentLayout(),
                &QAbstractTextDocumentLayout::documentSizeChanged, this, &TControlPlacement::Place);
        Place();
    }
    bool eventFilter(QObject*, QEvent* aEvent) override {
        if (aEvent->type() == QEvent::Resize) Place();
        // False lets the viewport handle the event as usual.
        return false;
    }
    void Place() {
        if (!fView) return;
        QTextCursor cursor(fView->document());
        cursor.setPosition(fPosition);
        const QRect rect = fView->cursorRect(cursor);
        // A QRect's bottom is its last row, hence the + 1: with bottom 59 and a height of 20 the
        // control moves to 40 and covers rows 40 to 59.
        fControl->move(rect.right(), rect.bottom() - fControl->height() + 1);
    }

private:
    QWidget* fControl;
    QPointer<QTextBrowser> fView;
    int fPosition;
};

}  // namespace

QString TRichUBBParser::LinkAnchor(int aNumber) {
    return kLinkScheme + QString::number(aNumber);
}

// "qmlink:5" gives 5; "qmlink:" and "qmlink:-2" have the scheme but no usable number and give -1.
int TRichUBBParser::LinkNumber(const QString& aAnchor) {
    if (!aAnchor.startsWith(kLinkScheme)) return -1;
    bool ok;
    const int number = aAnchor.mid(kLinkScheme.size()).toInt(&ok);
    return ok && number >= 0 ? number : -1;
}

void TRichUBBParser::Parse() {
    fRichView->clear();
    fStack.Clear();
    fBuffer.clear();
    fElemOpen = false;
    fNeedNewline = true;
    fFirstParagraph = true;
    // Each parse numbers its links from 0: the numbers index the targets the
    // view registers anew for this parse.
    fLinkCount = 0;
    QString text = fContent;
    // The pair must go first, or replacing the "\n" alone would leave a stray "\r" in the text.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("[br]"));
    text.replace(u'\n', QStringLiteral("[br]"));
    qsizetype last = -1;  // the previous bracket
    // In "Hi [h1]Top[/h1]" the first "[" emits "Hi " plain, the tag "h1" opens an element, the
    // second "[" only stores "Top", and "/h1" emits it as a heading.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'[') {
            fBuffer = text.mid(last + 1, i - last - 1);
            if (!fElemOpen) Emit(fBuffer, rsPlain);
            last = i;
        } else if (text[i] == u']') {
            QString tag = text.mid(last + 1, i - last - 1);
            // A "]" without its "[": what stands before it, less one
            // character, is taken as the tag.
            if (last < 0 || text[last] != u'[') tag = tag.mid(1);
            last = i;
            if (tag.isEmpty()) continue;
            if (tag.startsWith(u'/'))
                CloseTag(tag.mid(1));
            else
                OpenTag(tag);
        }
    }
    const QString rest = text.mid(last + 1);
    // A tail of blanks is dropped, so it cannot turn a pending break into an empty last paragraph.
    if (!Trim(rest).isEmpty()) Emit(rest, rsPlain);
}

void TRichUBBParser::OpenTag(const QString& aTag) {
    if (StartsWithNoCase(aTag, "a=")) {
        // The target goes in below the name, because CloseTag takes the name off first and then
        // the target.
        fStack.Push(aTag.mid(2));
        fStack.Push(QStringLiteral("a"));
        fElemOpen = true;
    } else if (StartsWithNoCase(aTag, "j=")) {
        fStack.Push(u'$' + aTag.mid(2));
        fStack.Push(QStringLiteral("j"));
        fElemOpen = true;
    } else if (StartsWithNoCase(aTag, "control=")) {
        QWidget* control = nullptr;
        if (fOnNeedControl) fOnNeedControl(aTag.mid(8), control);
        if (control) EmbedControl(control);
    } else if (aTag == QLatin1String("br")) {
        // A break that is already pending becomes a paragraph holding one space. In "A[br][br]B"
        // the first tag only marks the break, the second adds the blank line, and "B" starts the
        // third paragraph.
        if (fNeedNewline) {
            NewParagraph();
            QTextCursor cursor(fRichView->document());
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QStringLiteral(" "), StyleFormat(rsPlain, QString()));
        }
        fNeedNewline = true;
    } else if (aTag == QLatin1String("li")) {
        NewParagraph();
        QTextCursor cursor(fRichView->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(kBullet, StyleFormat(rsPlain, QString()));
        // The item's text must follow the bullet on the same line.
        fNeedNewline = false;
    } else if (aTag == QLatin1String("hr")) {
        NewParagraph();
        QTextCursor cursor(fRichView->document());
        cursor.movePosition(QTextCursor::End);
        QTextBlockFormat rule = cursor.blockFormat();
        rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                         QTextLength(QTextLength::PercentageLength, 100));
        cursor.setBlockFormat(rule);
        fNeedNewline = true;
    } else {
        fStack.Push(aTag);
        fElemOpen = true;
    }
}

void TRichUBBParser::CloseTag(const QString& aName) {
    fElemOpen = false;
    if (aName == QLatin1String("a") || aName == QLatin1String("j")) {
        fStack.Pop();
        const QString target = fStack.Pop();
        // The number is used up and registered even when the link text is empty, so anchors and
        // registered targets keep the same count.
        const int number = fLinkCount++;
        Emit(fBuffer, rsLink, LinkAnchor(number));
        if (fOnRegisterURL) fOnRegisterURL(number, target);
    } else if (aName == QLatin1String("h1") || aName == QLatin1String("h2")) {
        Emit(fBuffer, aName == QLatin1String("h1") ? rsHeading1 : rsHeading2);
        fStack.Pop();
    }
}

void TRichUBBParser::NewParagraph() {
    if (fFirstParagraph) {
        // The empty document's first block takes the first paragraph.
        fFirstParagraph = false;
        return;
    }
    QTextCursor cursor(fRichView->document());
    cursor.movePosition(QTextCursor::End);
    // The plain block format is passed on purpose: insertBlock without one copies the current
    // block's, and the paragraph after an [hr] would carry a rule too.
    cursor.insertBlock(QTextBlockFormat(), StyleFormat(rsPlain, QString()));
}

void TRichUBBParser::Emit(const QString& aText, int aStyle, const QString& aAnchor) {
    if (fNeedNewline) {
        // Returning before the flag is reset keeps the break pending across the empty text between
        // adjacent tags, as in "[br][h1]".
        if (aText.isEmpty()) return;
        fNeedNewline = false;
        NewParagraph();
    }
    if (aText.isEmpty()) return;
    QTextCursor cursor(fRichView->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(aText, StyleFormat(aStyle, aAnchor));
}

void TRichUBBParser::EmbedControl(QWidget* aControl) {
    if (fNeedNewline) {
        fNeedNewline = false;
        NewParagraph();
    }
    aControl->setParent(fRichView->viewport());
    QTextDocument* document = fRichView->document();
    const QString name = QStringLiteral("qmcontrol:%1").arg(quintptr(aControl), 0, 16);
    // A zero width or height would make a null image, so the room is at least 1 by 1.
    QImage room(aControl->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    room.fill(Qt::transparent);
    document->addResource(QTextDocument::ImageResource, QUrl(name), room);
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // Read before the insertion, so it stays the place just in front of the image, where Place
    // looks for the control's left edge.
    const int position = cursor.position();
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(room.width());
    format.setHeight(room.height());
    cursor.insertImage(format);
    new TControlPlacement(aControl, fRichView, position);
    // setParent hides a widget, so it has to be shown again.
    aControl->show();
}

}  // namespace qm
