# The programs the tests may start, from programs.list beside this file; for
# shell scripts: source it, then
#
#   xprop=$(program xprop) || exit 1
#
# program prints the listed program's full path, or says which program is
# missing and which Debian package provides it, and fails.

programs_list="$(dirname "${BASH_SOURCE[0]}")/programs.list"

program() { # name
    local name=$1 package found
    package=$(awk -v name="$name" '!/^[[:space:]]*(#|$)/ && $1 == name { print $2; exit }' "$programs_list")
    if [ -z "$package" ]; then
        echo "$name is not in $programs_list: add it there with the Debian package that provides it" >&2
        return 1
    fi
    case $name in
    /*) found=$name ;;
    *) found=$(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin command -v "$name") || found= ;;
    esac
    if [ -z "$found" ] || [ ! -x "$found" ]; then
        echo "$name is not installed: it comes with Debian's package $package (./dev test installs it)" >&2
        return 1
    fi
    echo "$found"
}
