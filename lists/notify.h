// Notify list: the nicks the user watches, polled with ISON once a minute.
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
