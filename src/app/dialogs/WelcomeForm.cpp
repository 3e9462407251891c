/*
 * Fills a rich-text dialog with a greeting and puts a row with the start-up check box and the
 * Close button under it. The constructor builds the row, shows the setting in the box and then
 * renders the text and translates the window. From then on the box writes each change straight to
 * the settings object, which is held by reference and so has to outlive the window.
 */
#include "app/dialogs/WelcomeForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/desktop/HelpFiles.h"
#include "core/language/LanguageManager.h"
#include "core/settings/AppSettings.h"
#include "core/system/SystemUtils.h"

namespace qm {

namespace {

// The names in the j tags are the ones ExecuteJump compares with, so a name changed here has to
// change there too.
const TSnippetRec kWelcomeText{
    QStringLiteral("WelcomeText"),
    QStringLiteral(
        "Thank you for choosing Quillmark! Whenever you need a hand, this is where to find "
        "it.[br][br]"
        "[h2]User Manual and Tutorials[/h2][br]The [j=help]help[/j] explains every window and "
        "command, the [j=pdf]printable manual[/j] takes you from the empty template to an "
        "installed font, and the [a=https://www.orvanta.com/quillmark/manual]online "
        "manual[/a] shows it step by step with pictures.[br][br]"
        "[h2]FAQ[/h2][br]The questions users ask most are answered on our "
        "[a=https://www.orvanta.com/quillmark/faq]questions page[/a].[br][br]"
        "[h2]Forum[/h2][br]Show your fonts and ask other users in the "
        "[a=https://forum.orvanta.com/]Orvanta forum[/a].[br][br]"
        "[h2]Email Support[/h2][br]Our support team answers at "
        "[a=mailto:support@orvanta.com]support@orvanta.com[/a].")};

}  // namespace

TWelcomeForm::TWelcomeForm(TAppSettings& aSettings, QWidget* aParent)
    : TRichViewDialog(aParent), fSettings(aSettings) {
    // Without this a closed window would stay in memory, hidden, until its parent is destroyed.
    setAttribute(Qt::WA_DeleteOnClose);
    const QString product = TSystemUtils::AppName();
    setWindowTitle(QStringLiteral("Welcome to ") + product);
    auto* row = new QHBoxLayout;
    cbShowStartup = new QCheckBox(
        QStringLiteral("Show this Welcome dialog next time you start ") + product, this);
    cbShowStartup->setObjectName(QStringLiteral("cbShowStartup"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    row->addWidget(cbShowStartup, 1);
    row->addWidget(btnClose);
    BodyLayout()->addLayout(row);
    // Set before the connection below, so that showing the stored value does not write it back.
    cbShowStartup->setChecked(fSettings.OptionsOnStartupShowWelcome);
    // Kept at once: the settings may be saved before this window goes.
    connect(cbShowStartup, &QCheckBox::toggled, this,
            [this](bool aChecked) { fSettings.OptionsOnStartupShowWelcome = aChecked; });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    Rebuild();
    // Comes last because translation finds the check box and the button by the object names given
    // above.
    AfterConstruction();
}

TWelcomeForm::~TWelcomeForm() = default;

void TWelcomeForm::ExecuteJump(const QString& aName) {
    if (aName == QLatin1String("pdf"))
        TSystemUtils::OpenUserManualPDF();
    else if (aName == QLatin1String("help"))
        ShowHelpContents();
}

QString TWelcomeForm::GetContent() const {
    return GetSnippetText(kWelcomeText);
}

// The pointer dangles once the user closes the window, so a caller that keeps it has to watch for
// its destruction.
TWelcomeForm* ShowWelcomeDialog(TAppSettings& aSettings, QWidget* aParent) {
    auto* form = new TWelcomeForm(aSettings, aParent);
    form->setModal(false);
    form->show();
    return form;
}

}  // namespace qm
