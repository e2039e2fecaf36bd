// The whole process from entry to exit, shared by both platforms' entry
// points: the single-instance guard, libcurl's global state, the UI thread
// on the initial thread. Always returns 0.
#pragma once

int RunInstaller();
