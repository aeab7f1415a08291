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
