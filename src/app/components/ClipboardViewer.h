#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>

namespace qm {

// Tells its window when the clipboard's content changes, whoever changed it.
// On desktops that report changes only to the active program (Wayland) the
// content is compared again whenever the window becomes active.
class TorvClipboardViewer : public QObject {
    Q_OBJECT
public:
    // aOwner must be a window; any other widget raises "Can't attach
    // TorvClipboardViewer component to something else than a TForm.". Active
    // from the start.
    explicit TorvClipboardViewer(QWidget* aOwner);
    ~TorvClipboardViewer() override;

    bool Active() const { return fActive; }
    void SetActive(bool aValue);
    void SetOnClipboardChanged(std::function<void(TorvClipboardViewer* aSender)> aEvent) {
        fOnClipboardChanged = std::move(aEvent);
    }

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void Attach();
    void Detach();
    // Fires when the content differs from the last one seen.
    void CheckContent();
    static QByteArray ContentKey();

    QWidget* fOwner;
    bool fActive = false;
    bool fAttached = false;
    QByteArray fLastKey;
    std::function<void(TorvClipboardViewer*)> fOnClipboardChanged;
};

}  // namespace qm
