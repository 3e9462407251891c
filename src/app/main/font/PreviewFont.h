#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace qm {

// Registers font bytes with the window system for this process and returns the
// handle, -1 when refused.
using TRegisterFontProc = std::function<int(const QByteArray& aFont)>;

// The family of a preview copy: never the name of an installed font.
QString PreviewFamilyName(uint32_t aTicks);

// One private copy of a font, registered for this process only, that the font
// preview draws with. The registration ends with the object; a moved-from
// object holds none.
class TPreviewFont final {
public:
    TPreviewFont() = default;
    ~TPreviewFont();
    TPreviewFont(TPreviewFont&& aOther) noexcept;
    TPreviewFont& operator=(TPreviewFont&& aOther) noexcept;
    TPreviewFont(const TPreviewFont&) = delete;
    TPreviewFont& operator=(const TPreviewFont&) = delete;

    // Registers aFont, which must be known under aFamily afterwards (else the
    // preview would draw with a substitute). An inactive object when the
    // system refuses it or names it otherwise; QFontDatabase registers when
    // aRegister is empty.
    static TPreviewFont Register(const QByteArray& aFont, const QString& aFamily,
                                 const TRegisterFontProc& aRegister = {});

    bool Active() const { return fHandle >= 0; }
    int Handle() const { return fHandle; }
    // The family the copy is registered under; empty when inactive.
    const QString& FullFontName() const { return fFullFontName; }
    // Ends the registration; nothing when inactive.
    void Release();

private:
    int fHandle = -1;
    QString fFullFontName;
};

}  // namespace qm
