"""The programs the tests may start, from programs.list beside this file.

path("xrandr") is the program's full path. A program that is not on the list,
or on the list but not installed, fails the caller at once with a message
naming the program and the Debian package that provides it, instead of a
FileNotFoundError deep inside a test.
"""

import os
import shutil
from pathlib import Path

LIST = Path(__file__).with_name("programs.list")
# Where Debian installs programs; the caller's PATH may hold other copies.
SYSTEM_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"


class MissingProgram(Exception):
    pass


def read(list_path=LIST):
    """{program: package} from the list."""
    programs = {}
    for number, line in enumerate(Path(list_path).read_text().splitlines(), 1):
        fields = line.split("#", 1)[0].split()
        if not fields:
            continue
        if len(fields) < 2:
            raise ValueError(f"{list_path}:{number}: a program without its package: {line!r}")
        programs[fields[0]] = fields[1]
    return programs


def path(program, list_path=LIST):
    """The full path of a listed, installed program."""
    programs = read(list_path)
    if program not in programs:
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
