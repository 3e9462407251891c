#pragma once

#include "app/forms/OVBaseForm.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace qm {

// The about dialog: name, version and word size, copyright, the maker's web
// address, the credits of the components the program uses, the system and
// its free memory.
class TAboutDialog final : public TOVBaseForm {
    Q_OBJECT
public:
    // aCredits follows the program's own credits.
    TAboutDialog(const QString& aCredits, QWidget* aParent);

    // Shows the dialog modally and frees it.
    static void ShowModalEx(const QString& aCredits, QWidget* aParent);

    // The credits as drawn: the program's components, the licence notice of the
    // glyph-name lists, then aCredits.
    QString CreditsText() const;
    QLabel* CreditsPicture() const { return imgCredits; }
    // Centres the texts, sizes the headline and redraws the credits; when
    // shown and after a change of pixel density.
    void LayoutDialog();

protected:
    void showEvent(QShowEvent* aEvent) override;

private:
    void DrawCredits();

    QString fCredits;
    QLabel* imgHeader;
    QLabel* lblAppName;
    QLabel* lblVersion;
    QLabel* lblCopyright;
    QLabel* llblDomainName;
    QScrollArea* sbCredits;
    QLabel* imgCredits;
    QLabel* lblWinVersion;
    QLabel* lblMemoryCaption;
    QLabel* lblMemory;
    QPushButton* btnClose;
    QPushButton* sbCrash;
};

}  // namespace qm
