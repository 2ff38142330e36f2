"""Reads the vendor policy folder: type and attribute declarations, macro calls, allow rules and
the context files, enough to check names against the other device files (no m4 expansion)."""

import os
import re

_MACRO = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)\(([^()]*)\)\s*;?")
_CONTEXT = re.compile(r"u:object_r:([A-Za-z0-9_]+):s0")


class Policy:
    def __init__(self):
        self.types = {}  # name -> set of attributes
        self.attributes = set()
        self.macros = []  # (macro, [arguments])
        self.allows = []  # (source, target, class, set of permissions)
        self.problems = []

    def macro(self, name, *args):
        """Whether the policy calls the macro with exactly these arguments."""
        return (name, list(args)) in self.macros

    def calls(self, name):
        return [args for macro, args in self.macros if macro == name]


def _statements(policy, path, text):
    text = re.sub(r"#[^\n]*", "", text)
    for m in _MACRO.finditer(text):
        policy.macros.append((m.group(1), [a.strip() for a in m.group(2).split(",")]))
    rest = _MACRO.sub(" ", text)
    for statement in rest.split(";"):
        words = statement.replace(",", " , ").split()
        if not words:
            continue
        if words[0] == "type" and len(words) >= 2:
            policy.types[words[1]] = {w for w in words[2:] if w != ","}
        elif words[0] == "attribute" and len(words) == 2:
            policy.attributes.add(words[1])
        elif words[0] == "allow":
            m = re.fullmatch(r"allow\s+(\S+)\s+(\S+?):(\S+)\s+(?:\{([^}]*)\}|(\S+))",
                             " ".join(statement.split()))
            if m:
                perms = set((m.group(4) or m.group(5)).split())
                policy.allows.append((m.group(1), m.group(2), m.group(3), perms))
            else:
                policy.problems.append(f"{path}: cannot read '{' '.join(words)}'")
        else:
            policy.problems.append(f"{path}: cannot read '{' '.join(words)}'")


def read_policy(folders):
    """The policy of the folders together, as a device lists them for one release."""
    policy = Policy()
    for folder in folders:
        names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        for name in names:
            if name.endswith(".te") or name == "attributes":
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as f:
                    _statements(policy, path, f.read())
    # hal_attribute(x) declares hal_x, hal_x_client and hal_x_server.
    for args in policy.calls("hal_attribute"):
        for suffix in ("", "_client", "_server"):
            policy.attributes.add(f"hal_{args[0]}{suffix}")
    for macro in ("vendor_internal_prop", "vendor_restricted_prop", "vendor_public_prop"):
        for args in policy.calls(macro):
            policy.types[args[0]] = {"property_type", "vendor_property_type"}
    return policy


def release_folders(folder):
    """{subfolder name: (first release, last release or None for no end)} of the folders that
    hold one release range's part of the policy ("12-13", "14-and-later")."""
    found = {}
    names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    for name in names:
        m = re.fullmatch(r"(\d+)-(?:(\d+)|and-later)", name)
        if m and os.path.isdir(os.path.join(folder, name)):
            found[name] = (int(m.group(1)), int(m.group(2)) if m.group(2) else None)
    return found


def read_contexts(path):
    """[(key, type, [the words after the context])] of a *_contexts file; None when it is absent."""
    if not os.path.isfile(path):
        return None
    entries = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            m = _CONTEXT.fullmatch(words[1]) if len(words) >= 2 else None
            entries.append((words[0], m.group(1) if m else None, words[2:]))
    return entries
