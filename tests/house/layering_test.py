#!/usr/bin/env python3
"""The layering the README's folder table promises, checked against the code.

The table lists the code's folders lower first. A source file belongs to the
longest folder of the table its path starts with; it may include files of
its own folder and of folders above it in the table, never of one below it. The top-level CMakeLists.txt must add the code folders in
the table's order, and install/CMakeLists.txt must list its rooms' sources in
that order too. Test programs, fuzz targets and generated files are not
checked: they may reach any layer.

Usage: layering_test.py SOURCE_DIR
"""
import os
import re
import sys

CODE_EXT = ('.h', '.cpp', '.c')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ROW = re.compile(r'^\| `([a-z_/]+/)` \|', re.M)


def table_folders(root):
    text = open(os.path.join(root, 'README.md'), encoding='utf-8').read()
    folders = []
    for folder in ROW.findall(text):
        full = os.path.join(root, folder)
        if folder.startswith('tests/'):
            continue
        if os.path.isdir(full) and any(f.endswith(CODE_EXT) for f in os.listdir(full)):
            folders.append(folder)
    return folders


def owner(path, folders):
    best = None
    for i, folder in enumerate(folders):
        if path.startswith(folder) and (best is None or len(folder) > len(folders[best])):
            best = i
    return best


def check_includes(root, folders):
    faults = []
    for i, folder in enumerate(folders):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            for name in sorted(filenames):
                if not name.endswith(CODE_EXT):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, '/')
                me = owner(rel, folders)
                if me != i:
                    continue  # a deeper row owns it
                text = open(os.path.join(root, rel), encoding='utf-8', errors='replace').read()
                for target in INCLUDE.findall(text):
                    if not os.path.exists(os.path.join(root, target)):
                        continue  # generated, or a sibling include of the same folder
                    them = owner(target, folders)
                    if them is None or them > me:
                        faults.append('%s includes %s (%s, which the table puts %s)' % (
                            rel, target, folders[them] if them is not None else 'no row',
                            'below it' if them is not None else 'nowhere'))
    return faults


def check_cmake_order(root, folders):
    text = open(os.path.join(root, 'CMakeLists.txt'), encoding='utf-8').read()
    added = []
    for m in re.finditer(r'add_subdirectory\(([^)$]+)\)|foreach\(dir ([^)]+)\)', text):
        added += (m.group(1) or m.group(2)).split()
    top = [f.rstrip('/') for f in folders if '/' not in f.rstrip('/') or f.startswith('toolkit/')]
    code = [d for d in added if d + '/' in folders]
    if code != top:
        return ['CMakeLists.txt adds %s; the table says %s' % (code, top)]
    return []


def check_rooms_order(root, folders):
    rooms = [f[len('install/'):] for f in folders if f.startswith('install/') and f != 'install/']
    text = open(os.path.join(root, 'install', 'CMakeLists.txt'), encoding='utf-8').read()
    seen = []
    for m in re.finditer(r'\b([a-z_]+)/[a-z_]+\.cpp', text):
        room = m.group(1) + '/'
        if not seen or seen[-1] != room:
            seen.append(room)
    listed = [r for r in rooms if r in seen]
    if seen != listed:
        return ['install/CMakeLists.txt lists the rooms as %s; the table says %s' % (seen, listed)]
    return []


def main():
    root = sys.argv[1]
    folders = table_folders(root)
    faults = check_includes(root, folders) + check_cmake_order(root, folders) + check_rooms_order(root, folders)
    for fault in faults:
        print(fault)
    print('%d folders, %d faults' % (len(folders), len(faults)))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
