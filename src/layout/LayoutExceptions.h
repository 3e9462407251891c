#pragma once

#include "rtl/Exceptions.h"

namespace qm {

// Raised by the feature set and its lists.
QM_DECLARE_EXCEPTION(EFeatureSetException, Exception);
// Raised by the readers of binary layout structures; the table reader catches it
// per lookup, so one broken lookup does not cost the whole table.
QM_DECLARE_EXCEPTION(EOTLFTableReaderException, Exception);

}  // namespace qm
