#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qm {

// The login name of the user who runs the program; empty when the system does
// not tell.
QString GetWindowsUserName();
// Whether the program runs with administrator rights (as root).
bool IsProcessElevated();
// The command that starts aProgram with administrator rights: the program
// itself when this process already has them (aElevated), else through pkexec,
// which asks the user.
QStringList ElevatedCommand(const QString& aProgram, const QStringList& aArguments, bool aElevated);

// What a program said and answered when it ended.
struct TProgramRun {
    int ExitCode = 0;
    QByteArray Output;  // its standard output
    QByteArray Errors;  // its standard error
};
// Runs the command (the program first; one without a folder is looked up on
// PATH) to its end, without a shell. The caller's event loop keeps running
// meanwhile, without user input, so that the windows keep painting. Raises
// when the program is not found, cannot be started or does not end normally.
TProgramRun RunCommand(QStringList aCommand);
// RunCommand of the ElevatedCommand. pkexec answers 126 when the user declines
// and 127 when not authorised.
TProgramRun RunElevated(const QString& aProgram, const QStringList& aArguments, bool aElevated);

}  // namespace qm
