#pragma once

#include <QByteArray>
#include <QString>

#include "rtl/ObjectList.h"

namespace qm {

// Which built-in set RestoreDefaults gives: the samples of the font manager
// or of this program.
enum TAppTarget { atFontvault, atQuillmark };

// One titled sample text of the font preview.
class TTextSample {
public:
    // At most this many UTF-16 units of a text are kept.
    static constexpr int kMaxTextLength = 2048;

    TTextSample() = default;
    TTextSample(const QString& aTitle, const QString& aText);

    const QString& Title() const { return fTitle; }
    void SetTitle(const QString& aValue) { fTitle = aValue; }
    const QString& Text() const { return fText; }
    // Keeps the first kMaxTextLength units, one fewer when the cut would split a
    // surrogate pair.
    void SetText(const QString& aValue);
    void Assign(const TTextSample& aSource);

private:
    QString fTitle;
    QString fText;
};

// The sample texts the font preview offers, with the one selected and the text
// shown (which the user may have edited). Its stored form is the typed-token
// serialisation kept Base64-encoded in the settings' "SampleText".
class TSampleList : public TObjectList<TTextSample> {
public:
    explicit TSampleList(TAppTarget aTarget);

    TTextSample* GetTextSample(int aIndex) const { return Items(aIndex); }

    int ItemIndex() const { return FItemIndex; }
    // Below -1 or not below the count gives -1 and leaves the current title
    // and text; otherwise a sample's title and text become current.
    void SetItemIndex(int aValue);
    const QString& CurrentText() const { return FCurrentText; }
    void SetCurrentText(const QString& aValue) { FCurrentText = aValue; }
    const QString& CurrentTitle() const { return FCurrentTitle; }
    void SetCurrentTitle(const QString& aValue) { FCurrentTitle = aValue; }
    TAppTarget Target() const { return fTarget; }

    void MoveEx(int aCurIndex, int aNewIndex);
    void Assign(const TSampleList& aSource);
    // The built-in samples of the target, the first one selected.
    void RestoreDefaults();

    QByteArray Serialize() const;
    QByteArray Serialize2() const { return Serialize(); }
    // Rebuilds the list from the stored form: empty data gives the defaults, a
    // version other than 2 an empty list, data that cannot be read the defaults.
    void DeSerialize(const QByteArray& aData);
    void DeSerialize2(const QByteArray& aBytes) { DeSerialize(aBytes); }

private:
    int FItemIndex = -1;
    QString FCurrentText;
    QString FCurrentTitle;
    TAppTarget fTarget;
};

}  // namespace qm
