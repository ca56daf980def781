"""IRC mode in a real terminal, with the test playing the IRC server byte for
byte on the far end of a pseudo-terminal."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import REGISTRATION  # noqa: E402


class RegistrationTest(harness.PtyCase):
    def test_welcome_asks_for_the_own_host_and_302_reports_it(self):
        d = self.start_darvi()
        d.keys("M-r")
        self.line.expect_exact(REGISTRATION)
        d.wait_status(14, "IRC")
        self.line.send(":irc.x.y 001 joe :Welcome to the test network joe\r\n")
        # No notify list: the welcome asks for the own host and nothing else.
        self.line.expect_exact(b"USERHOST joe\r\n")
        d.wait_for("Welcome to the test network joe")
        self.line.send(":irc.x.y 302 joe :joe=+j@pc.x.y\r\n")
        d.wait_for("* Your host is pc.x.y")

    def test_the_server_names_the_nick(self):
        d = self.start_darvi()
        d.keys("M-r")
        self.line.read_until(REGISTRATION)
        self.line.send(":irc.x.y 001 joe_ :Welcome joe_\r\n")
        self.line.expect_exact(b"USERHOST joe_\r\n")
        d.wait_status(2, "joe_")

    def test_a_start_up_notify_list_is_polled_at_registration(self):
        d = self.start_darvi(files={"start.scr": "notify bob amy\n"}, script="start.scr")
        d.wait_for("*** Adding amy to notify list")
        d.keys("M-r")
        self.line.read_until(REGISTRATION)
        self.line.send(":irc.x.y 001 joe :Welcome\r\n")
        got = self.line.read_until(b"ISON amy bob \r\n")
        self.assertIn(b"USERHOST joe\r\n", got)
        self.line.send(":irc.x.y 303 joe :bob \r\n")
        d.wait_for("*** Signon: bob")
        self.assertNotIn("Signon: amy", d.screen_text())


class PingTest(harness.PtyCase):
    def test_ping_is_answered_without_line_feed_and_not_shown(self):
        d = self.start_darvi()
        self.register()
        self.line.send(b"PING :irc.x.y\r\n")
        self.line.expect_exact(b"PONG :irc.x.y\r")
        d.settle()
        self.assertNotIn("PING", d.screen_text())

    def test_ping_in_tty_mode_is_shown_and_not_answered_outside_a_session(self):
        d = self.start_darvi()
        self.line.send(b"PING :irc.x.y\r\n")
        d.wait_for("PING :irc.x.y")
        self.assert_nothing_sent(tty=True)

    def test_ping_in_tty_mode_is_answered_inside_a_registered_session(self):
        d = self.start_darvi()
        self.register()
        d.keys("M-t")
        d.wait_status(14, "TTY")
        self.line.send(b"PING :irc.x.y\r\n")
        self.line.expect_exact(b"PONG :irc.x.y\r")
        d.wait_for("PING :irc.x.y")
        # A join seen in TTY mode is current when Alt-T goes back.
        self.line.send(b":joe!j@pc.x.y JOIN :#c\r\n")
        self.line.expect_exact(b"MODE #c \r\n")
        d.keys("M-t")
        d.wait_status(14, "IRC")
        d.wait_status(25, "#c")

    def test_lower_case_ping_is_not_answered(self):
        self.start_darvi()
        self.register()
        self.assert_nothing_answered(b"ping :irc.x.y\r\n")


class OwnChannelTest(harness.PtyCase):
    def test_own_join_asks_for_modes_and_hides_their_reply(self):
        d = self.start_darvi()
        self.register()
        self.line.send(":joe!j@pc.x.y JOIN :#c\r\n")
        self.line.expect_exact(b"MODE #c \r\n")
        d.wait_for("* You have joined #c")
        d.wait_status(25, "#c")
        self.line.send(":irc.x.y 324 joe #c +nt\r\n")
        d.wait_status(25, "#c (+nt)")
        self.assertNotIn("Mode on #c", d.screen_text())

    def test_names_with_own_operator_mark(self):
        d = self.start_darvi()
        self.register()
        self.join("#c")
        self.line.send(":irc.x.y 353 joe = #c :@joe bob\r\n")
        d.wait_status(24, "@#c")

    def test_own_kick(self):
        d = self.start_darvi()
        self.register()
        self.join("#c")
        self.line.send(":bob!u@h KICK #c joe :bye now\r\n")
        d.wait_for("* You have been kicked off #c by bob (bye now)")
        d.wait_status(24, "=" * 10)

    def test_own_part(self):
        d = self.start_darvi()
        self.register()
        self.join("#c")
        self.line.send(":joe!j@pc.x.y PART #c\r\n")
        d.wait_for("* You have left #c")
        d.wait_status(24, "=" * 10)

    def test_own_nick_change(self):
        d = self.start_darvi()
        self.register()
        self.line.send(":joe!j@pc.x.y NICK :joey\r\n")
        d.wait_for("** You are now known as joey")
        d.wait_status(2, "joey")

    def test_error_returns_to_tty_mode(self):
        d = self.start_darvi()
        self.register()
        self.join("#c")
        self.line.send(b"ERROR :Closing Link: joe (Quit)\r\n")
        d.wait_for("*** ERROR! Closing link!")
        d.wait_status(14, "TTY")
        d.wait_status(24, "=" * 10)

    def test_tab_cycles_the_channels(self):
        d = self.start_darvi()
        self.register()
        for ch in ("#a", "#b", "#c"):
            self.join(ch)
        for current in ("#a", "#b", "#c", "#a"):
            d.keys("Tab")
            d.wait_status(25, current)


# What others do, as the server relays it, and what the user reads. The
# current channel is #c; the own nick joe.
SERVER_LINES = [
    ("channel_message", ":bob!u@h PRIVMSG #c :hello there", "(bob) hello there"),
    ("other_channel_message", ":bob!u@h PRIVMSG #d :elsewhere", "(bob:#d) elsewhere"),
    ("private_message", ":bob!u@h PRIVMSG joe :psst", "*bob* psst"),
    ("join", ":bob!u@h.b.z JOIN :#c", "* bob (u@h.b.z) has joined #c"),
    ("part", ":bob!u@h PART #c", "* bob has left #c"),
    ("kick", ":bob!u@h KICK #c amy :flooding", "* amy has been kicked off #c by bob (flooding)"),
    ("quit", ":bob!u@h QUIT :gone home", "** Signoff bob (gone home)"),
    ("nick", ":bob!u@h NICK :robert", "** bob is now known as robert"),
    ("topic", ":bob!u@h TOPIC #c :fresh topic", "* Topic change on #c by bob to fresh topic"),
    ("notice", ":bob!u@h NOTICE joe :hi joe", "-bob- hi joe"),
    ("channel_notice", ":bob!u@h NOTICE #c :to all", "-bob:#c- to all"),
    ("server_notice", ":irc.x.y NOTICE * :*** Looking up your host", "*** Looking up your host"),
    ("mode", ":bob!u@h MODE #c +o amy", "* Mode change on #c by bob +o amy"),
    ("invite", ":bob!u@h INVITE joe :#secret", "* bob invites you to channel #secret"),
    ("wallops", ":op!u@h WALLOPS :hello opers", "*** Wallops from op: hello opers"),
    ("server_wallops", "WALLOPS :net split", "*** Wallops: net split"),
    ("action", ":bob!u@h PRIVMSG #c :\x01ACTION waves\x01", "* Action: bob waves"),
    ("nick_in_use", ":irc.x.y 433 joe bob :Nickname is already in use",
     "*** bob is already in use. Type /nick <new nick>"),
    ("banned", ":irc.x.y 474 joe #x :Cannot join channel", "*** #x Cannot join channel (Banned)"),
]


class PasteTest(harness.PtyCase):
    def test_several_lines_go_out_only_after_enter(self):
        d = self.start_darvi()
        self.register()
        self.join()
        d.paste("first line\n/me waves\ncaf\u00e9")
        d.wait_for("* Paste 3 lines? Enter sends, Esc drops")
        d.keys("Enter")
        want = ("PRIVMSG #c :first line\r\nPRIVMSG #c :\x01ACTION waves\x01\r\n"
                "PRIVMSG #c :caf\u00e9\r\n").encode()
        self.assertEqual(self.line.read_until(want, timeout=10), want)
        # Dropped with Esc: the typed fence is the next thing out.
        d.paste("one\ntwo\n")
        d.wait_for("* Paste 2 lines? Enter sends, Esc drops")
        d.keys("Escape")
        d.wait_for("* Paste dropped")
        self.assert_nothing_sent()

    def test_one_line_is_inserted_and_sent_by_enter(self):
        d = self.start_darvi()
        self.register()
        self.join()
        d.type("say ")
        d.paste("h\u00e9llo")
        d.wait_for("say h\u00e9llo", row=harness.ROWS)
        d.keys("Enter")
        want = "PRIVMSG #c :say h\u00e9llo\r\n".encode()
        self.assertEqual(self.line.read_until(want, timeout=10), want)

    def test_in_tty_mode_a_paste_goes_to_the_host_as_pasted(self):
        d = self.start_darvi()
        d.paste("ATZ\nAT\tI")
        # Each line end a CR, the tab kept, the last line as it stands.
        self.assertEqual(self.line.read_until(b"ATZ\rAT\tI", timeout=10), b"ATZ\rAT\tI")
        self.assertEqual(d.row(harness.ROWS).strip(), "")
        d.keys("Enter")
        self.line.expect_exact(b"\r")


class ServerLinesTest(harness.PtyCase):
    def check(self, received, shown):
        d = self.start_darvi()
        self.register()
        self.join("#c")
        self.line.send(received + "\r\n")
        d.wait_for(shown)
        # The line stands alone on its row, as it came.
        self.assertIn(shown, [r for r in d.window()])


for _name, _received, _shown in SERVER_LINES:
    def _case(self, received=_received, shown=_shown):
        self.check(received, shown)
    setattr(ServerLinesTest, "test_" + _name, _case)


class CtcpTest(harness.PtyCase):
    def test_version_is_answered_with_a_notice(self):
        d = self.start_darvi()
        self.register()
        self.line.send(":bob!u@h PRIVMSG joe :\x01VERSION\x01\r\n")
        # Replies built as messages end in CR LF and one more LF.
        got = self.line.read_until(b"\x01\r\n")
        self.assertRegex(got, re.compile(
            rb"^NOTICE bob :\x01VERSION Darvi 0\.77 Dos/modem/telnet IRC client\. "
            rb"\(Last compiled: [A-Z][a-z]{2} [ \d]\d \d{4} \d\d:\d\d:\d\d\)\x01\r\n$"))
        d.wait_for("*** CTCP VERSION received from bob")

    def test_ping_comes_back_unchanged(self):
        d = self.start_darvi()
        self.register()
        self.line.send(":bob!u@h PRIVMSG #c :\x01ping 771234567\x01\r\n")
        self.line.expect_exact(b"NOTICE bob :\x01ping 771234567\x01\r\n")
        d.wait_for("*** CTCP ping received from bob")

    def test_dcc_is_refused(self):
        d = self.start_darvi()
        self.register()
        self.line.send(":bob!u@h PRIVMSG joe :\x01DCC SEND f 1 2 3\x01\r\n")
        self.line.expect_exact(b"NOTICE bob :\x01ERROR *Looks for DCC*. Whats that? :)\x01\r\n")
        d.wait_for("*** CTCP DCC received from bob")


class ColourTest(harness.PtyCase):
    def fg_of(self, text):
        """Foreground of the first character of the window row holding text."""
        d = self.darvi
        d.wait_for(text)
        rows = d.window()
        row = [i for i, r in enumerate(rows) if r.startswith(text)][-1] + 1
        return harness.style_at(d.cells(), row, 1)[0]

    def test_message_kinds_keep_their_colours(self):
        d = self.start_darvi()
        self.register()
        self.join("#c")
        welcome = harness.style_at(d.cells(), 1, 1)[0] if d.row(1).startswith("*****") else None
        self.line.send(":bob!u@h PRIVMSG #c :plain words\r\n"
                       ":bob!u@h PRIVMSG #c :hey JOE look\r\n"
                       ":bob!u@h PRIVMSG joe :just for you\r\n"
                       ":irc.x.y 433 joe bob :Nickname is already in use\r\n")
        plain = self.fg_of("(bob) plain words")
        highlight = self.fg_of("(bob) hey JOE look")
        private = self.fg_of("*bob* just for you")
        error = self.fg_of("*** bob is already in use.")
        if welcome is not None:
            self.assertEqual(plain, welcome, "channel text is in the text colour")
        colours = {"plain": plain, "highlight": highlight, "private": private, "error": error}
        self.assertEqual(len(set(colours.values())), 4, colours)
        # A colour set at run time is the one used from then on: private
        # messages in the input line's yellow.
        d.line("/set PRVMSG_COL YELLOW")
        d.wait_for("PRVMSG_COL")
        d.type("typed")
        d.wait_for("typed", row=harness.INPUT_ROW)
        typed = harness.style_at(d.cells(), harness.INPUT_ROW, 1)[0]
        self.line.send(":bob!u@h PRIVMSG joe :once more\r\n")
        self.assertEqual(self.fg_of("*bob* once more"), typed)


# Lines typed in IRC mode in channel #c (joe is operator there) and what
# reaches the line, and what the user reads.
TYPED = [
    ("text", "hello all", b"PRIVMSG #c :hello all\r\n", "> hello all"),
    ("msg", "/msg bob hi there", b"PRIVMSG bob :hi there\r\n", "-> *bob* hi there"),
    ("me", "/me waves", b"PRIVMSG #c :\x01ACTION waves\x01\r\n", "* Action: joe waves"),
    ("ctcp", "/ctcp bob version", b"PRIVMSG bob :\x01VERSION\x01\r\n", "* CTCP: bob VERSION"),
    ("join", "/join #t", b"JOIN #t\r\n", None),
    ("join_abbreviated", "/jo #t key", b"JOIN #t key\r\n", None),
    ("part", "/part #c", b"PART #c\r\n", None),
    ("topic", "/topic fresh words", b"TOPIC #c :fresh words\r\n", None),
    ("quit", "/quit see you", b"QUIT :see you\r\n", None),
    ("ban", "/ban bob", b"USERHOST bob\r\n", "* Banning bob"),
    ("unban", "/unban bob", b"USERHOST bob\rMODE #c +b\r\n", "* Unbanning bob"),
    ("notify", "/notify bob", b"", "*** Adding bob to notify list"),
    ("unknown", "/frobnicate", b"", "** Unknown command: /frobnicate (see /help)"),
    ("op", "/op bob", b"MODE #c +o bob\r\n", None),
    ("deop", "/deop bob", b"MODE #c -o bob\r\n", None),
    ("bank", "/bank bob", b"USERHOST bob\r\n", "* Kick/Banning bob"),
    ("kick", "/kick * bob go away", b"KICK #c bob :go away\r", None),
    ("mode", "/mode * +m", b"MODE #c +m\r", None),
    ("invite", "/invite amy", b"INVITE amy #c\r", None),
    ("topic_ask", "/topic", b"TOPIC #c\r\n", None),
    ("list", "/list -min 5", b"list \r", None),
    ("list_bad_option", "/list -foo", b"", "** Unknown option 'FOO'"),
    ("describe", "/describe bob waves", b"PRIVMSG bob :\x01ACTION WAVES\x01\r\n",
     "* Action -> bob: joe WAVES"),
    ("away", "/away at lunch", b"AWAY :at lunch\r\n", "** You are now marked as away"),
    ("back", "/away", b"AWAY :\r\n", None),
    ("whois", "/WHOIS bob", b"whois bob\r", None),
    ("ping_no_target", "/ping", b"", "** No PING target specified"),
    ("ambiguous", "/w", b"", "** Ambiguous command 'W': who, whois, whowas"),
    ("ambiguous_listed", "/n", b"", "** Ambiguous command 'N': names, nick, notice, notify"),
    ("join_without_prefix", "/join darvi", b"JOIN #darvi\r\n", None),
    ("part_current", "/part", b"PART #c\r\n", None),
]


class TypedLinesTest(harness.PtyCase):
    def check(self, typed, sent, shown):
        d = self.start_darvi()
        self.register()
        self.join("#c")
        self.line.send(":irc.x.y 353 joe = #c :@joe bob\r\n")
        d.wait_status(24, "@#c")
        d.line(typed)
        self.line.expect_exact(sent, quiet=0.5)
        if shown:
            d.wait_for(shown)
        self.assertEqual(d.row(harness.INPUT_ROW).strip(), "")

    def test_text_outside_a_channel(self):
        d = self.start_darvi()
        self.register()
        # Text, /part and /topic with no channel named: each says why.
        for n, typed in enumerate(["anyone here", "/part", "/topic", "/topic new words"], 1):
            d.line(typed)
            harness.wait_until(lambda: d.screen_text().count("** You are not in any channel!!") >= n, 8)
            self.assertEqual(d.screen_text().count("** You are not in any channel!!"), n, d.dump())
        self.assert_nothing_sent()

    def test_ban_is_made_from_the_userhost_reply(self):
        d = self.start_darvi()
        self.register()
        self.join("#c")
        self.line.send(":irc.x.y 353 joe = #c :@joe bob\r\n")
        d.wait_status(24, "@#c")
        d.line("/ban bob")
        self.line.expect_exact(b"USERHOST bob\r\n")
        self.line.send(":irc.x.y 302 joe :bob=+bobu@pc.b.z\r\n")
        got = self.line.read_until(b"\r\n")
        m = re.match(rb"^MODE #c \+bb \*!([bou?]{4})@([pcbz.?]{6}) \*!([bou?]{4})@\*\r\n$", got)
        self.assertIsNotNone(m, got)
        user, host, user2 = (x.decode() for x in m.groups())
        self.assertEqual(user, user2, "both masks carry the same blurred user name")
        for blurred, real in ((user, "bobu"), (host, "pc.b.z")):
            self.assertTrue(all(b in ("?", r) for b, r in zip(blurred, real)), (blurred, real))

    def test_unban_removes_the_covering_bans(self):
        d = self.start_darvi()
        self.register()
        self.join("#c")
        self.line.send(":irc.x.y 353 joe = #c :@joe bob\r\n")
        d.wait_status(24, "@#c")
        d.line("/unban bob")
        self.line.expect_exact(b"USERHOST bob\rMODE #c +b\r\n")
        self.line.send(":irc.x.y 302 joe :bob=+b@pc.x.y\r\n"
                       ":irc.x.y 367 joe #c *!*@*.x.y amy 1\r\n"
                       ":irc.x.y 367 joe #c *!k@* amy 1\r\n"
                       ":irc.x.y 367 joe #c bob!*@* amy 1\r\n"
                       ":irc.x.y 367 joe #c *!b@* amy 1\r\n"
                       ":irc.x.y 367 joe #c *!?b@* amy 1\r\n"
                       ":irc.x.y 367 joe #c *!*@pc.* amy 1\r\n"
                       ":irc.x.y 368 joe #c :End of channel ban list\r\n")
        self.line.expect_exact(b"MODE #c -bbb *!*@*.x.y bob!*@* *!b@*\r\n"
                               b"MODE #c -b *!*@pc.*\r\n", quiet=0.5)
        d.wait_for("* Finished /unban")


for _name, _typed, _sent, _shown in TYPED:
    def _case(self, typed=_typed, sent=_sent, shown=_shown):
        self.check(typed, sent, shown)
    setattr(TypedLinesTest, "test_" + _name, _case)


if __name__ == "__main__":
    harness.main()
