#pragma once

#include <QStringList>

#include "app/forms/OVBaseForm.h"

class QLabel;
class QTextBrowser;
class QVBoxLayout;

namespace qm {

// A dialog that shows a text of the simple markup (TRichUBBParser) under a
// header picture, as high as its text needs within the screen. Links open their
// targets (web and mail addresses only); "[j=name]" links run ExecuteJump.
// A concrete dialog calls Rebuild once its content can be given, and again
// when the language changes (done here) or the screen's density changes.
class TRichViewDialog : public TOVBaseForm {
    Q_OBJECT
public:
    explicit TRichViewDialog(QWidget* aParent = nullptr);
    ~TRichViewDialog() override;

    // Clears the view, parses GetContent into it with the link targets, fits
    // the height.
    void Rebuild();
    // What a click on link number aNumber does.
    void ClickLink(int aNumber);

    QTextBrowser* Content() const { return rvContent; }
    const QStringList& URLs() const { return fURLs; }
    void LanguageChanged(const QString& aLang) override;

protected:
    // Opens a web page or mail address through the desktop; any other target
    // (a local file, a program, a desktop entry) is not opened.
    virtual void OpenLink(const QString& aURL);
    // A program command of the text; nothing here.
    virtual void ExecuteJump(const QString& aName);
    // The markup to show; empty here.
    virtual QString GetContent() const;

    // Where a concrete dialog puts its controls, below the text.
    QVBoxLayout* BodyLayout() const { return fBodyLayout; }

private:
    void FitHeight();

    QWidget* pnlBackground;
    QLabel* imgHeader;
    QTextBrowser* rvContent;
    QVBoxLayout* fBodyLayout;
    QStringList fURLs;
};

}  // namespace qm
