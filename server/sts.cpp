// Strict transport security (IRCv3 sts): a server's word that it is to be
// reached over TLS only.
//
// A plain tcp: server that lists "sts=port=P" in its CAP LS is left at
// once and reached again on tls:HOST:P; nothing else is taken from a plain
// connection, which anyone on the path could have written. A tls: server's
// "duration=D" makes a policy for its host: kept in sts.irc, one
// "host port expiry" a line (expiry in seconds since 1970), it sends every
// tcp: device to that host to TLS on the policy's port until it expires.
// Each later tls: session refreshes it; duration=0 removes it. Nothing is
// requested for sts: it is only read from the list.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "channels/strings.h"
#include "platform/files.h"
#include "server/server.h"

namespace {

const char STS_FILE[] = "sts.irc";
constexpr int STS_MAX = 32;  // policies kept; the oldest to expire goes first
constexpr size_t STS_HOST_SIZE = 256;

struct Tsts_policy {
    char host[STS_HOST_SIZE];
    int port;
    long long expiry;
};

Tsts_policy policies[STS_MAX];
int count;

// A number of digits only, within [0, max]; -1 otherwise.
long long number(const char* text, size_t len, long long max) {
    if (len == 0 || len > 19) return -1;
    long long v = 0;
    for (size_t i = 0; i < len; i++) {
        if (text[i] < '0' || text[i] > '9') return -1;
        v = v * 10 + (text[i] - '0');
        if (v > max) return -1;
    }
    return v;
}

void read_file(long long now) {
    count = 0;
    char found[256];
    if (!file_find_ci(STS_FILE, found, sizeof found) || file_regular(found) != 1) return;
    FILE* f = file_open(found, "r");
    if (!f) return;
    char line[STS_HOST_SIZE + 64];
    while (file_gets(line, sizeof line, f) && count < STS_MAX) {
        line[strcspn(line, "\r\n")] = 0;
        char host[STS_HOST_SIZE], port[16], expiry[32];
        int pos = get_wordn1(host, line, 0, sizeof host);
        pos = get_wordn1(port, line, pos, sizeof port);
        get_wordn1(expiry, line, pos, sizeof expiry);
        const long long p = number(port, strlen(port), 65535);
        const long long e = number(expiry, strlen(expiry), 1LL << 62);
        if (!host[0] || host[0] == '#' || p < 1 || e <= now) continue;
        Tsts_policy& pol = policies[count++];
        copy_cut(pol.host, host, sizeof pol.host);
        pol.port = static_cast<int>(p);
        pol.expiry = e;
    }
    fclose(f);
}

// The file where it was found, else a new one beside the other files,
// private to the user.
void write_file() {
    char found[256];
    const char* name = file_find_ci(STS_FILE, found, sizeof found) ? found : STS_FILE;
    FILE* f = file_create_private(name);
    if (!f) return;
    for (int i = 0; i < count; i++)
        fprintf(f, "%s %d %lld\n", policies[i].host, policies[i].port, policies[i].expiry);
    fclose(f);
}

int find(const char* host) {
    for (int i = 0; i < count; i++)
        if (str_icmp(policies[i].host, host) == 0) return i;
    return -1;
}

}  // namespace

int sts_parse(const char* caps, int* port, long long* duration) {
    char cap[WORD_SIZE];
    for (int pos = 0;;) {
        pos = get_wordn1(cap, caps, pos, sizeof cap);
        if (!cap[0]) return 0;
        if (str_nicmp(cap, "sts=", 4) != 0) continue;
        *port = -1;
        *duration = -1;
        // "key=value" pairs apart by commas; unknown keys are for later.
        for (const char* k = cap + 4; *k;) {
            const size_t n = strcspn(k, ",");
            const char* eq = static_cast<const char*>(memchr(k, '=', n));
            if (eq) {
                const size_t key = static_cast<size_t>(eq - k), vlen = n - key - 1;
                if (key == 4 && str_nicmp(k, "port", 4) == 0) {
                    const long long p = number(eq + 1, vlen, 65535);
                    *port = p >= 1 ? static_cast<int>(p) : -1;
                } else if (key == 8 && str_nicmp(k, "duration", 8) == 0) {
                    *duration = number(eq + 1, vlen, 1LL << 40);
                }
            }
            k += n + (k[n] == ',');
        }
        return 1;
    }
}

int sts_policy_port(const char* host, long long now) {
    read_file(now);
    const int i = find(host);
    return i < 0 ? 0 : policies[i].port;
}

void sts_keep(const char* host, int port, long long duration, long long now) {
    if (!host[0] || strlen(host) >= STS_HOST_SIZE || strchr(host, ' ')) return;
    read_file(now);
    int i = find(host);
    if (duration == 0) {
        if (i < 0) return;
        policies[i] = policies[--count];
    } else {
        if (i < 0 && count == STS_MAX) {
            // Full: the policy that would expire first makes room.
            i = 0;
            for (int k = 1; k < count; k++)
                if (policies[k].expiry < policies[i].expiry) i = k;
        } else if (i < 0) {
            i = count++;
        }
        copy_cut(policies[i].host, host, sizeof policies[i].host);
        policies[i].port = port;
        policies[i].expiry = now + duration;
    }
    write_file();
}

int net_device_host(const char* device, char* host, size_t size, int* port) {
    const bool tcp = strncmp(device, "tcp:", 4) == 0, tls = strncmp(device, "tls:", 4) == 0;
    if (!tcp && !tls) return 0;
    const char* rest = device + 4;
    const char* colon = strrchr(rest, ':');
    size_t len = colon ? static_cast<size_t>(colon - rest) : strlen(rest);
    if (len >= 2 && rest[0] == '[' && rest[len - 1] == ']') {
        rest++;
        len -= 2;
    }
    snprintf(host, size, "%.*s", static_cast<int>(len), rest);
    if (port) *port = colon ? atoi(colon + 1) : 0;
    return tcp ? 1 : 2;
}

void sts_device(char* out, size_t size, const char* device, int port) {
    const char* rest = device + 4;
    const char* colon = strrchr(rest, ':');
    const int len = static_cast<int>(colon ? colon - rest : static_cast<long>(strlen(rest)));
    snprintf(out, size, "tls:%.*s:%d", len, rest, port);
}
