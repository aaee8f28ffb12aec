#pragma once
// HTTPS GET with the client's fixed settings: redirects followed up to 10
// hops (https only), "Accept: */*", no user agent, no time-outs, certificates
// always verified. Runs on the calling thread; never on the window's.
#include <cstddef>
#include <functional>
#include <string>

#include "core/result.hpp"
#include "update/update_rules.hpp"

namespace morvik {

// Which certificate authorities the client trusts. Trust can only be added:
// the system's authorities apply in every case.
struct TlsTrust {
  // PEM certificates trusted on top of the system's (MORVIK_EXTRA_CA_FILE).
  std::string extra_ca_file;
  // Stands in for the system bundle; empty means the system's own. Only tests set it.
  std::string system_ca_file;
};

// MORVIK_EXTRA_CA_FILE, when set.
TlsTrust tls_trust_from_environment();

using ProgressSink = std::function<void(const UpdateProgressPayload&)>;

// Streams the body of `url` chunk by chunk into a new file at `path`,
// reporting progress. Fails with the install_update message of the step that
// failed ("下载请求失败: …", "下载失败: HTTP …", "创建临时文件失败: …",
// "下载中断: …", "写入失败: …"). A partly written file stays.
Result<void> download_installer(const std::string& url, const std::string& path, const TlsTrust& trust,
                                const ProgressSink& progress);

// A small body, at most `limit` bytes, held in memory. Fails with a
// description alone: the transport's, "HTTP 404 Not Found", or a size note.
Result<std::string> fetch_small(const std::string& url, const TlsTrust& trust, std::size_t limit);

}  // namespace morvik
