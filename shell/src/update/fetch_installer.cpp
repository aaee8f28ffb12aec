/*
 * Downloads an installer, then fetches the detached signature beside it and checks it against the
 * configured public key, deleting the installer whenever that check cannot pass.
 */
#include "update/fetch_installer.hpp"

#include "update/platform.hpp"
#include "update/update_rules.hpp"

namespace morvik {
namespace {

// A 64-byte signature is 128 hex characters, so this leaves room for surrounding whitespace.
constexpr std::size_t kSignatureFileLimit = 4096;

}  // namespace

std::string signature_url(std::string_view url) {
  return std::string(url) + ".sig";
}

Result<void> fetch_verified_installer(std::string_view url, const UpdateSettings& settings,
                                      const ProgressSink& progress) {
  if (!is_installer_url(url)) return Error{std::string(kInvalidInstallerUrl)};
  // Refused before any download when no key is configured, so nothing unverifiable is written to
  // disk.
  if (!settings.public_key) return Error{failure(kVerifyFailed, kNoPublicKey)};

  const std::string& path = settings.installer_path;
  if (auto downloaded = download_installer(std::string(url), path, settings.trust, progress); !downloaded)
    return downloaded;

  // Every failure after the download goes through here, so the unverified file is removed before
  // the error is returned.
  auto refuse = [&](std::string description) -> Result<void> {
    remove_file(path);
    return Error{failure(kVerifyFailed, description)};
  };
  auto published = fetch_small(signature_url(url), settings.trust, kSignatureFileLimit);
  if (!published) return refuse(failure(kSignatureUnavailable, published.error().message));
  auto signature = parse_signature(*published);
  if (!signature) return refuse(std::string(kSignatureMalformed));
  if (auto verified = verify_file(path, *signature, *settings.public_key); !verified)
    return refuse(verified.error().message);
  return {};
}

}  // namespace morvik
