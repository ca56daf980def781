# Installs the Debian packages named that are not installed yet, through
# sudo when not root. Nothing installed is ever removed for them: Debian's
# IRC servers conflict with each other, and an install that would take one
# away is refused, naming what it would remove. With DEPS_DRY_RUN set the
# plan is only looked at, and nothing is installed.
need_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ -z "${DEPS_DRY_RUN:-}" ] && [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Needs root or sudo to install: ${missing[*]}" >&2; return 1; }
        sudo=(sudo)
    fi
    [ -n "${DEPS_DRY_RUN:-}" ] || "${sudo[@]}" apt-get update -qq
    local plan removed
    if ! plan=$(apt-get -s -q install "${missing[@]}" 2>&1); then
        printf '%s\n' "$plan" >&2
        echo "apt-get cannot install: ${missing[*]}" >&2
        return 1
    fi
    removed=$(printf '%s\n' "$plan" | sed -n 's/^Remv \([^ ]*\).*/\1/p' | tr '\n' ' ')
    if [ -n "$removed" ]; then
        echo "Not installing ${missing[*]}: apt would remove ${removed% }." >&2
        echo "Nothing was changed. Install them yourself if you mean to part with those, or run" >&2
        echo "the tests on a machine without them; a test server that conflicts with another" >&2
        echo "is unpacked with dpkg -x (unpack_package) and run as the suite's own process." >&2
        return 1
    fi
    if [ -n "${DEPS_DRY_RUN:-}" ]; then
        echo "Would install: ${missing[*]}"
        return 0
    fi
    echo "Installing: ${missing[*]}"
    # --no-remove: should the plan have changed since, apt stops instead.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-remove "${missing[@]}"
}

# unpack_package NAME DIR: the files of the Debian package NAME under DIR,
# for a program that may not be installed beside another (its package
# conflicts); nothing is installed and no service is started.
unpack_package() {
    local deb
    mkdir -p "$2"
    (cd "$2" && apt-get download -q "$1" >/dev/null) || return 1
    deb=$(ls "$2/$1"_*.deb | head -n 1) && dpkg -x "$deb" "$2" && rm -f "$deb"
}

# The process id of the system service NAME, when it runs: from its pid
# file (/run/NAME/NAME.pid, as the Debian packages of the IRC servers keep
# it), and only when that process is the service's program. Never by the
# program's name: the tests run servers of the same program.
service_pid() {
    local pid
    pid=$(cat "/run/$1/$1.pid" 2>/dev/null) || return 1
    case $pid in ""|*[!0-9]*) return 1 ;; esac
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "/usr/sbin/$1" ] || return 1
    echo "$pid"
}

# Whether the system service NAME runs: systemd's word where systemd runs
# the machine, else its pid file's.
service_running() {
    if [ -d /run/systemd/system ]; then
        systemctl is-active --quiet "$1" 2>/dev/null
    else
        service_pid "$1" >/dev/null
    fi
}

# running_services NAME...: the names of those services that run now.
running_services() {
    local name out=()
    for name in "$@"; do
        if service_running "$name"; then out+=("$name"); fi
    done
    echo "${out[*]}"
}

# stop_new_services "BEFORE" NAME...: stops each service NAME that runs now
# but is not among the names in BEFORE (those that ran before the install),
# so that only what an install started here is stopped.
stop_new_services() {
    local before=" $1 " name pid sudo=()
    shift
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    for name in "$@"; do
        case $before in *" $name "*) continue ;; esac
        service_running "$name" || continue
        echo "Stopping the $name system service, which its package's install started"
        if [ -d /run/systemd/system ]; then
            "${sudo[@]}" systemctl stop "$name" || true
        elif pid=$(service_pid "$name"); then
            # That one process only; the init script's stop would also end
            # every other process of the same program.
            "${sudo[@]}" kill "$pid" || true
        fi
    done
}

# unpack_package DIR PACKAGE...: each Debian package fetched with apt-get
# download into DIR and unpacked with dpkg -x into DIR/root, once. For a
# server whose package conflicts with the others' (ircd-hybrid with
# InspIRCd): the tests run it from there as a process of their own, and
# nothing is installed on the machine.
unpack_package() {
    local dir=$1 p deb
    shift
    mkdir -p "$dir/root"
    for p in "$@"; do
        [ -e "$dir/$p.unpacked" ] && continue
        (cd "$dir" && rm -f "${p}"_*.deb && apt-get download -q "$p" 2>&1 | grep -v "^W: Download is performed unsandboxed" || true)
        deb=$(ls "$dir/${p}"_*.deb 2>/dev/null | head -n1)
        [ -n "$deb" ] || { echo "apt-get download $p found nothing" >&2; return 1; }
        dpkg -x "$deb" "$dir/root"
        touch "$dir/$p.unpacked"
    done
    # A server that drops to an unprivileged user must reach its files.
    chmod -R a+rX "$dir/root"
}
