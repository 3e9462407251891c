#pragma once

#include <QString>

class QWidget;

namespace qm {

// The key under which the main window keeps its placement.
inline const QString kMainWindowPlacementKey =
    QStringLiteral("Software\\Orvanta\\Quillmark\\9.0\\Position\\Main Window");

// Places the window 5 % inside the work area of the screen nearest to its
// top-left corner, 90 % of it wide and high.
void DefaultWindowPlacement(QWidget* aForm);
// Writes "visible,maximized,left,top,width,height" of the window's normal
// rectangle into the value "Position" of the key; maximized is "1" only when the
// window is maximized and aKeepMaximized is set.
void SaveWindowPlacement(QWidget* aForm, const QString& aKey, bool aKeepMaximized);
// Applies a stored placement when its centre lies in the work area of a screen
// that holds it; else (no value, a bad field, no such screen) the default
// placement and false. Without window positions (Wayland) only the size and the
// maximized state are applied.
bool RestoreWindowPlacement(QWidget* aForm, const QString& aKey, bool aRestoreMaximized);

// The current user's registry: true when the key and value exist.
bool ReadRegistryString(const QString& aKey, const QString& aName, QString& aText);
bool WriteRegistryString(const QString& aKey, const QString& aName, const QString& aText);
// Takes the next comma-separated field off the front of aText and reads it as an
// integer; false for an empty or non-numeric field.
bool NextIntField(QString& aText, int& aValue);

}  // namespace qm
