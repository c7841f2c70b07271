"""Whole-process timing for the shell benches: commands run alternated, each several times,
and the median wall-clock time and peak resident memory of each are reported. A command
that fails stops the bench with its output. The peak memory comes from GNU time (the
`time` package), which starts the command from a small process of its own."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

GNU_TIME = "/usr/bin/time"
if not os.access(GNU_TIME, os.X_OK):
    sys.exit("missing: %s (scripts/setup-packages.sh)" % GNU_TIME)


class Timed:
    def __init__(self, name, command, before=None, shell=False, lines_at_least=None):
        self.name = name
        self.command = command
        self.before = before  # called before every run (removes an output, ...)
        self.shell = shell
        self.lines_at_least = lines_at_least
        self.seconds = []
        self.peak_kib = []

    def run_once(self):
        if self.before:
            self.before()
        command = ["sh", "-c", self.command] if self.shell else list(self.command)
        with tempfile.NamedTemporaryFile("r") as peak:
            start = time.perf_counter()
            process = subprocess.Popen([GNU_TIME, "-f", "%M", "-o", peak.name] + command,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            lines = 0
            for _ in process.stdout:
                lines += 1
            error = process.stderr.read()
            process.wait()
            elapsed = time.perf_counter() - start
            if process.returncode != 0:
                sys.exit("%s failed (%d): %s" % (self.name, process.returncode,
                                                 error.decode(errors="replace")[-2000:]))
            peak_kib = int(peak.read().split()[-1])
        if self.lines_at_least is not None and lines < self.lines_at_least:
            sys.exit("%s printed %d lines, fewer than %d" % (self.name, lines,
                                                             self.lines_at_least))
        self.seconds.append(elapsed)
        self.peak_kib.append(peak_kib)

    @property
    def median(self):
        return statistics.median(self.seconds)

    @property
    def peak_mib(self):
        return max(self.peak_kib) / 1024


def removing(*paths):
    """A `before` step that removes the given files where they exist (the outputs of the
    run before)."""
    def remove():
        for path in paths:
            if os.path.exists(path):
                os.remove(path)
    return remove


def bytes_read(command):
    """The bytes a command read from files in all (its rchar), read while it waits to be
    reaped, after its last read."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)
    with open("/proc/%d/io" % process.pid) as io:
        rchar = next(int(line.split()[1]) for line in io if line.startswith("rchar:"))
    process.wait()
    return rchar


def measure(timed, runs):
    """Runs every command once per round, `runs` rounds, so that the machine's state
    changes alike for all of them."""
    if runs < 5:
        sys.exit("at least 5 runs are needed for a median")
    for _ in range(runs):
        for entry in timed:
            entry.run_once()
    for entry in timed:
        print("  %-42s %8.3f s  %8.1f MiB peak" % (entry.name, entry.median, entry.peak_mib))


def ratio(numerator, denominator):
    return numerator.median / denominator.median


def report_ratio(label, value, goal=None, lower_is_better=True):
    text = "  ratio %-40s %6.2f" % (label, value)
    if goal is not None:
        met = value <= goal if lower_is_better else value >= goal
        text += "  (goal %s %.2f: %s)" % ("<=" if lower_is_better else ">=", goal,
                                          "met" if met else "missed by %.0f%%" %
                                          (100 * (value / goal - 1)))
    print(text)
