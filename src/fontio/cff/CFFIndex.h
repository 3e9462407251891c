#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

#include "fontio/cff/CFFDataTypes.h"

namespace qm {

// One item of an INDEX: a window on the INDEX's bytes.
struct TCFFItem {
    const uint8_t* Data = nullptr;
    qsizetype Size = 0;
};

// A CFF INDEX whose items are byte blocks, kept as one block with their
// offsets. CFF counts items in 16 bits, CFF2 in 32.
class TCFFStreamIndex {
public:
    virtual ~TCFFStreamIndex() = default;

    qsizetype GetCount() const { return qsizetype(fOffsets.size()) - 1; }
    TCFFItem GetItem(qsizetype aIndex) const {
        return {reinterpret_cast<const uint8_t*>(fData.constData()) + fOffsets[size_t(aIndex)],
                fOffsets[size_t(aIndex) + 1] - fOffsets[size_t(aIndex)]};
    }
    QByteArray GetItemBytes(qsizetype aIndex) const;
    void AddItem(const QByteArray& aBytes);
    virtual void Clear();

    // Reads the INDEX at the reader's position and leaves the reader after
    // it. An offset size outside 1..4, offsets that go backwards or past the
    // data, or a cut INDEX raise FontException.
    void LoadFromReader(TByteReader& aReader, bool aCFF2 = false);
    // "Too many items to store" beyond 65535 items.
    void SaveToBytes(QByteArray& aOut) const;

private:
    QByteArray fData;
    // GetCount() + 1 entries from 0; the items lie between neighbours.
    std::vector<qsizetype> fOffsets{0};
};

// A Subrs or Global Subrs INDEX with the bias callers add to their numbers.
class TCFFSubroutines : public TCFFStreamIndex {
public:
    int32_t Bias() const { return fBias; }
    // 0 for Type 1 charstrings, else by the item count.
    void CalculateBias(int32_t aCharStringType);

private:
    int32_t fBias = 0;
};

// The Name INDEX and the String INDEX: 8-bit texts. Strings added for
// writing are looked up by text and keep their insertion order.
class TCFFStringIndex {
public:
    qsizetype GetCount() const { return fStrings.size(); }
    QString GetString(qsizetype aIndex) const { return fStrings[aIndex]; }
    void Clear();
    // The position of the text (compared case-sensitively), added when new.
    qsizetype AddUnique(const QString& aText);
    void Add(const QString& aText);

    void LoadFromReader(TByteReader& aReader);
    void SaveToBytes(QByteArray& aOut) const;

private:
    QStringList fStrings;
    QHash<QString, qsizetype> fLookup;
};

}  // namespace qm
