#pragma once
// The names and messages of install_update, apart from the rules so that the
// platform layers can use them without the JSON library.
#include <string>
#include <string_view>

namespace morvik {

inline constexpr std::string_view kInstallerFileName = "morvik-update-setup.exe";
inline constexpr std::string_view kDebianPackageFileName = "morvik-update.deb";  // Linux
inline constexpr std::string_view kUpdateProgressEvent = "update-progress";

// Every failure is one message: a fixed prefix, then the underlying description.
inline constexpr std::string_view kInvalidInstallerUrl = "非法下载地址";
inline constexpr std::string_view kRequestFailed = "下载请求失败: ";
inline constexpr std::string_view kHttpStatusFailed = "下载失败: HTTP ";
inline constexpr std::string_view kCreateFileFailed = "创建临时文件失败: ";
inline constexpr std::string_view kReceiveFailed = "下载中断: ";
inline constexpr std::string_view kWriteFailed = "写入失败: ";
inline constexpr std::string_view kLaunchFailed = "启动安装器失败: ";
inline constexpr std::string_view kVerifyFailed = "安装包校验失败: ";

// Linux: the Debian package is installed through pkexec.
inline constexpr std::string_view kNoPackageInstaller =
    "无法自动安装: 系统缺少 pkexec (polkit),请在下载页下载安装包后手动安装";
inline constexpr std::string_view kInstallNotAuthorized = "安装已取消: 未获得管理员授权";
inline constexpr std::string_view kInstallFailed = "安装失败: ";
inline constexpr std::string_view kNotDebianPackage = "下载的安装包不是 Debian 软件包 (.deb)";
inline constexpr std::string_view kRestartFailed = "新版本已安装,但无法自动重新启动: ";

inline std::string failure(std::string_view prefix, std::string_view description) {
  std::string message(prefix);
  message += description;
  return message;
}

}  // namespace morvik
