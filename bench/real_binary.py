"""Drives the real quillmar and quillmar-probe on a pseudo-terminal of 80 x 25, the way a player at
a terminal would, and measures them from outside: CPU time and wake-ups from /proc, the time from a
key to the first byte of the answer, bytes and write() calls on the way to the terminal, the time
from exec to the title screen, and the peak resident size. Prints one JSON object per line.

    real_binary.py BUILD_DIR [startup] [session] [sdl] [probe] [timed]
"""

import fcntl
import json
import math
import os
import platform
import pty
import select
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vt  # noqa: E402

F2 = b"\x1bOQ"
ENTER = b"\r"
BACKSPACE = b"\x7f"
BANK_SIZE = 600
# The number of the ppoll system call, in which the terminal host sleeps until a key.
SYS_PPOLL = {"x86_64": 271, "aarch64": 73}.get(platform.machine())
# The probe's tone after a key: two ticks at most, and a margin.
PROBE_TONE_S = 2 * 65536 / 1193182 + 0.04


def bank_bytes(count):
    """A bank whose every answer is A, so that the scripted player is always right."""
    out = bytearray(struct.pack("<h", count))
    for n in range(1, count + 1):
        for line in ("Which team won the league in year %d" % n, "after losing its first three",
                     "games of the season at home?"):
            out += line.encode("ascii").ljust(36)[:36]
        for letter in "ABCD":
            out += ("Team %d%s" % (n, letter)).encode("ascii").ljust(24)
        out += b"A"
    return bytes(out)


def game_folder(build):
    folder = tempfile.mkdtemp(prefix="quillmar-bench-")
    subprocess.run([os.path.join(build, "tools/quillmar-install/quillmar-install"), "--quiet",
                    "--reset", "--data", os.path.join(build, "data"), folder], check=True)
    with open(os.path.join(folder, "QUILLMAR.ANS"), "wb") as f:
        f.write(bank_bytes(BANK_SIZE))
    return folder


def percentile(values, q):
    """The smallest value that at least a share `q` of the values do not exceed."""
    ordered = sorted(values)
    return ordered[max(0, min(len(ordered) - 1, math.ceil(q * len(ordered)) - 1))]


class ProcStats:
    """CPU time, wake-ups and output of a process, summed over its threads."""

    def __init__(self, pid):
        self.time = time.monotonic()
        self.run_ns = 0
        self.slices = 0
        self.voluntary = 0
        self.involuntary = 0
        self.write_calls = 0
        self.write_bytes = 0
        self.peak_kb = 0
        task = "/proc/%d/task" % pid
        for tid in os.listdir(task):
            try:
                with open("%s/%s/schedstat" % (task, tid)) as f:
                    run, _, slices = (int(v) for v in f.read().split())
                self.run_ns += run
                self.slices += slices
                with open("%s/%s/status" % (task, tid)) as f:
                    for line in f:
                        if line.startswith("voluntary_ctxt_switches:"):
                            self.voluntary += int(line.split()[1])
                        elif line.startswith("nonvoluntary_ctxt_switches:"):
                            self.involuntary += int(line.split()[1])
            except (FileNotFoundError, ProcessLookupError):
                pass  # a thread that has just ended
        with open("/proc/%d/io" % pid) as f:
            for line in f:
                key, value = line.split()
                if key == "syscw:":
                    self.write_calls = int(value)
                elif key == "wchar:":
                    self.write_bytes = int(value)
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    self.peak_kb = int(line.split()[1])


class Stall(Exception):
    pass


class Terminal:
    """A program on the slave side of a pty; this side reads everything it writes."""

    def __init__(self, argv, folder, environment):
        env = dict(os.environ)
        for name in ("QUILLMAR_AUDIO", "NO_COLOR", "QUILLMAR_LOG", "ESCDELAY"):
            env.pop(name, None)
        env.update({"TERM": "xterm-256color", "LC_ALL": "C.UTF-8", "QUILLMAR_DIR": folder})
        env.update(environment)
        self.screen = vt.Screen()
        self.received = 0
        self.reads = []  # (monotonic ns, bytes) of every read
        self.exec_ns = time.monotonic_ns()
        pid, fd = pty.fork()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
                os.chdir(folder)
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        self.pid = pid
        self.fd = fd
        self.status = None

    # ---- Reading ----

    def _read(self):
        try:
            data = os.read(self.fd, 1 << 16)
        except OSError:
            data = b""
        if not data:
            self._reap()
            raise Stall("the program has ended\n" + self.screen.text())
        now = time.monotonic_ns()
        if b"\x1b[c" in data:
            os.write(self.fd, b"\x1b[?62;22c")  # what the terminal is, as a VT220-like one answers
        self.received += len(data)
        self.reads.append((now, len(data)))
        self.screen.feed(data)
        return now

    def pump(self, seconds):
        """Reads for `seconds`, sleeping in poll meanwhile."""
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            if select.select([self.fd], [], [], left)[0]:
                self._read()

    def quiet(self, seconds, longest=5.0):
        """Reads until nothing has come for `seconds` (or `longest` has passed: a blinking
        cell never stops)."""
        end = time.monotonic() + longest
        while time.monotonic() < end and select.select([self.fd], [], [], seconds)[0]:
            self._read()

    def sleeping_for_key(self):
        """Whether the program sleeps until a key comes and nothing else (a ppoll without a
        timeout): its prompt's beep is over and the keys typed during it are thrown away."""
        try:
            with open("/proc/%d/syscall" % self.pid) as f:
                fields = f.read().split()
        except OSError:
            return False
        return SYS_PPOLL is not None and len(fields) >= 4 and fields[0] == str(SYS_PPOLL) and \
            fields[3] == "0x0"

    def settle(self, longest):
        """Reads what the program writes until it sleeps waiting for a key, or for `longest` where
        it never does (a prompt with a time limit, or a system where this cannot be seen)."""
        end = time.monotonic() + longest
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            if select.select([self.fd], [], [], min(left, 0.005))[0]:
                self._read()
            elif self.sleeping_for_key():
                return

    def wait_for(self, what, predicate, timeout=60.0):
        end = time.monotonic() + timeout
        while not predicate(self.screen):
            left = end - time.monotonic()
            if left <= 0:
                raise Stall("no %s after %.0f s; the screen:\n%s" % (what, timeout, self.screen.text()))
            if select.select([self.fd], [], [], min(left, 0.5))[0]:
                self._read()
        return time.monotonic_ns()

    def send(self, keys):
        os.write(self.fd, keys)

    def answer(self, keys, what, predicate, settle=0.6, tries=3):
        """Sends `keys` once the prompt has had time to finish its beep (a key typed during it is
        thrown away, as on the PC), again if the screen does not move on."""
        for attempt in range(tries):
            self.settle(settle)
            self.send(keys)
            try:
                return self.wait_for(what, predicate, timeout=3.0 if attempt + 1 < tries else 30.0)
            except Stall:
                if attempt + 1 == tries:
                    raise

    def key_to_first_byte(self, keys):
        """Milliseconds from writing `keys` to the first byte of the answer."""
        self.quiet(0.05)
        start = time.monotonic_ns()
        os.write(self.fd, keys)
        if not select.select([self.fd], [], [], 5.0)[0]:
            raise Stall("no answer to %r\n%s" % (keys, self.screen.text()))
        first = self._read()
        return (first - start) / 1e6

    # ---- The process ----

    def stats(self):
        return ProcStats(self.pid)

    def idle(self, seconds):
        """CPU use and wake-ups while the program waits at the screen it shows."""
        self.quiet(0.5, longest=1.0)
        before_bytes = self.received
        a = self.stats()
        self.pump(seconds)
        b = self.stats()
        span = b.time - a.time
        return {
            "cpu_percent": (b.run_ns - a.run_ns) / 1e9 / span * 100,
            "wakeups_per_s": (b.voluntary + b.involuntary - a.voluntary - a.involuntary) / span,
            "runs_per_s": (b.slices - a.slices) / span,
            "bytes_per_s": (self.received - before_bytes) / span,
            "seconds": span,
        }

    def _reap(self):
        if self.status is None:
            _, status = os.waitpid(self.pid, 0)
            self.status = status

    def end(self, timeout=10.0):
        """Waits for the program to end by itself (reading what it still writes)."""
        end = time.monotonic() + timeout
        while self.status is None and time.monotonic() < end:
            if select.select([self.fd], [], [], 0.2)[0]:
                try:
                    self._read()
                except Stall:
                    break
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
        if self.status is None:
            self.kill()
        os.close(self.fd)
        return os.waitstatus_to_exitcode(self.status)

    def kill(self):
        if self.status is None:
            os.kill(self.pid, signal.SIGTERM)
            _, self.status = os.waitpid(self.pid, 0)


def emit(record):
    print(json.dumps(record), flush=True)


def quillmar(build):
    return os.path.join(build, "apps/quillmar")


# ---- Start-up ----

def run_startup(build, runs=20):
    folder = game_folder(build)
    for label, environment in (("sound off", {"QUILLMAR_AUDIO": "off"}),
                               ("sound device (none here)", {})):
        times = []
        for _ in range(runs):
            t = Terminal([quillmar(build)], folder, environment)
            drawn = t.wait_for("title screen", lambda s: "F1 for help" in s.row(24))
            times.append((drawn - t.exec_ns) / 1e6)
            t.kill()
            os.close(t.fd)
        emit({"kind": "startup", "label": label, "runs": runs,
              "median_ms": statistics.median(times), "p90_ms": percentile(times, 0.9),
              "max_ms": max(times), "min_ms": min(times)})


# ---- A whole one-player game ----

def at_turn_prompt(name):
    return lambda s: (name + ", hit any key to start spinner.") in s.row(3)


def play_turn(t, name, record_key):
    """One turn from the turn prompt to the next prompt or the end of the game."""
    t.wait_for("turn prompt", at_turn_prompt(name))
    t.settle(0.6)
    record_key(t.key_to_first_byte(b" "))
    t.wait_for("spinner", lambda s: "Hit any key to stop spinner." in s.row(3))
    t.answer(b" ", "countdown bar", lambda s: s.char_at(22, 10) == "█" and s.char_at(3, 10) == "█",
             settle=0.3)
    t.send(b"a")
    t.wait_for("CORRECT", lambda s: "CORRECT" in s.row(3))


def run_session(build, sound_environment, label, measure=True):
    """A one-player game from the title to the farewell. With `measure`, the idle prompts, the keys
    and the terminal output are measured along the way; the peak resident size always is."""
    folder = game_folder(build)
    t = Terminal([quillmar(build)], folder, sound_environment)
    idle = {}
    t.wait_for("title screen", lambda s: "F1 for help" in s.row(24))
    if measure:
        idle["title screen"] = t.idle(10)
    t.answer(b"x", "sound question", lambda s: s.contains("Do you want the sound on (Y/N)?"))
    if measure:
        idle["sound question"] = t.idle(10)
    t.answer(b"y", "players question", lambda s: s.contains("How many players (1-4)?"))
    t.answer(b"1", "name editor", lambda s: s.contains("Player #1"))
    editor_keys = []
    if measure:
        idle["name editor"] = t.idle(10)
        for _ in range(50):
            editor_keys.append(t.key_to_first_byte(b"Q"))
            editor_keys.append(t.key_to_first_byte(BACKSPACE))
    t.answer(b"ABC" + ENTER, "turn prompt", at_turn_prompt("ABC"))
    prompt_keys = []
    if measure:
        for _ in range(100):
            t.settle(0.4)
            prompt_keys.append(t.key_to_first_byte(F2))
        # An even number of toggles: the sound is on again.
    t.quiet(0.3)
    spin_keys = []
    before = t.stats()
    received_before = t.received
    reads_before = len(t.reads)
    for _ in range(10):
        play_turn(t, "ABC", spin_keys.append)
    t.wait_for("play again prompt", lambda s: s.contains("Play again (Y/N)"))
    t.quiet(0.3)
    after = t.stats()
    game_reads = t.reads[reads_before:]
    received = t.received - received_before
    if measure:
        idle["end-of-game prompt"] = t.idle(10)
    peak_kb = t.stats().peak_kb
    t.answer(b"n", "exit prompt", lambda s: s.contains("Exit to DOS (Y/N)?"))
    t.settle(0.6)
    t.send(b"y")
    status = t.end(30)
    emit({"kind": "memory", "label": label, "peak_kb": peak_kb, "exit_status": status})
    if not measure:
        return
    for screen, figures in idle.items():
        emit(dict({"kind": "idle", "screen": screen}, **figures))
    # Bursts: reads less than 2 ms apart belong to one frame.
    bursts = 0
    last = None
    for at, _ in game_reads:
        if last is None or at - last > 2_000_000:
            bursts += 1
        last = at
    emit({"kind": "game_output", "bytes": after.write_bytes - before.write_bytes,
          "bytes_received": received,
          "write_calls": after.write_calls - before.write_calls, "bursts": bursts,
          "seconds": after.time - before.time})
    for where, samples in (("turn prompt (F2)", prompt_keys), ("turn prompt (spin)", spin_keys),
                           ("name editor", editor_keys)):
        emit({"kind": "key", "where": where, "samples": len(samples),
              "p50_ms": percentile(samples, 0.5), "p99_ms": percentile(samples, 0.99),
              "max_ms": max(samples)})


# ---- The timed states: the spinner and the countdown ----

TICKS_PER_S = 1193182 / 65536


def syscalls_per_tick(pid, seconds):
    """System calls of every thread over `seconds`, counted by strace attached from outside, per
    tick of the PC clock; None where strace cannot attach."""
    out = tempfile.NamedTemporaryFile(prefix="quillmar-strace-", delete=False)
    out.close()
    try:
        tracer = subprocess.Popen(["strace", "-f", "-c", "-q", "-o", out.name, "-p", str(pid)],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError:
        return None
    return tracer, out.name, seconds


def finish_syscalls(started, pump):
    if started is None:
        return None
    tracer, path, seconds = started
    pump(seconds)
    tracer.send_signal(signal.SIGINT)
    tracer.wait(10)
    calls = {}
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
                calls[fields[-1]] = int(fields[3])
    os.unlink(path)
    if not calls:
        return None
    return {"per_tick": sum(calls.values()) / (seconds * TICKS_PER_S),
            "by_call": dict(sorted(calls.items(), key=lambda kv: -kv[1]))}


def add_syscalls(t, figures, trace_seconds):
    """The system calls per tick over `trace_seconds`, added to `figures`."""
    traced = finish_syscalls(syscalls_per_tick(t.pid, trace_seconds), t.pump)
    figures["syscalls_per_tick"] = None if traced is None else traced["per_tick"]
    figures["syscalls"] = None if traced is None else traced["by_call"]
    return figures


def countdown_started(s):
    return s.char_at(22, 10) == "█" and s.char_at(3, 10) == "█"


def idle_together(terminals, seconds):
    """What `idle` gives, for programs measured over the same span, reading all their output."""
    before = [(t.stats(), t.received) for t in terminals]
    end = time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            break
        for fd in select.select([t.fd for t in terminals], [], [], left)[0]:
            next(t for t in terminals if t.fd == fd)._read()
    figures = []
    for t, (a, received) in zip(terminals, before):
        b = t.stats()
        span = b.time - a.time
        figures.append({
            "cpu_percent": (b.run_ns - a.run_ns) / 1e9 / span * 100,
            "wakeups_per_s": (b.voluntary + b.involuntary - a.voluntary - a.involuntary) / span,
            "runs_per_s": (b.slices - a.slices) / span,
            "bytes_per_s": (t.received - received) / span,
            "seconds": span,
        })
    return figures


def floor_program(build, seconds, ticks_per_wake=1, step_bytes=0):
    return Terminal([os.path.join(build, "bench", "bench_tick_floor"), str(seconds),
                     str(ticks_per_wake), str(step_bytes)], tempfile.gettempdir(), {})


def run_timed(build):
    folder = game_folder(build)
    t = Terminal([quillmar(build), "NOSOUND", "P:ABC"], folder, {"QUILLMAR_AUDIO": "off"})
    t.wait_for("title screen", lambda s: "F1 for help" in s.row(24))
    t.answer(b"x", "turn prompt", at_turn_prompt("ABC"))
    # The spinner spinning, then the countdown with no key.
    t.answer(b" ", "spinner", lambda s: "Hit any key to stop spinner." in s.row(3))
    # Beside it, over the same ten seconds, what the spinner cannot do without: a program that
    # wakes every two ticks and writes as many bytes as a spinner step.
    t.pump(0.5)
    received = t.received
    t.pump(2.0)
    step_bytes = round((t.received - received) / (2.0 * TICKS_PER_S / 2))
    floor = floor_program(build, 14, 2, step_bytes)
    idle_together([t, floor], 1.0)
    spinner, step_floor = idle_together([t, floor], 10)
    floor.kill()
    os.close(floor.fd)
    add_syscalls(t, spinner, 3)
    emit(dict({"kind": "timed", "state": "spinner spinning"}, **spinner))
    emit(dict({"kind": "floor", "label": "spinner step", "ticks_per_wake": 2,
               "step_bytes": step_bytes}, **step_floor))
    t.send(b" ")
    t.wait_for("countdown bar", countdown_started)
    # Beside the countdown, over the same ten seconds, a program that only wakes every tick.
    floor = floor_program(build, 13, 1, 0)
    idle_together([t, floor], 1.0)
    countdown, tick_floor = idle_together([t, floor], 10)
    floor.kill()
    os.close(floor.fd)
    add_syscalls(t, countdown, 3)
    emit(dict({"kind": "floor", "label": "tick", "ticks_per_wake": 1, "step_bytes": 0},
              **tick_floor))
    emit(dict({"kind": "timed", "state": "answer countdown, no key"}, **countdown))
    # The rest of the countdown measures nothing: a wrong answer ends it as the time-out would.
    t.send(b"b")
    t.wait_for("F5 offer", lambda s: s.contains("F5 for correct answer"), timeout=30)
    t.answer(b" ", "turn prompt", at_turn_prompt("ABC"))

    # Whole turns, from the key that starts the spinner to the next prompt.
    for label, answer_at in (("answered in the fourth second", 3.5), ("timed out", None)):
        t.wait_for("turn prompt", at_turn_prompt("ABC"))
        t.settle(0.6)
        t.quiet(0.1)
        before = t.stats()
        received = t.received
        t.send(b" ")
        t.wait_for("spinner", lambda s: "Hit any key to stop spinner." in s.row(3))
        t.pump(1.0)
        t.send(b" ")
        started = t.wait_for("countdown bar", countdown_started)
        if answer_at is None:
            t.wait_for("F5 offer", lambda s: s.contains("F5 for correct answer"), timeout=30)
        else:
            t.pump(max(0.0, answer_at - (time.monotonic_ns() - started) / 1e9))
            t.send(b"a")
            t.wait_for("next turn prompt",
                       lambda s: "CORRECT" not in s.row(3) and at_turn_prompt("ABC")(s),
                       timeout=30)
        after = t.stats()
        span = after.time - before.time
        emit({"kind": "turn", "label": label, "seconds": span,
              "cpu_percent": (after.run_ns - before.run_ns) / 1e9 / span * 100,
              "wakeups_per_s": (after.voluntary + after.involuntary - before.voluntary -
                                before.involuntary) / span,
              "bytes": t.received - received, "write_calls": after.write_calls - before.write_calls})
        if answer_at is None:
            t.answer(b" ", "turn prompt", at_turn_prompt("ABC"))
    t.kill()
    os.close(t.fd)


# ---- The probe ----

def run_probe(build):
    folder = game_folder(build)
    t = Terminal([os.path.join(build, "apps/quillmar-probe")], folder,
                 {"QUILLMAR_AUDIO": "off"})
    t.wait_for("probe", lambda s: "press a key" in s.row(22))
    figures = t.idle(10)
    samples = []
    for k in range(100):
        t.pump(PROBE_TONE_S)  # the tone of the key before has ended
        samples.append(t.key_to_first_byte(b"abcdefghij"[k % 10:k % 10 + 1]))
    t.send(b"\x18")
    t.end(10)
    emit(dict({"kind": "idle", "screen": "probe (blinking cell)"}, **figures))
    emit({"kind": "key", "where": "probe", "samples": len(samples),
          "p50_ms": percentile(samples, 0.5), "p99_ms": percentile(samples, 0.99),
          "max_ms": max(samples)})


def main():
    build = os.path.abspath(sys.argv[1])
    parts = sys.argv[2:] or ["startup", "session", "sdl", "probe"]
    for part in parts:
        if part == "startup":
            run_startup(build)
        elif part == "session":
            run_session(build, {"QUILLMAR_AUDIO": "off"}, "without sound output")
        elif part == "sdl":
            run_session(build, {"SDL_AUDIODRIVER": "dummy"}, "with the SDL2 speaker", measure=False)
        elif part == "probe":
            run_probe(build)
        elif part == "timed":
            run_timed(build)
        else:
            sys.exit("real_binary.py: unknown part " + part)


if __name__ == "__main__":
    main()
