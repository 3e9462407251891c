#pragma once

namespace qm {

// The program's main block: services, languages and settings, the data modules,
// the main window and the message loop, then the end sequence. The process's
// exit code.
int RunProgram(int aArgc, char** aArgv);

}  // namespace qm
