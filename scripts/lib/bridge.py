#!/usr/bin/env python3
"""The demo's serial line: a pseudo-terminal at LINK that stands for a modem
already dialled in. It greets when the client opens the line, connects to
the server only when the client first sends (so no time spent before Alt-R
lets the server drop an idle connection), and relays both ways. When the
server's side ends it hangs up, as a modem's carrier drops: the
pseudo-terminal goes and a new one comes at the same name, for the client to
open again.

Usage: bridge.py LINK HOST PORT GREETING
"""
import os
import pty
import select
import socket
import sys
import time
import tty


def write_all(fd, data):
    view = memoryview(data)
    while view:
        try:
            n = os.write(fd, view)
        except BlockingIOError:
            select.select([], [fd], [])
            continue
        view = view[n:]


def new_line(link):
    """A pseudo-terminal in raw mode whose slave is named by link."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    name = os.ttyname(slave)
    # The slave is the client's to open: while no one holds it the master
    # reports a hang-up, which tells when the client has come.
    os.close(slave)
    tmp = link + ".new"
    try:
        os.unlink(tmp)
    except FileNotFoundError:
        pass
    os.symlink(name, tmp)
    os.replace(tmp, link)
    return master


def wait_for_client(master):
    poller = select.poll()
    poller.register(master, select.POLLIN)
    while True:
        events = poller.poll(1000)
        if not any(ev & select.POLLHUP for _, ev in events):
            return
        time.sleep(0.1)


def serve(master, host, port, greeting):
    """One call: greeting, the connection on the first bytes, the relay.
    Returns when either side has ended."""
    write_all(master, greeting)
    sock = None
    while True:
        fds = [master] + ([sock] if sock else [])
        ready, _, _ = select.select(fds, [], [])
        if master in ready:
            try:
                data = os.read(master, 4096)
            except OSError:
                data = b""
            if not data:
                break  # the client has closed the line
            if sock is None:
                try:
                    sock = socket.create_connection((host, port), timeout=30)
                    sock.settimeout(None)
                except OSError as exc:
                    write_all(master, b"\r\nNO CARRIER (%s)\r\n" % str(exc).encode())
                    break
            sock.sendall(data)
        if sock and sock in ready:
            data = sock.recv(4096)
            if not data:
                break  # the server has closed the connection
            write_all(master, data)
    if sock:
        sock.close()


def main():
    link, host, port, greeting = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    greeting = (greeting + "\r\n").encode() if greeting else b""
    while True:
        master = new_line(link)
        wait_for_client(master)
        serve(master, host, port, greeting)
        os.close(master)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
