"""The Python of the tests and benchmarks (tests/, bench/): no two modules
import each other, directly or around a circle, and no two files share a
module name (the scripts put each other's folders on sys.path, so a name
means one file). Usage: python3 python_imports.py SOURCE_DIR"""
import ast
import os
import sys

from includes import circle

FOLDERS = ("tests", "bench")


def modules(root):
    """Module name -> the paths of the files of that name."""
    found = {}
    for folder in FOLDERS:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if name.endswith(".py"):
                    found.setdefault(name[:-3], []).append(os.path.join(directory, name))
    return found


def graph(found):
    """Module -> the modules of the tests and benchmarks it imports."""
    edges = {}
    for module, paths in found.items():
        for path in paths:
            with open(path, encoding="utf-8") as source:
                tree = ast.parse(source.read(), path)
            for node in ast.walk(tree):
                if isinstance(node, ast.Import):
                    names = [alias.name for alias in node.names]
                elif isinstance(node, ast.ImportFrom) and node.module and not node.level:
                    names = [node.module]
                else:
                    continue
                for name in names:
                    target = name.split(".")[0]
                    if target in found and target != module:
                        edges.setdefault(module, set()).add(target)
    return edges


def main(root):
    found = modules(root)
    faults = [f"two files named {name}.py: {', '.join(paths)}" for name, paths in sorted(found.items())
              if len(paths) > 1]
    edges = graph(found)
    loop = circle(edges)
    if loop:
        faults.append("import circle: " + " -> ".join(loop))
    for fault in faults:
        print("FAIL:", fault)
    if not faults:
        print(f"{sum(len(t) for t in edges.values())} imports between {len(found)} modules, no circle")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
