// TLS over the TCP connection of a tls: device, with OpenSSL's libssl.
// Nothing here blocks: the handshake, reads and writes each go as far as
// the socket lets them and say what they wait for (readable or writable),
// which is what the main loop's poll() then waits on; a want-read or
// want-write is never retried in a loop.
//
// The certificate is checked by libssl against the system store (or
// tls_ca), with the host name; with pins only the certificate's SHA-256
// counts; with tls_verify off anything is taken, and the reason it would
// have failed is kept for the client to show.
#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/linux/linux.h"

// A far end that takes the connection and never finishes the handshake is
// given up after this, as a connect that is never answered.
constexpr uint64_t HANDSHAKE_WAIT_MS = 10000;

struct Ttls {
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    bool established = false;
    uint64_t deadline = 0;  // the handshake's end at the latest
    short want = POLLOUT;  // what the last call waits for; the first step may go at once
    char host[200] = {};
};

namespace {

// The newest reason libssl left, or what fits the call's end when it left
// none (a bare system call failure, or the far end gone).
void ssl_reason(Tport* p, const char* what) {
    unsigned long e = ERR_peek_last_error();
    const char* reason = e ? ERR_reason_error_string(e) : nullptr;
    if (e && ERR_GET_LIB(e) == ERR_LIB_SSL && ERR_GET_REASON(e) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
        std::snprintf(p->error, sizeof p->error, "TLS: connection closed without close_notify");
    else if (reason)
        std::snprintf(p->error, sizeof p->error, "TLS: %s: %s", what, reason);
    else if (errno)
        std::snprintf(p->error, sizeof p->error, "TLS: %s: %s", what, std::strerror(errno));
    else
        std::snprintf(p->error, sizeof p->error, "TLS: connection closed without close_notify");
    ERR_clear_error();
}

// A name of a certificate in one line: "CN=irc.example.net, O=Example".
void name_text(X509_NAME* name, char* out, size_t size) {
    out[0] = 0;
    BIO* b = BIO_new(BIO_s_mem());
    if (!b) return;
    if (X509_NAME_print_ex(b, name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB) >= 0) {
        int n = BIO_read(b, out, static_cast<int>(size - 1));
        out[n > 0 ? n : 0] = 0;
    }
    BIO_free(b);
}

void time_text(const ASN1_TIME* t, char* out, size_t size) {
    out[0] = 0;
    BIO* b = BIO_new(BIO_s_mem());
    if (!b) return;
    if (ASN1_TIME_print(b, t) == 1) {
        int n = BIO_read(b, out, static_cast<int>(size - 1));
        out[n > 0 ? n : 0] = 0;
    }
    BIO_free(b);
}

// The refused certificate: the leaf, which libssl keeps in the chain
// when it does not take it as the peer's.
X509* refused_cert(const Ttls* t) {
    X509* cert = SSL_get1_peer_certificate(t->ssl);
    if (cert) return cert;
    STACK_OF(X509)* chain = SSL_get_peer_cert_chain(t->ssl);
    cert = chain && sk_X509_num(chain) > 0 ? sk_X509_value(chain, 0) : nullptr;
    if (cert) X509_up_ref(cert);
    return cert;
}

void refuse(Tport* p, const Ttls* t, const char* reason) {
    std::snprintf(p->error, sizeof p->error, "TLS: certificate for %.120s not trusted: %.90s", t->host,
                  reason);
    p->tls_status.refused = 1;
    X509* cert = refused_cert(t);
    if (cert) tls_cert_summary(cert, p->tls_status.cert, sizeof p->tls_status.cert);
    X509_free(cert);
}

// A libssl call that did not finish: 0 when it only waits for the socket
// (the wait noted), -1 when it failed.
int not_done(Ttls* t, int rc) {
    switch (SSL_get_error(t->ssl, rc)) {
    case SSL_ERROR_WANT_READ:
        t->want = POLLIN;
        return 0;
    case SSL_ERROR_WANT_WRITE:
        t->want = POLLOUT;
        return 0;
    default:
        return -1;
    }
}

bool load_files(Tport* p, SSL_CTX* ctx) {
    const Ttls_settings& s = p->tls;
    bool ok;
    const char* which;
    if (s.ca[0]) {
        // A single server certificate may be given as the one to trust.
        X509_VERIFY_PARAM_set_flags(SSL_CTX_get0_param(ctx), X509_V_FLAG_PARTIAL_CHAIN);
        ok = SSL_CTX_load_verify_locations(ctx, s.ca, nullptr) == 1;
        which = s.ca;
    } else {
        ok = SSL_CTX_set_default_verify_paths(ctx) == 1;
        which = "the system's certificates";
    }
    if (ok && s.cert[0]) {
        which = s.cert;
        ok = SSL_CTX_use_certificate_chain_file(ctx, s.cert) == 1 &&
             SSL_CTX_use_PrivateKey_file(ctx, s.cert, SSL_FILETYPE_PEM) == 1 &&
             SSL_CTX_check_private_key(ctx) == 1;
    }
    if (!ok) {
        unsigned long e = ERR_peek_last_error();
        std::snprintf(p->error, sizeof p->error, "TLS: cannot load %.150s: %.80s", which,
                      e ? ERR_reason_error_string(e) : "unreadable");
        ERR_clear_error();
    }
    return ok;
}

bool pinned(const Tport* p, X509* cert) {
    uint8_t md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (X509_digest(cert, EVP_sha256(), md, &len) != 1 || len != 32) return false;
    for (int i = 0; i < p->tls.pin_count; i++)
        if (std::memcmp(p->tls.pins[i], md, 32) == 0) return true;
    return false;
}

// The handshake has just finished: the pin decides, or libssl has decided
// already (verification on), or nothing does (off). Then the session is
// described for the client. 1, or -1 when the certificate is refused.
int handshake_done(Tport* p, Ttls* t) {
    X509* cert = SSL_get1_peer_certificate(t->ssl);
    if (!cert) {
        refuse(p, t, "no certificate sent");
        return -1;
    }
    bool pins = p->tls.pin_count > 0;
    bool ok = !pins || pinned(p, cert);
    X509_free(cert);
    if (!ok) {
        refuse(p, t, "fingerprint not pinned");
        return -1;
    }
    Ttls_status& st = p->tls_status;
    const char* how = "certificate verified";
    st.unverified[0] = 0;
    if (pins) {
        how = "pinned";
    } else if (!p->tls.verify) {
        how = "certificate not verified";
        long v = SSL_get_verify_result(t->ssl);
        std::snprintf(st.unverified, sizeof st.unverified, "%s",
                      v == X509_V_OK ? "tls_verify is off" : X509_verify_cert_error_string(v));
    }
    std::snprintf(st.info, sizeof st.info, "%s, %s, %s", SSL_get_version(t->ssl), SSL_get_cipher_name(t->ssl),
                  how);
    st.sessions++;
    t->established = true;
    return 1;
}

// 1 established, 0 under way, -1 failed (the reason in the record).
int handshake(Tport* p, Ttls* t) {
    if (clk_ms() >= t->deadline) {
        std::snprintf(p->error, sizeof p->error, "TLS: no handshake from the far end in %llu s",
                      static_cast<unsigned long long>(HANDSHAKE_WAIT_MS / 1000));
        return -1;
    }
    ERR_clear_error();
    errno = 0;
    int rc = SSL_connect(t->ssl);
    if (rc == 1) return handshake_done(p, t);
    if (not_done(t, rc) == 0) return 0;
    long v = SSL_get_verify_result(t->ssl);
    if (v != X509_V_OK && p->tls.verify && p->tls.pin_count == 0) {
        refuse(p, t, X509_verify_cert_error_string(v));
        ERR_clear_error();
    } else {
        ssl_reason(p, "handshake failed");
    }
    return -1;
}

// The end of a read or write that moved nothing: 0 waiting, -1 link lost.
int io_end(Tport* p, Ttls* t, int rc, const char* what) {
    if (not_done(t, rc) == 0) return 0;
    if (SSL_get_error(t->ssl, rc) == SSL_ERROR_ZERO_RETURN) {
        std::snprintf(p->error, sizeof p->error, "connection closed by the far end");
        ERR_clear_error();
    } else {
        ssl_reason(p, what);
    }
    return -1;
}

}  // namespace

void tls_fingerprint_text(const uint8_t md[32], char* out, size_t size) {
    static const char hex[] = "0123456789ABCDEF";
    size_t o = 0;
    for (int i = 0; i < 32 && o + 3 < size; i++) {
        if (i) out[o++] = ':';
        out[o++] = hex[md[i] >> 4];
        out[o++] = hex[md[i] & 15];
    }
    out[o] = 0;
}

int tls_look(int fd, const char* host, char* fingerprint, size_t fsize, char* why, size_t wsize) {
    Tport probe;
    probe.tls = Ttls_settings{};
    Ttls* t = tls_start(&probe, fd, host);
    if (!t) {
        std::snprintf(why, wsize, "%s", probe.error);
        return -2;
    }
    // Any certificate is taken, so that it can be shown; the store's verdict
    // is asked for all the same.
    SSL_set_verify(t->ssl, SSL_VERIFY_NONE, nullptr);
    int rc = -2;
    for (;;) {
        int r = SSL_do_handshake(t->ssl);
        if (r == 1) break;
        int e = SSL_get_error(t->ssl, r);
        pollfd pfd{fd, static_cast<short>(e == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
        if ((e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) ||
            poll(&pfd, 1, static_cast<int>(HANDSHAKE_WAIT_MS)) != 1) {
            ssl_reason(&probe, "no handshake");
            std::snprintf(why, wsize, "%s", probe.error);
            tls_end(t);
            return -2;
        }
    }
    if (X509* cert = SSL_get1_peer_certificate(t->ssl)) {
        uint8_t md[EVP_MAX_MD_SIZE];
        unsigned len = 0;
        if (X509_digest(cert, EVP_sha256(), md, &len) == 1 && len == 32) {
            tls_fingerprint_text(md, fingerprint, fsize);
            rc = SSL_get_verify_result(t->ssl) == X509_V_OK ? 1 : 0;
            if (!rc)
                std::snprintf(why, wsize, "%s", X509_verify_cert_error_string(SSL_get_verify_result(t->ssl)));
        }
        X509_free(cert);
    }
    if (rc == -2) std::snprintf(why, wsize, "no certificate shown");
    tls_end(t);
    return rc;
}

void tls_cert_summary(X509* cert, char* out, size_t size) {
    uint8_t md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    char fp[100] = "unknown", subject[160], issuer[160], from[40], to[40];
    if (X509_digest(cert, EVP_sha256(), md, &len) == 1 && len == 32) tls_fingerprint_text(md, fp, sizeof fp);
    name_text(X509_get_subject_name(cert), subject, sizeof subject);
    name_text(X509_get_issuer_name(cert), issuer, sizeof issuer);
    time_text(X509_get0_notBefore(cert), from, sizeof from);
    time_text(X509_get0_notAfter(cert), to, sizeof to);
    std::snprintf(out, size, "%s; subject %s; issued by %s; valid %s to %s", fp, subject, issuer, from, to);
}

Ttls* tls_start(Tport* p, int fd, const char* host) {
    Ttls* t = new Ttls;
    std::snprintf(t->host, sizeof t->host, "%s", host);
    t->deadline = clk_ms() + HANDSHAKE_WAIT_MS;
    p->tls_status.refused = 0;
    p->tls_status.cert[0] = 0;
    p->tls_status.info[0] = 0;
    p->tls_status.unverified[0] = 0;
    t->ctx = SSL_CTX_new(TLS_client_method());
    bool ok = t->ctx && SSL_CTX_set_min_proto_version(t->ctx, TLS1_2_VERSION) == 1;
    if (ok) ok = load_files(p, t->ctx);
    if (ok) {
        // The ring's bytes move when it wraps: a retried write may come from
        // elsewhere, and a write may take part of what it is given.
        SSL_CTX_set_mode(t->ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        // Checked here with the pin, or not at all, when the store does not decide.
        bool store_decides = p->tls.verify && p->tls.pin_count == 0;
        SSL_CTX_set_verify(t->ctx, store_decides ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
        t->ssl = SSL_new(t->ctx);
        ok = t->ssl && SSL_set_fd(t->ssl, fd) == 1;
    }
    if (ok) {
        X509_VERIFY_PARAM* param = SSL_get0_param(t->ssl);
        in6_addr any;
        bool address = inet_pton(AF_INET, host, &any) == 1 || inet_pton(AF_INET6, host, &any) == 1;
        if (address) {
            // An address is matched against the certificate's addresses and
            // never sent as a server name.
            ok = X509_VERIFY_PARAM_set1_ip_asc(param, host) == 1;
        } else {
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            ok = X509_VERIFY_PARAM_set1_host(param, host, 0) == 1 &&
                 SSL_set_tlsext_host_name(t->ssl, host) == 1;
        }
        SSL_set_connect_state(t->ssl);
    }
    if (!ok) {
        if (!p->error[0]) ssl_reason(p, "cannot start");
        tls_end(t);
        return nullptr;
    }
    return t;
}

int tls_read(Tport* p, Ttls* t, uint8_t* buf, int max) {
    if (!t->established) {
        int h = handshake(p, t);
        if (h <= 0) return h;
    }
    // Records already taken from the socket leave no trace for poll():
    // read until libssl wants the socket again or the room is full.
    int got = 0;
    while (got < max) {
        ERR_clear_error();
        errno = 0;
        int rc = SSL_read(t->ssl, buf + got, max - got);
        if (rc > 0) {
            got += rc;
            continue;
        }
        int end = io_end(p, t, rc, "read failed");
        // Bytes already read are handed on; a loss shows at the next read.
        if (end < 0 && got == 0) return -1;
        break;
    }
    return got;
}

int tls_write(Tport* p, Ttls* t, const uint8_t* buf, int n) {
    if (!t->established) {
        int h = handshake(p, t);
        if (h <= 0) return h;
    }
    ERR_clear_error();
    errno = 0;
    int rc = SSL_write(t->ssl, buf, n);
    if (rc > 0) {
        t->want = POLLIN;
        return rc;
    }
    return io_end(p, t, rc, "write failed");
}

short tls_events(const Ttls* t, short wanted) {
    if (!t->established) return t->want;
    // Once up, libssl's own wait only matters to a transfer that is wanted:
    // after a read it is the next read's, which may as well wait.
    return wanted ? static_cast<short>(wanted | t->want) : 0;
}

bool tls_established(const Ttls* t) { return t->established; }

int tls_due_ms(const Ttls* t) {
    if (t->established) return SSL_pending(t->ssl) > 0 ? 0 : -1;
    uint64_t now = clk_ms();
    return t->deadline > now ? static_cast<int>(t->deadline - now) : 0;
}

void tls_end(Ttls* t) {
    if (!t) return;
    if (t->ssl) {
        // One try at a close_notify; the socket closes whether it went or not.
        if (t->established) {
            ERR_clear_error();
            SSL_shutdown(t->ssl);
        }
        SSL_free(t->ssl);
    }
    if (t->ctx) SSL_CTX_free(t->ctx);
    ERR_clear_error();
    delete t;
}
