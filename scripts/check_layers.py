#!/usr/bin/env python3
"""Checks the floor plan of src/ against the table in docs/architecture.md.

Each floor is one folder under src/ with its own CMakeLists.txt; a file's floor
is its folder. A file may include its own floor and the floors it stands on,
directly or through others, never one above or beside it. Fails on an include
that breaks this, on a table entry with no folder, on a source file in no floor,
and on a folder whose CMakeLists stands on other floors than the table says."""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
doc = (root / "docs/architecture.md").read_text()
table = doc.split("<!-- floors:")[1].split("<!-- end floors -->")[0]

stands_on = {}  # floor -> the floors it stands on directly, in table order
bad_rows = []
for line in table.splitlines():
    cells = [c.strip() for c in line.strip().strip("|").split("|")]
    if len(cells) < 3 or cells[0] in ("floor", "") or set(cells[0]) <= set("-"):
        continue
    below = [] if cells[1] in ("—", "-", "") else [b.strip() for b in cells[1].split(",")]
    stands_on[cells[0]] = below
    if cells[2] != f"src/{cells[0]}/":
        bad_rows.append(f"docs/architecture.md: floor {cells[0]} names folder {cells[2]}, not src/{cells[0]}/")

bad = bad_rows
for name, below in stands_on.items():
    for b in below:
        if b not in stands_on or list(stands_on).index(b) >= list(stands_on).index(name):
            bad.append(f"docs/architecture.md: floor {name} stands on {b}, which is not a floor listed before it")


def reach(name, seen=None):
    seen = set() if seen is None else seen
    for b in stands_on.get(name, []):
        if b not in seen:
            seen.add(b)
            reach(b, seen)
    return seen


for name in stands_on:
    folder = root / "src" / name
    if not folder.is_dir():
        bad.append(f"docs/architecture.md: floor {name} has no folder src/{name}/")
        continue
    cm = folder / "CMakeLists.txt"
    if not cm.exists():
        bad.append(f"src/{name}/: no CMakeLists.txt building sw_{name}")
        continue
    m = re.search(r"sw_floor\(\s*" + name + r"\b([^)]*)\)", cm.read_text())
    on = []
    if m:
        mo = re.search(r"\bON\s+((?:[a-z_]+\s*)+?)(?:EXTERNAL|$)", m.group(1).strip() + " ")
        on = mo.group(1).split() if mo else []
    if not m:
        bad.append(f"src/{name}/CMakeLists.txt: does not call sw_floor({name} ...)")
    elif sorted(on) != sorted(stands_on[name]):
        bad.append(f"src/{name}/CMakeLists.txt: stands on {' '.join(on) or 'nothing'}, the table says {' '.join(stands_on[name]) or 'nothing'}")

include = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[A-Za-z0-9_./]+"')
for f in sorted((root / "src").rglob("*")):
    if f.suffix not in (".cpp", ".h"):
        continue
    rel = f.relative_to(root).as_posix()
    parts = f.relative_to(root / "src").parts
    if len(parts) != 2 or parts[0] not in stands_on:
        bad.append(f"{rel}: belongs to no floor (a source lives in the folder of its floor)")
        continue
    floor = parts[0]
    allowed = reach(floor) | {floor}
    for n, line in enumerate(f.read_text().splitlines(), 1):
        m = include.match(line)
        if m and m.group(1) in stands_on and m.group(1) not in allowed:
            bad.append(f"{rel}:{n}: {floor} includes {m.group(1)}/, which it does not stand on")

if bad:
    print("floor plan broken (see docs/architecture.md):")
    print("\n".join(bad))
    sys.exit(1)
