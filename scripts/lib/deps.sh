# Installs the Debian packages named that are not installed yet, through
# sudo when not root.
need_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Needs root or sudo to install: ${missing[*]}" >&2; return 1; }
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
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
