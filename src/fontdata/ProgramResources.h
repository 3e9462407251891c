#pragma once

#include <memory>

namespace qm {

class TorvResourceGroupInline;

// The program's shared resources: the bundle with the accent-marks font
// ("accents.ttf", imported into every generated font that is not a symbol font).
// Created on the main thread after the global font data; creating it fills the
// global Unicode names and scripts from the carried character data when they
// are still empty.
class Tdm {
public:
    Tdm();
    ~Tdm();
    Tdm(const Tdm&) = delete;
    Tdm& operator=(const Tdm&) = delete;

    TorvResourceGroupInline& orvResourceGroupInline1() { return *fAccents; }

    // Loads the global Unicode names and scripts, each only when it is still
    // empty; nothing when the global font data does not exist. Never raises.
    void DataModuleCreate();

private:
    std::unique_ptr<TorvResourceGroupInline> fAccents;
};

}  // namespace qm
