"""The programs the tests may start, from programs.list beside this file.

path("xrandr") is the program's full path. A program that is not on the list,
or on the list but not installed, fails the caller at once with a message
naming the program and the Debian package that provides it, instead of a
FileNotFoundError deep inside a test.

A line may name the first Debian release whose archive has the package
(debian>=13, after the package): on an older release the program is not
listed (read leaves it out), and path says which release brings it.
"""

import os
import re
import shutil
from pathlib import Path

LIST = Path(__file__).with_name("programs.list")
# Where Debian installs programs; the caller's PATH may hold other copies.
SYSTEM_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
# Which Debian release this machine runs (VERSION_ID).
OS_RELEASE = Path("/etc/os-release")
# The marker of a package that the archive has from a release on.
FROM_RELEASE = re.compile(r"debian>=(\d+)")


class MissingProgram(Exception):
    pass


def release(os_release=OS_RELEASE):
    """This machine's Debian release as a number (12 for bookworm), or None
    where os-release gives none (testing and unstable, which have every
    package of the stable releases)."""
    match = re.search(r'^VERSION_ID="?(\d+)', Path(os_release).read_text(), re.M)
    return int(match.group(1)) if match else None


def _lines(list_path):
    """[(program, package, first release or None)] of the list, in its
    order."""
    found = []
    for number, line in enumerate(Path(list_path).read_text().splitlines(), 1):
        fields = line.split("#", 1)[0].split()
        if not fields:
            continue
        if len(fields) < 2 or FROM_RELEASE.fullmatch(fields[1]):
            raise ValueError(f"{list_path}:{number}: a program without its package: {line!r}")
        marker = FROM_RELEASE.fullmatch(fields[2]) if len(fields) > 2 else None
        found.append((fields[0], fields[1], int(marker.group(1)) if marker else None))
    return found


def _on(first, this):
    return first is None or this is None or this >= first


def read(list_path=LIST, os_release=OS_RELEASE):
    """{program: package} of the programs the list has for this machine's
    release."""
    this = release(os_release)
    return {program: package for program, package, first in _lines(list_path) if _on(first, this)}


def path(program, list_path=LIST, os_release=OS_RELEASE):
    """The full path of a listed, installed program."""
    programs = read(list_path, os_release)
    if program not in programs:
        later = next((first for name, _, first in _lines(list_path) if name == program), None)
        if later is not None:
            raise MissingProgram(f"{program} is not packaged for Debian {release(os_release)}: {list_path} lists it "
                                 f"from Debian {later} on")
        raise MissingProgram(f"{program} is not in {list_path}: add it there with the Debian package that "
                             f"provides it, so that ./dev installs it")
    found = program if os.path.isabs(program) else shutil.which(program, path=SYSTEM_PATH)
    if not found or not os.access(found, os.X_OK):
        raise MissingProgram(f"{program} is not installed: it comes with Debian's package {programs[program]} "
                             f"(./dev test installs it)")
    return found


def command(args):
    """args with its first element, a program's name, as that program's
    full path."""
    return [path(args[0]), *args[1:]]
