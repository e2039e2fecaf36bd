#!/usr/bin/env python3
"""Makes a delay-import library for one system DLL from mingw-w64's import
library of it.

    delay_import_lib.py NM DLLTOOL ARCH IMPORT_LIB DLL_NAME OUTPUT

Every function the import library offers goes into a module-definition file
(i686 names keep their @N stdcall decoration, which dlltool strips from the
imported name), and dlltool turns that into a library whose calls load the
DLL on first use through the C runtime's delay-load helper. Members of the
import library that are ordinary objects rather than import stubs (GDI+'s
cached objects and format GUIDs) are copied into the new library as they are.
"""
import os
import subprocess
import sys
import tempfile


def ordinary_members(nm, import_lib):
    """Members that define no import symbol and are no import head or tail."""
    listing = subprocess.run([nm, "-A", import_lib], capture_output=True, text=True,
                             check=True).stdout
    stubs, members = set(), []
    for line in listing.splitlines():
        where, _, rest = line.rpartition(":")
        member = where.rpartition(":")[2]
        if member not in members:
            members.append(member)
        fields = rest.split()
        if len(fields) >= 2 and (fields[-2] == "I" or "_iname" in fields[-1]
                                 or "_head_" in fields[-1]):
            stubs.add(member)
    return [m for m in members if m not in stubs]


def main():
    nm, dlltool, arch, import_lib, dll, output = sys.argv[1:7]
    symbols = subprocess.run([nm, import_lib], capture_output=True, text=True,
                             check=True).stdout
    exports = set()
    for line in symbols.splitlines():
        fields = line.split()
        # Functions are the text symbols; data exports cannot be delay-loaded.
        if len(fields) == 3 and fields[1] == "T":
            name = fields[2]
            if arch == "i686":
                name = name[1:] if name.startswith("_") else name
            exports.add(name)
    if not exports:
        sys.exit(f"{import_lib}: no functions found")
    definition = output + ".def"
    with open(definition, "w") as out:
        out.write(f"LIBRARY {dll}\nEXPORTS\n")
        out.writelines(f"  {name}\n" for name in sorted(exports))
    command = [dlltool, "--input-def", definition, "--dllname", dll, "--output-delaylib", output]
    if arch == "i686":
        command.insert(1, "--kill-at")
    if os.path.exists(output):
        os.remove(output)
    subprocess.run(command, check=True)
    extra = ordinary_members(nm, import_lib)
    if extra:
        ar = dlltool[: -len("dlltool")] + "ar"
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([ar, "x", os.path.abspath(import_lib)] + extra, cwd=folder, check=True)
            subprocess.run([ar, "rs", os.path.abspath(output)] + extra, cwd=folder, check=True)


if __name__ == "__main__":
    main()
