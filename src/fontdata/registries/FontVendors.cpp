/*
 * Reads a text list of OS/2 vendor IDs into the vendor list and answers lookups of a vendor's name
 * by ID. LoadFromStream clears the list, passes each line through AddLine to AddVendor, adds the
 * built-in vendors, and sorts last because AddVendor leaves the order alone. AddVendor pads an ID
 * before it searches or stores, which is what lets IndexOf compare exactly.
 */
#include "fontdata/registries/FontVendors.h"

#include <algorithm>

#include "rtl/StrUtils.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"

namespace qm {

TFontVendors* FontVendorList = nullptr;

namespace {

constexpr int kIdLength = 4;
constexpr int kNameLength = 255;

// The IDs the program and its sibling tools write into the fonts they make.
constexpr struct {
    const char* Id;
    const char* Name;
} kFixedVendors[] = {
    {"ORVA", "Orvanta"},
    {"ORVQ", "Orvanta Quillmark (handwriting font generator)"},
    {"ORVG", "Orvanta Glyphora (font editor)"},
    {"ORVF", "Orvanta FontVault (font manager)"},
    {"QMRK", "Quillmark handwriting font"},
    {"GLYA", "Glyphora font editor"},
    {"FVLT", "FontVault font manager"},
    {"ORV ", "Orvanta (older fonts)"},
};

QString PaddedId(const QString& aId) {
    // The last argument allows cutting: "ABCDE" becomes "ABCD", and "AB" gets two blanks.
    return aId.leftJustified(kIdLength, u' ', true);
}

}  // namespace

void TFontVendors::LoadFromFile(const QString& Filename) {
    TFileStream file(Filename, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TFontVendors::LoadFromStream(TStream& aStream) {
    Clear();
    TStringList lines;
    lines.LoadFromStream(aStream, TTextEncoding::UTF8);
    for (int i = 0; i < lines.Count(); ++i)
        AddLine(lines[i]);
    // Runs after the lines of the text, so AddVendor overwrites the name of an ID the text gave
    // too.
    for (const auto& vendor : kFixedVendors)
        AddVendor(QString::fromLatin1(vendor.Id), QString::fromUtf8(vendor.Name));
    Sort();
}

void TFontVendors::AddLine(const QString& aLine) {
    const QString line = Trim(aLine);
    if (line.startsWith(u';')) return;
    qsizetype separator = line.indexOf(u'\t');
    if (separator < 0) separator = line.indexOf(u' ');
    if (separator < 0) return;
    QString name = line.mid(separator + 1, kNameLength);
    const qsizetype amp = name.indexOf(QLatin1String("&amp;"));
    if (amp >= 0) name.replace(amp, 5, u'&');
    AddVendor(line.left(separator), Trim(name));
}

void TFontVendors::AddVendor(const QString& aId, const QString& aName) {
    if (Trim(aId).isEmpty()) return;
    const QString id = PaddedId(aId);
    const int index = IndexOf(id);
    if (index >= 0)
        TheFontVendorList.Items(index)->Name = aName;
    else
        TheFontVendorList.Add(std::make_unique<TFontVendor>(id, aName));
}

// A linear walk, so it also finds entries added since the last Sort.
int TFontVendors::IndexOf(const QString& Id) const {
    for (int i = 0; i < Count(); ++i)
        if (TheFontVendorList.Items(i)->Id == Id) return i;
    return -1;
}

// Id is not padded here: "ORV" misses the stored "ORV " and gives an empty name.
QString TFontVendors::GetVendor(const QString& Id) const {
    const int index = IndexOf(Id);
    return index >= 0 ? TheFontVendorList.Items(index)->Name : QString();
}

void TFontVendors::Sort() {
    TheFontVendorList.Sort(
        [](const TFontVendor* a, const TFontVendor* b) { return CompareText(a->Id, b->Id) < 0; });
}

}  // namespace qm
