// Provisional.
#include "server/output.h"

const char darvi_version[] = "0.77";
const char build_date[] = __DATE__;
const char build_time[] = __TIME__;
void ctcp_request(Tline&) {}
void ctcp_reply(Tline&) {}
