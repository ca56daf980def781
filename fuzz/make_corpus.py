#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The seeds are the traffic and files the client meets in use: what IRC
servers send in a session, the lines users type, scripts, configuration
files and auto-op lists, with the examples our own tests are built on.
Run it again after changing it; it rewrites the seed files it makes and
leaves other files (kept from campaigns) alone.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# fuzz_serial: byte 0 the client's state, byte 1 the chunk seed.
IRC = 0x01
BAN, UNBAN, KICKBAN = 0x02, 0x04, 0x06
MASKS1, MASKS2 = 0x08, 0x10
REGISTERING, MODE_QUERY = 0x20, 0x40
VAX = 0x80
LOG = 0x80      # in byte 1

S = ":irc.x.y"
BOB = ":bob!~b@h.b.z"
JOE = ":joe!j@pc.x.y"


def crlf(lines):
    return "".join(l + "\r\n" for l in lines)


SESSIONS = {
    "registration": (IRC | REGISTERING, [
        S + " NOTICE AUTH :*** Looking up your hostname...",
        S + " NOTICE * :*** Found your hostname",
        S + " 001 joe :Welcome to the Internet Relay Network joe!j@pc.x.y",
        S + " 002 joe :Your host is irc.x.y, running version 2.8/hybrid-6.3",
        S + " 003 joe :This server was created Mon May 23 1994 at 10:00:00",
        S + " 004 joe irc.x.y 2.8/hybrid-6.3 oiwszcrkfydnxb biklmnopstve",
        S + " 005 joe WALLCHOPS PREFIX=(ov)@+ CHANTYPES=#& MAXCHANNELS=10 NICKLEN=9 :are supported by this server",
        S + " 251 joe :There are 312 users and 25 invisible on 14 servers",
        S + " 252 joe 9 :IRC Operators online",
        S + " 253 joe 2 :unknown connection(s)",
        S + " 254 joe 180 :channels formed",
        S + " 255 joe :I have 40 clients and 1 servers",
        S + " 265 joe 40 52 :Current local users 40, max 52",
        S + " 266 joe 337 410 :Current global users 337, max 410",
        S + " 375 joe :- irc.x.y Message of the Day - ",
        S + " 372 joe :- Welcome, modem users welcome too.",
        S + " 372 joe :- Hello",
        S + " 376 joe :End of /MOTD command.",
        S + " 302 joe :joe=+j@pc.x.y",
        S + " 303 joe :bob amy ",
        S + " 221 joe +i",
        ":joe MODE joe :+i",
    ]),
    "whois": (IRC, [
        S + " 311 joe bob ~b h.b.z * :Bob Builder",
        S + " 319 joe bob :@#c +#dos &local",
        S + " 312 joe bob irc.x.y :The test server",
        S + " 313 joe bob :is an IRC Operator",
        S + " 301 joe bob :gone fishing",
        S + " 317 joe bob 125 771234567 :seconds idle, signon time",
        S + " 318 joe bob :End of /WHOIS list.",
        S + " 314 joe amy a h.c * :Amy Old",
        S + " 369 joe amy :End of WHOWAS",
        S + " 352 joe #c ~b h.b.z irc.x.y bob H@ :0 Bob Builder",
        S + " 315 joe #c :End of /WHO list.",
        S + " 391 joe irc.x.y :Monday May 23 1994 -- 15:12 +00:00",
        S + " 351 joe 2.8. irc.x.y :hybrid",
        S + " 364 joe irc.x.y irc.x.y :0 The test server",
        S + " 365 joe * :End of /LINKS list.",
        S + " 371 joe :This is the server's info",
        S + " 374 joe :End of /INFO list.",
        S + " 305 joe :You are no longer marked as being away",
        S + " 306 joe :You have been marked as being away",
        S + " 341 joe bob #c",
        S + " 302 joe :bob=+~b@h.b.z",
        S + " 302 joe :op*=-o@x.y",
        S + " 302 joe :",
    ]),
    "list": (IRC, [
        S + " 321 joe Channel :Users  Name",
        S + " 322 joe #c 3 :hi",
        S + " 322 joe #dos 12 :[+nt] modems and more",
        S + " 322 joe #a-very-long-channel-name 1 :",
        S + " 322 joe * 65535 :secret",
        S + " 323 joe :End of /LIST",
    ]),
    "own_join": (IRC, [
        JOE + " JOIN :#new",
        S + " 324 joe #new +tnlk 20 sekrit",
        S + " 329 joe #new 771234567",
        S + " 332 joe #new :Welcome to the new channel",
        S + " 333 joe #new bob 771234567",
        S + " 331 joe #new :No topic is set",
        S + " 353 joe = #new :@joe +bob amy",
        S + " 366 joe #new :End of /NAMES list.",
        S + " 353 joe @ #c :@bob @joe",
        S + " 324 joe #c +nt",
    ]),
    "channel_life": (IRC | MODE_QUERY, [
        BOB + " JOIN :#c",
        ":amy!a@h.c JOIN #c",
        BOB + " MODE #c +o joe",
        BOB + " MODE #c -o joe",
        BOB + " MODE #c +ok joe key",
        BOB + " MODE #c +l 20",
        BOB + " MODE #c -l",
        BOB + " MODE #c -k key",
        BOB + " MODE #c t",
        BOB + " MODE #c +b *!*@*",
        BOB + " MODE #c +b joe!*@pc.x.y",
        BOB + " MODE #c -b *!*@*",
        BOB + " MODE #c +psmi",
        ":irc.x.y MODE #c +nt",
        ":joe!u@h MODE #c +o bob",
        BOB + " TOPIC #c :new topic here",
        BOB + " NICK :robert",
        ":robert!~b@h.b.z NICK bob",
        JOE + " NICK :joey",
        ":joey!j@pc.x.y NICK :joe",
        BOB + " KICK #c amy :flooding",
        BOB + " KICK #c joe",
        BOB + " KICK #dos joe :bye",
        BOB + " PART #c",
        JOE + " PART #c",
        BOB + " INVITE joe :#secret",
        BOB + " INVITE joe #other",
        BOB + " QUIT :Ping timeout",
        ":amy!a@h.c QUIT",
    ]),
    "talk": (IRC, [
        BOB + " PRIVMSG #c :hi there",
        BOB + " PRIVMSG #c :hey JOE, look",
        BOB + " PRIVMSG joe :a private word",
        BOB + " PRIVMSG #dos :elsewhere",
        BOB + " PRIVMSG #c :text with : colon and  two spaces",
        BOB + " NOTICE joe :a notice",
        BOB + " NOTICE #c :a channel notice",
        ":srv NOTICE * :*** Looking up",
        S + " NOTICE joe :*** Your host is irc.x.y",
        S + " PRIVMSG joe :from a server",
        ":joe!~j@h.b.z PRIVMSG #c :hi there",
        S + " WALLOPS :an operator wall",
        "WALLOPS :raw wallops",
    ]),
    "away_talk": (IRC | MODE_QUERY | REGISTERING, [
        BOB + " PRIVMSG joe :are you there?",
        BOB + " PRIVMSG joe :\x01ACTION pokes joe\x01",
    ]),
    "ctcp_requests": (IRC, [
        BOB + " PRIVMSG joe :\x01VERSION\x01",
        BOB + " PRIVMSG joe :\x01FINGER\x01",
        BOB + " PRIVMSG joe :\x01USERINFO\x01",
        BOB + " PRIVMSG joe :\x01CLIENTINFO\x01",
        BOB + " PRIVMSG joe :\x01TIME\x01",
        BOB + " PRIVMSG #c :\x01ping 771234567\x01",
        BOB + " PRIVMSG joe :\x01PING 771234567\x01",
        BOB + " PRIVMSG joe :\x01DCC SEND f 1 2 3\x01",
        BOB + " PRIVMSG joe :\x01GDCC\x01",
        BOB + " PRIVMSG joe :\x01IDCC x\x01",
        BOB + " PRIVMSG joe :\x01XDCC list\x01",
        BOB + " PRIVMSG #c :\x01ACTION waves\x01",
        BOB + " PRIVMSG joe :\x01ACTION\x01",
        BOB + " PRIVMSG #dos :\x01ACTION elsewhere\x01",
        BOB + " PRIVMSG joe :\x01SOUND beep.wav\x01",
        BOB + " PRIVMSG joe :\x01\x01",
        S + " PRIVMSG joe :\x01VERSION\x01",
    ]),
    "ctcp_unterminated": (IRC, [
        BOB + " PRIVMSG joe :\x01VERSION",
        BOB + " PRIVMSG joe :\x01FINGER",
        BOB + " PRIVMSG joe :\x01USERINFO",
        BOB + " PRIVMSG joe :\x01CLIENTINFO",
        BOB + " PRIVMSG joe :\x01TIME",
        BOB + " PRIVMSG joe :\x01PING 1",
        BOB + " PRIVMSG joe :\x01PING",
        BOB + " PRIVMSG joe :\x01DCC",
        BOB + " PRIVMSG joe :\x01ACTION",
        BOB + " PRIVMSG joe :\x01",
        BOB + " NOTICE joe :\x01PING",
        BOB + " NOTICE joe :\x01",
    ]),
    "ctcp_replies": (IRC, [
        BOB + " NOTICE joe :\x01PING 771234560\x01",
        BOB + " NOTICE joe :\x01PING 999999999999\x01",
        BOB + " NOTICE joe :\x01PING -5\x01",
        BOB + " NOTICE joe :\x01VERSION xyz 1.0\x01",
        BOB + " NOTICE joe :\x01TIME Mon May 23 15:12:52 1994\x01",
        BOB + " NOTICE joe :\x01ERRMSG unknown\x01",
    ]),
    "errors": (IRC, [
        S + " 401 joe nobody :No such nick/channel",
        S + " 402 joe irc.nowhere :No such server",
        S + " 403 joe #nope :No such channel",
        S + " 404 joe #c :Cannot send to channel",
        S + " 405 joe #eleven :You have joined too many channels",
        S + " 406 joe ghost :There was no such nickname",
        S + " 411 joe :No recipient given (PRIVMSG)",
        S + " 412 joe :No text to send",
        S + " 421 joe FOO :Unknown command",
        S + " 422 joe :MOTD File is missing",
        S + " 431 joe :No nickname given",
        S + " 432 joe b@d :Erroneous nickname",
        S + " 433 joe bob :Nickname is already in use",
        S + " 436 joe bob :Nickname collision KILL",
        S + " 441 joe amy #c :They aren't on that channel",
        S + " 442 joe #x :You're not on that channel",
        S + " 443 joe bob #c :is already on channel",
        S + " 451 joe :You have not registered",
        S + " 461 joe MODE :Not enough parameters",
        S + " 462 joe :You may not reregister",
        S + " 464 joe :Password incorrect",
        S + " 465 joe :You are banned from this server",
        S + " 471 joe #c :Cannot join channel",
        S + " 472 joe q :is unknown mode char to me",
        S + " 473 joe #c :Cannot join channel",
        S + " 474 joe #c :Cannot join channel",
        S + " 475 joe #c :Cannot join channel",
        S + " 476 joe #c",
        S + " 481 joe :Permission Denied- You're not an IRC operator",
        S + " 482 joe #c :You're not channel operator",
        S + " 491 joe :No O-lines for your host",
        S + " 501 joe :Unknown MODE flag",
        S + " 502 joe :Cant change mode for other users",
        ":bob!u@h KILL joe :bye",
        "ERROR :Closing Link: joe[pc.x.y] (Ping timeout)",
    ]),
    "missing_words": (IRC, [
        S + " 001", S + " 221", S + " 301", S + " 302", S + " 303", S + " 311 joe",
        S + " 312", S + " 314", S + " 317 joe bob", S + " 319", S + " 322", S + " 324 joe",
        S + " 324", S + " 331", S + " 332", S + " 333 joe #c", S + " 333", S + " 341",
        S + " 352", S + " 353", S + " 367", S + " 368", S + " 391", S + " 401", S + " 433",
        S + " 471", S + " 474 joe", ":bob!~b@h.b.z JOIN", ":bob!~b@h.b.z KICK", ":bob MODE",
        ":bob!~b@h.b.z NICK", ":bob!~b@h.b.z PART", ":bob!~b@h.b.z PRIVMSG",
        ":bob!~b@h.b.z INVITE", ":bob!~b@h.b.z TOPIC", ":x", ":", "::", ": :", ":a b  c",
        "PING", "ERROR", "WALLOPS",
    ]),
    "ping": (IRC, [
        "PING :irc.x.y",
        "PING irc.x.y",
        "ping :x",
        "error :Closing Link",
        "PONG :irc.x.y",
    ]),
    "ison": (IRC, [
        S + " 303 joe :bob ",
        S + " 303 joe :bob amy Joe wiz",
        S + " 303 joe :",
        S + " 303 joe",
        S + " 303 me :bob ",
        S + " 303 me :",
    ]),
    "unban_list": (IRC | UNBAN, [
        S + " 302 joe :bob=+~b@h.b.z",
        S + " 367 joe #c *!*@*.b.z bob 771234567",
        S + " 367 joe #c bob!*@*",
        S + " 367 joe #c *!~b@*",
        S + " 367 joe #c *!k@*",
        S + " 367 joe #c *!*@*",
        S + " 367 joe #c nobang",
        S + " 368 joe #c :End of Channel Ban List",
    ]),
    "unban_pending": (IRC | UNBAN | MASKS2, [
        S + " 367 joe #c *!*@*.b.z",
        S + " 368 joe #c :End of Channel Ban List",
    ]),
    "ban_list_shown": (IRC, [
        S + " 367 joe #c *!*@*.b.z bob 771234567",
        S + " 368 joe #c :End of Channel Ban List",
    ]),
    "ban_reply": (IRC | BAN, [S + " 302 joe :bob=+~b@h.b.z"]),
    "kickban_reply": (IRC | KICKBAN, [S + " 302 joe :bob*=-~b@h.b.z"]),
    "ban_not_here": (IRC | KICKBAN, [S + " 302 joe :"]),
    "vax_lines": (IRC | VAX, [
        S + " 001 joe :Welcome",
        BOB + " PRIVMSG #c :hello",
    ]),
    "tty_login": (0, [
        "CONNECT 2400",
        "",
        "Welcome to the host. login: ",
        "Password:",
        "Last login: Mon May 23 15:00:00 from modem",
        "$ irc",
        "PING :irc.x.y",
        S + " 001 joe :Welcome",
    ]),
}

# The stream as it comes from the far end, without a layout of lines.
RAW = {
    "bare_lf": (IRC, S + " 001 joe :Welcome\n" + BOB + " PRIVMSG #c :hi\n"),
    "lone_cr": (IRC, S + " 372 joe :- a\rb\r\r\n"),
    "no_line_end": (IRC, BOB + " PRIVMSG #c :never ends"),
    "twenty_words": (IRC, ":s 400 joe a b c d e f g h i j k l m n o p q r :x\r\n"
                          ":s 400 joe a b c d e f g h i j k l m n o p q\r\n"),
    "long_line": (IRC, BOB + " PRIVMSG #c :" + "x" * 1500 + "\r\n"),
    "long_word": (IRC, ":" + "n" * 400 + "!" + "u" * 400 + "@" + "h" * 400 + " PRIVMSG #c :hi\r\n"),
    "nul_bytes": (IRC, ":bob!~b@h.b.z PRIVMSG #c :a\x00b\r\n\x00\x00PING :x\r\n"),
    "format_text": (IRC, BOB + " PRIVMSG #c :%s%n%x%p\r\n" + S + " 433 joe %s%n :%n\r\n"),
    "escapes": (IRC, BOB + " PRIVMSG #c :\x1b]0;title\x07\x1b[2J\x1b[31mred\x1b[H\r\n"),
    "bad_utf8": (IRC, BOB + " PRIVMSG #c :\xc3\x28 \xe2\x82 \xf0\x9f\x98\x80 \xff\xfe\xc0\xaf\r\n"),
    "irc_attributes": (IRC, BOB + " PRIVMSG #c :\x02bold\x02 \x0304red\x03 \x1funder\x1f \x16rev\x16\r\n"),
}

TYPED = {
    "channel_text": ["hello all", "/me waves", "/describe #c grins"],
    "join_part": ["/join #new", "/join -i", "/j #dos", "/channel #x key", "/part", "/leave #dos",
                  "/part #c bye"],
    "operator": ["/op bob", "/deop bob", "/kick bob", "/kick bob you know why", "/mode +nt",
                 "/mode #c +k key", "/topic new topic", "/topic", "/invite bob", "/invite bob #c"],
    "ban": ["/ban bob", "\x01s 302 joe :bob=+~b@h.b.z", "/bank bob",
            "\x01s 302 joe :bob*=-~b@h.b.z", "/unban bob", "\x01s 302 joe :bob=+~b@h.b.z",
            "\x01s 367 joe #c *!*@*.b.z", "\x01s 367 joe #c bob!*@*", "\x01s 368 joe #c :End"],
    "lists": ["/list", "/list -MIN 5 -MAX 10", "/list -PUBLIC -PRIVATE", "/listc", "/listj"],
    "talk": ["/msg bob hi", "/msg", "/notice bob hi", "/ctcp bob VERSION", "/ping bob",
             "/away gone", "/away", "/quit bye", "/bye", "/signoff", "/exit"],
    "notify": ["/notify bob amy", "/notify", "/notify -bob", "/notify -nobody",
               "\x01s 303 joe :amy "],
    "alias": ["/alias j join $*", "/j #c", "/alias hi msg $C hello from $N, $$5", "/hi",
              "/alias j", "/alias -j", "/alias -j", "/alias a", "/alias z", "/all x y",
              "/self", "/d"],
    "set": ["/set", "/set BEEP on", "/set HIGHLIGHT bob", "/set IGNORE_MSGS CTCP",
            "/set TEXT_COL red", "/set VAX_FLAG on", "/set STOP_NICKC on",
            "/set CTCP_FINGER_REPLY away", "/set LOG_FILE fuzz.log", "/logclose",
            "/set NOSUCH x"],
    "server_passed": ["/whois bob", "/who #c", "/whowas amy", "/names #c", "/nick joey",
                      "/motd", "/lusers", "/version", "/time", "/info", "/links", "/stats",
                      "/trace", "/admin", "/users", "/userhost bob", "/date"],
    "dispatcher": ["/", "/ x", "/w", "/l", "/user", "/WHOIS bob",
                   "/averyveryverylongcommandword", "/about", "/redraw", "/load fuzz.scr"],
}

SCRIPTS = {
    "startup": "# start-up script\nset BEEP on\nalias j join $*\nnotify bob amy\n# remark\n"
               "j #c\nmsg #c hello\n",
    "errors": "/set BEEP on\n  leading spaces\n\nset\nwho\n",
    "nested": "load fuzz.scr\nset BEEP off\n",
    "crlf": "set HIGHLIGHT joe\r\nalias w whois $*\r\nw bob\r\n",
    "long_line": "msg #c " + "y" * 400 + "\n",
    "nul_line": "set BEEP on\n\x00after nul\n",
}

CONFIGS = {
    "plain": "nick joe\nid j\ninfo Joe Tester\nmodem 2400N81\ncapture 64\n",
    "full": "nick joe\nid j\ninfo Joe at home, on a modem\nmodem 115200N81\nrts_cts_flowctrl 1\n"
            "rxbuf 8192\nscript start.scr\ncomport 3e8\ncapture 100\ntime -5\ndevice tcp:127.0.0.1:6667\n"
            "crlf on\n",
    "nonstandard_port": "nick joe\nid j\ninfo J\ncomport 2a0\ncomirq 20\ncomvctr 13\n",
    "missing_irq": "nick joe\nid j\ninfo J\ncomport 2a0\n",
    "bad_values": "nick joe\nid j\ninfo J\ncomport 0\ncomirq 0\ncomvctr x\ncapture 1\n",
    "long_values": "NICK " + "n" * 25 + "\nID " + "i" * 60 + "\nInfo " + "x" * 480 + "\nscript "
                   + "s" * 12 + "\n",
    "overflow_key": "k" * 31 + " value\nnick joe\n",
    "crlf_no_end": "nick joe\r\nid j\r\ninfo J\r\nmodem 9600E71",
    "capture_huge": "nick joe\nid j\ninfo J\ncapture 2591\nrxbuf 32767\nmodem 131072N81\n",
    "script_itself": "nick joe\nid j\ninfo J\nscript DARVI.CFG\nset BEEP on\n",
    "empty_nick": "nick  joe\nid j\ninfo J\n",
}

JOINS = {
    "end_only": "#end\n",
    "two": "joe!*@* ann!a@x.y #END\n",
    "no_end": "joe!*@*",
    "wild": "*!*@*.y\n",
    "no_at": "joe!jx.y\n",
    "third_bad": "a!b@c d!e@f joe!jx.y\n",
    "comment": "#comment\n",
    "end_entry": "#end!x@y bob!*@*\n#end\n",
    "no_bang": "justaword\n",
    "long": "n" * 30 + "!" + "u" * 60 + "@" + "h" * 100 + "\n" + "x" * 600 + "!a@b\n#end\n",
    "tabs": "bob!*@*\t\tamy!a@h.c\r\n\r\n#end trailing junk\n",
}


# fuzz_keys: named keys as bytes 0x80-0x8F, a server line after 0xA0.
ENTER, BKSP, TAB, ALT_T, ALT_R, UP, DOWN, LEFT, RIGHT, HOME, END, PGUP, PGDN, DEL, S_UP, S_DOWN = \
    [bytes([0x80 + i]) for i in range(16)]


def server(line):
    return b"\xa0" + line.encode("latin-1") + b"\r\n"


KEYS = {
    "typed_lines": b"hello all" + ENTER + b"/join #new" + ENTER + b"/msg bob hi" + ENTER,
    "editing": b"abcdef" + LEFT + LEFT + b"X" + HOME + DEL + BKSP + END + BKSP + RIGHT + b"Y" + ENTER,
    "history": b"one" + ENTER + b"two" + ENTER + b"three" + ENTER + UP + UP + UP + UP + DOWN + DOWN
               + DOWN + ENTER,
    "long_line": b"x" * 320 + LEFT * 70 + b"y" + HOME + b"z" + ENTER,
    "tab_channels": TAB + TAB + TAB + server(":joe!j@pc.x.y JOIN :#new") + TAB + TAB,
    "modes": ALT_T + b"tty line" + ENTER + ALT_T + ALT_R + server(":irc.x.y 001 joe :Welcome"),
    "scroll": b"".join(server(":bob!~b@h.b.z PRIVMSG #c :line %d" % n) for n in range(60))
              + PGUP + PGUP + S_UP + S_DOWN + PGDN + PGDN + PGDN + b"/redraw" + ENTER,
    # A paste (its marks as the terminal decoder gives them) asked about,
    # sent with Enter, then one dropped with Esc.
    "paste": b"\x90\x00\xfe\x00one" + ENTER + b"/join #p" + ENTER + b"two\x90\x00\xfd\x00" + ENTER
             + b"\x90\x00\xfe\x00a" + ENTER + b"b\x90\x00\xfd\x00\x90\x1b\x01\x00",
    "keypad": b"\x908H\x00\x904K\x00\x90.S\x00\x902P\x01" + UP + ENTER,
    "commands": b"/alias j join $*" + ENTER + b"/j #x" + ENTER + b"/set LOG_FILE fuzz.log" + ENTER
                + b"logged" + ENTER + b"/logclose" + ENTER + b"/notify bob" + ENTER,
}


# fuzz_termkeys: byte 0 the waits that run out, byte 1 the read sizes.
TERMKEYS = {
    "cursor_keys": (0xFF, b"\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F\x1bOA\x1bOH\x1b[1~\x1b[4~"),
    "edit_keys": (0xFF, b"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x7f\x08\x0d\x09"),
    "modifiers": (0xFF, b"\x1b[1;2A\x1b[1;2B\x1b[1;5C\x1b[5;3~\x1bO2A\x1b[a\x1b[b"),
    "alt_keys": (0xFF, b"\x1br\x1bt\x1bx\xf2\x1b\x7f\x1b\x1b[A"),
    "linux_console": (0xFF, b"\x1b[[A\x1b[[E\x1b[1~\x1b[4~"),
    "split_sequences": (0x00, b"\x1b[1;2A\x1b[5~abc\x1b"),
    "pasted_text": (0x55, "héllo wörld € 😀 /join #c\r".encode("utf-8")),
    "bracketed_paste": (0x00, b"\x1b[200~one\r\ntwo\x1b[A\r\xc3\xa9\x1b[201~\x1b[200~\x1b[201"),
    "broken": (0xAA, b"\x1b[999999999999;99999999A\x1b[\x01\x1b[" + b"1;" * 40 + b"A\x1bO\xc3\x1b"),
}

# fuzz_ansi: byte 0 the read sizes, then a host's bytes in TTY mode.
ANSI = {
    "colours": b"\x1b[1;31mred\x1b[0m \x1b[92;40mg\x1b[39;49m \x1b[7mrev\x1b[27m\x1b[m\r\n",
    "screen_control": b"\x1b[2J\x1b[H\x1b[?1049h\x1b[25;1H\x1b[K\x1b[?25l\x1b[8;50;100tgone\r\n",
    "strings": b"\x1b]0;title\x07\x1b]2;t\x1b\\\x1bPq#1\x07\x1b\\\x1b_apc\x1b\\x\r\n",
    "shifts": b"\x1bOA\x1bN\xc3\xa9\x1b(B\x1b)0\x1bc\x1b7\x1b8\x0e\x0f\r\n",
    "line_editing": b"10%\r20%\r30%\r\nabc\b\bX\tY\b \b\a\r\n",
    "login": b"Welcome\r\n\x1b[1mlogin:\x1b[0m \x1b[6n",
    "broken": b"\x1b[" + b"9" * 600 + b";" * 40 + b"m\x1b[\x18\x1b]\x1a\x1b[31\xe2\x82\xac\x1b",
}

# fuzz_text: byte 0 (COLOURS, the log, lines scrolled back), then texts.
TEXTS = {
    "colours": (0x03, "\x0304,02red on blue\x03 plain \x02bold\x02 \x1Funder\x1F \x1Ditalic\x0F\n"
                      "\x03\n\x0399,99x\x03123\x03,5\x035,\n\x04FF8800hex\x04,00FF00\x0f\n"),
    "colours_off": (0x00, "\x0304,02red\x03 \x16rev\x16 \x1estrike\x11mono\n"),
    "wide": (0x01, ("日本語 " * 30 + "\n" + "😀" * 45 + "\n" + "e\u0301" * 90 + "\n").encode("utf-8").decode("latin-1")),
    "tabs": (0x23, "a\tb\t\tc\x02\td\n\t\t\t\t\t\t\t\t\t\t\t\tend\n"),
    "wrapped_colours": (0x51, "\x0312,05\x02" + "x" * 70 + " \x1f" + "y" * 100 + "\n"),
}

# fuzz_telnet: byte 0 the read sizes, then a telnet stream.
IAC, WILL, WONT, DO, DONT, SB, SE = b"\xff", b"\xfb", b"\xfc", b"\xfd", b"\xfe", b"\xfa", b"\xf0"
TELNET = {
    "wifi_modem": IAC + DO + b"\x18" + IAC + DO + b"\x1f" + IAC + WILL + b"\x01" + IAC + WILL + b"\x03"
                  + b"\r\nCONNECT 9600\r\nlogin: ",
    "refusals": IAC + WONT + b"\x01" + IAC + DONT + b"\x03" + IAC + DO + b"\x03" + IAC + DONT + b"\x03",
    "subnegotiation": IAC + SB + b"\x18\x01" + IAC + SE + b"x" + IAC + SB + b"\x1f" + IAC + IAC + b"\x00" + IAC + SE,
    "data_ff": b"caf" + IAC + IAC + b" " + IAC + b"\xf1" + IAC + b"\xf9" + b"ok\r\n",
    "broken": IAC + SB + b"no end" + IAC + b"x" + IAC + WILL + IAC + IAC + IAC,
}

# fuzz_transfer: byte 0 the read sizes, then what a ZMODEM sender sends.
ZDLE = b"\x18"


def zm_escape(raw):
    out = b""
    for c in raw:
        if c in (0x18, 0x10, 0x11, 0x13, 0x90, 0x91, 0x93):
            out += ZDLE + bytes([c ^ 0x40])
        else:
            out += bytes([c])
    return out


def zfile(name, crc32):
    import binascii
    import struct
    hdr = b"\x04\x00\x00\x00\x01"
    if crc32:
        hcrc = struct.pack("<I", binascii.crc32(hdr))
    else:
        hcrc = struct.pack(">H", binascii.crc_hqx(hdr, 0))
    data = name + b"\x00" + b"1048576 14531215366 100644 0 1 1048576\x00"
    body = data + b"k"
    crc = struct.pack("<I", binascii.crc32(body)) if crc32 else struct.pack(">H", binascii.crc_hqx(body, 0))
    return (b"*" + ZDLE + (b"C" if crc32 else b"A") + zm_escape(hdr + hcrc)
            + zm_escape(data) + ZDLE + b"k" + zm_escape(crc) + b"\x11")


ZRQINIT = b"**" + ZDLE + b"B00000000000000\r\x8a\x11"
TRANSFER = {
    "sz_start": b"host$ sz big.bin\r\nrz\r" + ZRQINIT,
    "climbing_name": ZRQINIT + zfile(b"../../etc/passwd", True) + b"\x00\x01\x02" * 20,
    "crc16_header": zfile(b"dir/..\\evil", False) + zfile(b"fine.txt", False),
    "pads": b"***" + ZDLE + b"B00" + b"*" + ZDLE + b"C\x04" + ZDLE * 3 + b"h",
}

# fuzz_connect: connect scripts.
CONNECT = {
    "login": "# log in\nexpect login:\nsend joe\nexpect Password: 20\nsend s3cret\\r^C\nexpect \"$ \"\n"
             "send irc\nregister\n",
    "dial": "label dial\nsend ATDT5551234\nexpect-any CONNECT | BUSY | NO CARRIER 60\n"
            "on BUSY goto dial\non NO CARRIER goto dial\npause 2\nabort\n",
    "faults": "expect-any a | b | c | d | e\non x goto nowhere\nlabel a\nlabel a\npause -1\n"
              "expect \"\"\nsend ^\nsend \\\nwait\r\n",
}


# fuzz_login: byte 0 bit 0 SASL (else PASS), bit 1 EXTERNAL; byte 1 the
# chunk seed; then the server's side of a registration.
LOGINS = {
    "sasl_plain": (1, 7, "CAP * LS :multi-prefix sasl\r\nCAP * ACK :sasl\r\nAUTHENTICATE +\r\n"
                         ":s 900 joe joe!j@h acct :in\r\n:s 903 joe :ok\r\n:s 001 joe :Welcome\r\n"),
    "sasl_split_lf": (1, 1, ":s CAP * LS * :multi-prefix\n:s CAP * LS :sasl=PLAIN\n:s CAP joe ACK :sasl\n"
                            "AUTHENTICATE +\n:s 904 joe :failed\nERROR :Closing Link: 127.0.0.1 (Excess Flood)\n"),
    "sasl_out_of_turn": (1, 9, "AUTHENTICATE +\r\n:s CAP * ACK :sasl\r\n:s CAP * LS :sasl\r\n"
                               ":s CAP * ACK :-sasl\r\nAUTHENTICATE +\r\n"),
    "pass": (0, 3, ":s NOTICE * :*** Looking up\r\n:s 001 joe :Welcome\r\n:s 433 * joe :in use\r\n"
                   "ERROR :Closing Link: x (bye)\r\n"),
    "external": (3, 5, ":s CAP * LS :sasl=EXTERNAL\r\n:s CAP * ACK :sasl\r\nAUTHENTICATE +\r\n:s 903 joe :ok\r\n"),
}


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def main():
    seed = 0
    for name, (flags, lines) in SESSIONS.items():
        seed += 1
        write("fuzz_serial", name, bytes([flags, seed & 0x7F]) + crlf(lines).encode("latin-1"))
    for name, (flags, text) in RAW.items():
        seed += 1
        write("fuzz_serial", name, bytes([flags, seed & 0x7F]) + text.encode("latin-1"))
    # One session with the log file open.
    write("fuzz_serial", "logged_talk",
          bytes([IRC, LOG | 5]) + crlf(SESSIONS["talk"][1]).encode("latin-1"))
    # fuzz_loop: the same sessions through the rings, on devices of each
    # kind (byte 1: how much a write takes, the CR LF rule, a held device,
    # the clock's step), and keys between the lines (0xFF and a control).
    for k, (name, (flags, lines)) in enumerate(SESSIONS.items()):
        line = (k % 8) | (0x08 if k % 3 == 0 else 0) | (0x10 if k % 4 == 1 else 0) | ((k % 3) << 5)
        write("fuzz_loop", name, bytes([flags, line, k]) + crlf(lines).encode("latin-1"))
    write("fuzz_loop", "tty_enter_keys", bytes([0, 0x01, 1]) + b"login: \r\n" + b"\xff\x0d" * 40
          + b"Password:\r\n\xff\x0d\xff\x14\xff\x13:irc.x.y 001 joe :Welcome\r\n")
    write("fuzz_loop", "registration_keys", bytes([0, 0x0B, 2]) + b"\xff\x13"
          + crlf(SESSIONS["registration"][1]).encode("latin-1"))
    for name, lines in TYPED.items():
        write("fuzz_input", name, "\n".join(lines) + "\n")
    for name, text in SCRIPTS.items():
        write("fuzz_script", name, text)
    for name, lines in TYPED.items():
        # The same commands as a script holds them: without their "/".
        write("fuzz_script", "typed_" + name,
              "\n".join(l[1:] if l.startswith("/") else "# " + l for l in lines) + "\n")
    for name, data in KEYS.items():
        write("fuzz_keys", name, data)
    for name, (waits, data) in TERMKEYS.items():
        write("fuzz_termkeys", name, bytes([waits, len(data) & 0xFF]) + data)
    for k, (name, data) in enumerate(ANSI.items()):
        write("fuzz_ansi", name, bytes([k * 37 & 0xFF]) + data)
    for k, (name, data) in enumerate(TELNET.items()):
        write("fuzz_telnet", name, bytes([k * 53 & 0xFF]) + data)
    for k, (name, data) in enumerate(TRANSFER.items()):
        write("fuzz_transfer", name, bytes([k * 71 & 0xFF]) + data)
    for name, text in CONNECT.items():
        write("fuzz_connect", name, text)
    for name, text in CONFIGS.items():
        write("fuzz_config", name, text)
    for name, text in JOINS.items():
        write("fuzz_joins", name, text)
    for name, (flags, text) in TEXTS.items():
        write("fuzz_text", name, bytes([flags]) + text.encode("latin-1"))
    for name, (flags, seed, text) in LOGINS.items():
        write("fuzz_login", name, bytes([flags, seed]) + text.encode("latin-1"))


if __name__ == "__main__":
    main()
