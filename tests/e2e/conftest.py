"""Fixtures of the end-to-end tests: a desktop of its own for each test,
started before it and stopped after it whatever happens, and the program
started on it.

Run them through ctest (label e2e), or by hand:
  QUORLITH_BIN=build/quorlith python3 -m pytest tests/e2e --desktop openbox

Environment:
  QUORLITH_BIN       the program to test (required)
  E2E_ARTIFACTS_DIR  where screenshots and logs go, one folder per test
                     (default: /tmp/quorlith-e2e)
  E2E_TIME_LIMIT     seconds the whole run may take (CMake sets it below
                     CTest's timeout): a test still running when they are
                     over fails, and its teardown stops its desktop
"""

import os
import re
import shutil
import signal
import time
from pathlib import Path

import pytest

from harness import matrix
from harness.desktops import desktop as make_desktop
from harness.program import KeyProbe, Program


def pytest_addoption(parser):
    parser.addoption("--desktop", action="append", default=[],
                     help=f"run only the tests on this desktop (may be given more than once): "
                          f"{', '.join(matrix.DESKTOPS)}")
    parser.addoption("--list-desktops", action="store_true",
                     help="with --collect-only: print each test's file and desktop, one \"desktop-of FILE DESKTOP\" "
                          "line per test (\"-\" for a test on no desktop)")


def pytest_collection_modifyitems(config, items):
    wanted = config.getoption("--desktop")
    unknown = set(wanted) - set(matrix.DESKTOPS)
    if unknown:
        raise pytest.UsageError(f"unknown desktops {sorted(unknown)}; known: {', '.join(matrix.DESKTOPS)}")
    elsewhere = {name: matrix.lacks(name) for name in wanted if name not in unknown and not matrix.in_release(name)}
    if elsewhere:
        raise pytest.UsageError("not in this Debian release's desktop matrix: " + "; ".join(
            f"{name} (programs.list lists {', '.join(lacking)} only for other releases)"
            for name, lacking in sorted(elsewhere.items())))
    if not wanted:
        return
    kept, dropped = [], []
    for item in items:
        callspec = getattr(item, "callspec", None)
        on = callspec.params.get("desktop") if callspec else None
        (kept if on in wanted else dropped).append(item)
    config.hook.pytest_deselected(items=dropped)
    items[:] = kept


# The most a single test may take, set-up included: room for the longest
# path on a desktop on a loaded two-processor machine, as CI's, and well
# under CTest's timeout of a whole entry, so a test that hangs ends with its
# own report and screenshots.
TEST_LIMIT = 180
# What a run keeps back from E2E_TIME_LIMIT for the last test's teardown,
# which stops its desktop with waits of a few seconds each.
TEARDOWN_SECONDS = 20
_SESSION_START = time.monotonic()


class TestTimeout(Exception):
    pass


def _time_left():
    limit = float(os.environ.get("E2E_TIME_LIMIT") or 0)
    elapsed = time.monotonic() - _SESSION_START
    within = TEST_LIMIT if not limit else min(TEST_LIMIT, limit - TEARDOWN_SECONDS - elapsed)
    return max(1, int(within))


def _out_of_time(signum, frame):
    raise TestTimeout(f"the test ran out of its time ({TEST_LIMIT} s, or what was left of E2E_TIME_LIMIT)")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_setup(item):
    # From set-up to the end of the call; the teardown always runs.
    signal.signal(signal.SIGALRM, _out_of_time)
    signal.alarm(_time_left())
    yield


@pytest.hookimpl(hookwrapper=True, tryfirst=True)
def pytest_runtest_teardown(item, nextitem):
    signal.alarm(0)
    yield


def pytest_collection_finish(session):
    if session.config.getoption("--list-desktops"):
        for item in session.items:
            callspec = getattr(item, "callspec", None)
            print(f"desktop-of {item.path.name} {callspec.params.get('desktop', '-') if callspec else '-'}")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    # A failed test keeps a screenshot of the moment, taken before its
    # program and desktop stop, and says which windows were open.
    outcome = yield
    report = outcome.get_result()
    desktop = item.funcargs.get("desktop") if hasattr(item, "funcargs") else None
    if report.when == "call" and report.failed and desktop is not None:
        try:
            shot = desktop.screenshot("failure")
            report.sections.append(("failure", f"screenshot {shot.path}\nwindows open: {desktop.describe()}"))
        except Exception as error:  # the report matters more than the shot
            report.sections.append(("failure", f"no screenshot of the failure: {error}"))


@pytest.fixture
def binary():
    path = os.environ.get("QUORLITH_BIN", "")
    assert path and os.access(path, os.X_OK), \
        f'QUORLITH_BIN should name the program to test, but it is "{path}"'
    return path


@pytest.fixture
def artifacts(request):
    root = Path(os.environ.get("E2E_ARTIFACTS_DIR") or "/tmp/quorlith-e2e")
    folder = root / re.sub(r"[^A-Za-z0-9_.-]+", "-", request.node.name).strip("-")
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder


@pytest.fixture
def desktop(request, artifacts):
    """The desktop named by the test's "desktop" parameter, running."""
    desktop = make_desktop(request.param, artifacts)
    try:
        desktop.start()
        yield desktop
    finally:
        desktop.stop()
        print(f"screenshots and logs: {artifacts}")


@pytest.fixture
def quorlith(desktop, binary):
    """Starts the program on the test's desktop: quorlith(), quorlith(path=FOLDER)
    to give it FOLDER as its PATH, quorlith(env={"LANG": ...}) to add to or
    change its environment, quorlith(args=[...]) to give it arguments. Every
    program started is stopped after the test."""
    started = []

    def start(path=None, env=None, args=()):
        program = Program(desktop, binary, len(started) + 1, path, env, args)
        started.append(program)
        return program

    yield start
    for program in started:
        program.stop()


@pytest.fixture
def keyprobe(desktop):
    """Starts another program the user may work in (harness.program.KeyProbe) on the
    test's desktop; it is stopped after the test."""
    path = os.environ.get("QUORLITH_KEYPROBE", "")
    assert path and os.access(path, os.X_OK), \
        f'QUORLITH_KEYPROBE should name the tests\' key probe, but it is "{path}"'
    started = []

    def start(full_screen=False):
        started.append(KeyProbe(desktop, path, full_screen))
        return started[-1]

    yield start
    for probe in started:
        probe.stop()


def pytest_sessionfinish(session, exitstatus):
    # A test that was skipped did not show that the program works: the run
    # fails, as every test run of this project does.
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    if reporter is not None and reporter.stats.get("skipped") and exitstatus == 0:
        session.exitstatus = 1
