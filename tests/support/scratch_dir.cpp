/*
 * Moves the whole process into a fresh directory and back again, so relative paths used in between
 * land there; objects that overlap must end in reverse order.
 */
#include "tests/support/scratch_dir.h"
#include <gtest/gtest.h>
#include <stdlib.h>
#include <fstream>
#include <iterator>
#include "screen/screen.h"

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    old_dir_ = fs::current_path();
    std::string tmpl = (fs::temp_directory_path() / "darvi-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's in tmpl. On failure dir_ stays empty, and the
    // destructor then removes nothing.
    if (!mkdtemp(tmpl.data())) {
        ADD_FAILURE() << "no scratch directory";
        return;
    }
    fs::current_path(tmpl);
    dir_ = fs::current_path();
}

ScratchDir::~ScratchDir() {
    // An open log would keep writing into a directory that is gone.
    log_close();
    // With an error code these calls report failure without throwing from the destructor.
    std::error_code ec;
    fs::current_path(old_dir_, ec);
    if (!dir_.empty()) fs::remove_all(dir_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
}

std::string ScratchDir::read(const std::string& name) const {
    std::ifstream f(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
