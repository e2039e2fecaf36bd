// The access list of what the installer keeps to itself (its package
// folder, its staging folders, its download cache): nobody but the
// installer's own rights may read, write or plant anything there. Windows
// only.
#pragma once

#include "sys/scoped_handle_win.h"

// Protected (no inherited entries) and handed down to what is made inside:
// for an elevated process full control for SYSTEM and the administrators
// alone (the user's unelevated programs run as the same user, so the user
// is not named); otherwise for the process's user and SYSTEM. Empty when
// it cannot be made.
ScopedLocal PrivateSecurityDescriptor();
