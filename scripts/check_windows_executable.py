#!/usr/bin/env python3
"""Checks a Windows executable of the installer without running it.

    check_windows_executable.py OBJDUMP EXE [--ca CA_PEM] [--max-size BYTES]

- It must be a GUI program (PE32 for i686, PE32+ for x86_64) whose manifest
  asks for administrator rights.
- Its import table may name only DLLs that Windows always loads from the
  system: the known DLLs of every supported version, ntdll, and the common
  controls when the manifest binds them. Any other DLL would be looked for
  beside the downloaded installer before the program runs, so it must be
  delay-loaded (cmake/DelayLoad.cmake). The DLLs found are listed.
- The folders OpenSSL has compiled in (configuration, engines, modules)
  must be names that no Windows file name can hold, so that nobody can
  create an openssl.cnf there for the elevated process to read.
- It must not import any function that Windows XP lacks among those the
  program deliberately looks up at run time; every import that Windows XP
  lacks is listed for the record.
- With --ca: its Authenticode signature must verify against that CA.
- With --max-size: it must be at most that many bytes without its
  signature (which differs with the certificate that signs it). The size
  is printed either way.
"""
import argparse
import os
import re
import subprocess
import sys

# Known DLLs from Windows Vista to 11, and ntdll, which every process has
# loaded before its own imports are resolved.
ALLOWED_DLLS = {
    "advapi32.dll", "comdlg32.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll",
    "ole32.dll", "oleaut32.dll", "rpcrt4.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
    "ws2_32.dll", "ntdll.dll",
}
# Loaded through the manifest's side-by-side binding, never by a search.
MANIFEST_BOUND = {"comctl32.dll": b"Microsoft.Windows.Common-Controls"}
# No Windows file or folder name can contain these.
IMPOSSIBLE_IN_NAMES = set(b'<>|"*?')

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


def static_imports(headers):
    """{function: dll} and the DLL names, from the import tables objdump
    prints (delay-loaded DLLs are not among them)."""
    imports, dlls, dll = {}, [], None
    for line in headers.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1)
            dlls.append(dll)
            continue
        m = re.match(r"\s*[0-9a-f]+\s+\d+\s+(\w+)$", line)
        if dll and m:
            imports.setdefault(m.group(1), dll)
    return imports, dlls


def check_imports(dlls, data, failures):
    for dll in dlls:
        name = dll.lower()
        if name in ALLOWED_DLLS:
            continue
        if name in MANIFEST_BOUND and MANIFEST_BOUND[name] in data:
            continue
        failures.append(f"imports {dll} directly: it is not a known DLL and must be delay-loaded")


def check_openssl_folders(data, failures):
    folders = re.findall(rb'(OPENSSLDIR|ENGINESDIR|MODULESDIR): "([^"]*)"', data)
    if b"OpenSSL 3" in data and not folders:
        failures.append("OpenSSL is linked but its compiled-in folders were not found")
    for kind, folder in folders:
        text = folder.decode("latin-1")
        print(f"OpenSSL {kind.decode()}: {text}")
        if not IMPOSSIBLE_IN_NAMES & set(folder):
            failures.append(f"OpenSSL's {kind.decode()} is {text!r}, a folder a user could create")


def check_build_folders(data, folders, failures):
    """The executable must not name a folder of the machine that built it
    (the dependency cache, the source or build tree): such names tell the
    world about the build machine and differ from one build to the next."""
    named = [f for f in folders if f.encode() in data]
    print("build machine folders named: " + (", ".join(named) or "none"))
    for folder in named:
        failures.append(f"the executable names the build machine's folder {folder}")


def signature_size(headers):
    """Bytes of the Authenticode signature appended to the file (the
    certificate table, data directory entry 4), 0 when unsigned."""
    m = re.search(r"^Entry 4 ([0-9a-fA-F]+) ([0-9a-fA-F]+) Security Directory", headers, re.M)
    return int(m.group(2), 16) if m else 0


def check_size(exe, headers, limit, failures):
    total = os.path.getsize(exe)
    size = total - signature_size(headers)
    print(f"size: {size:,} bytes without the signature ({total:,} bytes as a file)"
          + (f", at most {limit:,} allowed" if limit else ""))
    if limit and size > limit:
        failures.append(f"the executable is {size:,} bytes, over the {limit:,} bytes allowed")


def check_signature(exe, ca, failures):
    result = subprocess.run(["osslsigncode", "verify", "-in", exe, "-CAfile", ca],
                            capture_output=True, text=True)
    if result.returncode != 0 or "Signature verification: ok" not in result.stdout:
        failures.append("the Authenticode signature does not verify:\n"
                        + (result.stdout + result.stderr).strip())
    else:
        print("Authenticode signature: verified")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("objdump")
    parser.add_argument("exe")
    parser.add_argument("--ca", help="CA the Authenticode signature must chain to")
    parser.add_argument("--max-size", type=int, default=0,
                        help="most bytes the executable may have without its signature")
    parser.add_argument("--build-folder", action="append", default=[],
                        help="a folder of the build machine the executable must not name")
    args = parser.parse_args()
    headers = subprocess.run([args.objdump, "-f", "-p", args.exe], capture_output=True,
                             text=True, check=True).stdout
    data = open(args.exe, "rb").read()
    failures = []
    if "file format pei-i386" not in headers and "file format pei-x86-64" not in headers:
        failures.append("not a PE32 (i386) or PE32+ (x86-64) executable")
    if not re.search(r"^Subsystem\s+0+2\s", headers, re.M):
        failures.append("not a Windows GUI program")
    if b'level="requireAdministrator"' not in data:
        failures.append("the manifest does not ask for administrator rights")

    check_size(args.exe, headers, args.max_size, failures)
    imports, dlls = static_imports(headers)
    print(f"{args.exe}: {len(imports)} imports from {len(dlls)} DLLs: " + ", ".join(dlls))
    check_imports(dlls, data, failures)
    check_openssl_folders(data, failures)
    check_build_folders(data, args.build_folder, failures)
    for name in sorted(RUNTIME_ONLY & imports.keys()):
        failures.append(f"imports {name} from {imports[name]}; it must be looked up at run time")
    post_xp = sorted(POST_XP & imports.keys())
    print("imports that Windows XP lacks: " + (", ".join(
        f"{n} ({imports[n]})" for n in post_xp) or "none"))
    if args.ca:
        check_signature(args.exe, args.ca, failures)
    for f in failures:
        print("FAIL: " + f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
