// A fresh platform for one test: a temporary root directory (removed afterwards), the
// configuration store under it, and an event loop on the virtual clock at 0 ms.
#pragma once

#include <string>

class TempRoot {
  public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot &) = delete;
    TempRoot &operator=(const TempRoot &) = delete;

    const std::string &dir() const { return dir_; }
    // The path under the root of a fixed path ("/tmp/digit_map" -> DIR/tmp/digit_map).
    std::string path(const char *fixed_path) const;
    // Writes `content` to the fixed path under the root, making its folders.
    void write_file(const char *fixed_path, const std::string &content) const;

  private:
    std::string dir_;
};
