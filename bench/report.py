#!/usr/bin/env python3
"""Prints the benchmark results as tables: each call row beside its floor of the same shape, in
each placement, and the other rows against their baselines, each with its target marked."""

import json
import os
import sys

# id, label, p50 target ratio, p99 target ratio (against the same-shape floor)
CALL_ROWS = [
    ("EmptyCall", "empty call getInterfaceVersion", 1.15, 1.5),
    ("OneHop", "one hop getDisplayOutputCurDataspaceMode", 1.15, 1.5),
    ("TwoHops", "two hops getDisplayOutputPixelFormat", 1.15, 1.5),
    ("GetDisplayOutput", "getDisplayOutput (two HAL calls)", 1.15, 1.5),
    # Its floor stores as the property store does, so the floor holds the write's own cost.
    ("DurableSetter", "durable setter setColorTemperature", 1.05, None),
]
SETTER = "DurableSetter"
PLACEMENTS = [("OneCpu", "one CPU"), ("OwnCpus", "own CPUs")]
STARTUP_P50 = 1.5
MEMORY_START = 1.5
LOAD_P99_OVER_P50 = 5.0
# A good client's p99 while paced churners run, against its p99 alone just before.
CHURN_P99_OVER_IDLE = 10.0
# id, label, whether the row's p99 has a target
CHURN_ROWS = [
    ("Paced8", "8 paced churners", True),
    ("Paced32", "32 paced churners", True),
    ("Unpaced8", "8 unpaced churners", False),
    ("Unpaced32", "32 unpaced churners", False),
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
        return f"{ns / 1e3:.1f} us"
    return f"{ns:.0f} ns"


def ratio(value, base):
    if value is None or not base:
        return None
    return value / base


def fmt_switches(row, base):
    if row is None or base is None:
        return "-"
    return f"{row:.1f} / {base:.1f}"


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


def print_table(table, header_rows=1):
    widths = [max(len(row[i]) for row in table) for i in range(len(table[0]))]
    for i, row in enumerate(table):
        print("  ".join(cell.ljust(widths[j]) for j, cell in enumerate(row)).rstrip())
        if i == header_rows - 1:
            print("  ".join("-" * w for w in widths))


def label_fields(b):
    fields = {}
    for part in b.get("label", "").split(";"):
        if "=" in part:
            key, value = part.split("=", 1)
            fields[key] = value
    return fields


def call_table(runs, skipped):
    table = [("call row", "placement (CPUs)", "n", "p50", "p99", "floor p50", "floor p99",
              "p50/floor", "p99/floor", "CPU/call", "floor CPU", "switches", "target", "")]
    shapes = []
    for row_id, label, t50, t99 in CALL_ROWS:
        for placement, placement_label in PLACEMENTS:
            name = f"BM_Call/{row_id}/{placement}"
            b = runs.get(name)
            if b is None:
                if name in skipped:
                    table.append((label, placement_label, "", "", "", "", "", "", "", "", "", "",
                                  "skipped: " + skipped[name], ""))
                continue
            def c(key, b=b):
                return float(b[key]) if key in b else None
            fields = label_fields(b)
            r50 = ratio(c("p50_ns"), c("floor_p50_ns"))
            r99 = ratio(c("p99_ns"), c("floor_p99_ns"))
            target, checks = [], []
            if t50 is not None:
                target.append(f"p50<={t50}x")
                checks.append(None if r50 is None else r50 <= t50)
            if t99 is not None:
                target.append(f"p99<={t99}x")
                checks.append(None if r99 is None else r99 <= t99)
            cpus = fields.get("cpus", "?")
            if placement == "OneCpu":
                cpus = cpus.split(",")[0]
            if fields.get("note"):
                cpus += ", " + fields["note"]
            table.append((label, f"{placement_label} ({cpus})", f"{c('samples'):,.0f}",
                          fmt_ns(c("p50_ns")), fmt_ns(c("p99_ns")), fmt_ns(c("floor_p50_ns")),
                          fmt_ns(c("floor_p99_ns")), fmt_ratio(r50), fmt_ratio(r99),
                          fmt_ns(c("cpu_ns")), fmt_ns(c("floor_cpu_ns")),
                          fmt_switches(c("switches"), c("floor_switches")), " ".join(target),
                          verdict(checks)))
            if row_id == SETTER and "write_p50_ns" in b:
                w50 = ratio(c("p50_ns"), c("write_p50_ns"))
                table.append(("  the same setter vs the bare write alone", placement_label,
                              f"{c('write_samples'):,.0f}", "", "", fmt_ns(c("write_p50_ns")),
                              fmt_ns(c("write_p99_ns")), fmt_ratio(w50),
                              fmt_ratio(ratio(c("p99_ns"), c("write_p99_ns"))), "",
                              fmt_ns(c("write_cpu_ns")),
                              fmt_switches(c("switches"), c("write_switches")),
                              "none (information)", ""))
            if "shape" in fields and (label, fields["shape"]) not in shapes:
                shapes.append((label, fields["shape"]))
    print_table(table)
    print()
    print("Floors: bare processes passing the same messages over SOCK_SEQPACKET, pinned like the")
    print("row (C client, S service, H HAL). Bytes per message, measured through a relay:")
    for label, shape in shapes:
        print(f"  {label}: {shape}")
    print("The setter's floor stores as the property store does (write, fsync, rename, dir fsync);")
    print("its target is that floor. Its bare write is that store alone, in the client, shown for")
    print("information: on CPUs of their own the floor itself costs 1.2-1.4x the bare write, so a")
    print("bound against the write alone would measure the shape of the call, not the service.")
    print("CPU/call: user+system of every process of the row (client thread, displayoutputd,")
    print("composer-host) or of its floor.")
    print("switches: context switches per call of those processes, row / floor (or bare write);")
    print("on one CPU each is a hand-over that the call pays for.")
    print("composer-host runs with --log-level info: its per-call DEBUG line is quiet, as the")
    print("floors write no log.")
    print("A thread serving alone waits on its connection for a next request only from a client")
    print("whose requests come within 20 us of the answer before, and ends its turn after 1 ms;")
    print("the tests check which receives wait and how long a turn lasts, by a clock they drive.")
    print("What the wait saves or costs shows only here, in p50 and CPU/call.")


def other_table(runs):
    def counter(name, key):
        b = runs.get(name)
        return None if b is None or key not in b else float(b[key])

    table = [("row", "p50 (or start)", "p99 (or later)", "vs", "ratio p50", "ratio p99",
              "CPU/call", "target", "")]
    start50 = counter("BM_Startup_Displayoutputd", "p50_ns")
    if start50 is not None:
        base50 = counter("BM_Startup_Displayoutputd", "base_p50_ns")
        r50 = ratio(start50, base50)
        table.append(("exec of a trivial program linked the same way",
                      fmt_ns(base50), fmt_ns(counter("BM_Startup_Displayoutputd", "base_p99_ns")),
                      "", "", "", "", "", ""))
        table.append(("start-up: exec of displayoutputd to answering", fmt_ns(start50),
                      fmt_ns(counter("BM_Startup_Displayoutputd", "p99_ns")), "exec",
                      fmt_ratio(r50),
                      fmt_ratio(ratio(counter("BM_Startup_Displayoutputd", "p99_ns"),
                                      counter("BM_Startup_Displayoutputd", "base_p99_ns"))),
                      "", f"p50<={STARTUP_P50}x",
                      verdict([None if r50 is None else r50 <= STARTUP_P50])))

    trivial = counter("BM_Memory_TrivialProgram", "rss_kib")
    if trivial is not None:
        table.append(("RSS trivial program linked the same way", f"{trivial:.0f} KiB", "", "", "",
                      "", "", "", ""))
    for who, label in (("service", "RSS displayoutputd"), ("composer", "RSS composer-host")):
        start = counter("BM_Memory_Processes", f"{who}_start_kib")
        warm = counter("BM_Memory_Processes", f"{who}_warm_kib")
        after = counter("BM_Memory_Processes", f"{who}_after_kib")
        if start is None or warm is None or after is None:
            continue
        r = ratio(start, trivial)
        growth = after - warm
        checks = [growth <= MEMORY_NOISE_KIB]
        target = f"flat (+{growth:.0f} KiB)"
        # The trivial program is linked like displayoutputd; composer-host is only a sample.
        if who == "service":
            checks.append(None if r is None else r <= MEMORY_START)
            target = f"start<={MEMORY_START}x, " + target
        table.append((f"{label}: start, warm / +100,000 calls", f"{start:.0f} KiB",
                      f"{warm:.0f} / {after:.0f} KiB", "trivial", fmt_ratio(r),
                      fmt_ratio(ratio(after, trivial)), "", target, verdict(checks)))

    one = runs.get("BM_Load/1Client")
    many = runs.get("BM_Load/64Clients")
    for b, label in ((one, "load: 1 client"), (many, "load: 64 client processes")):
        if b is None:
            continue
        rate = float(b.get("calls_per_s", 0))
        r = ratio(rate, float(one.get("calls_per_s", 0))) if one and b is many else None
        p50, p99 = float(b.get("p50_ns", 0)), float(b.get("p99_ns", 0))
        checks = ([None if r is None else r >= 1.0, p99 <= LOAD_P99_OVER_P50 * p50]
                  if b is many else [])
        table.append((f"{label}, {rate:,.0f} calls/s, n {float(b.get('samples', 0)):,.0f}",
                      fmt_ns(p50), fmt_ns(p99), "1 client" if b is many else "", fmt_ratio(r),
                      f"p99/p50 {p99 / p50:.2f}x" if p50 else "-", fmt_ns(b.get("cpu_ns")),
                      f"rate>=1x, p99<={LOAD_P99_OVER_P50:.0f}x p50" if b is many else "",
                      verdict(checks)))

    for code, label in (("GetCurDataspaceMode", "getDisplayOutputCurDataspaceMode"),
                        ("GetPixelFormat", "getDisplayOutputPixelFormat"),
                        ("GetDisplayOutput", "getDisplayOutput")):
        p50 = counter(f"BM_InProcess_{code}", "p50_ns")
        if p50 is None:
            continue
        table.append((f"in-process dispatch: {label}", fmt_ns(p50),
                      fmt_ns(counter(f"BM_InProcess_{code}", "p99_ns")), "", "", "", "",
                      "p50<1us", verdict([p50 < IN_PROCESS_LIMIT_NS])))

    # The panel snapshot: a HIDL setter on a drawing composer-host against a plain one (the two
    # plain ones against each other show the noise), and the setter to the new file on disk.
    for name, label in (("BM_Snapshot_HidlSetterWhileDrawing", "HIDL setter: drawing host vs plain"),
                        ("BM_Snapshot_HidlSetterNeitherDrawing",
                         "HIDL setter: plain host vs plain (noise)")):
        p50, p99 = counter(name, "p50_ns"), counter(name, "p99_ns")
        if p50 is None:
            continue
        table.append((label, fmt_ns(p50), fmt_ns(p99), "plain",
                      fmt_ratio(ratio(p50, counter(name, "base_p50_ns"))),
                      fmt_ratio(ratio(p99, counter(name, "base_p99_ns"))), "", "", ""))
    p50 = counter("BM_Snapshot_SetterToFile", "p50_ns")
    if p50 is not None:
        table.append(("HIDL setter to the new panel snapshot on disk", fmt_ns(p50),
                      fmt_ns(counter("BM_Snapshot_SetterToFile", "p99_ns")), "", "", "", "", "",
                      ""))
    if len(table) > 1:
        print_table(table)
        print("Load rows are not pinned; their CPU/call covers the clients and both servers.")


def churn_table(runs, skipped):
    table = [("good client under connection churn", "idle p50", "idle p99", "churn p50",
              "churn p99", "p99 churn/idle", "opened/s", "refused", "service CPU",
              "n idle / churn", "target", "")]
    cpus = None
    for row_id, label, has_target in CHURN_ROWS:
        name = f"BM_Churn/{row_id}"
        b = runs.get(name)
        if b is None:
            if name in skipped:
                table.append((label, "", "", "", "", "", "", "", "", "",
                              "skipped: " + skipped[name], ""))
            continue
        def c(key, b=b):
            return float(b[key]) if key in b else None
        cpus = int(c("cpus") or 0)
        r99 = ratio(c("p99_ns"), c("idle_p99_ns"))
        opened = f"{c('opened_per_s'):,.0f}"
        if c("paced_per_s"):
            opened += f" (aimed {c('paced_per_s'):,.0f})"
        note = ""
        # Each churner, the good client and both servers on a CPU of their own, or not.
        if c("churners") + 3 > cpus:
            note = f", on {cpus} CPUs"
        target = f"p99<={CHURN_P99_OVER_IDLE:.0f}x idle" if has_target else "none (information)"
        table.append((label + note, fmt_ns(c("idle_p50_ns")), fmt_ns(c("idle_p99_ns")),
                      fmt_ns(c("p50_ns")), fmt_ns(c("p99_ns")), fmt_ratio(r99), opened,
                      f"{100 * c('refused_share'):.1f}%",
                      f"{100 * (c('idle_service_cpu') or 0):.1f}% / {100 * (c('service_cpu') or 0):.1f}%",
                      f"{c('idle_samples'):,.0f} / {c('samples'):,.0f}", target,
                      verdict([None if r99 is None or not has_target
                               else r99 <= CHURN_P99_OVER_IDLE])))
    if len(table) == 1:
        return
    print_table(table)
    print("A good client (the bench thread) calls getDisplayOutputCurDataspaceMode every 1 ms,")
    print("alone and then while churner processes (nice 10) open non-blocking connections and")
    print("close them at once. Paced churners together aim at 3,150 a second (about 63,000 per")
    print("20 s); unpaced ones try as fast as they can. refused: the share of connects turned away,")
    print("the listen backlog being full. service CPU: displayoutputd's share of one CPU, idle /")
    print("under churn. The unpaced rows carry no target: their churners compete with the good")
    print("client and both servers for CPU, the more so the fewer CPUs the machine has"
          + (f" ({cpus} here)." if cpus else "."))
    print("The listener rests after every turn that takes a connection within 1 ms of the last")
    print("one that took any, so that churners reach the serving thread through the rest's timer")
    print("instead of waking it one by one. The tests check that the rest is taken; what it buys")
    print("the good client shows only in the paced rows' p99.")
    print("Not pinned, as the load rows.")


def main(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    iterations = [b for b in data["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    runs = {row_name(b["name"]): b for b in iterations if not b.get("error_occurred")}
    skipped = {row_name(b["name"]): b.get("error_message", "") for b in iterations
               if b.get("error_occurred")}

    load = data.get("context", {}).get("load_avg")
    now = os.getloadavg()
    print(f"load average (1, 5, 15 min): at the start {', '.join(f'{x:.2f}' for x in load or [])}"
          f"; at the end {', '.join(f'{x:.2f}' for x in now)}; {os.cpu_count()} CPUs")
    print()
    if any(n.startswith("BM_Call/") for n in [*runs, *skipped]):
        call_table(runs, skipped)
        print()
    other_table(runs)
    print()
    churn_table(runs, skipped)
    others = {n: e for n, e in skipped.items() if not n.startswith(("BM_Call/", "BM_Churn/"))}
    for name, error in others.items():
        print(f"{name}: {error}")


if __name__ == "__main__":
    main(sys.argv[1])
