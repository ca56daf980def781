// Provisional.
#include "platform/async.h"

int async_open(Tport*, unsigned, unsigned, unsigned, const char*) { return 0; }
int async_rxblk(Tport*, char*, int) { return 0; }
int async_txblk(Tport*, const char*, int) { return 0; }
void async_msrflow(Tport*, int) {}
void async_close(Tport*) {}
void async_service(Tport*) {}
int async_tx_pending(const Tport*) { return 0; }
