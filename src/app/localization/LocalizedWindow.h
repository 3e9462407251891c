#pragma once

#include <QString>

class QWidget;

namespace qm {

// A window or frame that translates itself: the base of every form and frame of
// the program. The language-file keys of its descendants are its own key and
// their object names, however Qt nests them in containers and layouts
// (Forms.<Class>.<name>; a frame's under Frames.<Class>).
//
// The most derived class calls AfterConstruction at the end of its constructor,
// once every child exists: the window is then localised and follows language
// changes until it is destroyed.
class TLocalizedWindow {
public:
    enum TKind { lkForm, lkFrame };

    TLocalizedWindow(const TLocalizedWindow&) = delete;
    TLocalizedWindow& operator=(const TLocalizedWindow&) = delete;

    QWidget* Widget() const { return fWidget; }
    TKind Kind() const { return fKind; }
    // The class name without namespace and leading "T": the key's second part.
    QString RootName() const;

    // Told after every language change, once the windows are localised, so that
    // texts built in code (snippets) follow. Does nothing here.
    virtual void LanguageChanged(const QString& aLang);

protected:
    TLocalizedWindow(QWidget* aWidget, TKind aKind);
    virtual ~TLocalizedWindow();

    void AfterConstruction();

private:
    QWidget* fWidget;
    TKind fKind;
    bool fConstructed = false;
};

}  // namespace qm
