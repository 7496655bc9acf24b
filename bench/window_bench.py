"""The window host under Xvfb: start-up to the first picture, idle CPU and wake-ups at prompts with
and without a blinking cursor, key to presented picture, peak memory. Prints one JSON object per
table row (figure, measured, goal, passed) for run_bench.py.

    window_bench.py BUILD_DIR

The game runs with QUILLMAR_WINDOW_TRACE, which logs every present with its CLOCK_MONOTONIC time
(the clock time.monotonic_ns reads) and says when the game waits for a key alone."""

import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

STARTUP_RUNS = 10
IDLE_SECONDS = 10
KEY_SAMPLES = 60
LIMIT = 30  # seconds for any screen to show


def row(figure, measured, goal, passed):
    print(json.dumps({"figure": figure, "measured": measured, "goal": goal, "passed": passed}),
          flush=True)


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen",
                             "0", "1280x1024x24"], pass_fds=(write_end,),
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + LIMIT
    while b"\n" not in number and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], 0.2)
        if ready:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    if b"\n" not in number:
        xvfb.kill()
        return None, None
    return xvfb, ":" + number.decode().strip()


class Game:
    def __init__(self, build, folder, display, trace):
        self.trace = trace
        self.display = display
        if trace:
            os.makedirs(trace, exist_ok=True)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("QUILLMAR_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(DISPLAY=display, QUILLMAR_HOST="window", QUILLMAR_AUDIO="off",
                   QUILLMAR_DIR=folder)
        if trace:
            env["QUILLMAR_WINDOW_TRACE"] = trace
        self.started = time.monotonic_ns()
        self.process = subprocess.Popen([os.path.join(build, "apps", "quillmar")], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def presents(self):
        """(number, monotonic ns) of every present so far."""
        if not self.trace:
            return []
        try:
            with open(os.path.join(self.trace, "presents.log")) as f:
                return [(int(w[1]), int(w[2])) for w in (line.split() for line in f) if len(w) >= 3]
        except FileNotFoundError:
            return []

    def screen(self):
        try:
            with open(os.path.join(self.trace, "screen"), "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return None
        return data if len(data) == 4011 else None

    def row_text(self, row):
        data = self.screen()
        if data is None:
            return ""
        start = (row - 1) * 160
        return bytes(data[start:start + 160:2]).decode("cp437")

    def wait(self, done, key_only=False):
        deadline = time.monotonic() + LIMIT
        while time.monotonic() < deadline:
            if done() and (not key_only or os.path.exists(os.path.join(self.trace, "waiting-for-key"))):
                return True
            if self.process.poll() is not None:
                return False
            time.sleep(0.005)
        return False

    def key(self, *names):
        subprocess.run(["xdotool", "key", "--delay", "20"] + list(names), check=True,
                       env=dict(os.environ, DISPLAY=self.display))

    def key_now(self, name):
        """One key with no delay between its press and release (the press is what counts)."""
        subprocess.run(["xdotool", "key", "--delay", "0", name], check=True,
                       env=dict(os.environ, DISPLAY=self.display))

    def focus(self):
        window = subprocess.run(["xdotool", "search", "--name", "^Quillmar$"], text=True,
                                stdout=subprocess.PIPE, env=dict(os.environ, DISPLAY=self.display)
                                ).stdout.split()
        if window:
            subprocess.run(["xdotool", "mousemove", "--window", window[0], "5", "5", "windowfocus",
                            "--sync", window[0]], env=dict(os.environ, DISPLAY=self.display))

    def cpu_seconds(self):
        """CPU time of every thread, from the scheduler's own count (nanoseconds)."""
        total = 0
        for task in os.listdir("/proc/%d/task" % self.process.pid):
            with open("/proc/%d/task/%s/schedstat" % (self.process.pid, task)) as f:
                total += int(f.read().split()[0])
        return total / 1e9

    def status(self, name):
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith(name + ":"):
                    return int(line.split()[1])
        return 0

    def wakeups(self):
        """Times the process went to sleep and woke, over all its threads."""
        total = 0
        for task in os.listdir("/proc/%d/task" % self.process.pid):
            with open("/proc/%d/task/%s/status" % (self.process.pid, task)) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
        return total

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def measure_idle(game, seconds):
    cpu0, wake0, presents0, t0 = game.cpu_seconds(), game.wakeups(), len(game.presents()), time.monotonic()
    time.sleep(seconds)
    cpu1, wake1, presents1, t1 = game.cpu_seconds(), game.wakeups(), len(game.presents()), time.monotonic()
    elapsed = t1 - t0
    return (cpu1 - cpu0) / elapsed * 100, (wake1 - wake0) / elapsed, (presents1 - presents0) / elapsed


def idle(game, label, seconds, goal_wakeups, cpu_limit=0.2, cpu_goal="< 0.2%"):
    cpu, wakeups, presents = measure_idle(game, seconds)
    pictures = ", %.1f pictures/s" % presents if game.trace else ""
    row("Window: idle at %s (%d s)" % (label, seconds),
        "%.3f%% CPU, %.1f wake-ups/s%s" % (cpu, wakeups, pictures),
        "%s, %s" % (cpu_goal, goal_wakeups[0]), cpu < cpu_limit and goal_wakeups[1](wakeups))


def cpu_of(pid):
    """CPU seconds of every thread of a process, from the scheduler's own count."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
            total += int(f.read().split()[0])
    return total / 1e9


def spinner_beside_floor(build, folder, work, seconds):
    """The spinner spinning in the window, and the SDL2 floor blinking one cell, at the same time,
    each on an X display of its own: CPU of the program and its X server against the floor's and
    its X server's, and the game's wake-ups against the steps it showed."""
    floor_program = os.path.join(build, "bench", "bench_window_floor")
    if not os.path.exists(floor_program):
        row("Window: the spinner beside its floor", "not measured (no bench_window_floor)", "-", None)
        return
    servers = [start_xvfb(), start_xvfb()]
    if any(x is None for x, _ in servers):
        for x, _ in servers:
            if x is not None:
                x.kill()
        row("Window: the spinner beside its floor", "not measured (Xvfb did not start)", "-", None)
        return
    (game_x, game_display), (floor_x, floor_display) = servers
    game = Game(build, folder, game_display, os.path.join(work, "spinner"))
    floor = None
    try:
        ok = game.wait(lambda: "Press any key" in game.row_text(24), key_only=True)
        game.focus()
        game.key("space")
        ok = ok and game.wait(lambda: "Do you want the sound on" in game.row_text(3), key_only=True)
        game.key("n")
        ok = ok and game.wait(lambda: "How many players" in game.row_text(3), key_only=True)
        game.key("1")
        ok = ok and game.wait(lambda: "Player #1" in game.row_text(3), key_only=True)
        game.key("a", "Return")
        ok = ok and game.wait(lambda: "hit any key to start spinner" in game.row_text(3),
                              key_only=True)
        game.key("space")
        ok = ok and game.wait(lambda: "Hit any key to stop spinner" in game.row_text(3))
        if not ok:
            row("Window: the spinner beside its floor", "not measured (the spinner never came)", "-",
                False)
            return
        floor = Floor(build, floor_display, seconds + 5)
        subprocess.run(["xdotool", "search", "--sync", "--name", "^Quillmar floor$"],
                       stdout=subprocess.DEVNULL, timeout=LIMIT,
                       env=dict(os.environ, DISPLAY=floor_display))
        time.sleep(1)
        # While measured the trace writes nothing; the number of the first present after tells
        # how many steps were shown.
        quiet = os.path.join(game.trace, "quiet")
        first = game.presents()[-1]
        open(quiet, "w").close()
        pids = [game.process.pid, game_x.pid, floor.process.pid, floor_x.pid]
        cpu0 = [cpu_of(p) for p in pids]
        wake0, floor_wake0, t0 = game.wakeups(), floor.wakeups(), time.monotonic()
        time.sleep(seconds)
        cpu1 = [cpu_of(p) for p in pids]
        wake1, floor_wake1, t1 = game.wakeups(), floor.wakeups(), time.monotonic()
        os.remove(quiet)
        game.wait(lambda: game.presents()[-1][0] > first[0] + 1)
        last = game.presents()[-1]
        if floor.process.poll() is not None or game.process.poll() is not None:
            row("Window: the spinner beside its floor", "not measured (a program ended)", "-", False)
            return
        elapsed = t1 - t0
        cpu = [(b - a) / elapsed * 100 for a, b in zip(cpu0, cpu1)]
        ours, floors = cpu[0] + cpu[1], cpu[2] + cpu[3]
        steps = (last[0] - first[0]) / ((last[1] - first[1]) / 1e9)
        wakeups = (wake1 - wake0) / elapsed
        ratio = ours / floors if floors > 0 else float("inf")
        per_step = wakeups / steps if steps > 0 else float("inf")
        # SDL waits for the X server's answer to every picture it sends, so a picture costs the
        # floor two wake-ups: the spinner's step is held to 1.2 times what the floor pays a picture
        # (the VGA cursor's 8.75 a second).
        floor_per_picture = (floor_wake1 - floor_wake0) / elapsed / 8.75
        row("Window: the spinner spinning, beside its floor on another display (%d s)" % seconds,
            "game %.3f%% + X %.3f%%, floor %.3f%% + X %.3f%%: %.2fx; %.1f wake-ups/s for %.1f "
            "steps/s (%.2f a step, the floor %.2f a picture)" % (
                cpu[0], cpu[1], cpu[2], cpu[3], ratio, wakeups, steps, per_step, floor_per_picture),
            "<= 1.5x the floor's CPU, <= 1.2x its wake-ups a picture",
            ratio <= 1.5 and per_step <= 1.2 * floor_per_picture)
    finally:
        game.stop()
        if floor is not None:
            floor.stop()
        for x, _ in servers:
            x.send_signal(signal.SIGTERM)
            x.wait()


class Floor:
    """bench_window_floor, measured as the game is."""

    def __init__(self, build, display, seconds):
        env = dict(os.environ, DISPLAY=display)
        env.pop("WAYLAND_DISPLAY", None)
        self.process = subprocess.Popen([os.path.join(build, "bench", "bench_window_floor"),
                                         str(seconds)], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.trace = None

    cpu_seconds = Game.cpu_seconds
    wakeups = Game.wakeups

    def presents(self):
        return []

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def title_beside_floor(build, folder, display, seconds):
    """The title with its cursor blinking, without the trace (whose files would be most of the
    cost), beside the least an SDL2 window spends on a blinking cursor, on an X display of its
    own, over the same seconds. Each blink wakes the wait, and SDL waits for the X server's answer
    to every picture: the floor program shows what that costs on this machine."""
    floor_program = os.path.exists(os.path.join(build, "bench", "bench_window_floor"))
    floor_x, floor_display = start_xvfb() if floor_program else (None, None)
    game = Game(build, folder, display, None)
    floor = Floor(build, floor_display, seconds + 5) if floor_x is not None else None
    try:
        for shown, name in ((display, "^Quillmar$"), (floor_display, "^Quillmar floor$")):
            if shown is not None:
                subprocess.run(["xdotool", "search", "--sync", "--name", name],
                               stdout=subprocess.DEVNULL, timeout=LIMIT,
                               env=dict(os.environ, DISPLAY=shown))
        time.sleep(1)
        measured = [p for p in (game, floor) if p is not None]
        before = [(p.cpu_seconds(), p.wakeups()) for p in measured]
        t0 = time.monotonic()
        time.sleep(seconds)
        after = [(p.cpu_seconds(), p.wakeups()) for p in measured]
        elapsed = time.monotonic() - t0
        figures = [((c1 - c0) / elapsed * 100, (w1 - w0) / elapsed)
                   for (c0, w0), (c1, w1) in zip(before, after)]
        ended = any(p.process.poll() is not None for p in measured)
    finally:
        game.stop()
        if floor is not None:
            floor.stop()
        if floor_x is not None:
            floor_x.send_signal(signal.SIGTERM)
            floor_x.wait()
    if ended:
        row("Window: idle at the title, cursor blinking", "not measured (a program ended)", "-",
            False)
        return
    cpu, wakeups = figures[0]
    # A blink is one wake-up of the wait and one wait for the X server's reply to the picture:
    # 8.75 blinks a second make about 17.5 sleeps.
    if floor is None:
        row("Window: idle at the title, cursor blinking (%d s)" % seconds,
            "%.3f%% CPU, %.1f wake-ups/s" % (cpu, wakeups),
            "< 0.2%, <= 18 wake-ups/s (8.75 blinks)", cpu < 0.2 and wakeups <= 18)
        return
    floor_cpu, floor_wakeups = figures[1]
    row("Window floor: an SDL2 window that only blinks one cell, beside the title (%d s)" % seconds,
        "%.3f%% CPU, %.1f wake-ups/s" % (floor_cpu, floor_wakeups), "-", None)
    row("Window: idle at the title, cursor blinking (%d s)" % seconds,
        "%.3f%% CPU, %.1f wake-ups/s" % (cpu, wakeups),
        "< its floor + 0.05%, <= 18 wake-ups/s (8.75 blinks)",
        cpu < floor_cpu + 0.05 and wakeups <= 18)


def main():
    build = os.path.abspath(sys.argv[1])
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            row("Window host", "not measured (%s missing)" % tool, "-", None)
            return 0
    game_program = os.path.join(build, "apps", "quillmar")
    install = os.path.join(build, "tools", "quillmar-install", "quillmar-install")
    xvfb, display = start_xvfb()
    if xvfb is None:
        row("Window host", "not measured (Xvfb did not start)", "-", None)
        return 0
    work = tempfile.mkdtemp(prefix="quillmar-window-bench-")
    try:
        folder = os.path.join(work, "play")
        subprocess.run([install, folder], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        if not os.path.exists(os.path.join(folder, "QUILLMAR.ANS")):
            row("Window host", "not measured (the build has no question bank)", "-", False)
            return 0

        # Start-up: from the program's start to its first presented picture.
        startups = []
        for run in range(STARTUP_RUNS):
            game = Game(build, folder, display, os.path.join(work, "start%d" % run))
            if not game.wait(lambda: game.presents()):
                game.stop()
                row("Window: start-up to the first picture", "no window came", "< 100 ms", False)
                return 0
            startups.append((game.presents()[0][1] - game.started) / 1e6)
            game.stop()
        row("Window: start-up to the first picture (%d runs)" % STARTUP_RUNS,
            "median %.1f ms, p90 %.1f ms, max %.1f ms" % (
                percentile(startups, 50), percentile(startups, 90), max(startups)),
            "< 100 ms", percentile(startups, 90) < 100)

        title_beside_floor(build, folder, display, IDLE_SECONDS)

        game = Game(build, folder, display, os.path.join(work, "game"))
        try:
            ok = game.wait(lambda: "Press any key" in game.row_text(24), key_only=True)
            game.focus()
            game.key("space")
            ok = ok and game.wait(lambda: "Do you want the sound on" in game.row_text(3), key_only=True)
            if not ok:
                row("Window host", "not measured (the sound question never came)", "-", False)
                return 0
            game.key("n")
            game.wait(lambda: "How many players" in game.row_text(3), key_only=True)
            game.key("1")
            game.wait(lambda: "Player #1" in game.row_text(3))

            # Key to presented picture: a letter, then Backspace, each a change of the name.
            latencies = []
            for i in range(KEY_SAMPLES):
                before = game.screen()[:4000]
                t0 = time.monotonic_ns()
                game.key_now("b" if i % 2 == 0 else "BackSpace")
                if not game.wait(lambda: (game.screen() or before)[:4000] != before):
                    break
                number = int.from_bytes(game.screen()[4007:4011], "little")
                # The log line of a present is written just after its screen file.
                times = []
                settle = time.monotonic() + 1.0
                while not times and time.monotonic() < settle:
                    times = [t for n, t in game.presents() if n == number]
                    if not times:
                        time.sleep(0.002)
                if times:
                    latencies.append((times[0] - t0) / 1e6)
            if latencies:
                row("Window: key to presented picture, xdotool under Xvfb (%d keys)" % len(latencies),
                    "p50 %.2f ms, p99 %.2f ms, max %.2f ms" % (
                        percentile(latencies, 50), percentile(latencies, 99), max(latencies)),
                    "p99 < 10 ms", percentile(latencies, 99) < 10)
            game.key("a", "Return")
            if game.wait(lambda: "hit any key to start spinner" in game.row_text(3), key_only=True):
                time.sleep(0.5)  # the last blink of the editor's cursor is over
                idle(game, "the turn prompt, nothing blinking", IDLE_SECONDS,
                     ("0 wake-ups", lambda w: w == 0))
            row("Window: peak resident size (to the first turn)",
                "%.1f MB" % (game.status("VmHWM") / 1024), "< 40 MB",
                game.status("VmHWM") / 1024 < 40)
        finally:
            game.stop()
        spinner_beside_floor(build, folder, work, IDLE_SECONDS)
    finally:
        xvfb.send_signal(signal.SIGTERM)
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
