#pragma once

// SANE for the scanner tests: its configuration in a fresh folder whose
// dll.conf names only the "test" backend, so no real device (nor a network
// search) is reached.

#include <QSize>
#include <QString>
#include <QStringList>

namespace qm::test {

// Points SANE_CONFIG_DIR at such a folder and keeps the test backend loaded
// after sane_exit, so that a leak report can still name it (an unloaded
// library shows as an unknown module). False when the folder cannot be made.
bool UseSaneTestBackend();
// Removes SANE_CONFIG_DIR again.
void LeaveSaneTestBackend();

// The page size SANE announces for a colour scan of the whole bed of "test:0"
// at aDpi, as scanimage writes it into its PNM header; empty when scanimage
// fails. The oracle of the scans of the dialog and the Scan command.
QSize ScanimageColorPageSize(int aDpi);

}  // namespace qm::test
