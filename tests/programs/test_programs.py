"""The list of programs the tests start: each listed program is installed
here and provided by the package the list names (the package ./dev
installs for it), and a program that is not listed or not installed stops
its caller with a message that says what to install."""

import os
import re
import subprocess
from pathlib import Path

import pytest

import programs

LISTED = programs.read()


def owner(path):
    """The package dpkg says provides path ("" for none). With merged /usr
    a program found in /bin is the one the package installed in /usr/bin."""
    for candidate in dict.fromkeys([path, os.path.realpath(path), path.replace("/bin/", "/usr/bin/", 1)]):
        result = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if result.returncode == 0:
            # "package[:arch][, package...]: path"
            return [p.strip().split(":")[0] for p in result.stdout.split(": ", 1)[0].split(",")]
    return []


@pytest.mark.parametrize("program", sorted(LISTED))
def test_listed_program_comes_from_its_package(program):
    path = programs.path(program)
    packages = owner(path)
    assert LISTED[program] in packages, \
        f"{program} ({path}) should come from Debian's package {LISTED[program]}, as programs.list says, " \
        f"but dpkg says it comes from {packages or 'no package'}"


@pytest.fixture
def listing(tmp_path):
    listing = tmp_path / "programs.list"
    listing.write_text("# program  package\n"
                       "sh          dash      a shell\n"
                       "no-such-program-here  some-package\n"
                       "/no/such/folder/tool  other-package\n"
                       "bash        bash      debian>=13  a shell of newer releases\n"
                       "dash-later  dash      debian>=14\n")
    return listing


def os_release(tmp_path, version_id):
    """An os-release file of a Debian release (None: testing, which names
    none)."""
    path = tmp_path / f"os-release-{version_id}"
    path.write_text('PRETTY_NAME="Debian GNU/Linux"\nNAME="Debian GNU/Linux"\n'
                    + (f'VERSION_ID="{version_id}"\n' if version_id else 'VERSION_CODENAME=forky\n'))
    return path


# The packages each release installs for the listing: a marked line counts
# from its release on, and a release without a number (testing) has all.
RELEASES = [
    (12, {"dash", "some-package", "other-package"}),
    (13, {"dash", "some-package", "other-package", "bash"}),
    (14, {"dash", "some-package", "other-package", "bash"}),
    (None, {"dash", "some-package", "other-package", "bash"}),
]


@pytest.mark.parametrize("version_id, packages", RELEASES)
def test_release_marker_lists_a_package_from_its_release_on(listing, tmp_path, version_id, packages):
    release = os_release(tmp_path, version_id)
    assert set(programs.read(listing, release).values()) == packages
    script = f'source "{programs.LIST.with_name("programs.sh")}"; programs_list="{listing}"; ' \
             f'programs_os_release="{release}"; listed_packages'
    result = subprocess.run(["bash", "-c", script], capture_output=True, text=True)
    assert result.returncode == 0 and set(result.stdout.split()) == packages, \
        f"programs.sh's listed_packages should print {sorted(packages)} for Debian {version_id}, but it printed " \
        f"{result.stdout.split()} ({result.stderr.strip()})"


def test_program_of_a_later_release_says_which(listing, tmp_path):
    release = os_release(tmp_path, 12)
    message = "bash is not packaged for Debian 12: .* lists it from Debian 13 on"
    with pytest.raises(programs.MissingProgram, match=message):
        programs.path("bash", listing, release)
    script = f'source "{programs.LIST.with_name("programs.sh")}"; programs_list="{listing}"; ' \
             f'programs_os_release="{release}"; program bash'
    result = subprocess.run(["bash", "-c", script], capture_output=True, text=True)
    assert result.returncode != 0 and re.search(message, result.stderr), \
        f"programs.sh should fail with \"{message}\", but it said {result.stderr!r} (status {result.returncode})"
    assert Path(programs.path("bash", listing, os_release(tmp_path, 13))).name == "bash"


def test_marker_in_place_of_the_package_is_refused(tmp_path):
    listing = tmp_path / "programs.list"
    listing.write_text("labwc  debian>=13\n")
    with pytest.raises(ValueError, match="a program without its package"):
        programs.read(listing)


def test_both_readers_list_the_same_packages_here():
    # ./dev installs what the shell reader lists; the tests start what the
    # Python reader lists.
    script = f'source "{programs.LIST.with_name("programs.sh")}"; listed_packages'
    result = subprocess.run(["bash", "-c", script], capture_output=True, text=True)
    assert set(result.stdout.split()) == set(LISTED.values()), result.stderr


@pytest.mark.parametrize("program, message", [
    ("xeyes", "xeyes is not in"),
    ("no-such-program-here", "no-such-program-here is not installed: it comes with Debian's package some-package"),
    ("/no/such/folder/tool", "/no/such/folder/tool is not installed: it comes with Debian's package other-package"),
])
def test_unlisted_or_missing_program_names_itself_and_its_package(listing, program, message):
    with pytest.raises(programs.MissingProgram, match=message):
        programs.path(program, listing)


def test_listed_program_is_found_in_the_system_folders(listing):
    assert Path(programs.path("sh", listing)).name == "sh"


@pytest.mark.parametrize("program, message", [
    ("xeyes", "xeyes is not in"),
    ("no-such-program-here", "no-such-program-here is not installed: it comes with Debian's package some-package"),
])
def test_shell_reader_says_the_same(listing, program, message):
    script = f'source "{programs.LIST.with_name("programs.sh")}"; programs_list="{listing}"; program "{program}"'
    result = subprocess.run(["bash", "-c", script], capture_output=True, text=True)
    assert result.returncode != 0 and message in result.stderr, \
        f"programs.sh should fail with \"{message}\", but it said {result.stderr!r} (status {result.returncode})"
    found = subprocess.run(["bash", "-c", script.replace(program, "sh")], capture_output=True, text=True)
    assert found.returncode == 0 and Path(found.stdout.strip()).name == "sh", found.stderr
