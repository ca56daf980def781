// Channel state: the channel table and its members, the auto-op list, ban
// and unban.
//
// Principles of operation
// - The channel table is ten fixed rows, used rows contiguous from row 0,
//   row 0 the current channel. The user is operator on a channel exactly
//   when its mode text begins with "@".
// - The auto-op list is read once from "join.irc"; ban and unban finish the
//   commands /ban, /bank and /unban on the server's replies.
#pragma once
#include <cstddef>
#include <cstdint>
#include "channels/strings.h"

// ---- channel table ----
struct Tchannel {
    char name[300];
    char modes[200];
    char limit[10];
    char key[30];
    uint16_t ranks;  // our own ranks here, a bit for each place in PREFIX
};
constexpr int MAX_CHANNELS = 10;
extern Tchannel channels[MAX_CHANNELS];

void init_channels();
// The session ended (the link went, or the server closed it): the channels
// joined, with their keys, move to rejoin_list for the next welcome, and the
// table is emptied. A table that is empty already leaves the list as it was,
// so a second report of the same end loses nothing.
extern Tchannel rejoin_list[MAX_CHANNELS];
void forget_channels();
void clear_rejoin();
int16_t add_channel(const char* name);
int find_channel(const char* name);
void part_channel(const char* name);
void update_modes(Twords words, const char* trailing);
void change_mode(int slot, int set, char letter);
void setchannel_mode(Twords words);
// Takes our own ranks from a 353 name ("@+joe"); we are operator while one
// of them is at or above the operator's.
void set_own_ranks(int slot, const char* marks);
// Whether we are operator on the channel of that row: its modes, as the
// table keeps them, begin with our "@".
int channel_is_op(int slot);

// ---- the server's rules (support.cpp) ----
// What the 005 reply says: the mode letters that take a parameter
// (CHANMODES, PREFIX), the ranks in their order (PREFIX, rank 0 the
// highest), NICKLEN, CHANTYPES and MONITOR. Until a 005 says otherwise the
// older servers' rules stand: b, k, e, I, o and v take a parameter, l only
// when set. init_channels resets them.
void support_reset();
void support_token(const char* token);  // "KEY=VALUE", "KEY" or "-KEY"
void set_prefix_modes(const char* value);  // "(qaohv)~&@%+"
int mode_takes_param(char letter, int add);
int is_list_mode(char letter);
// A letter the channel itself has (not a list, not a rank).
int is_channel_mode(char letter);
// The rank a mode letter gives, or -1; the rank a name's mark shows, or -1;
// a rank's mark.
int rank_of_letter(char letter);
int rank_of_mark(char mark);
char rank_mark(int rank);
// Whether a set of ranks (bit r for rank r) makes its holder an operator,
// and the highest of them (-1 for none).
int ranks_make_op(unsigned ranks);
int highest_rank(unsigned ranks);
// The longest nick the server takes: its NICKLEN, or all a nick field holds.
int nick_limit();
int nicklen_known();  // 0 when no 005 said it
// The server showed its limit by cutting a nick (or a 005 said it).
void learn_nicklen(int len);
const char* chantypes();
// "+" channels have no modes to ask for.
int channel_has_modes(const char* name);
// MONITOR's limit (0: none given), or -1 when the server has no MONITOR.
int monitor_limit();

// ---- member lists (members.cpp) ----
// The nicks of each channel in the table with their operator and voice
// marks, kept from the NAMES reply and the JOIN, PART, KICK, QUIT and NICK
// lines after it; init_channels empties them. own: the line is about us.
void members_reset();
// A 353's names, taken while the replies to our own join come (until its 366).
void members_names(const char* channel, const char* names);
void members_names_end(const char* channel);
void members_join(const char* channel, const char* nick, int own);
void members_part(const char* channel, const char* nick, int own);  // PART and KICK
void members_quit(const char* nick);
void members_nick(const char* old_nick, const char* new_nick);
void members_spoke(const char* channel, const char* nick);
// A rank given (set) or taken away; a member keeps every rank it has and
// shows the highest.
void members_mark(const char* channel, const char* nick, int rank, int set);
// Members kept for the channel, -1 when none are.
int members_count(const char* channel);
// The members from index from on, as "@joe +amy bob", as many as fit in
// size; returns the index after the last one written.
int members_text(const char* channel, int from, char* dst, size_t size);
// The n-th (from 0, modulo the count) member whose nick begins with prefix
// (case ignored as IRC does), the most recently active first, own_nick left
// out; into dst. Returns the count of such members.
int members_complete(const char* channel, const char* prefix, const char* own_nick, int n, char* dst,
                     size_t size);

// ---- auto-op list ----
struct Tjoin_list {
    char* nick;
    char* user;
    char* host;
    Tjoin_list* next;
};
extern Tjoin_list* join_base;
int16_t read_joins();
// Empties the list (read_joins adds to what is there).
void free_joins();
int join_check(const char* nick, const char* user, const char* host);
void print_joins();

// ---- ban and unban ----
extern int8_t unban_count;  // masks held in unban_line
// The masks held wait for a third, or go out after the line being handled,
// whatever their number, once the end of the ban list asked for them.
enum Tunban_state : uint8_t { UNBAN_GATHERING, UNBAN_SEND };
extern Tunban_state unban_state;
// The end of the ban list: what is held goes out after this line.
void unban_send_held();
extern char unban_line[200];
extern char unban_nick[NICK_SIZE], unban_user[USER_SIZE], unban_host[HOST_SIZE];
// No unban target and no masks collected.
void unban_reset();
int16_t unban(const char* mask, int save);
// Adds a covering mask to unban_line; when it would not fit, the masks
// already collected are sent first.
void unban_collect(const char* mask);
// After every received line: send the collected masks when three are
// waiting or the end of the list asked for them.
void pending_unban();
// Whether a ban mask covers our own nick!user@host.
int covers_me(const char* mask);
// A ban set on the channel in row slot by setter: remove it when it covers
// the user and the user is operator there, else report it.
void ban_check(int slot, const char* mask, const char* setter);
