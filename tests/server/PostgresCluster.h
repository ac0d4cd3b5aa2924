#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A throw-away PostgreSQL server for tests: initdb into a fresh temporary folder and pg_ctl
// on a free loopback port, run as the unprivileged user "nobody" when the tests run as root
// (PostgreSQL refuses root). Stopped and removed with the object.
class PostgresCluster {
public:
    // The cluster shared by the tests of this process, started on first use; nullptr when
    // PostgreSQL's server programs are not installed. `why` tells what is missing.
    static PostgresCluster* shared(std::string* why = nullptr);

    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    int port() const { return m_port; }
    // A new empty database and its postgresql:// URI.
    std::string createDatabase();
    // postgresql:// URI of a database of this cluster.
    std::string uri(const std::string& database) const;

    void stop();
    void start();

private:
    PostgresCluster(std::filesystem::path binDir);
    // Runs a server program (as the cluster's user), its output appended to the folder's log.
    int run(const std::vector<std::string>& args);

    std::filesystem::path m_binDir;
    std::filesystem::path m_dir;
    int m_port = 0;
    bool m_running = false;
    int m_databases = 0;
};
