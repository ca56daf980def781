// Files over the line: the ZMODEM start found across reads, the names a
// receiving program's files get, the names in ZMODEM file headers, and the
// relay between the line and the transfer program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/client.h"
#include "platform/download.h"
#include "platform/keyboard.h"
#include "serial/serial.h"
#include "serial/transfer.h"
#include "session/session.h"
#include "tests/support/fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

// Checks the parts of a file transfer one by one, then the whole relay. The ZRQINIT scanner and
// the ZFILE filter are called directly with input cut at different places, as they carry state
// from read to read; the name rules are checked on tables and in a scratch directory. The Transfer
// tests drive the client itself: they feed the line, run main-loop passes and look at a simulated
// child program's arguments, input and directory. The relay moves data during those passes, so a
// test runs some between feeding bytes and checking the result.
const std::string ZRQINIT = std::string("**\x18") + "B00000000000000\r\x8a\x11";
// The cancel sequence expected on the line when a transfer is given up by Esc or by
// transfer_reset.
const std::string CAN8(8, '\x18');

// ---- the ZRQINIT header across reads ----

// Where the header ends when text comes in the given pieces: the offset
// in the piece it ended in and that piece's number, or -1.
std::pair<int, int> scan_pieces(const std::vector<std::string>& pieces) {
    Tzrq_scan s;
    for (size_t i = 0; i < pieces.size(); i++) {
        int end = zrq_scan(&s, pieces[i].data(), static_cast<int>(pieces[i].size()));
        // The piece number comes first in the pair, then the offset just past the header's last
        // byte. Scanning stops here, so later pieces are not looked at.
        if (end >= 0) return {static_cast<int>(i), end};
    }
    return {-1, -1};
}

TEST(ZrqinitScan, FoundWhereverTheReadsCutIt) {
    const std::string text = "rz\r" + ZRQINIT;
    for (size_t cut = 0; cut <= text.size(); cut++) {
        // With cut 5 the first piece is "rz\r**" and the header ends 4 bytes into the second,
        // giving (1, 4). Cut 0 makes the first piece empty, which must not count as a match.
        auto [piece, end] = scan_pieces({text.substr(0, cut), text.substr(cut)});
        // The header's last byte is text[8]: in the first piece when cut past it.
        if (cut >= 9)
            EXPECT_EQ(std::make_pair(piece, end), std::make_pair(0, 9)) << cut;
        else
            EXPECT_EQ(std::make_pair(piece, end), std::make_pair(1, static_cast<int>(9 - cut))) << cut;
    }
    // A byte at a time.
    std::vector<std::string> bytes;
    for (char c : text) bytes.push_back(std::string(1, c));
    // The ninth byte completes the header: piece 8, one byte into it.
    EXPECT_EQ(scan_pieces(bytes), std::make_pair(8, 1));
}

TEST(ZrqinitScan, OnlyTheWholeHeaderCounts) {
    // The expected end counts from the start of the text: three pads, 0x18 and "B00" make 7. A
    // failed start must not spoil a later one, as in the second row, where two broken starts come
    // before the real header at 11. The literals are split so that the B is not read as part of
    // the hex escape.
    const struct {
        std::string text;
        int end;
    } cases[] = {
        {"***\x18"
         "B00",
         7},  // a third pad before it
        {"x*\x18*\x18**\x18"
         "B00",
         11},
        {"**\x18"
         "B01",
         -1},  // ZRINIT: a receiver, not a sender
        {"**\x18"
         "A00",
         -1},
        {"*\x18"
         "B00",
         -1},
        {"** \x18"
         "B00",
         -1},
        {"**\x18"
         "B0",
         -1},
        {"PING :**B00", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(scan_pieces({c.text}).second, c.end) << c.text;
}

// ---- names ----

TEST(DownloadNames, ANameFromTheLineBecomesAPlainName) {
    // The part after the last slash or backslash is kept. If that is empty, "." or "..", the name
    // becomes "download"; otherwise a leading dot and control bytes turn into underscores, while
    // UTF-8 letters stay. So "a, ESC, [2Jb, CR" gives "a_[2Jb_", which can be shown on the screen
    // without acting as an escape sequence.
    const struct {
        const char *in, *out;
    } cases[] = {
        {"report.txt", "report.txt"},
        {"../../etc/passwd", "passwd"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\autoexec.bat", "autoexec.bat"},
        {"dir/", "download"},
        {"..", "download"},
        {".", "download"},
        {"", "download"},
        {".bashrc", "_bashrc"},
        {"a\x1b[2Jb\r", "a_[2Jb_"},
        {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
    };
    for (const auto& c : cases) {
        char out[DOWNLOAD_NAME_SIZE];
        download_safe_name(c.in, out, sizeof out);
        EXPECT_STREQ(out, c.out) << c.in;
    }
}

TEST(DownloadNames, ATakenNameIsNumberedBeforeItsExtension) {
    // Number 0 gives the name itself, so a search for a free name can start there. Higher numbers
    // go before the last dot, or at the end when there is none.
    const struct {
        const char* name;
        int k;
        const char* out;
    } cases[] = {
        {"a.txt", 0, "a.txt"},   {"a.txt", 1, "a.1.txt"}, {"a.tar.gz", 2, "a.tar.2.gz"},
        {"notes", 3, "notes.3"}, {"_rc", 1, "_rc.1"},     {"x.", 1, "x.1."},
    };
    for (const auto& c : cases) {
        char out[DOWNLOAD_NAME_SIZE];
        download_candidate(c.name, c.k, out, sizeof out);
        EXPECT_STREQ(out, c.out) << c.name << " " << c.k;
    }
    // Cut to the buffer, the stem first: the number and extension stay.
    char small[12];
    // Twelve bytes hold 11 characters and the NUL. ".12.txt" takes 7 of them, which leaves 4 for
    // the stem: "aver".
    download_candidate("averylongname.txt", 12, small, sizeof small);
    EXPECT_STREQ(small, "aver.12.txt");
}

TEST(DownloadNames, AMoveNeverOverwrites) {
    ScratchDir dir;
    char tmp[4096];
    ASSERT_EQ(download_begin(dir.path().c_str(), tmp, sizeof tmp), 1) << tmp;
    // The last path component is enough for dir.write, which takes names relative to the scratch
    // directory.
    const std::string t = std::filesystem::path(tmp).filename().string();
    dir.write("f.bin", "mine");
    dir.write("f.1.bin", "mine too");
    dir.write(t + "/f.bin", "received");
    char name[DOWNLOAD_NAME_SIZE];
    long long bytes = 0;
    // The null means no other name is asked for, so the file's own is used. "f.bin" and "f.1.bin"
    // are taken, which makes number 2 the first free one.
    ASSERT_EQ(download_move(tmp, "f.bin", dir.path().c_str(), nullptr, name, sizeof name, &bytes), 1) << name;
    EXPECT_STREQ(name, "f.2.bin");
    EXPECT_EQ(bytes, 8);
    EXPECT_EQ(dir.read("f.bin"), "mine");
    EXPECT_EQ(dir.read("f.1.bin"), "mine too");
    EXPECT_EQ(dir.read("f.2.bin"), "received");
    // The name asked for (XMODEM's) is made plain too.
    dir.write(t + "/x", "xmodem");
    // "../up/.x" loses its directories and then its leading dot, giving "_x".
    ASSERT_EQ(download_move(tmp, "x", dir.path().c_str(), "../up/.x", name, sizeof name, &bytes), 1);
    EXPECT_STREQ(name, "_x");
    EXPECT_EQ(dir.read("_x"), "xmodem");
    // Removes the receiving directory once the files have been moved out of it.
    download_end(tmp);
    EXPECT_FALSE(std::filesystem::exists(tmp));
}

// ---- ZMODEM file headers ----

std::string escaped(const std::string& raw, bool minimal) {
    std::string out;
    for (unsigned char c : raw) {
        // A sender's own escapes: ZDLE, DLE, XON, XOFF and their high halves.
        bool esc = minimal ? (c == 0x18 || (c & 0x7F) == 0x10 || (c & 0x7F) == 0x11 || (c & 0x7F) == 0x13)
                           : ((c & 0x7F) < 0x20);
        // An escaped byte goes out as ZDLE and the byte with bit 0x40 flipped: 0x11 becomes 0x18
        // 0x51. Flipping the same bit again restores it.
        if (esc) {
            out += '\x18';
            out += static_cast<char>(c ^ 0x40);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The CRC a ZMODEM frame carries for bytes, as it goes on the line.
std::string wire_crc(const std::string& bytes, bool crc32) {
    // The two CRCs differ in byte order as well as size. The 32-bit one is inverted here and goes
    // low byte first, so 0x11223344 is sent as 44 33 22 11; the 16-bit one goes high byte first,
    // so 0x1122 is sent as 11 22.
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const int n = static_cast<int>(bytes.size());
    std::string out;
    if (crc32) {
        uint32_t c = ~zm_crc32(p, n);
        for (int i = 0; i < 4; i++) out += static_cast<char>(c >> (8 * i));
    } else {
        uint16_t c = zm_crc16(p, n);
        out = {static_cast<char>(c >> 8), static_cast<char>(c)};
    }
    return out;
}

// A ZFILE header and its subpacket, as a sender puts them on the line.
std::string zfile_frame(const std::string& name, bool crc32, bool bad_crc = false,
                        const std::string& info = "4096 14531215366 100644 0 1 4096", char frame_end = 'k') {
    // The header contains NULs, so its length has to be given.
    const std::string hdr("\x04\0\0\0\x01", 5);
    const std::string data = name + std::string("\0", 1) + info + std::string("\0", 1);
    // The CRC is taken over the plain bytes, before escaping, and includes the frame-end byte
    // although that byte goes out separately behind its ZDLE. A CRC over the escaped text would
    // not check at the receiver.
    std::string crc = wire_crc(data + frame_end, crc32);  // ZCRCW ends a file header's subpacket
    if (bad_crc) crc[0] = static_cast<char>(crc[0] ^ 1);
    // The letter after ZDLE tells the receiver which CRC follows: C for 32 bits, A for 16. Header
    // and subpacket each carry a CRC of their own.
    return std::string("*\x18") + (crc32 ? 'C' : 'A') + escaped(hdr + wire_crc(hdr, crc32), true) +
           escaped(data, true) + "\x18" + frame_end + escaped(crc, true) + "\x11";
}

// One Tzfile_filter sees the pieces in turn, so a frame may start in one and end in another. The
// output buffer is much larger than a piece because one call can let go of bytes held back from
// earlier pieces.
std::string filter(const std::string& in, size_t piece) {
    Tzfile_filter f;
    std::string out;
    std::vector<char> buf(piece + 2 * ZFILE_MAX + 16);
    for (size_t at = 0; at < in.size(); at += piece) {
        std::string p = in.substr(at, piece);
        int n = zfile_filter(&f, p.data(), static_cast<int>(p.size()), buf.data());
        out.append(buf.data(), static_cast<size_t>(n));
    }
    return out;
}

TEST(ZfileNames, AClimbingNameReachesTheReceiverAsAPlainOneThatChecks) {
    for (bool crc32 : {false, true}) {
        // The stray "*" and ZDLE look like the start of a header. They must pass through and must
        // not hide the real header that follows at once.
        const std::string before = "stray bytes *\x18", after = "more data";
        const std::string want = before + zfile_frame("evil.bin", crc32, false) + after;
        for (size_t piece : {1u, 7u, 4096u}) {
            // Escaped more than a sender escapes, but the same bytes once read.
            std::string got = filter(before + zfile_frame("../../evil.bin", crc32) + after, piece);
            std::string plain_escapes = before + zfile_frame("evil.bin", crc32) + after;
            // Filtering the result again changes nothing, so a name that is already plain keeps
            // its frame byte for byte.
            EXPECT_EQ(filter(got, 4096), got) << "a plain name passes untouched";
            // Decoded, the output is the frame a sender of "evil.bin" sends.
            auto decode = [](const std::string& s) {
                // ZDLE before h to k marks a frame end and is kept; before other bytes it is an
                // escape and is undone. The letter of a header's start gets undone too, but in the
                // same way on both sides of the comparison.
                std::string d;
                for (size_t i = 0; i < s.size(); i++) {
                    if (s[i] == '\x18' && i + 1 < s.size() && (s[i + 1] < 'h' || s[i + 1] > 'k')) {
                        d += static_cast<char>(s[++i] ^ 0x40);
                    } else {
                        d += s[i];
                    }
                }
                return d;
            };
            // The CRC bytes are compared as well, so the filter has to compute a new CRC for the
            // shorter name; the one sent with "../../evil.bin" would not fit.
            EXPECT_EQ(decode(got), decode(plain_escapes)) << crc32 << " " << piece;
            (void)want;
        }
    }
}

TEST(ZfileNames, WhatDoesNotCheckPassesAsItCame) {
    for (bool crc32 : {false, true}) {
        const std::string bad = zfile_frame("../evil.bin", crc32, true);
        // This name would be rewritten if the CRC were right. Left alone, the damaged frame still
        // fails the receiver's own check.
        EXPECT_EQ(filter(bad, 5), bad);
        const std::string good = zfile_frame("fine.txt", crc32);
        EXPECT_EQ(filter(good, 3), good);
    }
    // A subpacket too long for a file header is let go as it came.
    std::string longer = zfile_frame(std::string(3000, 'a'), false);
    // The frame arrives in pieces of 100 bytes, so whatever was held back before the filter gave
    // up has to come out again, complete and in order.
    EXPECT_EQ(filter(longer, 100), longer);
}

// ---- the relay, through the main loop ----

class Transfer : public ClientTest {
protected:
    // As a member it exists before SetUp runs, and it stays until the test is over.
    ScratchDir dir;
    void SetUp() override {
        ClientTest::SetUp();
        set_irc_mode(0);
    }
    void passes(int n = 4) {
        for (int i = 0; i < n; i++) main_pass();
    }
    // The directory the child program was started in. It has a meaning once a transfer has begun.
    std::string tmp() { return tb_child_dir(); }
};

TEST_F(Transfer, AHostsZmodemStartBeginsAReceiveAndTheRestGoesToIt) {
    // The feed stops in the middle of the header, so nothing may start yet.
    tb_feed("host$ sz f.bin\r\nrz\r**\x18");
    passes();
    EXPECT_FALSE(transfer_active());
    tb_feed(std::string("B00000000000000\r\x8a\x11") + "more");
    passes();
    ASSERT_TRUE(transfer_active());
    EXPECT_EQ(tb_child_argv(), (std::vector<std::string>{"rz", "-R", "-b"}));
    // Its own directory, inside download_dir (DARVI.CFG's by default).
    EXPECT_EQ(std::filesystem::path(tmp()).parent_path(), dir.path());
    // The program gets the header from its first pad on, including the three bytes that came in
    // the earlier read. The "rz\r" before it is not passed on.
    EXPECT_EQ(tb_child_input(), ZRQINIT + "more");
    EXPECT_EQ(window_rows().front(), "host$ sz f.bin");
    EXPECT_NE(tb_row(24).find("ZMODEM receive"), std::string::npos) << tb_row(24);
    // The program's answer goes to the line as it is.
    tb_sent_clear();
    tb_child_output(
        "**\x18"
        "B0100000023be50\r\x8a\x11");
    passes();
    EXPECT_EQ(tb_sent(),
              "**\x18"
              "B0100000023be50\r\x8a\x11");
}

TEST_F(Transfer, NoStartInIrcModeNorWhileOneRuns) {
    set_irc_mode(1);
    tb_feed(ZRQINIT);
    passes();
    EXPECT_FALSE(transfer_active());
    set_irc_mode(0);
    tb_feed(ZRQINIT);
    passes();
    ASSERT_TRUE(transfer_active());
    tb_feed(ZRQINIT);
    passes();
    // The second header is plain data to the running program. The one fed in IRC mode does not
    // appear here.
    EXPECT_EQ(tb_child_input(), ZRQINIT + ZRQINIT);
}

TEST_F(Transfer, TelnetAndTheCrLfRuleLeaveTheBytesBinary) {
    config_edit().telnet = 1;
    // This rule alters line ends, so it has to be off while file data passes and back on
    // afterwards.
    line_port.crlf = 1;
    tb_feed(ZRQINIT +
            "a\xff\xff"
            "b\r\n");
    passes();
    ASSERT_TRUE(transfer_active());
    // rz asks the sender to escape every control byte: no bare CR for telnet to turn into CR NUL.
    EXPECT_EQ(tb_child_argv(), (std::vector<std::string>{"rz", "-R", "-b", "-e"}));
    EXPECT_EQ(tb_child_input(), ZRQINIT +
                                    "a\xff"
                                    "b\r\n");
    tb_sent_clear();
    tb_child_output("x\xffy\rz");
    passes();
    // On the way out the FF is doubled for telnet, and the bare CR gets no LF after it.
    EXPECT_EQ(tb_sent(), "x\xff\xffy\rz");
    tb_child_exit(1);
    passes();
    EXPECT_FALSE(transfer_active());
    EXPECT_EQ(line_port.crlf, 1) << "the rule is back after the transfer";
}

TEST_F(Transfer, ASlowProgramHoldsTheLineBackAndLosesNothing) {
    // Room 0 makes the child accept nothing, and -1 lifts the limit. In between, the waiting bytes
    // must neither be dropped nor end up in the window.
    tb_child_room(0);
    std::string data;
    for (int i = 0; i < 60000; i++) data += static_cast<char>('a' + i % 26);
    tb_feed(ZRQINIT + data);
    passes(200);
    ASSERT_TRUE(transfer_active());
    EXPECT_EQ(tb_child_input(), "");
    EXPECT_TRUE(window_rows().empty());
    tb_child_room(-1);
    passes(1000);
    // Comparing sizes first gives a short message on failure; the next check uses EXPECT_TRUE so
    // that 60000 bytes are not printed.
    EXPECT_EQ(tb_child_input().size(), ZRQINIT.size() + data.size());
    EXPECT_TRUE(tb_child_input() == ZRQINIT + data);
}

TEST_F(Transfer, AGoodEndMovesTheFilesOutUnderFreeNames) {
    dir.write("f.bin", "was here");
    tb_feed(ZRQINIT);
    passes();
    ASSERT_TRUE(transfer_active());
    const std::string t = std::filesystem::path(tmp()).filename().string();
    dir.write(t + "/.f\x1b[2J", "01234");
    // The status row is redrawn by the clock, so time has to move on before the new name and size
    // can appear.
    tb_advance_ms(600);
    passes();
    EXPECT_NE(tb_row(24).find("ZMODEM receive _f_[2J 5 bytes"), std::string::npos) << tb_row(24);
    // Taken away again so that f.bin is the one file there when the transfer ends.
    std::filesystem::remove(std::filesystem::path(tmp()) / ".f\x1b[2J");
    dir.write(t + "/f.bin", "0123456789");
    tb_advance_ms(600);
    passes();
    EXPECT_NE(tb_row(24).find("ZMODEM receive f.bin 10 bytes"), std::string::npos) << tb_row(24);
    tb_child_exit(0);
    passes();
    EXPECT_FALSE(transfer_active());
    // "f.bin" exists in the download directory, so the received file gets number 1, and the
    // message names the file as it was saved.
    EXPECT_EQ(last_row(), "*** Received f.1.bin (10 bytes)");
    EXPECT_EQ(dir.read("f.bin"), "was here");
    EXPECT_EQ(dir.read("f.1.bin"), "0123456789");
    EXPECT_FALSE(std::filesystem::exists(tmp()));
    EXPECT_EQ(tb_row(24).find("ZMODEM"), std::string::npos) << tb_row(24);
}

TEST_F(Transfer, AFailureSaysWhyAndKeepsNothing) {
    tb_feed(ZRQINIT);
    passes();
    const std::string t = std::filesystem::path(tmp()).filename().string();
    dir.write(t + "/part", "half");
    // A CR starts a line afresh, as on a terminal, so the progress text is not part of the reason.
    // The last line is the one reported, with its tab turned into a space.
    tb_child_errput("\rBytes received:    4/  99   BPS:0\rrz:\tSecurity Violation\r\n");
    tb_child_exit(128);
    passes();
    EXPECT_EQ(last_row(), "*** Transfer failed: rz: Security Violation");
    EXPECT_FALSE(std::filesystem::exists(tmp()));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "part"));
}

TEST_F(Transfer, EscCancelsBothEnds) {
    tb_feed(ZRQINIT);
    passes();
    tb_sent_clear();
    tb_key(KEY_ESC);
    passes();
    // Esc sends the cancel both ways: to the far end over the line and to the program on its
    // input. The transfer stays active until the program ends or is stopped.
    EXPECT_EQ(tb_sent(), CAN8);
    EXPECT_EQ(tb_child_input(), ZRQINIT + CAN8);
    // What the far end still sends is the transfer's, not the screen's.
    tb_feed("ZMODEM data in flight");
    passes();
    EXPECT_EQ(tb_child_input(), ZRQINIT + CAN8);
    // A program that does not end by itself is stopped.
    tb_advance_ms(3500);
    passes();
    EXPECT_EQ(tb_child_stops(), 1);
    EXPECT_FALSE(transfer_active());
    EXPECT_EQ(last_row(), "*** Transfer failed: cancelled");
}

TEST_F(Transfer, LeavingMidwayStopsBothPrograms) {
    tb_feed(ZRQINIT);
    passes();
    tb_sent_clear();
    // The cancel has to go out and the program has to be stopped within this call, as no main-loop
    // pass follows.
    transfer_reset();
    EXPECT_EQ(tb_sent(), CAN8);
    EXPECT_GE(tb_child_stops(), 1);
    EXPECT_FALSE(transfer_active());
}

TEST_F(Transfer, ALostLinkEndsIt) {
    tb_feed(ZRQINIT);
    passes();
    tb_hangup();
    passes();
    EXPECT_FALSE(transfer_active());
    // Several passes run after the hangup, yet the message may appear just once.
    EXPECT_EQ(window_count("*** Transfer failed: link lost"), 1);
}

TEST_F(Transfer, AltSAsksForTheFileCompletesItAndSendsIt) {
    dir.write("upload.bin", std::string(1000, 'u'));
    tb_key(KEY_ALT_S);
    tb_type("\xc3\xa9");  // a character, taken back whole
    // The character is two bytes. If one were left behind, the text before Tab would not be "upl"
    // and the completion would fail.
    tb_key(KEY_BACKSPACE);
    tb_type("upl");
    tb_key(KEY_TAB);
    run_passes();
    EXPECT_EQ(tb_row(25), "Send file (ZMODEM): upload.bin");
    tb_key(KEY_ENTER);
    run_passes();
    ASSERT_TRUE(transfer_active());
    const std::string file = (dir.path() / "upload.bin").string();
    EXPECT_EQ(tb_child_argv(), (std::vector<std::string>{"sz", "-b", file}));
    // Our own sender's ZRQINIT goes out to the line and must not be taken for the start of a
    // receive.
    tb_child_output("rz\r" + ZRQINIT);
    // The exit is set while output is still waiting; that output has to reach the line before the
    // transfer is closed.
    tb_child_exit(0);
    passes();
    EXPECT_EQ(last_row(), "*** Sent upload.bin (1000 bytes)");
    EXPECT_EQ(tb_sent(), "rz\r" + ZRQINIT);
}

TEST_F(Transfer, AltUReceivesWithYmodemOrXmodemUnderAPlainName) {
    tb_key(KEY_ALT_U);
    // YMODEM starts on the letter alone, since the sender supplies the names. XMODEM carries none,
    // so the x further down is followed by a name and Enter.
    tb_type("y");
    run_passes();
    ASSERT_TRUE(transfer_active());
    EXPECT_EQ(tb_child_argv(), (std::vector<std::string>{"rb", "-R", "-b"}));
    // The first transfer has to be over before Alt-U can begin another.
    tb_key(KEY_ESC);
    tb_child_exit(0);
    run_passes();
    EXPECT_FALSE(transfer_active());

    tb_key(KEY_ALT_U);
    tb_type("x../notes.txt");
    tb_key(KEY_ENTER);
    run_passes();
    ASSERT_TRUE(transfer_active());
    // The typed "../notes.txt" goes through the same plain-name rule as names from the line.
    EXPECT_EQ(tb_child_argv(), (std::vector<std::string>{"rx", "-R", "-b", "-c", "notes.txt"}));
}

TEST_F(Transfer, AConnectScriptGivesWayToATransfer) {
    dir.write("login.cs", "expect login:\nsend joe\n");
    snprintf(config_edit().connect, sizeof my_config.connect, "%s", "login.cs");
    connect_key();
    ASSERT_TRUE(connect_running());
    // "login:" comes right behind the header, so it belongs to the transfer. If the script saw it,
    // it would send "joe" into the middle of the protocol.
    tb_feed(ZRQINIT + "login:");
    passes();
    EXPECT_TRUE(transfer_active());
    EXPECT_FALSE(connect_running());
    EXPECT_EQ(window_count("* connect: stopped: a file transfer started"), 1);
    EXPECT_EQ(tb_sent().find("joe"), std::string::npos);
}

TEST_F(Transfer, AltSAndAltUAreForTtyMode) {
    set_irc_mode(1);
    for (Key k : {KEY_ALT_S, KEY_ALT_U}) {
        tb_key(k);
        run_passes();
        EXPECT_EQ(last_row(), "*** File transfers are made in TTY mode (Alt-T)");
        // The empty input row shows that the key opened no prompt.
        EXPECT_EQ(tb_row(25), "");
    }
}

TEST_F(Transfer, AProgramThatIsNotThereIsSaid) {
    tb_child_fail("rz: No such file or directory");
    tb_feed("before " + ZRQINIT);
    passes();
    EXPECT_FALSE(transfer_active());
    EXPECT_EQ(window_count("*** Transfer failed: rz: No such file or directory"), 1);
    // A failed start must leave the client in its own directory, not in the receiving one.
    EXPECT_EQ(dir.path(), std::filesystem::current_path());
    // Nothing of the receiving directory stays.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind(".darvi", 0), std::string::npos);
}

}  // namespace
