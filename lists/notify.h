// Notify list: the nicks the user watches, polled with ISON once a minute,
// or given to the server's MONITOR where its 005 offers one, whose 730 and
// 731 then say who comes and goes.
//
// Two sorted singly linked lists that end in an empty end node; insertion
// and removal move node contents, so a list's head never changes.
// notify_list holds the watched nicks, notify_curr those last seen present.
#pragma once
#include <cstdint>
#include "platform/clock.h"

struct Tnotify_list {
    char* name;
    Tnotify_list* next;
    // Set once the user has been told the name does not fit the ISON line.
    uint8_t unpolled;
    // On the server's MONITOR list this session: left out of the ISON poll.
    uint8_t monitored;
};

extern Tnotify_list* notify_list;
extern Tnotify_list* notify_curr;

Tnotify_list* init_notify();
// Frees both lists, end nodes included (the heads are then null); no poll
// until a welcome, as at program load.
void notify_release();
void add_notify(Tnotify_list* list, const char* name);
void new_notify(Tnotify_list* node, const char* name);
void remove_notify(Tnotify_list* list, const char* name);
int scan_notify(Tnotify_list* list, const char* name);
void update_time(dostime_t* t);
int notify_check(dostime_t* now, dostime_t* last, int interval);
void update_notify();
// The ISON reply (303): reports sign-ons and sign-offs.
void ison_reply(const char* trailing);
// The ISON line holds what fits one 500-byte line; the names it leaves out
// are named in the message window, once each, when an edit of the list
// leaves them out (the notify command calls this after each name).
void notify_unpolled();
// Servers refuse ISON with 451 until they have welcomed us, so no poll goes
// out between the start of a registration (notify_hold) and its 001
// (notify_welcome).
void notify_hold();
void notify_welcome();
// The notify command's edits: the name added to or removed from the lists,
// and at once to or from the server's MONITOR list while there is one.
void notify_watch(const char* name);
void notify_unwatch(const char* name);
// Called after each 005 line: where it offers MONITOR the list is handed to
// it (again after every new session), as far as its limit takes it; the
// rest stays with ISON.
void notify_support();
// 730 RPL_MONONLINE ("joe!u@h,bob!u@h") and 731 RPL_MONOFFLINE ("joe,bob"):
// the same sign-on and sign-off reports as the ISON reply's. 734
// ERR_MONLISTFULL: the targets the server refused go back to ISON.
void monitor_online(const char* targets);
void monitor_offline(const char* targets);
void monitor_full(const char* targets);
