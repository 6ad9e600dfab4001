#!/usr/bin/env python3
"""Fails on an #include in src/ that goes from a lower floor to a higher one.

The floor table lives in docs/architecture.md; a file belongs to the first
floor whose path prefix is the longest match. Floors on the same rank (world, packets)
may not include each other."""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
doc = (root / "docs/architecture.md").read_text()
table = doc.split("<!-- floors:")[1].split("<!-- end floors -->")[0]

floors = []  # (name, rank, [prefixes]) in table order
rank = -1
last_rank_name = None
for line in table.splitlines():
    cells = [c.strip() for c in line.strip().strip("|").split("|")]
    if len(cells) < 3 or cells[0] in ("floor", "") or set(cells[0]) <= set("-"):
        continue
    name, prefixes = cells[0], cells[2].split()
    # packets shares world's rank: neither may include the other.
    if name == "packets":
        floors.append((name, rank, prefixes))
        continue
    rank += 1
    floors.append((name, rank, prefixes))

# The longest matching prefix decides.
def floor_of(path):
    best = None
    for name, r, prefixes in floors:
        for p in prefixes:
            if path.startswith(p) and (best is None or len(p) > len(best[2])):
                best = (name, r, p)
    return best

def sources():
    for f in sorted((root / "src").rglob("*")):
        if f.suffix in (".cpp", ".h"):
            yield f, f.relative_to(root).as_posix()


# --list: "library|path" of every .cpp, for the build.
if len(sys.argv) > 1 and sys.argv[1] == "--list":
    libs = {}
    for name, _, prefixes in floors:
        libs[name] = None
    for line in table.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) >= 3 and cells[0] in libs:
            libs[cells[0]] = cells[1]
    for f, rel in sources():
        fl = floor_of(rel)
        if f.suffix == ".cpp" and fl is not None and rel != "src/core/main.cpp":
            print(f"{libs[fl[0]]}|{rel}")
    sys.exit(0)

include = re.compile(r'^\s*#\s*include\s+"([a-z_]+/[A-Za-z0-9_./]+)"')
bad = []
for f, rel in sources():
    src = floor_of(rel)
    if src is None:
        bad.append(f"{rel}: belongs to no floor (add its path to docs/architecture.md)")
        continue
    for n, line in enumerate(f.read_text().splitlines(), 1):
        m = include.match(line)
        if not m:
            continue
        target = floor_of("src/" + m.group(1))
        if target is None or target[0] == src[0]:
            continue
        if target[1] >= src[1]:
            bad.append(f"{rel}:{n}: {src[0]} includes {m.group(1)} of floor {target[0]}")

if bad:
    print("upward includes (see docs/architecture.md):")
    print("\n".join(bad))
    sys.exit(1)
print("layers: no include in src/ goes up a floor")
