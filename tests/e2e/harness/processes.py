"""The harness's helper processes: each in a session of its own, stopped
with everything it started; X display numbers chosen under a lock."""

import fcntl
import os
import re
import signal
import subprocess
import time
from contextlib import contextmanager
from pathlib import Path


def stop_process(process):
    """Stops a process started with its own session, and everything in its
    process group: politely, then for good."""
    if process is None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=3)
        except subprocess.TimeoutExpired:
            pass


def stop_pid(pid):
    if not pid:
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    for _ in range(30):
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.1)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def processes_with_home(home):
    """The pids of the processes whose environment has HOME=home."""
    wanted = b"HOME=" + str(home).encode() + b"\0"
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit() and int(entry.name) != os.getpid():
            try:
                if wanted in (entry / "environ").read_bytes():
                    found.append(int(entry.name))
            except OSError:
                continue
    return found


def children(pid):
    """The pids of the processes whose parent is pid."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        if int(stat.rsplit(")", 1)[1].split()[1]) == pid:
            found.append(int(entry.name))
    return found


def descendant_xwayland_display(pid):
    """The display (":N") of an Xwayland that the process started, or None."""
    todo, seen = [pid], set()
    while todo:
        current = todo.pop()
        if current in seen:
            continue
        seen.add(current)
        try:
            argv = Path(f"/proc/{current}/cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        if argv and argv[0].endswith(b"Xwayland"):
            for arg in argv[1:]:
                if re.fullmatch(rb":\d+", arg):
                    return arg.decode()
        todo.extend(children(current))
    return None


def display_locked_by(pid):
    """The display (":N") whose X server lock file names the process, or
    None: a compositor that listens on an X display itself and starts its
    Xwayland only when the first X client connects (KWin 6)."""
    for lock in Path("/tmp").glob(".X*-lock"):
        match = re.fullmatch(r"\.X(\d+)-lock", lock.name)
        try:
            holder = int(lock.read_text().strip())
        except (OSError, ValueError):
            continue
        if match and holder == pid:
            return ":" + match.group(1)
    return None


@contextmanager
def display_lock():
    """Held while an X server or a compositor that picks its own X display
    number starts, so that tests running at the same time do not race for
    the same number."""
    with open("/tmp/.quorlith-e2e-displays.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            yield
        finally:
            fcntl.flock(lock, fcntl.LOCK_UN)
