"""What backtrail-cluster's workers run: the scanner, on the files given and on
results to merge, and the stop of a run's scanners.

These functions travel to the workers by value (see backtrail_cluster.py), so
a worker needs Dask and backtrail-scan but not this program.
"""
from __future__ import annotations

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import types
from typing import Any, Sequence

PROG = "backtrail-cluster"
SCANNER = "backtrail-scan"
EXIT_FILES, EXIT_USAGE, EXIT_STOPPED = 1, 2, 130
RUN_MARK = "BACKTRAIL_CLUSTER_RUN"  # in the environment of the scanners a run starts


class ClusterError(Exception):
    """A fault that ends the run: the message is printed, the status returned."""

    def __init__(self, message: str, status: int = EXIT_FILES) -> None:
        super().__init__(message)
        self.status = status


def find_scanner(explicit: str, folders: list[str]) -> str:
    """The scanner on this machine: EXPLICIT when given, else the one in the
    first of FOLDERS that has one, else the first on PATH."""
    if explicit:
        return explicit
    for folder in folders:
        candidate = os.path.join(folder, SCANNER)
        if os.access(candidate, os.X_OK):
            return candidate
    found = shutil.which(SCANNER)
    if not found:
        raise ClusterError(f"{SCANNER} is neither beside {PROG} nor on PATH on {socket.gethostname()}")
    return found


def worker_scanner(explicit: str, beside: str) -> str:
    """A worker's scanner: the one beside this machine's backtrail-cluster, else
    beside the caller's (BESIDE, when this machine has that folder too), else on PATH."""
    own = shutil.which(PROG)
    return find_scanner(explicit, ([os.path.dirname(own), os.path.dirname(os.path.realpath(own))] if own else [])
                        + [beside])


def sort_key(name: str) -> tuple[list[str], list[int]]:
    """The scanner's order of a folder's files: letter case ignored, then as written."""
    units = list(name.encode("utf-16-le", "surrogatepass"))
    return [c.lower() if len(c.lower()) == 1 else c for c in name], units


def expand(path: str) -> list[tuple[str, int]]:
    """PATH's files with their sizes: a folder's ordinary files, hidden ones
    apart, in the scanner's order; anything else as itself (the scanner
    reports what is wrong with it)."""
    if not os.path.isdir(path):
        try:
            return [(path, os.stat(path).st_size)]
        except OSError:
            return [(path, 0)]
    files = []
    for entry in os.scandir(path):
        if entry.name.startswith("."):
            continue
        try:
            info = os.stat(entry.path)
        except OSError:
            continue
        if os.path.isfile(entry.path):
            files.append((entry.name, info.st_size))
    files.sort(key=lambda item: sort_key(item[0]))
    return [(path + "/" + name, size) for name, size in files]


def stopped_runs() -> Any:
    """This process's record of the runs stopped on it: a lock and a set of run ids.
    It is kept in sys.modules, where every copy of these functions finds the same one
    (a task's function arrives by value, with globals of its own)."""
    name = "_backtrail_cluster_stops"
    record = sys.modules.get(name)
    if record is None:
        fresh = types.ModuleType(name)
        fresh.lock = threading.Lock()  # type: ignore[attr-defined]
        fresh.runs = set()  # type: ignore[attr-defined]
        record = sys.modules.setdefault(name, fresh)
    return record


def run_scanner(command: list[str], run_id: str) -> tuple[bytes, str]:
    """Runs the scanner, marked as one of this run's, and returns what it printed
    and the warnings it told. Once the run is stopped on this worker, no scanner
    of it starts here."""
    stops = stopped_runs()
    with stops.lock:  # a scanner starts either before stop_scans looks, or not at all
        if run_id in stops.runs:
            raise ClusterError("stopped", EXIT_STOPPED)
        proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env={**os.environ, RUN_MARK: run_id})
    with proc:
        out, err = proc.communicate()
    text = err.decode("utf-8", "replace").strip()
    where = socket.gethostname()
    if proc.returncode == EXIT_USAGE:
        raise ClusterError(f"{where}: {text}", EXIT_USAGE)
    if proc.returncode not in (0, EXIT_FILES):
        raise ClusterError(f"{where}: {command[0]} ended with status {proc.returncode}" + (f": {text}" if text else ""))
    told = "".join(line for line in err.decode("utf-8", "replace").splitlines(keepends=True)
                   if line.startswith(f"{SCANNER}: warning: "))
    return out, told


def stop_scans(run_id: str) -> int:
    """Ends this worker's scanners of the run RUN_ID (Linux: by /proc) and starts no
    more of them; returns how many were ended."""
    mark = f"{RUN_MARK}={run_id}".encode()
    stopped = 0
    stops = stopped_runs()
    with stops.lock:
        stops.runs.add(run_id)
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/stat", "rb") as file:
                    parent = int(file.read().rsplit(b")", 1)[1].split()[1])
                with open(f"/proc/{pid}/environ", "rb") as file:
                    marked = mark in file.read().split(b"\0")
                if parent == os.getpid() and marked:
                    os.kill(int(pid), signal.SIGTERM)
                    stopped += 1
            except (OSError, ValueError, IndexError):
                continue
    return stopped


# A result travels with the warnings its scans told (about files that look
# like no access log), which the scanner prints before its closing line.
Result = tuple[bytes, str]


def scan(paths: list[str], options: list[str], explicit: str, beside: str, run_id: str) -> Result:
    """The result of neighbouring files, as `backtrail-scan --format json` writes it."""
    scanner = worker_scanner(explicit, beside)
    return run_scanner([scanner, "--quiet", "--format", "json", *options, "--", *paths], run_id)


def merge(explicit: str, beside: str, details: bool, run_id: str, *results: Result) -> Result:
    """Neighbouring results merged, in order, into one result."""
    scanner = worker_scanner(explicit, beside)
    with tempfile.TemporaryDirectory(prefix="backtrail-cluster.") as folder:
        names = write_results(folder, [result for result, _ in results])
        merged, _ = run_scanner([scanner, "--merge", "--quiet", "--format", "json"]
                                + (["--details"] if details else []) + names, run_id)
        return merged, "".join(told for _, told in results)


def write_results(folder: str, results: Sequence[bytes]) -> list[str]:
    names = []
    for i, result in enumerate(results):
        name = os.path.join(folder, f"part{i}.json")
        with open(name, "wb") as file:
            file.write(result)
        names.append(name)
    return names
