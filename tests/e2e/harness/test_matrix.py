"""The desktop matrix agrees with the tests: every test of every file in
tests/e2e runs on a desktop, and the desktops a file's tests ask for are
exactly those the matrix runs the file on (and so CTest: CMake makes its
entries from the matrix). A test on a desktop no entry runs would never
run; an entry for a desktop none of its files asks for would run nothing."""

import re
import subprocess
import sys
from pathlib import Path

from harness import matrix

import programs  # the list harness puts on the path

HERE = Path(__file__).resolve().parents[1]


def collected():
    """{(file, desktop)} and the tests without a desktop, as pytest collects
    the files."""
    files = sorted(p.name for p in HERE.glob("test_*.py"))
    result = subprocess.run([sys.executable, "-m", "pytest", "-p", "no:cacheprovider", "--collect-only", "-q",
                             "--list-desktops", *files], cwd=HERE, capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, f"collecting the tests failed:\n{result.stdout}\n{result.stderr}"
    pairs, bare = set(), []
    for line in result.stdout.splitlines():
        match = re.fullmatch(r"desktop-of (\S+) (\S+)", line.strip())
        if not match:
            continue
        if match.group(2) != "-":
            pairs.add((match.group(1), match.group(2)))
        else:
            bare.append(match.group(1))
    return pairs, bare


def test_every_test_runs_where_the_matrix_says():
    pairs, bare = collected()
    assert not bare, f"tests that run on no desktop: {bare}"
    planned = {(file, desktop) for _, files, desktop in matrix.entries(everywhere=True) for file in files}
    assert pairs, "no test was collected"
    assert pairs - planned == set(), f"tests on desktops that no entry of the matrix runs: {sorted(pairs - planned)}"
    assert planned - pairs == set(), f"entries of the matrix that run no test of a file: {sorted(planned - pairs)}"


def test_every_file_is_run():
    run = {file for _, files, _ in matrix.entries(everywhere=True) for file in files}
    files = {p.name for p in HERE.glob("test_*.py")}
    assert files - run == set(), f"test files that no entry runs: {sorted(files - run)}"


def debian(tmp_path, version_id):
    path = tmp_path / f"os-release-{version_id}"
    path.write_text(f'NAME="Debian GNU/Linux"\nVERSION_ID="{version_id}"\n')
    return path


def test_each_release_has_the_desktops_its_archive_packages(tmp_path):
    # labwc is packaged from Debian 13 on: Debian 12's matrix has no entry
    # of it, not even a skipped one; every other desktop is in both.
    bookworm = matrix.entries(everywhere=True, os_release=debian(tmp_path, 12))
    trixie = matrix.entries(everywhere=True, os_release=debian(tmp_path, 13))
    labwc = {"labwc", "labwc-xwayland"}
    assert not [e for e in bookworm if e[2] in labwc], f"Debian 12's matrix runs labwc: {bookworm}"
    labwc_entries = {"desktop_labwc", "desktop_labwc-xwayland", "menus_all_day_labwc"}
    assert {e[0] for e in trixie if e[2] in labwc} == labwc_entries, trixie
    assert [e for e in trixie if e[2] not in labwc] == bookworm
    # This machine's matrix is its release's, and the tests are made for it
    # alone (test_every_test_runs_where_the_matrix_says).
    here = {e[2] for e in matrix.entries(everywhere=True)}
    release = programs.release()
    if release is None or release >= 13:
        assert here >= labwc, f"Debian {release or 'testing'}'s matrix should run labwc: {sorted(here)}"
    else:
        assert not here & labwc, f"Debian {release}'s matrix should not run labwc: {sorted(here)}"
