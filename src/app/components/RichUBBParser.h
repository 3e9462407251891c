#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QTextBrowser;
class QWidget;

namespace qm {

// A stack of strings: the open tags of the markup parser.
class TStringStack {
public:
    void Push(const QString& aText) { fItems.append(aText); }
    // The last item, removed; empty when there is none.
    QString Pop() { return fItems.isEmpty() ? QString() : fItems.takeLast(); }
    QString Peek() const { return fItems.isEmpty() ? QString() : fItems.last(); }
    bool Empty() const { return fItems.isEmpty(); }
    void Clear() { fItems.clear(); }

private:
    QStringList fItems;
};

// Supplies the control a "[control=<name>]" tag embeds.
using TOnNeedControl = std::function<void(const QString& aName, QWidget*& aControl)>;
// Told about every link: its number (from 0 in each parse) and its target
// ("$" + name for a program command).
using TOnRegisterURL = std::function<void(int aURLID, const QString& aURL)>;

// Fills a rich-text view from the simple bracket markup of the program's texts:
// [br], [li], [hr], [h1]..[/h1], [h2]..[/h2], [a=target]..[/a],
// [j=command]..[/j], [control=name]; any other [name]..[/name] drops its text.
// Headings and links are character formats (the styles of the resource
// module); links are anchors "qmlink:<number>"; [hr] a horizontal rule. Line
// breaks in the text count as [br].
class TRichUBBParser {
public:
    explicit TRichUBBParser(QTextBrowser* aRichView) : fRichView(aRichView) {}

    void LoadFromString(const QString& aContent) { fContent = aContent; }
    // Clears the view and fills it from the markup.
    void Parse();

    void SetOnNeedControl(TOnNeedControl aEvent) { fOnNeedControl = std::move(aEvent); }
    void SetOnRegisterURL(TOnRegisterURL aEvent) { fOnRegisterURL = std::move(aEvent); }

    // The anchor of link number aNumber, and back; -1 for any other anchor.
    static QString LinkAnchor(int aNumber);
    static int LinkNumber(const QString& aAnchor);

private:
    void OpenTag(const QString& aTag);
    void CloseTag(const QString& aName);
    // Appends the text in the style to the current paragraph, or starts a new
    // one with it when one is pending and the text is not empty.
    void Emit(const QString& aText, int aStyle, const QString& aAnchor = QString());
    void NewParagraph();
    void EmbedControl(QWidget* aControl);

    QTextBrowser* fRichView;
    QString fContent;
    TStringStack fStack;
    QString fBuffer;
    bool fElemOpen = false;
    bool fNeedNewline = true;
    bool fFirstParagraph = true;
    int fLinkCount = 0;
    TOnNeedControl fOnNeedControl;
    TOnRegisterURL fOnRegisterURL;
};

}  // namespace qm
