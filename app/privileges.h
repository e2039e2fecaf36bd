// Process start-up adjustments for the platform's account model.
#pragma once

// Linux: an installer started as root through sudo or pkexec becomes the
// invoking user (groups, gid, uid, HOME and the XDG folders); started
// through su or doas, which name nobody, it becomes the user who logged in
// to the session (the audit login uid) unless that is root; so that the
// install, the registry store and the shortcuts belong to that user and
// the product never runs as root. Windows: restricts DLL loading to the
// system folder and takes every delay-loaded DLL from there by its full
// path, so that a DLL planted beside the downloaded installer is never
// loaded. Call first thing in the process entry, before any call into a
// delay-loaded DLL.
void AdjustProcessStartup();
