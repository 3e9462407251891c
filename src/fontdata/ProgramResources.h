#pragma once

#include <memory>

namespace qm {

class TorvResourceGroupInline;

// The icon lists of the program, by their pixel size.
enum TdmIconList { ilIcons16, ilIcons24, ilIcons32, ilIcons48 };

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

    // The icon list for a scale in percent: menus take 32 pixels from 175 %, 24
    // from 125 %, else 16; tool buttons 48, 32 and 24 at the same steps.
    static TdmIconList GetScaledIcons(int aScalePercentage, bool aMenu);

private:
    std::unique_ptr<TorvResourceGroupInline> fAccents;
};

}  // namespace qm
