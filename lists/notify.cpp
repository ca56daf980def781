// Provisional.
#include "lists/notify.h"

Tnotify_list* notify_list;
Tnotify_list* notify_curr;
Tnotify_list* init_notify() { return nullptr; }
void add_notify(Tnotify_list*, const char*) {}
void new_notify(Tnotify_list*, const char*) {}
void remove_notify(Tnotify_list*, const char*) {}
int scan_notify(Tnotify_list*, const char*) { return 0; }
void update_time(dostime_t*) {}
int notify_check(dostime_t*, dostime_t*, int) { return 0; }
void update_notify() {}
void ison_reply(const char*) {}
