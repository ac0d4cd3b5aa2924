/*
 * Turns the server's command line into a ServerOptions and supplies the values that depend on the
 * machine: the data folder, the password read from a file and the number of storage threads.
 * parseOptions() walks the arguments once, sends numeric values through number() for a range
 * check, and settles what depends on several options only after the last argument. Bad input ends
 * in std::invalid_argument with a text that names the option. The functions share no state, so
 * each can be called alone.
 */
#include "config/ServerOptions.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

namespace bserver {

namespace {

// Converts the whole of `text` and accepts it only from min to max, both included. `option` serves
// just to name the culprit in the message.
long long number(const std::string& option, const std::string& text, long long min, long long max)
{
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        // Text without a number and a number too large for long long both land here; a count of 0
        // sends them to the same error as a value out of range.
        used = 0;
    }
    // std::stoll stops at the first character that does not fit, so the count must reach the end
    // of the text: "80x" converts to 80 with 2 of 3 characters used and is refused.
    if (used == 0 || used != text.size() || value < min || value > max)
        throw std::invalid_argument(option + ": expected a number from " + std::to_string(min) + " to "
                                    + std::to_string(max) + ", got \"" + text + "\"");
    return value;
}

void parseListen(const std::string& text, ServerOptions& options)
{
    // The last colon separates the port, since an IPv6 host has colons of its own: "[::1]:8443"
    // splits into "[::1]" and "8443". A text such as ":8443" has no host and is refused.
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw std::invalid_argument("--listen: expected HOST:PORT, got \"" + text + "\"");
    std::string host = text.substr(0, colon);
    // The brackets only set an IPv6 address apart from the port, so "[::1]" is stored as "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    options.host = host;
    // Port 0 is accepted, while "localhost:" passes an empty text on, which number() refuses.
    options.port = static_cast<int>(number("--listen", text.substr(colon + 1), 0, 65535));
}

} // namespace

std::string defaultDataDir()
{
    // A variable that is set but empty counts as unset, here and for HOME. With neither, the path
    // is relative to the working directory: "./.local/share/benchly-server". The folder is only
    // named here, not created.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg)
        return std::string(xdg) + "/benchly-server";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/benchly-server";
}

std::string usageText(const std::string& versionApp)
{
    // The defaults in this text are written out by hand and repeat the initializers in
    // ServerOptions and the rules of storageThreads(), so a change there needs the same change
    // here. Only the data folder and the app version are filled in at run time.
    return "Usage: benchly-server [options]\n"
           "The Benchly team server: HTTPS with JSON, data in an SQLite file or a PostgreSQL database.\n"
           "\n"
           "Options:\n"
           "  --listen HOST:PORT          address to listen on (default 127.0.0.1:8443)\n"
           "  --db FILE                   SQLite database (default "
        + defaultDataDir()
        + "/benchly.sqlite)\n"
          "  --db postgresql://USER@HOST:PORT/DB\n"
          "                              PostgreSQL database, which several servers may share;\n"
          "                              a password in it is refused (every user sees the command\n"
          "                              line): give it in --db-password-file or in libpq's\n"
          "                              password file (PGPASSFILE, default ~/.pgpass)\n"
          "  --db-password-file FILE     the PostgreSQL password, on the first line of FILE (which\n"
          "                              must not be readable by every user)\n"
          "  --cert FILE --key FILE      TLS certificate chain and private key (PEM)\n"
          "  --dev-cert DIR              make (or reuse) a self-signed certificate for localhost\n"
          "                              and 127.0.0.1 in DIR instead of --cert/--key\n"
          "  --version-app X.Y.Z         answer of /api/version/app/last (default "
        + versionApp
        + ")\n"
          "  --no-connection-after SECS  show a member unseen this long as \"No connection\" (default 180)\n"
          "  --overtime-after SECS       show a member working this long as \"Working overtime\" (default 28800)\n"
          "  --threads N                 threads for the database work of requests (default four\n"
          "                              per core and at least 8 with PostgreSQL, one per core\n"
          "                              and at least 2 with SQLite)\n"
          "  --io-threads N              threads for connections, none held by a waiting one\n"
          "                              (default 0: one per core)\n"
          "  --max-connections N         connections held at once (default 20000, 0: no cap); at\n"
          "                              the cap a new one replaces the oldest idle one, or is\n"
          "                              refused when none is idle\n"
          "  --max-connections-per-address N\n"
          "                              the same for connections from one address (default 1000)\n"
          "  --handshake-timeout SECS    longest a TLS handshake may take (default 10)\n"
          "  --idle-timeout SECS         longest a connection waits for its next request (default 5)\n"
          "  --rate-identity N           requests one identity may send per minute (default 300, 0: no limit)\n"
          "  --rate-address N            requests one address may send per minute (default 1200, 0: no limit)\n"
          "  --users-per-address N       users one address may create per hour (default 30, 0: no limit)\n"
          "  --rate-connections N        connections one address may open per minute (default 6000,\n"
          "                              0: no limit)\n"
          "  --rate-handshakes N         TLS handshakes one address may start per minute (default\n"
          "                              3000, 0: no limit)\n"
          "  --ipv6-prefix BITS          count IPv6 clients by networks of this size for every\n"
          "                              per-address limit (default 64; 128: each address)\n"
          "  --request-memory MIB        memory the requests being read may hold together; past it\n"
          "                              a request is answered 503 (default 64, 0: no limit)\n"
          "  --help                      show this text\n"
          "  --version                   print the version and exit\n";
}

ServerOptions parseOptions(const std::vector<std::string>& args, const std::string& defaultVersionApp)
{
    ServerOptions options;
    // Set before the loop so that --version-app can replace it.
    options.versionApp = defaultVersionApp;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Returns at once, so the arguments after it are not looked at and the certificate check
        // below does not apply; a bad argument before it still throws. The same holds for
        // --version.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return options;
        }
        if (arg == "--version") {
            options.version = true;
            return options;
        }
        // Takes the next argument and moves i onto it, so the loop does not read it as an option:
        // with "--threads 4" at i = 0 it returns "4", leaves i at 1, and the loop goes on at 2.
        // The value is taken whatever it looks like, even when it starts with dashes. `arg` stays
        // bound to the option's name, so messages built after the step still name the option.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw std::invalid_argument(arg + ": missing value");
            return args[++i];
        };
        // Each branch overwrites its field, so the last of several equal options wins. The upper
        // bounds keep every cast to int in range (the largest is 10,000,000); a new option with a
        // cast needs such a bound too. --threads starts at 1 because 0 is the field's mark for
        // "not given", whereas --io-threads lets the user pass its 0.
        if (arg == "--listen")
            parseListen(value(), options);
        else if (arg == "--db")
            options.dbFile = value();
        else if (arg == "--db-password-file")
            options.dbPasswordFile = value();
        else if (arg == "--cert")
            options.certFile = value();
        else if (arg == "--key")
            options.keyFile = value();
        else if (arg == "--dev-cert")
            options.devCertDir = value();
        else if (arg == "--version-app")
            options.versionApp = value();
        else if (arg == "--no-connection-after")
            options.noConnectionAfterSeconds = number(arg, value(), 1, 10LL * 365 * 24 * 3600);
        else if (arg == "--overtime-after")
            options.overtimeAfterSeconds = number(arg, value(), 1, 10LL * 365 * 24 * 3600);
        else if (arg == "--rate-identity")
            options.identityRequestsPerMinute = static_cast<int>(number(arg, value(), 0, 1'000'000));
        else if (arg == "--rate-address")
            options.addressRequestsPerMinute = static_cast<int>(number(arg, value(), 0, 1'000'000));
        else if (arg == "--users-per-address")
            options.usersPerAddressPerHour = static_cast<int>(number(arg, value(), 0, 1'000'000));
        else if (arg == "--rate-connections")
            options.connectionsPerAddressPerMinute = static_cast<int>(number(arg, value(), 0, 1'000'000));
        else if (arg == "--rate-handshakes")
            options.handshakesPerAddressPerMinute = static_cast<int>(number(arg, value(), 0, 1'000'000));
        else if (arg == "--ipv6-prefix")
            options.ipv6Prefix = static_cast<int>(number(arg, value(), 1, 128));
        else if (arg == "--request-memory")
            options.requestMemoryMiB = static_cast<int>(number(arg, value(), 0, 1'000'000));
        else if (arg == "--threads")
            options.threads = static_cast<int>(number(arg, value(), 1, 1024));
        else if (arg == "--io-threads")
            options.ioThreads = static_cast<int>(number(arg, value(), 0, 1024));
        else if (arg == "--max-connections")
            options.maxConnections = static_cast<int>(number(arg, value(), 0, 10'000'000));
        else if (arg == "--max-connections-per-address")
            options.maxConnectionsPerAddress = static_cast<int>(number(arg, value(), 0, 10'000'000));
        else if (arg == "--handshake-timeout")
            options.handshakeTimeoutSeconds = static_cast<int>(number(arg, value(), 1, 3600));
        else if (arg == "--idle-timeout")
            options.idleTimeoutSeconds = static_cast<int>(number(arg, value(), 1, 3600));
        else
            throw std::invalid_argument("unknown option " + arg);
    }
    // Waits until all arguments are read, so the options may come in any order. A certificate
    // without its key, or a key without its certificate, is refused like neither.
    if (options.devCertDir.empty() && (options.certFile.empty() || options.keyFile.empty()))
        throw std::invalid_argument("--cert FILE and --key FILE are required unless --dev-cert DIR is given");
    // An empty value given to --db gets the default as well.
    if (options.dbFile.empty())
        options.dbFile = defaultDataDir() + "/benchly.sqlite";
    return options;
}

std::string readPasswordFile(const std::string& path)
{
    struct stat status { };
    std::ifstream in(path, std::ios::binary);
    if (!in || stat(path.c_str(), &status) != 0)
        throw std::invalid_argument("--db-password-file: cannot read " + path);
    // Only the read bit for others is tested: mode 0640 passes, 0644 is refused.
    if (status.st_mode & S_IROTH)
        throw std::invalid_argument("--db-password-file: " + path + " is readable by every user (chmod o-r it)");
    // Only the first line is read, so an empty one is refused below even when more text follows.
    // Spaces in it are kept as part of the password.
    std::string password;
    std::getline(in, password);
    // The file is opened in binary mode, so a line ending of "\r\n" leaves its '\r' here; it would
    // otherwise become part of the password.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    if (password.empty())
        throw std::invalid_argument("--db-password-file: " + path + " holds no password");
    return password;
}

int storageThreads(bool postgres, unsigned cores)
{
    // A core count of 0, which std::thread::hardware_concurrency() gives when it cannot tell,
    // counts as one core.
    const int perCore = static_cast<int>(std::max(cores, 1u));
    // With 4 cores this gives 16 threads for PostgreSQL and 4 for SQLite; with one core the lower
    // limits apply, 8 and 2.
    return postgres ? std::max(8, 4 * perCore) : std::max(2, perCore);
}

} // namespace bserver
