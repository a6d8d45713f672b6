/*
 * Wraps zip::Writer so any failed Result throws std::runtime_error with the writer's message; an
 * unfinished ZipWriter finishes on destruction, ignoring that result.
 */
#include "support/zip_builder.hpp"

#include <stdexcept>

namespace quorvel::test {
namespace {

template <class T>
T checked(Result<T> result) {
    if (!result) throw std::runtime_error("zip_builder: " + result.error().text);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace

ZipWriter::ZipWriter(const std::filesystem::path& path) : writer_(checked(zip::Writer::create(path))) {}

ZipWriter::~ZipWriter() {
    if (!finished_) (void)writer_.finish();
}

void ZipWriter::add(const ZipEntry& entry) { checked(writer_.add(entry)); }

void ZipWriter::finish() {
    // Set first, so a finish that throws is not repeated by the destructor.
    finished_ = true;
    checked(writer_.finish());
}

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
    checked(zip::write(path, entries));
}

}  // namespace quorvel::test
