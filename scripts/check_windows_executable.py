#!/usr/bin/env python3
"""Checks the 32-bit release executable without running it.

    check_windows_executable.py OBJDUMP EXE

It must be a PE32 GUI program whose manifest asks for administrator
rights, and it must not import any function that Windows XP lacks among
those the program deliberately looks up at run time. Every import that is
not on Windows XP is listed for the record.
"""
import re
import subprocess
import sys

# Looked up with GetProcAddress so that the program still loads on XP.
RUNTIME_ONLY = {
    "SHGetKnownFolderPath", "CreateProcessWithTokenW", "RtlGetNtVersionNumbers",
    "GetNativeSystemInfo", "SetThreadDescription", "SetDefaultDllDirectories",
}
# Imports known to be missing from Windows XP, reported when present.
POST_XP = {
    "GetTickCount64", "InitializeConditionVariable", "SleepConditionVariableCS",
    "SleepConditionVariableSRW", "WakeConditionVariable", "WakeAllConditionVariable",
    "InitializeSRWLock", "AcquireSRWLockExclusive", "AcquireSRWLockShared",
    "ReleaseSRWLockExclusive", "ReleaseSRWLockShared", "TryAcquireSRWLockExclusive",
    "InitOnceExecuteOnce", "InitOnceBeginInitialize", "InitOnceComplete",
    "GetFinalPathNameByHandleW", "CreateSymbolicLinkW", "GetFileInformationByHandleEx",
    "SetFileInformationByHandle", "CompareStringEx", "LCMapStringEx", "GetLocaleInfoEx",
    "inet_pton", "inet_ntop", "if_nametoindex", "if_indextoname", "GetSystemTimePreciseAsFileTime",
    "BCryptGenRandom", "BCryptOpenAlgorithmProvider", "BCryptCloseAlgorithmProvider",
    "GetErrorMode", "FlsAlloc", "FlsGetValue", "FlsSetValue", "FlsFree",
    "CreateEventExW", "CreateMutexExW", "CreateSemaphoreExW", "GetQueuedCompletionStatusEx",
    "InitializeCriticalSectionEx", "QueryFullProcessImageNameW", "WSAPoll",
}


def main():
    objdump, exe = sys.argv[1:3]
    headers = subprocess.run([objdump, "-f", "-p", exe], capture_output=True, text=True,
                             check=True).stdout
    failures = []
    if "file format pei-i386" not in headers:
        failures.append("not a PE32 (i386) executable")
    if not re.search(r"^Subsystem\s+0+2\s", headers, re.M):
        failures.append("not a Windows GUI program")
    data = open(exe, "rb").read()
    if b'level="requireAdministrator"' not in data:
        failures.append("the manifest does not ask for administrator rights")

    imports = {}
    dll = None
    for line in headers.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1)
            continue
        m = re.match(r"\s*[0-9a-f]+\s+\d+\s+(\w+)$", line)
        if dll and m:
            imports.setdefault(m.group(1), dll)
    for name in sorted(RUNTIME_ONLY & imports.keys()):
        failures.append(f"imports {name} from {imports[name]}; it must be looked up at run time")
    post_xp = sorted(POST_XP & imports.keys())
    print(f"{exe}: {len(imports)} imports from {len(set(imports.values()))} DLLs")
    print("imports that Windows XP lacks: " + (", ".join(
        f"{n} ({imports[n]})" for n in post_xp) or "none"))
    for f in failures:
        print("FAIL: " + f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
