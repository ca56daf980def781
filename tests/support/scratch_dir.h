// A directory of a test's own: made under the temporary directory and
// entered on construction; left and removed with whatever the test wrote
// on destruction, the log closed first.
#pragma once
#include <filesystem>
#include <string>

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    // The directory in canonical form, as the full-path service works it out.
    const std::filesystem::path& path() const { return dir_; }
    // Writes text, byte for byte, as the file name inside the directory.
    void write(const std::string& name, const std::string& text) const;
    // A file's bytes ("" when it cannot be read).
    std::string read(const std::string& name) const;

private:
    std::filesystem::path old_dir_, dir_;
};
