"""A second participant for the demo: joins the demo channel, greets whoever
joins and answers private messages, so that there is someone to talk to."""
import socket
import sys

CHANNEL = "#darvi"


def main():
    port, nick = int(sys.argv[1]), sys.argv[2]
    sock = socket.create_connection(("127.0.0.1", port))
    out = sock.makefile("w", encoding="utf-8", newline="")
    lines = sock.makefile("r", encoding="utf-8", errors="replace", newline="")

    def send(text):
        out.write(text + "\r\n")
        out.flush()

    send("NICK " + nick)
    send("USER demo 0 * :Darvi demo companion")
    for raw in lines:
        words = raw.rstrip("\r\n").split(" ")
        if words[0] == "PING":
            send("PONG " + " ".join(words[1:]))
            continue
        if len(words) < 2:
            continue
        who = words[0][1:].split("!")[0]
        text = raw.rstrip("\r\n").split(" :", 1)[1] if " :" in raw else ""
        if words[1] == "001":
            send("JOIN " + CHANNEL)
            send("TOPIC %s :Welcome to the Darvi demo" % CHANNEL)
        elif words[1] == "JOIN" and who != nick:
            send("PRIVMSG %s :Hello %s! Type text to talk here, /msg %s hi to whisper, "
                 "/me waves for an action." % (CHANNEL, who, nick))
        elif words[1] == "PRIVMSG" and len(words) > 2 and words[2] == nick:
            if text.startswith("\x01"):
                if text.strip("\x01").upper().startswith("VERSION"):
                    send("NOTICE %s :\x01VERSION darvi demo companion\x01" % who)
            else:
                send("PRIVMSG %s :You said: %s" % (who, text))


if __name__ == "__main__":
    try:
        main()
    except (OSError, KeyboardInterrupt):
        pass
