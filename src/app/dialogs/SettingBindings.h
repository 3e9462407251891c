#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace qm {

class TAppSettings;

// The settings one page of a dialog shows, each tied to its control with the
// conversion between them. The page loads, stores and resets by walking the
// list, so a setting that a page gains is one line where the page is built.
// Entries run in the order they were added: one that depends on another
// (margins shown in the chosen unit) comes after it.
class TSettingBindings {
public:
    using TLoad = std::function<void(const TAppSettings&)>;
    using TStore = std::function<void(TAppSettings&)>;
    using TReset = std::function<void()>;

    // How a text box's text is stored.
    enum TTextForm { tfAsTyped, tfTrimmed };

    void Add(QCheckBox* aBox, bool TAppSettings::*aField);
    void Add(QSpinBox* aBox, int32_t TAppSettings::*aField);
    // Whole numbers; the field's value is truncated when shown.
    void Add(QSpinBox* aBox, double TAppSettings::*aField);
    void Add(QLineEdit* aEdit, QString TAppSettings::*aField, TTextForm aForm = tfAsTyped);
    // The text of an editable list.
    void Add(QComboBox* aBox, QString TAppSettings::*aField);
    // The list's position is the value; a value outside the list shows the
    // entry aOtherIndex.
    void AddIndex(QComboBox* aBox, int32_t TAppSettings::*aField, int aOtherIndex);
    // The list's entries stand for aValues in order; a value not among them
    // shows the entry aOtherIndex.
    void AddChoice(QComboBox* aBox, int32_t TAppSettings::*aField, std::vector<int32_t> aValues,
                   int aOtherIndex);
    // A setting the entries above do not fit. Without aReset, Reset shows the
    // default through aLoad.
    void Add(TLoad aLoad, TStore aStore, TReset aReset = nullptr);

    void Load(const TAppSettings& aSettings) const;
    void Store(TAppSettings& aSettings) const;
    // The controls show the defaults of a new settings object; the settings
    // themselves change only at the next Store.
    void Reset() const;

private:
    struct TEntry {
        TLoad Load;
        TStore Store;
        TReset Reset;
    };
    std::vector<TEntry> fEntries;
};

}  // namespace qm
