// The identity of an installation for its statistics events: the real
// inputs read from the machine, and the rule that turns them into the
// identity values of an InstallContext. Stateless; any thread.
// QueryIdentityInputs reads the machine id and stores a new one when there
// is none (machine_identity.h); the program asks once, before the window
// or the unattended install starts.
#pragma once

#include "product/identity_inputs.h"
#include "product/install_context.h"

// The real values; makes the machine id when there is none yet
// (machine_identity.h).
IdentityInputs QueryIdentityInputs();

// The identity values of the installation (machine id, OS, the installer's
// own name and version and the source tags in it, the application id) in
// `context`.
void FillInstallIdentity(const IdentityInputs& identity, InstallContext& context);
