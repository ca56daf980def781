/*
 * Feeds read_config small configuration files and checks its return code, the exact text it prints
 * and the values it leaves in my_config, my_settings and list_filter. The fixture first puts odd
 * values into that shared state, so that a default counts only if the reader really writes it. One
 * table holds the bulk of the cases as file text with the expected outcome, and a loop writes each
 * file, reads it and compares. The other tests cover a missing or special file, the case of its
 * name, control bytes in messages, the installed example and a second screen size.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "commands/commands.h"
#include "commands/settings.h"
#include "config/config.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh temporary directory and goes back afterwards.
class ConfigFile : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each TEST_F, so this runs once per test and not once per
    // table row: in Keys a later row starts from whatever the rows before it left. The values have
    // to differ from the defaults expected below, or a default that the reader forgot to set would
    // go unnoticed.
    void SetUp() override {
        // The capture rows depend on this size: the height is the default of capture_lines, and
        // the width decides how many lines fit in a number of KB. CaptureFollowsTheScreen changes
        // both, so they are set again for each test.
        cfg_screen_h = 25;
        cfg_screen_w = 80;
        cfg_wait_key = 0;
        // Values that read_config has to replace by its defaults.
        config_edit().nick[0] = 'x';
        // An old nick must not pass for one from the file: the row with "comirq 0" stops before
        // the nick line and still expects "no nick was read".
        config_edit().nick[1] = 0;
        std::snprintf(config_edit().script, sizeof my_config.script, "old");
        std::snprintf(config_edit().device, sizeof my_config.device, "old");
        config_edit().crlf = 5;
        config_edit().tls.verify = 5;
        config_edit().sasl_mechanism = 5;
        config_edit().allow_plaintext_password = 5;
        // A count left over from earlier. Each tls_fingerprint line adds to the count, so the
        // reader has to begin at 0 again or old pins would stay in force.
        config_edit().tls.pin_count = 3;
        settings_edit().error_col = 0;
        settings_edit().slnick_col = 0;
        set_list_filter({0, 0, 0, 0});
        config_edit().capture_lines = 0;
        config_edit().rts_cts_flowctrl = 9;
        config_edit().time_offset = 1;
    }
    // The Keys loop relies on a second write under the same name replacing the first file.
    void write(const char* name, const std::string& text) { scratch.write(name, text); }
    // read_config on DARVI.CFG; returns the result, puts stdout in out.
    int run(std::string* out) {
        // The capture has to start before the call and end before run returns: GoogleTest allows
        // one capture of stdout at a time, and run is called again for each row.
        testing::internal::CaptureStdout();
        int rc = read_config("DARVI.CFG");
        *out = testing::internal::GetCapturedStdout();
        return rc;
    }
    // As a member it exists before SetUp runs and goes away with the fixture, after the test body.
    // Its directory is the current one, which is why the tests get by with bare names such as
    // "DARVI.CFG".
    ScratchDir scratch;
};

// The smallest complete file: without nick, id or info read_config fails. A row that appends a
// line to it therefore tests that line alone, while a row that puts a line in front shows what
// that line does to the rest of the reading.
const std::string BASE = "nick joe\nid j\ninfo Joe Tester\n";
// Ends the output when the file could be read but its contents are not accepted; cfg_wait_key is
// then 1. A missing or special file and a key that is too long have a message of their own,
// without this line, and leave cfg_wait_key at 0.
const std::string FAILED = "Failed to read DARVI.CFG. Hit any key.\n";

struct CfgCase {
    const char* what;
    std::string file;
    int rc;
    // Compared as a whole, line ends included: some messages end in CR LF and others in LF alone.
    std::string out;
    // Left null where the return code and the output already say everything. The loop has to test
    // it first, since calling an empty std::function throws.
    std::function<void()> check;
};

TEST_F(ConfigFile, Keys) {
    // Where the numbers come from: capture takes KB and counts one byte more than the 80 columns,
    // so 64 gives 65536 / 81 = 809 lines; 2591 gives 32755, and 2592 gives 32768, one more than a
    // signed 16-bit number holds. time takes hours and stores seconds, -5 * 3600 = -18000.
    // rts_cts_flowctrl keeps the low 8 bits, 257 - 256 = 1. rxbuf 40000 is -25536 in 16 signed
    // bits and so ends at 4096, as the too small 1000 does.
    const CfgCase cases[] = {
        {"defaults", BASE, 0, "",
         [] {
             EXPECT_STREQ(my_config.nick, "joe");
             EXPECT_STREQ(my_config.id, "j");
             EXPECT_STREQ(my_config.info, "Joe Tester");
             // No key sets this here: the highlight word is taken from the nick.
             EXPECT_STREQ(my_settings.highlight, "joe");
             EXPECT_EQ(my_config.modem, nullptr);
             EXPECT_STREQ(my_config.script, "");
             EXPECT_STREQ(my_config.device, "");
             // -1 keeps "no crlf line in the file" apart from off (0) and on (1).
             EXPECT_EQ(my_config.crlf, -1);
             EXPECT_EQ(my_config.rts_cts_flowctrl, 0);
             EXPECT_EQ(my_config.rxbuf, 4096);
             // Port, interrupt mask and vector belong together. On a PC the port at 2f8 uses IRQ
             // 3, so the mask is 1 << 3 = 8 and the vector 8 + 3 = 11.
             EXPECT_EQ(my_config.comport, 0x2f8);
             EXPECT_EQ(my_config.comirq, 8);
             EXPECT_EQ(my_config.comvctr, 11);
             EXPECT_EQ(my_config.capture_lines, 25);
             EXPECT_EQ(my_config.time_offset, 0);
             EXPECT_EQ(list_filter.priv, 1);
             EXPECT_EQ(list_filter.pub, 1);
             // Same order as the list of wanted values. A failure prints only the index, so count
             // here to find the colour: 2 is error_col and 15 is slnick_col, the two that SetUp
             // cleared.
             const int16_t cols[] = {
                 my_settings.action_col,    my_settings.bg_col,     my_settings.error_col,
                 my_settings.highlight_col, my_settings.input_col,  my_settings.me_col,
                 my_settings.nick_col,      my_settings.notice_col, my_settings.other_col,
                 my_settings.prvmsg_col,    my_settings.server_col, my_settings.slbg_col,
                 my_settings.slchan_col,    my_settings.slfill_col, my_settings.slmode_col,
                 my_settings.slnick_col,    my_settings.text_col,   my_settings.who_col,
                 my_settings.whois_col};
             // Keep this list as long as the one above: its length bounds the loop, and an extra
             // value would make the loop read past the end of cols.
             const int16_t want[] = {7, 1, 2, 10, 14, 12, 13, 10, 3, 11, 9, 3, 1, 5, 15, 2, 7, 14, 14};
             for (size_t i = 0; i < sizeof want / sizeof want[0]; i++) EXPECT_EQ(cols[i], want[i]) << i;
         }},
        {"last line without line feed", "nick joe\nid j\ninfo Joe Tester", 0, "",
         [] { EXPECT_STREQ(my_config.info, "Joe Tester"); }},
        {"keys in any case", "NICK joe\nId j\ninFO a  b\n", 0, "",
         [] {
             // Only the key is matched without regard to case. The value is kept as written, and
             // info runs to the end of the line with both of its inner blanks.
             EXPECT_STREQ(my_config.nick, "joe");
             EXPECT_STREQ(my_config.info, "a  b");
         }},
        {"later line wins", BASE + "nick ann\nid k\n", 0, "",
         [] {
             EXPECT_STREQ(my_config.nick, "ann");
             EXPECT_STREQ(my_config.id, "k");
             // The highlight has to follow the nick that wins, not the first one read.
             EXPECT_STREQ(my_settings.highlight, "ann");
         }},
        {"cut widths",
         BASE + "nick " + std::string(25, 'n') + "\nid " + std::string(60, 'i') +
             "\nscript ABCDEFGH.IRC\nmodem 115200N81-and-more\n",
         0, "",
         [] {
             // A long value is cut without a message and the file still counts as good: 19 of 25
             // characters of the nick, 49 of 60 of the id and 11 of the 12 in the script name
             // stay. The 18 characters of the modem value fit whole.
             EXPECT_EQ(std::string(my_config.nick), std::string(19, 'n'));
             EXPECT_EQ(std::string(my_config.id), std::string(60, 'i').substr(0, 49));
             EXPECT_STREQ(my_config.script, "ABCDEFGH.IR");
             EXPECT_STREQ(my_config.modem, "115200N81-and-more");
         }},
        {"first words only", "nick joe x\nid j y\ninfo Joe\nmodem 2400N81 z\n", 0, "",
         [] {
             // These keys take one word and drop the rest. Exactly one blank separates key and
             // value, so in the next row the second blank of "nick  joe" makes the first word
             // empty, which counts as no nick at all.
             EXPECT_STREQ(my_config.nick, "joe");
             EXPECT_STREQ(my_config.id, "j");
             EXPECT_STREQ(my_config.modem, "2400N81");
         }},
        {"empty first word", "nick  joe\nid j\ninfo i\n", 1, "*** Error: no nick was read\r\n" + FAILED,
         [] { EXPECT_EQ(cfg_wait_key, 1); }},
        {"comport 3e8", BASE + "comport 3e8\n", 0, "",
         [] {
             // The port is read as hex even without 0x. This one uses IRQ 4, so the mask is 1 << 4
             // = 0x10 and the vector 8 + 4 = 12.
             EXPECT_EQ(my_config.comport, 0x3e8);
             EXPECT_EQ(my_config.comirq, 0x10);
             EXPECT_EQ(my_config.comvctr, 12);
         }},
        {"comport 0x3f8 then 2e8", BASE + "comport 0x3f8\ncomport 2e8\n", 0, "",
         [] {
             // The second comport line also replaces the interrupt and vector that came with 3f8;
             // otherwise the new port would run with those of the old one.
             EXPECT_EQ(my_config.comport, 0x2e8);
             EXPECT_EQ(my_config.comirq, 8);
             EXPECT_EQ(my_config.comvctr, 11);
         }},
        {"comport non-standard alone", BASE + "comport 2a0\n", 1,
         "*** Please enter a 'comirq' & 'comvctr' in config file as ports are non-standard\r\n" + FAILED,
         nullptr},
        {"comport non-standard with irq", BASE + "comport 2a0\ncomirq 20\ncomvctr 13\n", 0, "",
         [] {
             // A port outside the standard ones brings no interrupt or vector, so the file has to
             // name both, and after the comport line: the next row has them in front, where
             // comport overwrites them, and fails.
             EXPECT_EQ(my_config.comport, 0x2a0);
             EXPECT_EQ(my_config.comirq, 0x20);
             EXPECT_EQ(my_config.comvctr, 13);
         }},
        {"irq before comport is overridden", BASE + "comirq 20\ncomvctr 13\ncomport 2a0\n", 1,
         "*** Please enter a 'comirq' & 'comvctr' in config file as ports are non-standard\r\n" + FAILED,
         nullptr},
        {"comport zero", BASE + "comport zz\n", 0, "*** Error in 'comport'! Defaulting to 2f8\n",
         [] {
             // "zz" reads as 0, which is no port, so the default is put back and the reading goes
             // on to succeed. The row after this one is harsher: "comirq 0" ends the reading on
             // the spot, BASE behind it is not read, and the three missing keys are reported as
             // well.
             EXPECT_EQ(my_config.comport, 0x2f8);
             EXPECT_EQ(cfg_wait_key, 0);
         }},
        {"comirq zero stops the reading", "comirq 0\n" + BASE, 1,
         "** Error in 'comirq'! Should be a hex value.\n"
         "*** Error: no id was read\r\n*** Error: no info was read\r\n*** Error: no nick was read\r\n"
         "*** Please enter a 'comirq' & 'comvctr' in config file as ports are non-standard\r\n" +
             FAILED,
         nullptr},
        {"comvctr not a number", BASE + "comvctr x\n", 1,
         "** Error in 'comvctr'! Should be a decimal value.\n"
         "*** Please enter a 'comirq' & 'comvctr' in config file as ports are non-standard\r\n" +
             FAILED,
         nullptr},
        {"rxbuf 1000", BASE + "rxbuf 1000\n", 0, "", [] { EXPECT_EQ(my_config.rxbuf, 4096); }},
        {"rxbuf 8192", BASE + "rxbuf 8192\n", 0, "", [] { EXPECT_EQ(my_config.rxbuf, 8192); }},
        {"rxbuf 40000 wraps", BASE + "rxbuf 40000\n", 0, "", [] { EXPECT_EQ(my_config.rxbuf, 4096); }},
        // The nick key keeps its 19 characters, though the nick may grow longer.
        {"long nick", "nick abcdefghijklmnopqrstuvwxyz\nid j\ninfo Joe Tester\n", 0, "",
         [] { EXPECT_STREQ(my_config.nick, "abcdefghijklmnopqrs"); }},
        {"capture 64", BASE + "capture 64\n", 0, "", [] { EXPECT_EQ(my_config.capture_lines, 809); }},
        {"capture 1", BASE + "capture 1\n", 1, "*** Error in 'capture'. Must be >2\r\n" + FAILED,
         [] { EXPECT_EQ(my_config.capture_lines, 25); }},
        {"capture largest", BASE + "capture 2591\n", 0, "",
         [] { EXPECT_EQ(my_config.capture_lines, 32755); }},
        // Too large, whatever the size: the message names the largest value.
        {"capture beyond 16 bits", BASE + "capture 2592\n", 1,
         "*** Error in 'capture'. Must be at most 2591\r\n" + FAILED,
         [] { EXPECT_EQ(my_config.capture_lines, 25); }},
        {"capture 40000", BASE + "capture 40000\n", 1,
         "*** Error in 'capture'. Must be at most 2591\r\n" + FAILED,
         [] { EXPECT_EQ(my_config.capture_lines, 25); }},
        {"capture 65600", BASE + "capture 65600\n", 1,
         "*** Error in 'capture'. Must be at most 2591\r\n" + FAILED,
         [] { EXPECT_EQ(my_config.capture_lines, 25); }},
        {"capture 99999999999", BASE + "capture 99999999999\n", 1,
         "*** Error in 'capture'. Must be at most 2591\r\n" + FAILED,
         [] { EXPECT_EQ(my_config.capture_lines, 25); }},
        {"capture past the value's range", BASE + "capture 99999999999999999999999\n", 1,
         "*** Error in 'capture'. Must be at most 2591\r\n" + FAILED,
         [] { EXPECT_EQ(my_config.capture_lines, 25); }},
        {"capture below the value's range", BASE + "capture -99999999999999999999999\n", 1,
         "*** Error in 'capture'. Must be >2\r\n" + FAILED, [] { EXPECT_EQ(my_config.capture_lines, 25); }},
        {"capture -5", BASE + "capture -5\n", 1, "*** Error in 'capture'. Must be >2\r\n" + FAILED,
         [] { EXPECT_EQ(my_config.capture_lines, 25); }},
        {"time -5", BASE + "time -5\n", 0, "", [] { EXPECT_EQ(my_config.time_offset, -18000); }},
        {"flow control 2", BASE + "rts_cts_flowctrl 2\n", 0, "",
         [] { EXPECT_EQ(my_config.rts_cts_flowctrl, 2); }},
        {"flow control low 8 bits", BASE + "rts_cts_flowctrl 257\n", 0, "",
         [] { EXPECT_EQ(my_config.rts_cts_flowctrl, 1); }},
        {"remarks and unknown keys",
         "# nick bob\n" + BASE + "colour red\nnospace" + std::string(40, 'x') + "\n", 0, "",
         [] { EXPECT_STREQ(my_config.nick, "joe"); }},
        {"key of 29 characters is ignored", BASE + std::string(29, 'k') + " v\n", 0, "", nullptr},
        {"key of 30 characters stops everything", std::string(30, 'k') + " v\nnick joe\n", 1,
         "*** Command overflow in DARVI.CFG \"" + std::string(30, 'k') + "\"\n",
         [] {
             // 29 characters are the longest key that passes. One more ends the reading at once,
             // so the good nick line after it is not taken. A remark is measured like a key, up to
             // its first blank, but a line with no blank has no key to measure: "nospace" with 40
             // more characters goes through.
             EXPECT_STREQ(my_config.nick, "");
             // In the password row after this the tab does not end the key, which thus runs on
             // into the secret and overflows; the message has to stop at the tab. The longer
             // password line is cut while reading. If the cut falls after 499 characters, as the
             // info row suggests (5 for "info " and 494 of value), 30 letters remain before the
             // next blank, just enough to overflow and print if they were taken for a key.
             EXPECT_EQ(cfg_wait_key, 0);
         }},
        {"long remark overflows", BASE + "#" + std::string(35, '-') + " remark\n", 1,
         "*** Command overflow in DARVI.CFG \"#" + std::string(35, '-') + "\"\n", nullptr},
        {"a secret's value is never shown", BASE + "password\thunter2-hunter2-hunter2-hunter2 x\n", 1,
         "*** Command overflow in DARVI.CFG \"password\"\n", nullptr},
        {"nor the rest of a long line read as a key",
         BASE + "password " + std::string(520, 'p') + " hunter2-hunter2-hunter2-hunter2 x\nnick jim\n", 0, "",
         [] { EXPECT_STREQ(my_config.nick, "jim"); }},
        {"long line arrives in pieces", "nick joe\nid j\ninfo " + std::string(600, 'x') + "\n", 0, "",
         [] { EXPECT_EQ(std::strlen(my_config.info), 494u); }},
        {"line ends CR LF", "nick joe\r\nid j\r\ninfo Joe Tester\r\n", 0, "",
         [] {
             // Without dropping the CR it would end up as the last character of each value.
             EXPECT_STREQ(my_config.nick, "joe");
             EXPECT_STREQ(my_config.info, "Joe Tester");
         }},
        {"device and crlf", BASE + "device tcp:irc.example.net:6667 x\ncrlf ON\n", 0, "",
         [] {
             EXPECT_STREQ(my_config.device, "tcp:irc.example.net:6667");
             EXPECT_EQ(my_config.crlf, 1);
         }},
        {"crlf off", BASE + "crlf off\n", 0, "", [] { EXPECT_EQ(my_config.crlf, 0); }},
        {"crlf bad value", BASE + "crlf yes\n", 1, "*** Error in 'crlf'! Should be on or off.\n" + FAILED,
         nullptr},
        {"tty_echo off by default", BASE, 0, "", [] { EXPECT_EQ(my_config.tty_echo, 0); }},
        {"tty_echo on", BASE + "TTY_ECHO on\n", 0, "", [] { EXPECT_EQ(my_config.tty_echo, 1); }},
        {"tty_echo off", BASE + "TTY_ECHO off\n", 0, "", [] { EXPECT_EQ(my_config.tty_echo, 0); }},
        {"the line's keys",
         BASE + "telnet on\ncarrier on\nxon_xoff_flowctrl 1\nconnect login.cs x\n"
                "dial ATDT 555 1234\nredial 5\n",
         0, "",
         [] {
             EXPECT_EQ(my_config.telnet, 1);
             EXPECT_EQ(my_config.carrier, 1);
             EXPECT_EQ(my_config.xon_xoff_flowctrl, 1);
             // connect takes one word, so the "x" is dropped, while dial keeps the whole rest of
             // the line because a modem command may hold blanks.
             EXPECT_STREQ(my_config.connect, "login.cs");
             EXPECT_STREQ(my_config.dial, "ATDT 555 1234");
             EXPECT_EQ(my_config.redial, 5);
         }},
        {"the line's keys by default", BASE, 0, "",
         [] {
             EXPECT_EQ(my_config.telnet, 0);
             EXPECT_EQ(my_config.carrier, 0);
             EXPECT_EQ(my_config.redial, 3);
             EXPECT_STREQ(my_config.connect, "");
         }},
        {"redial out of range", BASE + "redial 11\n", 1,
         "*** Error in 'redial'! Should be 0 to 10.\n" + FAILED, nullptr},
        {"tty_echo bad value", BASE + "tty_echo 1\n", 1,
         "*** Error in 'tty_echo'! Should be on or off.\n" + FAILED, nullptr},
        {"tls keys",
         BASE + "device tls:irc.example.net:6697\ntls_verify OFF\ntls_ca /etc/ca.pem x\ntls_cert me.pem\n", 0,
         "",
         [] {
             EXPECT_EQ(my_config.tls.verify, 0);
             EXPECT_STREQ(my_config.tls.ca, "/etc/ca.pem");
             EXPECT_STREQ(my_config.tls.cert, "me.pem");
             EXPECT_EQ(my_config.tls.pin_count, 0);
         }},
        {"tls defaults", BASE, 0, "",
         [] {
             // The row before turned verification off and named two files. A file that is silent
             // about TLS has to bring verification back on and clear both names.
             EXPECT_EQ(my_config.tls.verify, 1);
             EXPECT_STREQ(my_config.tls.ca, "");
             EXPECT_STREQ(my_config.tls.cert, "");
             EXPECT_EQ(my_config.tls.pin_count, 0);
         }},
        {"sasl mechanism and plain text", BASE + "sasl_mechanism external\nallow_plaintext_password on\n", 0,
         "",
         [] {
             EXPECT_EQ(my_config.sasl_mechanism, SASL_EXTERNAL);
             EXPECT_EQ(my_config.allow_plaintext_password, 1);
         }},
        {"sasl mechanism and plain text by default", BASE, 0, "",
         [] {
             EXPECT_EQ(my_config.sasl_mechanism, SASL_PLAIN);
             EXPECT_EQ(my_config.allow_plaintext_password, 0);
         }},
        {"sasl mechanism unknown", BASE + "sasl_mechanism SCRAM-SHA-256\n", 1,
         "*** Error in 'sasl_mechanism'! Should be PLAIN or EXTERNAL.\n" + FAILED, nullptr},
        {"tls_verify bad value", BASE + "tls_verify maybe\n", 1,
         "*** Error in 'tls_verify'! Should be on or off.\n" + FAILED, nullptr},
        // Either case, with or without colons; each line adds a pin.
        {"fingerprints",
         BASE + "tls_fingerprint " + std::string(64, 'a') + "\n" +
             "tls_fingerprint "
             "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:"
             "Ff\n",
         0, "",
         [] {
             ASSERT_EQ(my_config.tls.pin_count, 2);
             // Two hex digits make one byte, so 64 times "a" gives 32 bytes of 0xAA. The short,
             // long and non-hex rows below miss that length by one byte (62 and 66 digits) or by
             // one bad digit.
             for (uint8_t b : my_config.tls.pins[0]) EXPECT_EQ(b, 0xAA);
             EXPECT_EQ(my_config.tls.pins[1][0], 0x00);
             EXPECT_EQ(my_config.tls.pins[1][1], 0x11);
             // The colons do not count: index 10 is the eleventh pair, "AA", and index 31 the
             // last, "Ff", with its digits in mixed case.
             EXPECT_EQ(my_config.tls.pins[1][10], 0xAA);
             EXPECT_EQ(my_config.tls.pins[1][31], 0xFF);
         }},
        {"fingerprint too short", BASE + "tls_fingerprint " + std::string(62, 'a') + "\n", 1,
         "*** Error in 'tls_fingerprint'! Should be a SHA-256 fingerprint: 64 hex digits.\n" + FAILED,
         nullptr},
        {"fingerprint too long", BASE + "tls_fingerprint " + std::string(66, 'a') + "\n", 1,
         "*** Error in 'tls_fingerprint'! Should be a SHA-256 fingerprint: 64 hex digits.\n" + FAILED,
         nullptr},
        {"fingerprint not hex", BASE + "tls_fingerprint " + std::string(63, 'a') + "g\n", 1,
         "*** Error in 'tls_fingerprint'! Should be a SHA-256 fingerprint: 64 hex digits.\n" + FAILED,
         nullptr},
        {"more fingerprints than are kept",
         BASE +
             [] {
                 // One line more than the table of pins holds. The message spells out 8, so this
                 // row also has to change if TLS_MAX_PINS does. The pins read before the surplus
                 // line stay counted.
                 std::string lines;
                 for (int i = 0; i <= TLS_MAX_PINS; i++)
                     lines += "tls_fingerprint " + std::string(64, 'b') + "\n";
                 return lines;
             }(),
         1, "*** Error in 'tls_fingerprint'! At most 8 may be given.\n" + FAILED,
         [] { EXPECT_EQ(my_config.tls.pin_count, TLS_MAX_PINS); }},
        {"device cut to 255", BASE + "device " + std::string(300, 'd') + "\n", 0, "",
         [] { EXPECT_EQ(std::strlen(my_config.device), 255u); }},
        {"format characters in values stay text", "nick %s%n\nid %x\ninfo %s %n %d\n", 0, "",
         [] {
             // A value used as a printf format would act on these characters instead of storing
             // them.
             EXPECT_STREQ(my_config.nick, "%s%n");
             EXPECT_STREQ(my_config.info, "%s %n %d");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A row that ends in FAILED leaves this at 1, and later rows expect to find 0.
        cfg_wait_key = 0;
        write("DARVI.CFG", c.file);
        std::string out;
        EXPECT_EQ(run(&out), c.rc);
        EXPECT_EQ(out, c.out);
        if (c.check) c.check();
    }
}

// The fixture's directory starts without a DARVI.CFG. cfg_wait_key stays 0 here, so no key press
// is asked for.
TEST_F(ConfigFile, MissingFile) {
    std::string out;
    EXPECT_EQ(run(&out), 1);
    EXPECT_EQ(out, "*** Sorry, cant open file DARVI.CFG\n");
    EXPECT_EQ(cfg_wait_key, 0);
}

TEST_F(ConfigFile, OnlyARegularFileIsRead) {
    // Opening a FIFO for reading normally blocks until someone writes to it, so a reader that did
    // not look at the file type would hang here rather than fail.
    ASSERT_EQ(mkfifo("DARVI.CFG", 0600), 0);
    std::string out;
    EXPECT_EQ(run(&out), 1);
    EXPECT_EQ(out, "*** DARVI.CFG is not a regular file\n");
    EXPECT_EQ(cfg_wait_key, 0);
    // The FIFO has to go first, as the directory takes the same name.
    fs::remove("DARVI.CFG");
    fs::create_directory("DARVI.CFG");
    EXPECT_EQ(run(&out), 1);
    EXPECT_EQ(out, "*** DARVI.CFG is not a regular file\n");
}

// A value from the file shown in a message is shown, but cannot act on the terminal.
TEST_F(ConfigFile, MessagesShowNoControlBytes) {
    write("DARVI.CFG", BASE + "k\x1b]2;owned\x07\x1b[2J-is-a-key-longer-than-thirty value\n");
    std::string out;
    EXPECT_EQ(run(&out), 1);
    // One "?" stands for each control byte: ESC, BEL and the second ESC give three, and the
    // printable characters around them stay.
    EXPECT_EQ(out, "*** Command overflow in DARVI.CFG \"k?]2;owned??[2J-is-a-key-longer-than-thirty\"\n");
}

TEST_F(ConfigFile, NameInAnyCase) {
    // On a file system that tells case apart the exact name does not exist, so the reader has to
    // find the file by comparing names without regard to case.
    write("darvi.cfg", BASE);
    std::string out;
    EXPECT_EQ(run(&out), 0);
    EXPECT_EQ(out, "");
    EXPECT_STREQ(my_config.nick, "joe");
}

TEST_F(ConfigFile, TheInstalledExampleReadsCleanly) {
    // Its lines of prose are ignored as unknown keys; its settings are taken.
    fs::copy_file(fs::path(DARVI_EXAMPLES) / "DARVI.CFG", "DARVI.CFG");
    std::string out;
    // This also keeps the example's prose in check: a first word of 30 characters or more would
    // stop the reading, and one that matches a key would set it.
    EXPECT_EQ(run(&out), 0);
    EXPECT_EQ(out, "");
    EXPECT_STREQ(my_config.nick, "joe");
    EXPECT_STREQ(my_config.info, "Joe Example");
    EXPECT_STREQ(my_config.device, "/dev/ttyUSB0");
    EXPECT_STREQ(my_config.modem, "115200N81");
    EXPECT_EQ(my_config.rts_cts_flowctrl, 1);
    EXPECT_STREQ(my_config.script, "");
}

TEST_F(ConfigFile, CaptureFollowsTheScreen) {
    // 132 x 50: 64 KB make 492 lines; 6 KB (46 lines) are too few.
    cfg_screen_h = 50;
    cfg_screen_w = 132;
    write("DARVI.CFG", BASE + "capture 64\n");
    std::string out;
    EXPECT_EQ(run(&out), 0);
    // 65536 / 133 = 492, with 133 for the 132 columns and one byte more.
    EXPECT_EQ(my_config.capture_lines, 492);
    write("DARVI.CFG", BASE + "capture 6\n");
    EXPECT_EQ(run(&out), 1);
    EXPECT_EQ(out, "*** Error in 'capture'. Must be >7\r\n" + FAILED);
    // After the refused value the count falls back to the height of this screen, 50, and does not
    // keep the 492 of the first read.
    EXPECT_EQ(my_config.capture_lines, 50);
}

}  // namespace
