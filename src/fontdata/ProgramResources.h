#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace qm {

class TorvResourceGroupInline;
struct TUnicodeDataTargets;

// Fills the given Unicode objects, each only when it is still empty; raises
// when the data cannot be read.
using TUnicodeDataLoader = std::function<void(const TUnicodeDataTargets& aTargets)>;

// The program's shared resources: the bundle with the accent-marks font
// ("accents.ttf", imported into every generated font that is not a symbol font).
// Created on the main thread after the global font data; creating it fills the
// global Unicode data (names, scripts, joining types, blocks and planes,
// mirrored pairs) from the files the program carries where still empty.
class Tdm {
public:
    // aLoader fills the Unicode data: FillUnicodeDataFromResources when empty
    // (tests stand in a failing one).
    explicit Tdm(TUnicodeDataLoader aLoader = {});
    ~Tdm();
    Tdm(const Tdm&) = delete;
    Tdm& operator=(const Tdm&) = delete;

    TorvResourceGroupInline& orvResourceGroupInline1() { return *fAccents; }

    // Loads the global Unicode data, each object only when it is still empty;
    // nothing when the global font data does not exist. Never raises: a failure
    // is logged and kept in UnicodeDataError.
    void DataModuleCreate();
    // Why the accent marks and the Unicode data could not be loaded at
    // creation (each logged too); empty when they loaded.
    const QString& AccentsError() const { return fAccentsError; }
    const QString& UnicodeDataError() const { return fUnicodeDataError; }

private:
    std::unique_ptr<TorvResourceGroupInline> fAccents;
    TUnicodeDataLoader fLoader;
    QString fAccentsError;
    QString fUnicodeDataError;
};

}  // namespace qm
