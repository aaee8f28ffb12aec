#pragma once
// install_update up to a verified installer on disk: the address check, the
// download with progress, and the signature published beside the installer.
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "update/download.hpp"
#include "update/signature.hpp"

namespace morvik {

struct UpdateSettings {
  std::optional<Ed25519PublicKey> public_key;  // none configured: every update is refused
  TlsTrust trust;
  std::string installer_path;  // the temporary directory + installer_file_name()
};

// The signature of the installer at `url` is published at `url` + ".sig".
std::string signature_url(std::string_view url);

// Fails with the message install_update rejects with. An installer whose
// signature is missing or wrong is removed and never run.
Result<void> fetch_verified_installer(std::string_view url, const UpdateSettings& settings,
                                      const ProgressSink& progress);

}  // namespace morvik
