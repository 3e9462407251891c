/*
 * Shows a message with an icon and a check box and turns the user's answer into a
 * TWideWarningResult. ShowWideWarning runs the whole course on a form of its own: the constructor
 * lays out the controls, Prepare fills them, exec blocks until a button or Escape ends it, and the
 * answer is read before the form goes out of scope. Prepare suits one call per form, since it can
 * hide the No button or the icon but does not show them again.
 */
#include "app/dialogs/WideWarningForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "app/forms/ResourceModule.h"
#include "core/language/LanguageManager.h"

namespace qm {

namespace {

constexpr int kIconSide = 32;

}  // namespace

TWideWarningForm::TWideWarningForm(QWidget* aParent) : TOVBaseForm(aParent) {
    ApplySystemFontAndColor(this);
    fMessageString = QStringLiteral("Message");
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setFixedSize(kIconSide, kIconSide);
    lblMessage = new QLabel(fMessageString, this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    lblMessage->setMinimumSize(380, 100);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(Image, 0, 0, Qt::AlignTop);
    layout->addWidget(lblMessage, 0, 1);
    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bottom = new QVBoxLayout(pnlBottom);
    cbDontShowAgain = new QCheckBox(QStringLiteral("Don't show this warning again"), pnlBottom);
    cbDontShowAgain->setObjectName(QStringLiteral("cbDontShowAgain"));
    bottom->addWidget(cbDontShowAgain);
    auto* buttons = new QHBoxLayout;
    btnYes = new QPushButton(QStringLiteral("&Yes"), pnlBottom);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnYes->setDefault(true);
    btnNo = new QPushButton(QStringLiteral("&No"), pnlBottom);
    btnNo->setObjectName(QStringLiteral("btnNo"));
    buttons->addStretch();
    buttons->addWidget(btnYes);
    buttons->addSpacing(8);
    buttons->addWidget(btnNo);
    buttons->addStretch();
    bottom->addLayout(buttons);
    layout->addWidget(pnlBottom, 1, 0, 1, 2);
    // The code given to done becomes exec's return value, which ShowWideWarning passes on as
    // ModalResult.
    connect(btnYes, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(btnNo, &QPushButton::clicked, this, [this] { done(mrNo); });
    // With the box ticked the dialog can still end with Yes or Escape, so answering No and
    // silencing the warning cannot be combined.
    connect(cbDontShowAgain, &QCheckBox::toggled, btnNo, &QWidget::setDisabled);
    AfterConstruction();
}

void TWideWarningForm::Prepare(const QString& aCaption, const QString& aMessage, bool aYesNo,
                               TMsgDlgType aDlgType, int aMessageBeepType) {
    setWindowTitle(aCaption);
    fDlgType = aDlgType;
    fMessageBeepType = aMessageBeepType;
    // The Yes button doubles as OK and keeps its connection, so a warning with one button still
    // answers mrYes.
    if (!aYesNo) {
        btnYes->setText(GetSnippetText(ButtonSnippet(mbOK)));
        btnNo->hide();
    }
    fMessageString = aMessage;
    lblMessage->setText(aMessage);
    QStyle::StandardPixmap icon;
    switch (aDlgType) {
        case mtWarning:
            icon = QStyle::SP_MessageBoxWarning;
            break;
        case mtError:
            icon = QStyle::SP_MessageBoxCritical;
            break;
        case mtInformation:
            icon = QStyle::SP_MessageBoxInformation;
            break;
        case mtConfirmation:
            icon = QStyle::SP_MessageBoxQuestion;
            break;
        case mtCustom:
        default:
            // The early return also keeps icon, which has no value on this path, from being read
            // below.
            Image->hide();
            return;
    }
    Image->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(kIconSide, kIconSide));
}

bool TWideWarningForm::DontShowAgain() const {
    return cbDontShowAgain->isChecked();
}

void TWideWarningForm::showEvent(QShowEvent* aEvent) {
    TOVBaseForm::showEvent(aEvent);
    // The value is just compared with zero: 0, which ShowWideWarning passes, beeps when the form
    // is shown, and a negative one stays silent.
    if (fMessageBeepType >= 0) QApplication::beep();
}

void ShowWideWarning(QWidget* aOwner, const QString& aCaption, const QString& aMessage,
                     TWideWarningResult& aResult, bool aYesNo, TMsgDlgType aDlgType) {
    TWideWarningForm form(aOwner);
    form.Prepare(aCaption, aMessage, aYesNo, aDlgType, 0);
    const int result = form.exec();
    // Escape (or closing the window) answers Cancel.
    aResult.ModalResult = result == QDialog::Rejected ? mrCancel : result;
    // Read apart from the button: Escape with the box ticked gives mrCancel together with
    // ShowAgain false.
    aResult.ShowAgain = !form.DontShowAgain();
}

}  // namespace qm
