#!/usr/bin/env python3
"""Which exported functions can reach the library's allocator.

Reads the library's objects compiled with one section per function and per
data object, follows every relocation (calls, and addresses taken: function
tables, vtables, callbacks) from each exported function, and reports those
that reach SMAllocMem or SMReAllocMem.  A function that only takes an
address is counted as calling it: the graph errs towards "allocates".

  allocating_exports.py OBJECT_LIST ABI_DIR                 print the names
  allocating_exports.py OBJECT_LIST ABI_DIR --rows TEST_BIN  fail when an
      allocating export has no row in the out-of-memory sweep table
"""
import collections
import glob
import os
import subprocess
import sys

ALLOCATOR = ("SMAllocMem", "SMReAllocMem")
# Heap functions that would hand out memory the failure hook never sees.
BYPASS = ("malloc", "calloc", "realloc", "strdup", "strndup", "_Znwj", "_Znaj",
          "_ZnwjRKSt9nothrow_t", "_ZnajRKSt9nothrow_t", "asprintf", "vasprintf",
          "getline", "getdelim", "open_memstream")
SECTION_PREFIXES = (".text.", ".data.rel.ro.local.", ".data.rel.ro.", ".data.rel.local.",
                    ".data.rel.", ".rodata.", ".data.", ".bss.", ".tbss.", ".tdata.")


def strip_section(name):
  for prefix in SECTION_PREFIXES:
    if name.startswith(prefix):
      return name[len(prefix):]
  return None


def symbols(obj):
  """(local names defined here, global names defined here, section symbol index -> section)."""
  out = subprocess.run(["readelf", "-sW", obj], check=True, capture_output=True, text=True).stdout
  local, defined = set(), set()
  for line in out.splitlines():
    parts = line.split()
    if len(parts) < 8 or not parts[0].endswith(":"):
      continue
    bind, ndx, name = parts[4], parts[6], parts[7]
    if ndx == "UND":
      continue
    (local if bind == "LOCAL" else defined).add(name)
  return local, defined


def edges_of(obj, graph):
  local, defined = symbols(obj)
  tag = os.path.basename(obj)

  def node(name):
    return f"{tag}:{name}" if name in local and name not in defined else name

  out = subprocess.run(["readelf", "-rW", obj], check=True, capture_output=True, text=True).stdout
  source = None
  for line in out.splitlines():
    if line.startswith("Relocation section '"):
      section = line.split("'")[1]
      inner = strip_section(section[len(".rel"):]) if section.startswith(".rel.") else None
      source = node(inner) if inner else None
      continue
    parts = line.split()
    if source is None or len(parts) < 5 or not parts[1][:1].isalnum() or not parts[2].startswith("R_386"):
      continue
    target = parts[4]
    stripped = strip_section(target)
    graph[source].add(node(stripped) if stripped else target if target in defined or target not in local
                      else node(target))


def reachable(graph, start):
  seen, todo = {start}, [start]
  while todo:
    for nxt in graph.get(todo.pop(), ()):
      if nxt not in seen:
        seen.add(nxt)
        todo.append(nxt)
  return seen


def chain(graph, start):
  """One call chain from start to the allocator, for --why."""
  parent, todo = {start: None}, [start]
  while todo:
    node = todo.pop(0)
    if node in ALLOCATOR:
      path = []
      while node is not None:
        path.append(node)
        node = parent[node]
      return list(reversed(path))
    for nxt in sorted(graph.get(node, ())):
      if nxt not in parent:
        parent[nxt] = node
        todo.append(nxt)
  return []


def main(argv):
  with open(argv[1]) as f:
    objects = [line.strip() for line in f if line.strip()]
  exports = []
  for path in sorted(glob.glob(os.path.join(argv[2], "*.list"))):
    with open(path) as f:
      exports += [line.strip() for line in f if line.strip() and not line.startswith("#")]
  graph = collections.defaultdict(set)
  for obj in objects:
    edges_of(obj, graph)

  allocating, bypassing = [], set()
  for name in exports:
    if name not in graph:
      continue  # a variable, or a function without relocations: neither can allocate
    seen = reachable(graph, name)
    if any(a in seen for a in ALLOCATOR):
      allocating.append(name)
    bypassing |= {b for b in BYPASS if b in seen}
  bypass_users = sorted(n for n, targets in graph.items() if targets & set(BYPASS) and n not in ALLOCATOR)

  if "--why" in argv:
    for step in chain(graph, argv[argv.index("--why") + 1]):
      print(subprocess.run(["c++filt", step.split(":")[-1]], capture_output=True, text=True).stdout.strip())
    return 0

  if "--rows" not in argv:
    print("\n".join(allocating))
    print(f"# {len(allocating)} of {len(exports)} exported names reach the allocator", file=sys.stderr)
    for user in bypass_users:
      print(f"# bypasses the allocator: {user} -> {sorted(graph[user] & set(BYPASS))}", file=sys.stderr)
    return 0

  test_binary = argv[argv.index("--rows") + 1]
  listing = subprocess.run([test_binary, "--gtest_list_tests"], check=True, capture_output=True,
                           text=True).stdout
  # Parameterised rows are listed as "  <name>  # GetParam() = ..." under their suite.
  rows = {line.split()[0].split("/")[-1] for line in listing.splitlines() if line.startswith("  ")}
  missing = [name for name in allocating if name not in rows]
  failed = False
  if missing:
    failed = True
    print(f"{len(missing)} exported functions reach the allocator but have no sweep row:")
    print("\n".join("  " + m for m in missing))
  if bypass_users:
    failed = True
    print("library code allocating around SMAllocMem:")
    print("\n".join(f"  {u}" for u in bypass_users))
  print(f"{len(allocating)} allocating exports, {len(rows)} sweep rows")
  return 1 if failed else 0


if __name__ == "__main__":
  sys.exit(main(sys.argv))
