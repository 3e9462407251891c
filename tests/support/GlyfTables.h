#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace qm {
class TFontContainer;
}

namespace qm::test {

// The glyf table of a TrueType font file and its records' ranges (from loca):
// just enough of the sfnt to feed the glyph model's record reader.
struct TGlyfTable {
    QByteArray Glyf;
    std::vector<std::pair<int64_t, int64_t>> Records;  // start, end in Glyf
};

// The bytes of one table of the sfnt font file held in aFont; empty when absent.
QByteArray SfntTable(const QByteArray& aFont, const char* aTag);

// Empty Glyf and no records when the file cannot be read as a TrueType font.
TGlyfTable ReadGlyfTable(const QString& aFontFile);

// One glyph per record, each read into its default-master layer, then linked.
void LoadGlyfTable(TFontContainer& aFont, const TGlyfTable& aTable);

// The records of every glyph written back (with hinting), concatenated, and
// the ranges of each.
TGlyfTable WriteGlyfTable(TFontContainer& aFont);

// A length-prefixed dump (uint32 BE length, then bytes) for the Python oracle.
QByteArray DumpRecords(const TGlyfTable& aTable);

}  // namespace qm::test
