/*
 * Lists a progress job's states and the action results drawn from them.
 */
#pragma once

namespace qm {

enum TProgressThreadState { tfBusy, tfCompleted, tfAbortedByUser, tfError };

enum TActionResult { arInit, arSucceeded, arFailed, arError, arCancelled };

}  // namespace qm
