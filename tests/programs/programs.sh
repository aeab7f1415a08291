# The programs the tests may start, from programs.list beside this file; for
# shell scripts: source it, then
#
#   xprop=$(program xprop) || exit 1
#
# program prints the listed program's full path, or says which program is
# missing and which Debian package provides it, and fails. listed_packages
# prints the packages of every program listed for this machine's Debian
# release, one a line (a line marked debian>=N counts from release N on).

programs_list="$(dirname "${BASH_SOURCE[0]}")/programs.list"
# Which Debian release this machine runs (VERSION_ID); none on testing and
# unstable, which have every package of the stable releases.
programs_os_release=/etc/os-release

programs_release() {
    sed -n 's/^VERSION_ID="\{0,1\}\([0-9][0-9]*\).*/\1/p' "$programs_os_release"
}

# The lines of the list: "program package first-release" (0 where the line
# has no marker), and "later" after those of a release newer than this one.
programs_for_release() {
    awk -v this="$(programs_release)" '
        { sub(/#.*/, "") }
        NF == 0 { next }
        {
            first = 0
            if (NF > 2 && $3 ~ /^debian>=[0-9]+$/) { first = substr($3, 9) + 0 }
            if (this == "" || this + 0 >= first) print $1, $2, first
            else print $1, $2, first, "later"
        }' "$programs_list"
}

listed_packages() {
    programs_for_release | awk 'NF == 3 { print $2 }' | sort -u
}

program() { # name
    local name=$1 line package found
    line=$(programs_for_release | awk -v name="$name" '$1 == name { print; exit }')
    package=$(echo "$line" | awk '{ print $2 }')
    if [ -z "$package" ]; then
        echo "$name is not in $programs_list: add it there with the Debian package that provides it" >&2
        return 1
    fi
    case $line in
    *" later")
        echo "$name is not packaged for Debian $(programs_release): $programs_list lists it from Debian" \
             "$(echo "$line" | awk '{ print $3 }') on" >&2
        return 1 ;;
    esac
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
