#pragma once
#include <filesystem>
#include <vector>

#include "zip/zip_writer.hpp"

// The tests' ZIP files come from the makers' tool's writer; here its failures throw, so a fixture
// that cannot be built stops the test at once.

namespace quorvel::test {

using ZipMethod = zip::Method;
using ZipEntry = zip::Entry;

/// Writes a ZIP file entry by entry; see zip::Writer. Throws std::runtime_error on any failure.
class ZipWriter {
public:
    explicit ZipWriter(const std::filesystem::path& path);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void add(const ZipEntry& entry);
    /// Writes the central directory and closes the file; the destructor does it when not called.
    void finish();

private:
    zip::Writer writer_;
    bool finished_ = false;
};

/// Writes a whole archive with `entries` in order.
void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

}  // namespace quorvel::test
