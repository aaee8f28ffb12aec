/*
 * Runs the staff subcommands of the server binary. Arguments are parsed into a command name,
 * operands and value options, and checked against each command's shape. Then the service's
 * database is opened, and the command acts through StaffService or through the settings and secret
 * stores. Secrets come from standard input through read_secret, which turns echo off on a
 * terminal. The exit status is 2 for usage errors, 1 for refusals and runtime errors, and 0 on
 * success.
 */
#include "staff/staff_command.hpp"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>

#include "channel/structured_value.hpp"
#include "service/options.hpp"
#include "staff/lark_sign_in.hpp"
#include "staff/staff_service.hpp"
#include "store/mail_outbox.hpp"
#include "store/schema.hpp"
#include "store/secret_store.hpp"
#include "store/settings_store.hpp"

namespace morvik::staff {

const char* const kStaffUsage =
    "usage: morvik-server staff COMMAND [--db PATH]\n"
    "  add EMAIL            add a staff member; the password is read from standard input\n"
    "  password EMAIL       set a member's password (standard input) and end their sessions\n"
    "  remove EMAIL         remove a member and end their sessions\n"
    "  list                 list the members\n"
    "  lark-app APP_ID [--api-base URL] [--accounts-base URL] [--redirect-uri URL] [--tenant-key KEY]\n"
    "                       sign staff in with this Lark app; the app secret is read from standard input\n"
    "--db defaults to the service's database ($MORVIK_DB, else morvik.db).\n";

namespace {

struct Command {
  std::string name;
  std::vector<std::string> operands;
  std::map<std::string, std::string> options;
};

// Every option takes a value; any flag not in this list is a usage error.
const std::vector<std::string> kValueOptions = {"--db", "--api-base", "--accounts-base", "--redirect-uri",
                                                "--tenant-key"};

Command parse(const std::vector<std::string>& args) {
  Command command;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.starts_with("--")) {
      if (std::find(kValueOptions.begin(), kValueOptions.end(), arg) == kValueOptions.end())
        throw std::invalid_argument("unknown option: " + arg);
      if (i + 1 >= args.size()) throw std::invalid_argument(arg + " needs a value");
      command.options[arg] = args[++i];
    } else if (command.name.empty()) {
      command.name = arg;
    } else {
      command.operands.push_back(arg);
    }
  }
  return command;
}

// One line from standard input; on a terminal asked for without echo.
std::string read_secret(const std::string& prompt) {
  // The prompt goes to standard error, so it stays visible when standard output is redirected.
  const bool terminal = isatty(STDIN_FILENO) == 1;
  termios saved{};
  if (terminal) {
    std::cerr << prompt << std::flush;
    // Echo is off only around the getline below and is restored right after. TCSAFLUSH discards
    // any typed-ahead input at each switch.
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  std::getline(std::cin, line);
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << "\n";
  }
  // A trailing carriage return from CRLF input is dropped, so it never becomes part of the secret.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> read_password(const std::string& email) {
  std::string password = read_secret("Password for " + email + ": ");
  if (password.empty()) {
    std::cerr << "morvik-server: no password given on standard input\n";
    return std::nullopt;
  }
  if (auto problem = StaffService::password_problem(password); !problem.empty()) {
    std::cerr << "morvik-server: " << problem << "\n";
    return std::nullopt;
  }
  // The repeat is asked for only on a terminal; piped input is one line and is taken as it is.
  if (isatty(STDIN_FILENO) == 1 && read_secret("Repeat the password: ") != password) {
    std::cerr << "morvik-server: the passwords differ\n";
    return std::nullopt;
  }
  return password;
}

// Status 2 marks a usage error, as opposed to the 1 used when a well-formed command is refused.
int usage_error(const std::string& message) {
  std::cerr << "morvik-server: " << message << "\n" << kStaffUsage;
  return 2;
}

int configure_lark(store::Database& db, const Command& command) {
  std::string secret = read_secret("Lark app secret: ");
  if (secret.empty()) {
    std::cerr << "morvik-server: no app secret given on standard input\n";
    return 1;
  }
  // Only the options given are written, so absent ones leave their key out and configured_lark
  // falls back to the default hosts.
  nlohmann::json settings = {{"appId", command.operands[0]}};
  for (const auto& [option, key] : std::map<std::string, std::string>{{"--api-base", "apiBase"},
                                                                      {"--accounts-base", "accountsBase"},
                                                                      {"--redirect-uri", "redirectUri"},
                                                                      {"--tenant-key", "tenantKey"}})
    if (auto it = command.options.find(option); it != command.options.end()) settings[key] = it->second;
  // The secret is read before anything is written, so an empty secret leaves the stored settings
  // unchanged.
  store::SettingsStore(db).put(kLarkSettingsKey, settings);
  store::SecretStore(db).put(kLarkSecretKey, secret);
  std::cout << "staff sign in with Lark app " << command.operands[0] << "\n";
  return 0;
}

}  // namespace

int run_staff_command(const std::vector<std::string>& args) {
  Command command;
  try {
    command = parse(args);
  } catch (const std::invalid_argument& e) {
    return usage_error(e.what());
  }
  // list takes no operand; every other command takes exactly one, either the e-mail address or,
  // for lark-app, the app id.
  const std::size_t operands = command.name == "list" ? 0 : 1;
  if (command.name.empty()) return usage_error("which staff command?");
  if (command.name != "add" && command.name != "password" && command.name != "remove" &&
      command.name != "list" && command.name != "lark-app")
    return usage_error("unknown staff command: " + command.name);
  if (command.operands.size() != operands)
    return usage_error(command.name + (operands ? " takes one operand" : " takes no operand"));
  // Any option besides --db makes the size exceed the --db count, so only lark-app accepts the
  // Lark options.
  if (command.name != "lark-app" && command.options.size() > command.options.count("--db"))
    return usage_error(command.name + " takes no option but --db");

  try {
    auto db_option = command.options.find("--db");
    // With no --db, the path comes from the service's own option defaults, parsed from an empty
    // argument list.
    store::Database db(
        db_option != command.options.end() ? db_option->second : service::parse_options({}).db_path,
        store::migrations(), 1);
    store::MailOutbox outbox(db);
    mail::OutboxTransport mail(outbox);  // the commands send none
    StaffService staff(db, mail);
    const std::string email = operands ? command.operands[0] : std::string();

    if (command.name == "list") {
      for (const auto& member : staff.list())
        std::cout << member.email << "\t" << (member.has_password ? "password" : "code or Lark") << "\t"
                  << structured::format_iso_date(member.created_at) << "\n";
      return 0;
    }
    if (command.name == "lark-app") return configure_lark(db, command);
    if (command.name == "remove") {
      if (staff.remove(email) == Change::unknown) {
        std::cerr << "morvik-server: " << email << " is not a staff member\n";
        return 1;
      }
      std::cout << "removed " << StaffService::normalised_email(email) << "\n";
      return 0;
    }
    // Membership is checked before any prompt, so the operator is not asked for a password in
    // vain. add's own result is still checked below.
    if (command.name == "add" && staff.member(email)) {
      std::cerr << "morvik-server: " << email
                << " is already a staff member; `morvik-server staff password EMAIL` changes the password\n";
      return 1;
    }
    if (command.name == "password" && !staff.member(email)) {
      std::cerr << "morvik-server: " << email << " is not a staff member\n";
      return 1;
    }
    // The address is checked before the prompt, and the prompt shows its normalised form.
    StaffService::checked_email(email);
    auto password = read_password(StaffService::normalised_email(email));
    if (!password) return 1;
    if (command.name == "add") {
      if (staff.add(email, password) == Change::exists) {
        std::cerr << "morvik-server: " << email << " is already a staff member\n";
        return 1;
      }
      std::cout << "added " << StaffService::normalised_email(email) << "\n";
    } else {
      if (staff.set_password(email, *password) == Change::unknown) {
        std::cerr << "morvik-server: " << email << " is not a staff member\n";
        return 1;
      }
      std::cout << "password changed for " << StaffService::normalised_email(email) << "\n";
    }
    return 0;
  } catch (const std::invalid_argument& e) {
    std::cerr << "morvik-server: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "morvik-server: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace morvik::staff
