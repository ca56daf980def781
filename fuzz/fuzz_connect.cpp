// A connect script, as a user writes it or as a file arrives: the reader
// must take any bytes, stay inside its table, and leave only steps that
// the runner can follow (every goto on a label of the script).
//
// Input: the script's text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "config/config.h"

namespace {

Tconnect_script script;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char err[200];
    int rc = connect_read(reinterpret_cast<const char*>(data), size, &script, err, sizeof err);
    if (rc < 0 || strnlen(err, sizeof err) == sizeof err) abort();
    if (rc != 0) return 0;
    if (script.count < 0 || script.count > CS_STEPS) abort();
    for (int i = 0; i < script.count; i++) {
        const Tconnect_step& st = script.steps[i];
        if (st.op < CS_SEND || st.op > CS_ABORT || st.ntexts > CS_ANY) abort();
        for (int k = 0; k < CS_ANY; k++)
            if (strnlen(st.text[k], CS_TEXT) == CS_TEXT) abort();
        if (st.op == CS_ON &&
            (st.target < 0 || st.target >= script.count || script.steps[st.target].op != CS_LABEL))
            abort();
        if (st.op == CS_EXPECT && (st.ntexts < 1 || st.seconds < 0)) abort();
    }
    return 0;
}
