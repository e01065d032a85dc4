#include "ebook/zip_archive.h"

#include <zip.h>

#include "ebook/ascii_case.h"
#include "platform/failure.h"

namespace tavolin {
namespace {

constexpr size_t kPiece = 1 << 16;

std::string Megabytes(uint64_t bytes) {
  return std::to_string(bytes >> 20) + " MB";
}

std::string ZipErrorText(zip_error_t* error) {
  const char* text = zip_error_strerror(error);
  return text ? text : "unknown error";
}

// The words for a compression method that libzip may lack.
std::string MethodName(int32_t method) {
  switch (method) {
    case ZIP_CM_BZIP2:
      return "bzip2";
    case ZIP_CM_LZMA:
      return "LZMA";
    case ZIP_CM_LZMA2:
      return "LZMA2";
    case ZIP_CM_XZ:
      return "XZ";
    case 93:  // ZIP_CM_ZSTD, which libzip names only from 1.8 on
      return "Zstandard";
    case ZIP_CM_DEFLATE64:
      return "Deflate64";
    case ZIP_CM_PPMD:
      return "PPMd";
    default:
      return "method " + std::to_string(method);
  }
}

// Whether libzip can give the entry's bytes: one that is encrypted, or compressed by a method
// this libzip was built without, fails naming why (libzip says "Compression method not
// supported" or "No password provided").
bool CanInflate(zip_t* archive, zip_uint64_t index, const std::string& where,
                std::string* failure) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0) return true;  // zip_fopen says why
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
    return Fail(failure, where + " is encrypted (the zip is protected by a password)");
  if ((stat.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(stat.comp_method, 0))
    return Fail(failure, where + " is compressed with " + MethodName(stat.comp_method) +
                             ", which this system's libzip cannot inflate; pack the book again "
                             "with Deflate");
  return true;
}

}  // namespace

bool IsMacCompanion(const std::string& name) {
  const size_t slash = name.rfind('/');
  return name.rfind("__MACOSX/", 0) == 0 ||
         name.compare(slash == std::string::npos ? 0 : slash + 1, 2, "._") == 0;
}

bool LooksLikeZip(const std::string& head) {
  return head.rfind("PK\x03\x04", 0) == 0 || head.rfind("PK\x05\x06", 0) == 0;
}

CZipArchive::CZipArchive(zip* archive, std::string path, const ZipLimits& limits)
    : archive_(archive), path_(std::move(path)), limits_(limits) {}

CZipArchive::~CZipArchive() {
  zip_discard(archive_);
}

std::unique_ptr<CZipArchive> CZipArchive::Open(const std::string& path, std::string* failure,
                                               const ZipLimits& limits) {
  int code = 0;
  // Without ZIP_CHECKCONS: e-book tools write local headers that differ from the central
  // directory in harmless ways, and readers take them. A cut-off archive has no central
  // directory and fails here; damaged data fails its entry's read (inflate or checksum).
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const std::string why = ZipErrorText(&error);
    zip_error_fini(&error);
    Fail(failure, path + " is not a readable zip archive: " + why);
    return nullptr;
  }
  std::unique_ptr<CZipArchive> result(new CZipArchive(archive, path, limits));
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0 || static_cast<uint64_t>(count) > limits.entries) {
    Fail(failure, path + " holds " + std::to_string(count) + " zip entries, more than the " +
                      std::to_string(limits.entries) + " an e-book may have");
    return nullptr;
  }
  result->names_.reserve(static_cast<size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    result->names_.push_back(name ? name : "");
    const uint64_t index = static_cast<uint64_t>(i);
    result->exact_.emplace(result->names_.back(), index);
    result->lower_.emplace(AsciiLower(result->names_.back()), index);
  }
  return result;
}

// The index of the entry; libzip's own search in any letter case reads every name each time.
int64_t CZipArchive::Locate(const std::string& name) const {
  if (const auto exact = exact_.find(name); exact != exact_.end())
    return static_cast<int64_t>(exact->second);
  const auto lower = lower_.find(AsciiLower(name));
  return lower == lower_.end() ? -1 : static_cast<int64_t>(lower->second);
}

bool CZipArchive::Has(const std::string& name) const {
  return Locate(name) >= 0;
}

bool CZipArchive::Read(const std::string& name, std::string& data, std::string* failure) {
  data.clear();
  const std::string where = path_ + ": the zip entry " + name;
  const int64_t index = Locate(name);
  if (index < 0) return Fail(failure, where + " is missing");
  if (!CanInflate(archive_, static_cast<zip_uint64_t>(index), where, failure)) return false;
  zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
  if (!file)
    return Fail(failure, where + " cannot be read: " + ZipErrorText(zip_get_error(archive_)));
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip_fclose);
  for (;;) {
    const size_t at = data.size();
    data.resize(at + kPiece);
    const zip_int64_t n = zip_fread(file, data.data() + at, kPiece);
    if (n < 0) {
      const std::string why = ZipErrorText(zip_file_get_error(file));
      data.clear();
      return Fail(failure, where + " is damaged: " + why);
    }
    data.resize(at + static_cast<size_t>(n));
    if (n == 0) break;
    totalRead_ += static_cast<uint64_t>(n);
    if (data.size() > limits_.entryBytes) {
      data.clear();
      data.shrink_to_fit();
      return Fail(failure, where + " inflates to more than " + Megabytes(limits_.entryBytes));
    }
    if (totalRead_ > limits_.totalBytes) {
      data.clear();
      data.shrink_to_fit();
      return Fail(failure, path_ + " inflates to more than " + Megabytes(limits_.totalBytes) +
                               " in all (at the zip entry " + name + ")");
    }
  }
  return true;
}

}  // namespace tavolin
