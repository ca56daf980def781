// The help texts: one row per command, key and SET variable (the
// configuration keys have theirs in config/keys.cpp). /help shows them and
// the build makes the manual page's COMMANDS, SET VARIABLES and KEYS
// sections from them, so a new entry is one row here. This file needs nothing else of the program: the manual
// page generator is built from it alone.
#include "commands/commands.h"

// Every command of input_cmds has a row (a test holds the two tables
// together); the order is the listing's.
const Thelp_cmd help_cmds[] = {
    {"about", "", "Show the banner of special commands.", "", "/about"},
    {"admin", "[server]", "Ask the server for its administrator.", "", "/admin"},
    {"alias", "[name [text] | -name]",
     "Show the aliases, make name stand for a command line (without \"/\"), or remove one.", "",
     "/alias j join #darvi"},
    {"away", "[text]", "Mark yourself away with the text; without one, back again.", "", "/away lunch"},
    {"ban", "<nick>", "Ban nick on the current channel with a blurred mask (needs op).", "", "/ban bob"},
    {"bank", "<nick>", "Ban nick and kick them off the current channel (needs op).", "", "/bank bob"},
    {"bye", "[reason]", "Leave the server, as /quit.", "", "/bye"},
    {"channel", "<channel> [key]", "Join a channel, as /join.", "", "/channel #darvi"},
    {"ctcp", "<target> <request> [text]", "Send a CTCP request (VERSION, TIME, FINGER...).", "",
     "/ctcp bob VERSION"},
    {"date", "[server]", "Ask the server for its date and time.", "", "/date"},
    {"deop", "<nick>", "Take operator status from nick on the current channel.", "", "/deop bob"},
    {"describe", "<target> <text>", "Send an action to a nick or channel.", "ACTION_COL",
     "/describe bob waves"},
    {"exit", "[reason]", "Leave the server, as /quit.", "", "/exit"},
    {"help", "[command | keys | set | config]",
     "List the commands, or show one command, the keys, the SET variables or the DARVI.CFG keys.", "",
     "/help jo"},
    {"ignore", "[mask]", "Hide a nick or nick!user@host (wildcards); alone: the list.", "",
     "/ignore *!*@spam.example"},
    {"info", "[server]", "Ask the server about its software.", "", "/info"},
    {"invite", "<nick> [channel]", "Invite nick to a channel, the current one by default.", "",
     "/invite bob"},
    {"join", "<channel> [key] | -i",
     "Join a channel (or make a joined one current); darvi means #darvi; -i joins the last invitation.", "",
     "/join #darvi"},
    {"kick", "<channel|*> <nick> [reason]", "Kick nick off a channel; * is the current one.", "",
     "/kick * bob enough"},
    {"leave", "[channel|*] [reason]", "Leave a channel, as /part.", "", "/leave *"},
    {"links", "[mask]", "List the servers of the network.", "", "/links"},
    {"list", "[-min N] [-max N] [-public] [-private] [channel]",
     "List channels, by number of users; -public or -private leaves those out.", "", "/list -min 10"},
    {"listc", "", "List the channels you are in and their modes.", "WHOIS_COL", "/listc"},
    {"listj", "", "List the auto-op entries of join.irc.", "WHOIS_COL", "/listj"},
    {"load", "<file>", "Run a script of command lines (without \"/\").", "", "/load setup.irc"},
    {"logclose", "", "Close the log file.", "LOG_FILE", "/logclose"},
    {"lusers", "", "Ask the server how many users it has.", "", "/lusers"},
    {"me", "<text>", "Send an action to the current channel.", "ACTION_COL", "/me waves"},
    {"mode", "<channel|*|nick> <modes> [arguments]", "Set or show modes; * is the current channel.", "",
     "/mode * +t"},
    {"motd", "[server]", "Show the server's message of the day.", "", "/motd"},
    {"msg", "<nick|channel> <text>", "Send a private message.", "PRVMSG_COL", "/msg bob hello"},
    {"names", "[channel]",
     "List the nicks on a channel; without one, the current channel's as kept since the join.", "",
     "/names #darvi"},
    {"nick", "<nick>", "Change your nick.", "", "/nick joe2"},
    {"notice", "<nick|channel> <text>", "Send a notice, shown as sent.", "NOTICE_COL",
     "/notice bob hello there"},
    {"notify", "[nick ... | -nick ...]",
     "Show the notify list and who is present, or add or remove nicks (MONITOR where the server has it, "
     "else ISON).",
     "WHOIS_COL", "/notify bob -alice"},
    {"op", "<nick>", "Give nick operator status on the current channel.", "", "/op bob"},
    {"part", "[channel|*] [reason]",
     "Leave a channel with an optional reason; without one, or with *, the current one.", "",
     "/part * back soon"},
    {"ping", "<nick|channel>", "Measure the round trip to a nick with CTCP PING.", "", "/ping bob"},
    {"quit", "[reason]", "Leave the server with a reason.", "", "/quit see you"},
    {"quote", "<line>", "Send the line to the server as typed (OPER, KNOCK, ...).", "",
     "/quote KNOCK #darvi"},
    {"set", "[VARIABLE [value]]", "List the SET variables, show one or change it.", "all (see /help set)",
     "/set BEEP on"},
    {"signoff", "[reason]", "Leave the server, as /quit.", "", "/signoff"},
    {"stats", "<letter> [server]", "Ask the server for statistics.", "", "/stats u"},
    {"time", "[server]", "Ask the server for its local time.", "", "/time"},
    {"topic", "[#channel] [text]",
     "Show the topic of #channel or of the current one, or set it to the text; \"/topic #channel :\" "
     "clears it.",
     "", "/topic Darvi users"},
    {"trace", "[server|nick]", "Trace the route to a server or nick.", "", "/trace"},
    {"raw", "<line>", "Send the line to the server as typed, as /quote.", "", "/raw KNOCK #darvi"},
    {"redraw", "", "Redraw the screen from the scroll-back buffer.", "", "/redraw"},
    {"unban", "<nick>", "Remove every ban on the current channel that matches nick (needs op).", "",
     "/unban bob"},
    {"unignore", "<mask>", "Stop ignoring a mask given to /ignore.", "", "/unignore bob"},
    {"userhost", "<nick> ...", "Show the user and host of nicks.", "", "/userhost bob"},
    {"users", "[server]", "List the users logged in on the server's host.", "", "/users"},
    {"version", "[server]", "Ask the server for its version.", "", "/version"},
    {"who", "[mask]", "List the users that match a mask or are on a channel.", "", "/who #darvi"},
    {"whois", "<nick>", "Show who a nick is.", "", "/whois bob"},
    {"whowas", "<nick> [count]", "Show who a nick was.", "", "/whowas bob"},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Rows have the shape of help_sets: a name, the kind of value it takes, and the text. A key takes
// no value, so the middle field is an empty string in each row; null stands only in the closing
// row, which marks the end for a loop over the table. One name field may cover several keys, and a
// key may turn up in more than one row when its meaning depends on the mode: Esc has one row for
// IRC mode and is named again in the row of TTY mode control keys. A lookup by name must therefore
// not stop at the first hit.
const Thelp_row help_keys[] = {
    {"Enter", "",
     "TTY mode: send the typed line and a carriage return. IRC mode: run the line "
     "and keep it in the history."},
    {"Backspace, Del", "", "Delete before or at the edit position."},
    {"Left, Right, Home, End", "", "Move the edit position (IRC mode)."},
    {"Up, Down", "", "Step through the last 19 lines entered (IRC mode)."},
    {"Tab", "",
     "After a word (IRC mode): complete it to a nick of the current channel, Tab again for "
     "the next; on an empty input line make the next joined channel the current one."},
    {"Shift-Up, Shift-Down", "", "Scroll the message window by a line."},
    {"PgUp, PgDn", "", "Scroll the message window by a page."},
    {"Ctrl-L", "", "Paint the terminal afresh, as /redraw."},
    {"Ctrl-B, Ctrl-K, Ctrl-U, Ctrl-R, Ctrl-], Ctrl-O", "",
     "IRC mode: insert the bold, colour, underline, reverse, italic and reset codes (shown as B K U R I O "
     "in reverse); after Ctrl-K type the colour numbers, as 4 or 4,1."},
    {"(a paste)", "",
     "Goes into the input line as typed. In TTY mode each line end is Enter; in IRC mode a paste of "
     "several lines asks first: Enter sends them, Esc drops them. At most 4096 bytes are kept."},
    {"Esc", "",
     "IRC mode, on an empty input line: drop the lines waiting in the send queue (the status "
     "line's Q:n)."},
    {"Ctrl-C, Ctrl-D, Ctrl-Z, Esc, ...", "",
     "TTY mode: every control key the input line does not use goes to the host at once as its "
     "byte (Esc once its wait for a sequence is over)."},
    {"Alt-C", "", "Send a BREAK on the line."},
    {"Alt-D", "",
     "Run the connect script (the dial key and the connect key's file); Alt-D "
     "again or Esc stops it (during a call with a CR, which abandons it)."},
    {"Alt-H", "",
     "Hang up: DTR dropped for a second (a tcp: connection closed, not called again "
     "until Alt-R); the session is over, TTY mode. With carrier on and the carrier still up "
     "after it: +++ between two seconds of silence, then ATH0."},
    {"Alt-R", "", "Register with the IRC server (USER and NICK) and switch to IRC mode."},
    {"Alt-S", "",
     "TTY mode: send a file with ZMODEM (sz): asks for its name, Tab completes it. Start rz on the host "
     "first if it does not start by itself. Esc cancels a transfer."},
    {"Alt-K", "",
     "TTY mode: switch terminal mode on or off. In terminal mode every key goes to the host as an "
     "xterm sends it (cursor keys, Home, End, Insert, Delete, PgUp, PgDn, F1-F12, Ctrl- and "
     "Alt-combinations) but Alt-C, Alt-D, Alt-H, Alt-K, Alt-R, Alt-T and Alt-X; Shift-PgUp "
     "and Shift-PgDn scroll back."},
    {"Alt-T", "", "Switch between TTY and IRC mode."},
    {"Alt-U", "",
     "TTY mode: receive a file with YMODEM (rb) or XMODEM (rx, which asks for the name to keep it as) "
     "into download_dir; start sb or sx on the host. A host's ZMODEM send (sz) is received "
     "without a key, in TTY mode."},
    {"Alt-X", "", "Leave Darvi (no QUIT is sent: use /quit first)."},
    {nullptr, nullptr, nullptr},
};

// Every row of variables has a row here, in the same order.
const Thelp_row help_sets[] = {
    {"ACTION_COL", "colour", "Actions sent and received."},
    {"BEEP", "ON|OFF|TOGGLE", "ON: bell characters in shown text sound; OFF: they are removed."},
    {"BG_COL", "colour", "Background of the screen."},
    {"COLOURS", "ON|OFF|TOGGLE",
     "ON: IRC colour, bold, underline, italic, reverse and reset "
     "codes in shown text are rendered; OFF: they are removed."},
    {"CTCP_FINGER_REPLY", "text", "The reply to a CTCP FINGER request."},
    {"CTCP_USERINFO_REPLY", "text", "The reply to a CTCP USERINFO request."},
    {"DOWNLOAD_DIR", "directory",
     "Where received files go (the download_dir key); empty: the directory of DARVI.CFG."},
    {"ERROR_COL", "colour", "Error messages and the server's 400 to 499 replies."},
    {"HELP_SERVER", "text", "Kept, not used."},
    {"HIGHLIGHT", "text",
     "Received messages holding this text are shown in HIGHLIGHT_COL; "
     "so are those naming the nick you go by now as a word; the nick at start."},
    {"HIGHLIGHT_COL", "colour", "Highlighted messages."},
    {"IGNORE_MSGS", "kinds",
     "Message kinds not shown: words of ALL NONE PUBLIC MSGS NOTICES "
     "WALLS NOTES SNOTES ACTIONS CRAP MODE CTCP NOTIFY ERRORS, -KIND "
     "removes."},
    {"INPUT_COL", "colour", "The input line."},
    {"KEEPALIVE", "seconds",
     "An IRC session silent this long is sent a PING of the client's "
     "own; no reply in a further 60 s counts as a lost link. 0: none. "
     "As the key keepalive."},
    {"LOG_FILE", "file name", "Setting it opens the log file; /logclose closes it."},
    {"ME_COL", "colour", "Confirmations of your own actions."},
    {"MSWIN", "ON|OFF|TOGGLE", "Kept, not used on Linux."},
    {"NICK_COL", "colour", "Other users' nick changes."},
    {"NOTICE_COL", "colour", "Notices."},
    {"OTHER_COL", "colour", "Other users' joins, parts, kicks, quits and topic changes."},
    {"PRVMSG_COL", "colour", "Private messages and CTCP requests sent."},
    {"SERVER_COL", "colour", "Server messages."},
    {"SLBG_COL", "colour", "Status line background."},
    {"SLCHAN_COL", "colour", "Status line: channel name."},
    {"SLFILL_COL", "colour", "Status line: fill."},
    {"SLMODE_COL", "colour", "Status line: modes."},
    {"SLNICK_COL", "colour", "Status line: nick."},
    {"STOP_NICKC", "ON|OFF|TOGGLE",
     "ON: a user who changes nick is kicked off the current "
     "channel (needs op)."},
    {"TERMINAL", "ON|OFF|TOGGLE",
     "ON: TTY mode is terminal mode: the message window is the host's whole screen (vi, less, "
     "top) and every key goes to the host as an xterm sends it; the status line shows VT. "
     "Alt-K switches it."},
    {"TERMINAL_BS", "ON|OFF|TOGGLE", "ON: Backspace sends BS (^H) in terminal mode; OFF: DEL."},
    {"TEXT_COL", "colour",
     "Default text of the message window; LIGHTGRAY at start, so that IRC bold, drawn as the bright "
     "colour, shows."},
    {"TIMESTAMP", "ON|OFF|TOGGLE",
     "ON: each message line shown and logged starts with the "
     "local time as \"HH:MM \"; its continuation rows are indented "
     "to match."},
    {"VAX_FLAG", "ON|OFF|TOGGLE",
     "Kept for old scripts: a line that ends in a lone LF is read "
     "right whatever it says."},
    {"WHO_COL", "colour", "Kept, not used."},
    {"WHOIS_COL", "colour", "Listings and the server's 300 to 399 replies."},
    {nullptr, nullptr, nullptr},
};

// One string built from three literals that the compiler joins with nothing between them, so the
// blank after LIGHTBLUE must stay inside the quotes or two names run together. The names stand in
// the order of their numbers in the colors table of commands/set.cpp, BLACK 0 to WHITE 15, though
// that table itself is ordered differently. Nothing ties the two together: a colour added there
// has to be typed here as well. The F prefix is no colour of its own; SET strips it and adds 128,
// so FWHITE is kept as 15 + 128 = 143.
const char help_colours[] =
    "A colour is one of BLACK BLUE GREEN CYAN RED MAGENTA BROWN LIGHTGRAY DARKGRAY LIGHTBLUE "
    "LIGHTGREEN LIGHTCYAN LIGHTRED LIGHTMAGENTA YELLOW WHITE, with F in front to flash "
    "(FWHITE).";

// Four paragraphs, each one array element, ended by a null pointer. Only a comma ends a paragraph:
// literals that follow each other without one are joined, so a comma dropped between paragraphs
// merges them silently and one too many splits a sentence. Each continued literal carries its own
// blank at the join. Words in capitals such as FILE, NAME, N and REASON are placeholders within
// the text, not format directives. The Alt-S and Alt-U rows of help_keys and the DOWNLOAD_DIR row
// of help_sets describe the same transfers, so a change in behaviour touches those texts too.
const char* const help_files[] = {
    "TTY mode only. A host's ZMODEM send (sz FILE in its shell) is received at once; Alt-U receives "
    "with YMODEM (start sb FILE on the host) or XMODEM (sx FILE; you name the file).",
    "Alt-S sends a file with ZMODEM (Tab completes its name); a shell on the host starts rz by itself.",
    "The status line shows the file, the bytes and the rate; Esc cancels (eight CAN bytes to both "
    "programs). The end: \"*** Received NAME (N bytes)\", \"*** Sent NAME (N bytes)\" or "
    "\"*** Transfer failed: REASON\".",
    "Received files go to download_dir (DOWNLOAD_DIR; DARVI.CFG's directory unless set) under a plain "
    "name, never over a file that is there (name.1.txt then); a failed or cancelled transfer keeps "
    "nothing.",
    nullptr,
};

// A single paragraph, joined from its literals like help_colours. An empty NO_COLOR counts as not
// set, which is what the words in brackets say. That the colours keep their values matters to a
// user of /set: its listing reads the settings record and not what the terminal can show, so a
// colour can be changed and is listed by name even while it has no visible effect.
const char help_no_colour[] =
    "With NO_COLOR set in the environment (to anything but nothing), or on a terminal without "
    "colours, the colours keep their values but are not shown: the status line is reverse video, "
    "your own text and highlights are bold, the rest is plain; IRC and host colours fall away, "
    "their bold and reverse stay.";
