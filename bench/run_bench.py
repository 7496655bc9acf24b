"""`make bench`: runs every benchmark and prints the table of figures, each against its goal.

    run_bench.py BUILD_DIR [--markdown FILE] [--quick]

--markdown also writes the table as Markdown (for the README); --quick leaves out the real
program's whole game and idle prompts (about four minutes of the run)."""

import argparse
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def records(command, **kwargs):
    """Runs a benchmark program and gives the JSON objects it printed, one per line."""
    out = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True, **kwargs).stdout
    return [json.loads(line) for line in out.splitlines() if line.startswith("{")]


class Table:
    def __init__(self):
        self.rows = []  # (figure, measured, goal, verdict)

    def add(self, figure, measured, goal, passed):
        verdict = "info" if passed is None else ("pass" if passed else "FAIL")
        self.rows.append((figure, measured, goal, verdict))

    def text(self):
        widths = [max(len(r[i]) for r in self.rows + [("Figure", "Measured", "Goal", "")])
                  for i in range(4)]
        lines = []
        for row in [("Figure", "Measured", "Goal", "")] + self.rows:
            lines.append("  ".join(cell.ljust(w) for cell, w in zip(row, widths)).rstrip())
        lines.insert(1, "-" * len(lines[0]))
        return "\n".join(lines)

    def markdown(self):
        lines = ["| Figure | Measured | Goal | |", "|---|---|---|---|"]
        for row in self.rows:
            lines.append("| " + " | ".join(cell.replace("|", "\\|") for cell in row) + " |")
        return "\n".join(lines)


def frames(table, found, term, judged):
    by_name = {}
    for r in found:
        if r["term"] == term:
            by_name.setdefault(r["name"], []).append(r)
    colours = {"xterm-16color": "16 colours", "xterm-256color": "256-colour cube"}[term]

    def worst(name):
        return max(by_name[name], key=lambda r: r["bytes"])

    # With 16 colours, fixed budgets; with the 256-colour cube every colour costs its index in the
    # sequence, so the goal is the encoding's own floor for the same cells, plus 5%.
    fixed = {"unchanged": 0, "adjacent4": 40, "scattered4": 100, "random": 22_000}
    floored = {"adjacent4", "scattered4", "random"} if term == "xterm-256color" else set()
    for name, label in (("unchanged", "an unchanged frame"), ("spinner", "one spinner step"),
                        ("adjacent4", "4 adjacent cells"), ("scattered4", "4 scattered cells"),
                        ("answers", "the answers appearing"), ("random", "a full screen of random colours")):
        if name in floored:
            r = max(by_name[name], key=lambda r: r["bytes"] / max(1, r["floor"]))
            measured = "%d B for %d cells (floor %d B, %+.1f%%)" % (
                r["bytes"], r["cells"], r["floor"], 100.0 * (r["bytes"] - r["floor"]) / max(1, r["floor"]))
            table.add("Bytes, %s (%s)" % (label, colours), measured, "<= floor + 5%",
                      None if not judged else r["bytes"] <= 1.05 * r["floor"])
            continue
        r = worst(name)
        goal = fixed.get(name)
        measured = "%d B for %d cells" % (r["bytes"], r["cells"])
        table.add("Bytes, %s (%s)" % (label, colours), measured,
                  "-" if goal is None else ("0 B" if goal == 0 else "<= %d B" % goal),
                  None if goal is None or not judged else r["bytes"] <= goal)
    most = max((r for r in found if r["term"] == term), key=lambda r: r["writes"])
    table.add("write() calls per frame (%s)" % colours, "at most %d" % most["writes"], "1",
              most["writes"] <= 1)


def timed_states(table, found):
    """The spinner and the countdown on the real program. The countdown sleeps through its looks
    at the keyboard and is held to the goal itself; the spinner has a step to show every two ticks,
    so it is held to what a program that only wakes and writes that step costs on this machine."""
    floors = {r["label"]: r for r in found if r["kind"] == "floor"}
    for label, text in (("tick", "Floor: a program that only wakes every tick, beside the "
                                 "countdown (10 s)"),
                        ("spinner step", "Floor: a program that wakes every two ticks and writes a "
                                         "spinner step, beside the spinner (10 s)")):
        r = floors.get(label)
        if r:
            table.add(text, "%.3f%% CPU, %.1f wake-ups/s, %.0f B/s" % (
                r["cpu_percent"], r["wakeups_per_s"], r["bytes_per_s"]), "-", None)
    for r in found:
        if r["kind"] != "timed":
            continue
        calls = r.get("syscalls_per_tick")
        calls_text = "not counted (no strace)" if calls is None else "%.1f calls a tick" % calls
        if r["state"] == "spinner spinning":
            floor = floors.get("spinner step")
            limit = (floor["cpu_percent"] if floor else 0.0) + 0.05
            goal = "< its floor + 0.05%, <= 19/s, <= 3 calls"
        else:
            limit = 0.05
            goal = "< 0.05%, <= 19/s, <= 3 calls"
        ok = r["cpu_percent"] < limit and r["wakeups_per_s"] <= 19 and \
            calls is not None and calls <= 3
        table.add("%s (10 s)" % r["state"].capitalize(),
                  "%.3f%% CPU, %.1f wake-ups/s, %s" % (r["cpu_percent"], r["wakeups_per_s"], calls_text),
                  goal, ok)
    for r in found:
        if r["kind"] == "turn":
            table.add("A whole turn, %s (%.1f s)" % (r["label"], r["seconds"]),
                      "%.3f%% CPU, %.1f wake-ups/s, %.1f KB in %d writes" % (
                          r["cpu_percent"], r["wakeups_per_s"], r["bytes"] / 1000, r["write_calls"]),
                      "-", None)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--markdown")
    parser.add_argument("--quick", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    bench = os.path.join(build, "bench")
    table = Table()
    with open("/proc/loadavg") as f:
        load_before = f.read().split()[0]

    # ---- Idle, keys, terminal output of a game, memory, start-up: the real programs ----
    real = [sys.executable, os.path.join(HERE, "real_binary.py"), build]
    parts = ["startup", "probe"] + ([] if args.quick else ["session", "timed"])
    print("Running the real programs on a pseudo-terminal (%s)..." % ", ".join(parts),
          file=sys.stderr, flush=True)
    found = records(real + parts)
    for r in found:
        if r["kind"] == "idle":
            ok = r["cpu_percent"] < 0.2 and r["wakeups_per_s"] <= 19
            table.add("Idle at the %s (10 s)" % r["screen"],
                      "%.3f%% CPU, %.1f wake-ups/s" % (r["cpu_percent"], r["wakeups_per_s"]),
                      "< 0.2%, <= 19/s", ok)
    for r in found:
        if r["kind"] == "key":
            table.add("Key to first byte: %s (%d keys)" % (r["where"], r["samples"]),
                      "p50 %.2f ms, p99 %.2f ms, max %.2f ms" % (r["p50_ms"], r["p99_ms"], r["max_ms"]),
                      "p99 < 2 ms", r["p99_ms"] < 2)

    # ---- The window host under Xvfb ----
    print("Measuring the window host under Xvfb...", file=sys.stderr, flush=True)
    for r in records([sys.executable, os.path.join(HERE, "window_bench.py"), build]):
        table.add(r["figure"], r["measured"], r["goal"], r["passed"])

    # ---- The page in headless chromium ----
    # Meanwhile a whole game with the SDL2 speaker, for its peak resident size alone: no other
    # program changes what that measures, and the game mostly sleeps beside the page's rows (held
    # to floors run in the same seconds) and the terminal host's (bytes, wake-ups and lateness of
    # a process of their own, on one of many cores).
    print("Playing a game with the SDL2 speaker meanwhile, for its memory...", file=sys.stderr,
          flush=True)
    sdl_game = subprocess.Popen(real + ["sdl"], stdout=subprocess.PIPE, text=True)
    print("Measuring the page in headless chromium...", file=sys.stderr, flush=True)
    for r in records([sys.executable, os.path.join(HERE, "web_bench.py"), build]):
        table.add(r["figure"], r["measured"], r["goal"], r["passed"])

    # ---- Frames and tick timing: the terminal host in-process ----
    print("Measuring frames and tick timing (about 80 s)...", file=sys.stderr, flush=True)
    terminal = []
    for part in (["frames", "xterm-16color"], ["frames", "xterm-256color"], ["ticks", "1000"],
                 ["countup"]):
        try:
            terminal += records([os.path.join(bench, "bench_terminal"), os.path.join(build, "data")]
                                + part)
        except subprocess.CalledProcessError:
            # A terminal type without a terminfo entry here: its figures are left out, the rest stand.
            table.add("Frames on %s" % part[1] if part[0] == "frames" else "Tick waits",
                      "not measured (bench_terminal failed; see above)", "-", None)
    frame_records = [r for r in terminal if r["kind"] == "frame"]
    for term in ("xterm-16color", "xterm-256color"):
        if any(r["term"] == term for r in frame_records):
            frames(table, frame_records, term, True)
    timed_states(table, found)
    for r in found:
        if r["kind"] == "game_output":
            frames_seen = r["write_calls"]
            table.add("Bytes, a whole scripted one-player game (256-colour cube)",
                      "%.1f KB in %d frames (%.0f B a frame), %.0f s" % (
                          r["bytes"] / 1000, frames_seen, r["bytes"] / max(1, frames_seen),
                          r["seconds"]), "-", None)
    for r in terminal:
        if r["kind"] == "ticks":
            table.add("Tick waits: early returns (%d waits of one tick)" % r["count"], str(r["early"]),
                      "0", r["early"] == 0)
            table.add("Tick waits: lateness after the boundary",
                      "p50 %.3f ms, p99 %.3f ms, max %.3f ms" % (r["p50_ms"], r["p99_ms"], r["max_ms"]),
                      "p99 < 1 ms, max < 5 ms", r["p99_ms"] < 1 and r["max_ms"] < 5)
            table.add("Tick waits: drift over %d ticks" % r["count"], "%.3f ms" % r["drift_ms"],
                      "< 1 ms", abs(r["drift_ms"]) < 1)
        if r["kind"] == "countup":
            per_frame = r["wakeups"] / max(1, r["frames"])
            table.add("Terminal: the score's count-up of 1000 points (%.2f s)" % r["seconds"],
                      "%.2f wake-ups a frame written (%d wake-ups, %d frames)" % (
                          per_frame, r["wakeups"], r["frames"]),
                      "<= 1.5 wake-ups a frame", per_frame <= 1.5)
        if r["kind"] == "countdown":
            table.add("Answer countdown (20 steps, 380 ticks)",
                      "%.1f ms, %+.3f ms off" % (r["elapsed_ms"], r["error_ms"]), "within 5 ms",
                      abs(r["error_ms"]) < 5)

    out, _ = sdl_game.communicate()
    if sdl_game.returncode != 0:
        raise subprocess.CalledProcessError(sdl_game.returncode, sdl_game.args)
    found += [json.loads(line) for line in out.splitlines() if line.startswith("{")]

    # ---- Simulation ----
    simulation = os.path.join(bench, "bench_simulation")
    if os.path.exists(simulation):
        print("Timing the simulation...", file=sys.stderr, flush=True)
        out = subprocess.run([simulation, "--benchmark_format=json"], check=True,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        for b in json.loads(out)["benchmarks"]:
            unit = {"ms": 1e3, "us": 1e6, "ns": 1e9}[b["time_unit"]]
            cpu_ms = b["cpu_time"] / unit * 1e3
            name = b["name"].split("/")[0]
            if name == "BM_FourPlayerGame":
                table.add("Simulation: a four-player game of 40 turns (headless)",
                          "%.2f ms CPU (%d waits)" % (cpu_ms, b.get("waits", 0)), "< 5 ms CPU",
                          cpu_ms < 5)
            elif name == "BM_ReplayFourPlayerGame":
                table.add("Replay: the record of a four-player game of ten rounds (headless)",
                          "%.2f ms CPU" % cpu_ms, "< 200 ms CPU", cpu_ms < 200)
                size = b.get("record_bytes", 0)
                table.add("Record of that game", "%.1f KB" % (size / 1000), "< 8 KB",
                          0 < size < 8000)
            elif name == "BM_ShuffleFullBank":
                table.add("Simulation: shuffle of a 600-question bank", "%.1f us CPU" % (cpu_ms * 1e3),
                          "-", None)
            elif name == "BM_RenderAndDiffFrame":
                table.add("Terminal host: render and diff one frame", "%.1f us CPU" % (cpu_ms * 1e3),
                          "-", None)
    else:
        table.add("Simulation", "not built (Google Benchmark missing)", "< 5 ms CPU", False)

    # ---- The question bank tool: the Open Trivia Database import beside a plain JSON parse ----
    bank_import = os.path.join(bench, "bench_bank_import")
    if os.path.exists(bank_import):
        print("Timing the Open Trivia Database import...", file=sys.stderr, flush=True)
        out = subprocess.run([bank_import, "--benchmark_format=json", "--benchmark_repetitions=5",
                              "--benchmark_report_aggregates_only=true"], check=True,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        medians = {b["run_name"]: b for b in json.loads(out)["benchmarks"]
                   if b.get("aggregate_name") == "median"}
        floor, whole = medians.get("BM_PlainJsonParse"), medians.get("BM_OpenTdbImport")
        if floor and whole:
            ratio = whole["cpu_time"] / floor["cpu_time"]
            table.add("quillmar-bank import-opentdb, %d results (%.1f MB)" % (
                          floor["results"], floor["bytes"] / 1e6),
                      "%.1f ms CPU, %.2fx a plain JSON parse of it (%.1f ms)" % (
                          whole["cpu_time"], ratio, floor["cpu_time"]),
                      "<= 1.5x the parse", ratio <= 1.5)
    else:
        table.add("quillmar-bank import-opentdb", "not built (Google Benchmark missing)",
                  "<= 1.5x the parse", False)

    for r in found:
        if r["kind"] == "startup":
            table.add("Start-up to the title screen, %s (%d runs)" % (r["label"], r["runs"]),
                      "median %.1f ms, p90 %.1f ms, max %.1f ms" % (r["median_ms"], r["p90_ms"], r["max_ms"]),
                      "< 20 ms", r["p90_ms"] < 20)
    for r in found:
        if r["kind"] == "memory":
            limit = 40 if "SDL2" in r["label"] else 8
            table.add("Peak resident size during a game, %s" % r["label"],
                      "%.1f MB" % (r["peak_kb"] / 1024), "< %d MB" % limit, r["peak_kb"] / 1024 < limit)

    with open("/proc/loadavg") as f:
        load_after = f.read().split()[0]
    print()
    print(table.text())
    print("\nLoad average %s before, %s after; %d cores." % (load_before, load_after, os.cpu_count()))
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(table.markdown() + "\n")
    return 0 if all(r[3] != "FAIL" for r in table.rows) else 1


if __name__ == "__main__":
    sys.exit(main())
