// Provisional.
#include "channels/strings.h"

int8_t unban_count;
char unban_line[200];
char unban_nick[NICK_SIZE], unban_user[USER_SIZE], unban_host[HOST_SIZE];
int16_t unban(const char*, int) { return 0; }
void unban_collect(const char*) {}
void pending_unban() {}
void ban_check(int, const char*, const char*) {}
