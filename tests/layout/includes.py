"""The product's include graph: every include goes down the folder order, and
no two files of the product include each other, directly or around a circle
(a .h/.cpp pair counts as one file). Usage: python3 includes.py SOURCE_DIR"""
import os
import re
import sys

# Each folder may include only the folders after it.
ORDER = ["program", "game", "app", "text", "platform"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def graph(root):
    """Module (folder/name without extension) -> the modules it includes."""
    edges = {}
    for folder in ORDER:
        for name in sorted(os.listdir(os.path.join(root, folder))):
            stem, ext = os.path.splitext(name)
            if ext not in (".h", ".cpp"):
                continue
            module = f"{folder}/{stem}"
            with open(os.path.join(root, folder, name), encoding="utf-8") as source:
                for target in INCLUDE.findall(source.read()):
                    target = target if "/" in target else f"{folder}/{target}"
                    target = os.path.splitext(target)[0]
                    if target != module:
                        edges.setdefault(module, set()).add(target)
    return edges


def upward(edges):
    return sorted(f"{a} includes {b}" for a, targets in edges.items() for b in targets
                  if b.split("/")[0] in ORDER
                  and ORDER.index(b.split("/")[0]) < ORDER.index(a.split("/")[0]))


def circle(edges):
    """One circle of modules, or None."""
    state, path = {}, []

    def visit(module):
        state[module] = "open"
        path.append(module)
        for target in sorted(edges.get(module, ())):
            if state.get(target) == "open":
                return path[path.index(target):] + [target]
            if target not in state and (found := visit(target)):
                return found
        path.pop()
        state[module] = "done"
        return None

    for module in sorted(edges):
        if module not in state and (found := visit(module)):
            return found
    return None


def main(root):
    edges = graph(root)
    faults = upward(edges)
    found = circle(edges)
    if found:
        faults.append("include circle: " + " -> ".join(found))
    for fault in faults:
        print("FAIL:", fault)
    if not faults:
        print(f"{sum(len(t) for t in edges.values())} includes between {len(edges)} files, "
              f"all down the order {' > '.join(ORDER)}, no circle")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
