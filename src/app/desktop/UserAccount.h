#pragma once

#include <QString>
#include <QStringList>

namespace qm {

// The login name of the user who runs the program; empty when the system does
// not tell.
QString GetWindowsUserName();
// Whether the program runs with administrator rights (as root).
bool IsProcessElevated();
// The command that starts aProgram with administrator rights: the program
// itself when this process already has them, else through pkexec, which asks
// the user.
QStringList ElevatedCommand(const QString& aProgram, const QStringList& aArguments, bool aElevated);
// Runs aProgram with administrator rights and waits for it; its exit code.
// Raises when it cannot be started (pkexec missing, the program missing).
// pkexec answers 126 when the user declines and 127 when not authorised.
int RunElevated(const QString& aProgram, const QStringList& aArguments);

}  // namespace qm
