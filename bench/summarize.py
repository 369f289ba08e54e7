#!/usr/bin/env python3
"""Builds the result table of bench/run.sh.

usage: summarize.py OUT_DIR

OUT_DIR/cases.tsv has one line per case, tab-separated:
  id  label  time_target  rss_tovran_kb  rss_ref_kb  rss_rule  state  note
where time_target is the highest acceptable tovran/reference ratio, "@MS"
(an absolute limit on tovran-vpn's median, for a case without reference)
or "-"; rss_rule is "le" (tovran's peak RSS must not exceed the
reference's), "@KB" (an absolute limit), "xF@BYTES" (at most F times a body
of BYTES bytes) or "-";
the RSS fields are KB or "-", and state is "ok", "skipped" or "failed".

OUT_DIR/<id>.<round>.json are hyperfine exports of that case. Every round
holds the command named "tovran" and, for a pair, the one named "ref"; the
run times of all rounds are pooled before the medians are taken.

Prints the summary table (Markdown) and a detail table, and writes both to
OUT_DIR/table.md.
"""

import glob
import json
import os
import statistics
import sys


def pooled_times(out_dir, case_id):
    """Wall times per command, and CPU times (user + system; hyperfine
    exports them only as means per round, so they are weighted by runs)."""
    times, cpu = {}, {}
    for path in sorted(glob.glob(os.path.join(out_dir, case_id + ".*.json"))):
        with open(path) as f:
            data = json.load(f)
        for result in data.get("results", []):
            runs = result.get("times", [])
            times.setdefault(result["command"], []).extend(runs)
            total = cpu.setdefault(result["command"], [0.0, 0])
            total[0] += (result.get("user", 0.0) + result.get("system", 0.0)) * len(runs)
            total[1] += len(runs)
    return times, cpu


def ms(seconds):
    return seconds * 1000.0


def fmt_ms(value):
    if value is None:
        return "—"
    return "%.1f" % value if value < 100 else "%.0f" % value


def fmt_mb(kb):
    if kb is None:
        return "—"
    return "%.1f" % (kb / 1024.0)


def parse_kb(field):
    return None if field in ("-", "") else int(field)


def verdict(ratio, limit):
    """'met' or 'missed by N %' (how far the ratio is above the limit)."""
    if ratio is None or limit is None:
        return "—"
    if ratio <= limit:
        return "met"
    return "missed by %.0f %%" % ((ratio / limit - 1.0) * 100.0)


def main():
    out_dir = sys.argv[1]
    summary = [
        "| case | tovran-vpn median ms | reference median ms | ratio | target | time | "
        "peak RSS tovran-vpn / reference MB | memory target | memory |",
        "|---|---:|---:|---:|---|---|---:|---|---|",
    ]
    detail = [
        "| case | command | runs | median ms | mean ms | stddev ms | min ms | max ms | CPU (user+sys) mean ms |",
        "|---|---|---:|---:|---:|---:|---:|---:|---:|",
    ]
    notes = []
    with open(os.path.join(out_dir, "cases.tsv")) as f:
        rows = [line.rstrip("\n").split("\t") for line in f if line.strip()]

    for row in rows:
        case_id, label, target, rss_t, rss_r, rss_rule, state, note = (row + [""] * 8)[:8]
        if note:
            notes.append("- %s: %s" % (label, note))
        if state != "ok":
            summary.append("| %s | %s | | | | | | | |" % (label, state))
            continue
        times, cpu = pooled_times(out_dir, case_id)
        med_t = ms(statistics.median(times["tovran"])) if times.get("tovran") else None
        med_r = ms(statistics.median(times["ref"])) if times.get("ref") else None
        ratio = med_t / med_r if med_t is not None and med_r else None
        limit = None if target == "-" or target.startswith("@") else float(target)
        if target.startswith("@"):
            limit_ms = float(target[1:])
            time_target = "≤ %s ms" % fmt_ms(limit_ms)
            time_verdict = verdict(med_t / limit_ms, 1.0) if med_t is not None else "—"
        else:
            time_target = "≤ %.2f×" % limit if limit is not None else "—"
            time_verdict = verdict(ratio, limit)

        kb_t, kb_r = parse_kb(rss_t), parse_kb(rss_r)
        if kb_t is None and kb_r is None:
            rss_text = "—"
        else:
            rss_text = "%s / %s" % (fmt_mb(kb_t), fmt_mb(kb_r))
        if rss_rule == "le" and kb_t is not None and kb_r is not None:
            mem_target = "≤ reference"
            mem_verdict = verdict(kb_t / kb_r, 1.0)
        elif rss_rule.startswith("@") and kb_t is not None:
            limit_kb = int(rss_rule[1:])
            mem_target = "≤ %s MB" % fmt_mb(limit_kb)
            mem_verdict = verdict(kb_t / limit_kb, 1.0)
        elif rss_rule.startswith("x") and kb_t is not None:
            factor, body = rss_rule[1:].split("@")
            body_kb = int(body) / 1024.0
            mem_target = "≤ %s× body (%.2f× measured)" % (factor, kb_t / body_kb)
            mem_verdict = verdict(kb_t / body_kb, float(factor))
        else:
            mem_target, mem_verdict = "—", "—"

        summary.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            label, fmt_ms(med_t), fmt_ms(med_r),
            "%.2f×" % ratio if ratio is not None else "—",
            time_target, time_verdict, rss_text, mem_target, mem_verdict))

        for name in ("tovran", "ref"):
            values = [ms(t) for t in times.get(name, [])]
            if not values:
                continue
            cpu_sum, cpu_runs = cpu[name]
            detail.append("| %s | %s | %d | %s | %s | %s | %s | %s | %s |" % (
                label, "tovran-vpn" if name == "tovran" else "reference", len(values),
                fmt_ms(statistics.median(values)), fmt_ms(statistics.fmean(values)),
                fmt_ms(statistics.stdev(values)) if len(values) > 1 else "—",
                fmt_ms(min(values)), fmt_ms(max(values)),
                fmt_ms(ms(cpu_sum / cpu_runs)) if cpu_runs else "—"))

    text = "\n".join(summary) + "\n\nRun-time detail:\n\n" + "\n".join(detail) + "\n"
    if notes:
        text += "\nNotes:\n\n" + "\n".join(notes) + "\n"
    with open(os.path.join(out_dir, "table.md"), "w") as f:
        f.write(text)
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
