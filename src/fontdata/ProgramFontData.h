#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace qm {

class Tdm;
class TdmGlobalNon;

// The global font data and the program's data module, made and filled as every
// process of the program starts them (the font-data step of the process
// services): the module creates the global objects empty, then the data module
// fills the Unicode data from the files the program carries. Made on the main
// thread; while it lives the global objects are read-only for everyone else.
class TProgramFontData {
public:
    TProgramFontData();
    ~TProgramFontData();
    TProgramFontData(const TProgramFontData&) = delete;
    TProgramFontData& operator=(const TProgramFontData&) = delete;

    TdmGlobalNon& GlobalData() const { return *fGlobalData; }
    Tdm& dm() const { return *fDm; }
    // The carried resources that did not load (the global module's, then the
    // accent marks), one line each; empty when all loaded.
    QStringList ResourceErrors() const;
    // Why the Unicode data did not load; empty when it loaded.
    QString UnicodeDataError() const;

private:
    std::unique_ptr<TdmGlobalNon> fGlobalData;
    std::unique_ptr<Tdm> fDm;
};

}  // namespace qm
