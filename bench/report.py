#!/usr/bin/env python3
"""Prints the benchmark results as one table: each row against its baseline and its target."""

import json
import sys

FLOOR = "BM_Floor_SeqpacketRoundTrip"
WRITE = "BM_Floor_DurableFileWrite"
EXEC = "BM_Floor_ExecTrivialProgram"
# A row whose baseline is only its own base_ counters, measured alongside it.
PAIRED = "paired"

# name, label, baseline, p50 target ratio, p99 target ratio
LATENCY_ROWS = [
    (FLOOR, "raw SOCK_SEQPACKET request/reply (floor)", None, None, None),
    (WRITE, "write+fsync+rename+dir fsync (setter baseline)", None, None, None),
    (EXEC, "exec of a trivial program (start-up baseline)", None, None, None),
    ("BM_Binder_GetInterfaceVersion", "empty binder call getInterfaceVersion", FLOOR, 1.3, 2.0),
    ("BM_Binder_GetCurDataspaceMode", "one hop getDisplayOutputCurDataspaceMode", FLOOR, None, None),
    ("BM_Binder_GetPixelFormat", "two hops getDisplayOutputPixelFormat", FLOOR, 2.2, None),
    ("BM_Binder_GetDisplayOutput", "getDisplayOutput (two HAL calls)", FLOOR, 3.3, None),
    ("BM_Binder_SetColorTemperature", "persisted setter setColorTemperature", WRITE, 1.2, None),
    ("BM_InProcess_GetCurDataspaceMode", "in process: getDisplayOutputCurDataspaceMode", None,
     None, None),
    ("BM_InProcess_GetPixelFormat", "in process: getDisplayOutputPixelFormat", None, None, None),
    ("BM_InProcess_GetDisplayOutput", "in process: getDisplayOutput", None, None, None),
    ("BM_Startup_Displayoutputd", "start-up: exec of displayoutputd to answering", EXEC, 3.0, None),
    ("BM_Snapshot_HidlSetterWhileDrawing", "HIDL setter, panel drawn vs not (base)", PAIRED,
     None, None),
    ("BM_Snapshot_HidlSetterNeitherDrawing", "HIDL setter, neither drawn (noise)", PAIRED,
     None, None),
    ("BM_Snapshot_SetterToFile", "HIDL setter to new panel snapshot on disk", None, None, None),
]
IN_PROCESS_LIMIT_NS = 1000.0
# Resident memory moves by a few pages with the allocator's bookkeeping; more is growth.
MEMORY_NOISE_KIB = 16


def fmt_ns(ns):
    if ns is None:
        return "-"
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} us"
    return f"{ns:.0f} ns"


def ratio(value, base):
    if value is None or not base:
        return None
    return value / base


def fmt_ratio(r):
    return "-" if r is None else f"{r:.2f}x"


def verdict(checks):
    checks = [c for c in checks if c is not None]
    if not checks:
        return ""
    return "met" if all(checks) else "MISSED"


def row_name(name):
    """The benchmark's name without the run options that Google Benchmark appends."""
    parts = [p for p in name.split("/")
             if p != "real_time" and not p.startswith(("iterations:", "min_time:"))]
    return "/".join(parts)


def main(path):
    with open(path, encoding="utf-8") as f:
        runs = {row_name(b["name"]): b for b in json.load(f)["benchmarks"]
                if b.get("run_type", "iteration") == "iteration" and not b.get("error_occurred")}

    def counter(name, key):
        b = runs.get(name)
        return None if b is None or key not in b else float(b[key])

    table = [("row", "p50 (or start)", "p99 (or later)", "vs", "ratio", "ratio", "target", ""),
             ("", "", "", "", "p50 (start)", "p99 (later)", "", "")]
    for name, label, base, t50, t99 in LATENCY_ROWS:
        if name not in runs:
            continue
        p50, p99 = counter(name, "p50_ns"), counter(name, "p99_ns")
        # Rows measure their baseline alongside themselves; the baseline's own row is the fallback.
        b50 = counter(name, "base_p50_ns") or counter(base, "p50_ns")
        b99 = counter(name, "base_p99_ns") or counter(base, "p99_ns")
        r50 = ratio(p50, b50) if base else None
        r99 = ratio(p99, b99) if base else None
        target, checks = [], []
        if t50 is not None:
            target.append(f"p50<={t50}x")
            checks.append(None if r50 is None else r50 <= t50)
        if t99 is not None:
            target.append(f"p99<={t99}x")
            checks.append(None if r99 is None else r99 <= t99)
        if name.startswith("BM_InProcess_"):
            target.append("p50<1us")
            checks.append(p50 is not None and p50 < IN_PROCESS_LIMIT_NS)
        table.append((label, fmt_ns(p50), fmt_ns(p99), "floor" if base == FLOOR else
                      ("write" if base == WRITE else ("exec" if base == EXEC else
                                                      ("base" if base == PAIRED else ""))),
                      fmt_ratio(r50), fmt_ratio(r99), " ".join(target), verdict(checks)))

    trivial = counter("BM_Memory_TrivialProgram", "rss_kib")
    if trivial is not None:
        table.append(("RSS trivial program linked the same way", f"{trivial:.0f} KiB", "", "", "",
                      "", "", ""))
    for who, label in (("service", "RSS displayoutputd"), ("composer", "RSS composer-host")):
        start = counter("BM_Memory_Processes", f"{who}_start_kib")
        warm = counter("BM_Memory_Processes", f"{who}_warm_kib")
        after = counter("BM_Memory_Processes", f"{who}_after_kib")
        if start is None or warm is None or after is None:
            continue
        r = ratio(start, trivial)
        growth = after - warm
        checks = [growth <= MEMORY_NOISE_KIB]
        target = f"flat over 100k calls (+{growth:.0f} KiB)"
        if who == "service":
            checks.append(None if r is None else r <= 1.5)
            target = "start<=1.5x trivial, " + target
        table.append((f"{label}: start, warm / +100,000 calls", f"{start:.0f} KiB",
                      f"{warm:.0f} / {after:.0f} KiB", "trivial", fmt_ratio(r),
                      fmt_ratio(ratio(after, trivial)), target, verdict(checks)))

    one = runs.get("BM_Load/1Client")
    eight = runs.get("BM_Load/8Clients")
    for b, label in ((one, "load: 1 client"), (eight, "load: 8 client processes")):
        if b is None:
            continue
        rate = float(b.get("calls_per_s", 0))
        r = ratio(rate, float(one.get("calls_per_s", 0))) if one and b is eight else None
        p50, p99 = float(b.get("p50_ns", 0)), float(b.get("p99_ns", 0))
        checks = [None if r is None else r >= 1.0, p99 <= 5 * p50] if b is eight else []
        table.append((f"{label}, {rate:,.0f} calls/s", fmt_ns(p50), fmt_ns(p99),
                      "1 client" if b is eight else "", fmt_ratio(r),
                      f"p99/p50 {p99 / p50:.2f}x" if p50 else "-",
                      "rate>=1x, p99<=5x p50" if b is eight else "", verdict(checks)))

    widths = [max(len(row[i]) for row in table) for i in range(len(table[0]))]
    for i, row in enumerate(table):
        print("  ".join(cell.ljust(widths[j]) for j, cell in enumerate(row)).rstrip())
        if i == 1:
            print("  ".join("-" * w for w in widths))


if __name__ == "__main__":
    main(sys.argv[1])
