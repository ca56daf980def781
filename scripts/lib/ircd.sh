# A private IRC server for the demo: ngircd on 127.0.0.1, its configuration
# and log in a directory of its own, and the serial line to it. Needs python3
# for a free port and the bridge.

# Prints a TCP port on 127.0.0.1 that nothing listens on.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# start_ngircd DIR PORT: starts ngircd in the foreground of a background job
# and waits until it listens; sets NGIRCD_PID.
start_ngircd() {
    local dir=$1 port=$2
    cat >"$dir/ngircd.conf" <<CONF
[Global]
	Name = irc.darvi.demo
	Info = Darvi demo server
	AdminInfo1 = Darvi demo
	AdminInfo2 = this machine
	AdminEMail = nobody@localhost
	Listen = 127.0.0.1
	Ports = $port
	MotdPhrase = "A private server for trying Darvi."
[Limits]
	PongTimeout = ${DEMO_PONG_TIMEOUT:-20}
	MaxConnectionsIP = 0
	MaxJoins = 0
[Options]
	DNS = no
	Ident = no
	PAM = no
CONF
    ngircd --nodaemon --config "$dir/ngircd.conf" >"$dir/ngircd.log" 2>&1 </dev/null &
    NGIRCD_PID=$!
    local i
    for i in $(seq 100); do
        grep -q "Now listening on \[127.0.0.1\]:$port" "$dir/ngircd.log" 2>/dev/null && return 0
        kill -0 "$NGIRCD_PID" 2>/dev/null || break
        sleep 0.1
    done
    echo "ngircd did not start:" >&2
    cat "$dir/ngircd.log" >&2
    return 1
}

# start_bridge DIR PORT [GREETING]: a pseudo-terminal at DIR/tty that
# stands for a modem already connected to the server; sets BRIDGE_PID. It
# greets when darvi opens it and connects only when darvi first sends, so
# the line waits for Alt-R however long it takes; when the server ends the
# connection it hangs up and comes back at the same name.
start_bridge() {
    local dir=$1 port=$2 greeting=${3:-}
    local here
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    python3 "$here/bridge.py" "$dir/tty" 127.0.0.1 "$port" "$greeting" \
        >"$dir/bridge.log" 2>&1 </dev/null &
    BRIDGE_PID=$!
    local i
    for i in $(seq 50); do
        [ -L "$dir/tty" ] && return 0
        kill -0 "$BRIDGE_PID" 2>/dev/null || break
        sleep 0.1
    done
    echo "the bridge did not make the pseudo-terminal:" >&2
    cat "$dir/bridge.log" >&2
    return 1
}
